// Stateless layout and text helpers: fitting an image or item into a box,
// placing one rectangle inside another, rescaling a page item's size-dependent
// values, and reading a text file or a block of bytes into a list of lines.
#pragma once
#include "platform/BookLimits.h"
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/memory/Handle.h"
#include "platform/net/HttpStream.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

namespace PPx {
class Window;
}

class CFlpUtil {
 public:
  // ---- geometry ----

  // Scales width x height to fit boxWidth x boxHeight keeping proportions;
  // the result goes back into the box arguments. Without enlarge the image
  // never grows; each side is at least 2; a zero side gives 0 x 0.
  static void GeneralFitImageSize(int width, int height, int& boxWidth, int& boxHeight,
                                  bool enlarge);
  // rect scaled to fit the area less the margin and moved back inside it.
  static Rect AdjustBounds(Rect rect, int areaWidth, int areaHeight, int margin);
  // source centred in target, shrunk when too large, grown when enlarge.
  static Rect PositionRectInAnother(Rect source, Rect target, bool enlarge);
  static CGRect PositionHIRectInAnother(CGRect source, CGRect target, bool enlarge);
  // source scaled to the target's full width (or height) and centred on the
  // other axis.
  static Rect PositionRectFitAnother(Rect source, Rect target, bool byWidth);
  // A page item's size-dependent value after resizing from oldSize to newSize.
  static int GetAdjustedValue(int value, float ratio, int oldSize, int newSize, int minimum,
                              int maximum);
  static bool IsRectValid(Rect rect);

  // ---- text loading ----

  // Decodes length bytes in the encoding and appends their non-empty lines
  // (CR, LF and runs of them are one break). With keepBlank a text that
  // begins with line ends gives one leading empty line. Bytes that are not
  // valid in the encoding raise PPx::Exception.
  static void LoadFromBuffer(char* bytes, int length, CStringList& lines, bool keepBlank,
                             unsigned long encoding);
  // Reads a local file in the system encoding; a missing or empty file adds nothing.
  static void LoadFromFile(CFAString const& path, CStringList& lines);
  static void LoadFromFileWithBlankLine(CFAString const& path, CStringList& lines);
  // Reads a whole local file into a new NUL-terminated buffer from malloc
  // (the caller frees it). A missing file touches neither output; an empty
  // one sets length to 0 only.
  static void LoadFileToBuffer(PPx::CFString path, void** buffer, int& length);

  // ---- file-name helpers ----

  // Writes the lines, each followed by a carriage return, in the system encoding.
  static void SaveToFile(CStringList& lines, CFAString path);
  // folder "/" base name N "." extension for the first N = 1, 2, ... naming no file.
  static CFAString GetNextNonExistingFile(CFAString path);
  // folder "/" name ".flp", else folder "/" name N ".flp" for the first free N.
  static CFAString GetNonExistingFile(CFAString& folder, CFAString& name);
  // In the first line from index from to index to that holds oldText,
  // replaces its first occurrence by newText.
  static void ReplaceFileName(CStringList& lines, int from, int to, CFAString oldText,
                              CFAString newText);

  // ---- words of a text (stripped of blanks and tabs first) ----
  static CFAString GetFirstWordOfString(CFAString text);
  static CFAString RemoveFirstWordOfString(CFAString text);
  static CFAString GetLastWordOfString(CFAString text);
  static CFAString RemoveLastWordOfString(CFAString text);

  // ---- file names and annotation texts (FlpUtilText.cpp) ----

  // True when name holds none of \ / : * ? " < > |; otherwise shows an alert
  // on parent (without waiting for it) that lists them, and returns false.
  static bool CheckLegalFilename(PPx::Window* parent, CFAString name);
  // Whether an annotation's RTF text shows anything: "" when nothing but
  // white space is left once the Delphi-quoted line-end and paragraph
  // fragments and every control word (with its number) are taken out. A
  // text holding "\\" comes back as it is. Otherwise the text as given
  // with keepText, else the text without its control words.
  static CFAString CheckEmptyAnno(CFAString& rtf, bool keepText);
  // text without any occurrence of word (case-sensitive); the digits and
  // points directly after each occurrence become spaces.
  static CFAString RTFReplace(CFAString text, CFAString word);
  // The last ASCII letter of the text, 0 when it has none.
  static char AnsiLastChar(CFAString& text);
  // Reads a dragged annotation "key=value;...<tab><CR>body": width, height,
  // color and transparent (keys in any case). True when the description
  // held a ";" and neither text nor body is empty; bounds is then
  // (0, 0, height, width); colour and transparent change only when given.
  static bool GetDragAnnoText(CFAString& text, Rect& bounds, CFAString& colour, bool& transparent,
                              CFAString& body);

  // ---- markup page lookups (FlpUtilMarkup.cpp) ----
  // Names are matched ignoring ASCII case unless said otherwise; "stripped"
  // means without blanks and tabs at both ends.

  // The text of an element that begins in line and ends at the first line
  // holding postfix (case-sensitive), read from lines at pos (the line after
  // line) on; join puts a line feed between lines. On return pos is the
  // closing line when it is not line itself (so the caller examines it
  // again), else the line after it; 0 when the lines ran out. lineNo counts
  // the further lines read. Only each new line is searched for postfix.
  static CFAString LocatePostfix(CStringList& lines, int& lineNo, POSITION& pos, CFAString& line,
                                 CFAString& postfix, bool join);
  // NAME="value" or NAME: value; an empty string when name is absent.
  static CFAString GetTag(CFAString name, CFAString text);
  // The stripped text between the next two double quotes after name (given
  // in upper case); empty when name is absent or begins the text.
  static CFAString GetURL(CFAString text, CFAString name);
  // NAME = "value" with its two quotes, skipping occurrences of name not
  // followed by "= \""; empty when there is none.
  static CFAString GetQuote(CFAString name, CFAString text);
  // The first double-quoted string of tag; empty when the tag begins with a
  // quote or has fewer than two.
  static CFAString GetLink(CFAString tag);
  // The text between "<RTF>" and "</RTF>"; empty when either is missing.
  static CFAString GetAnnoContent(CFAString text);
  // "n%" is n percent of total (truncated); anything else CFAString::ToInt;
  // empty is 0. The result is clamped to the int range.
  static int CheckExcept(CFAString value, CFAString name, int total);
  // LEFT, TOP, WIDTH and HEIGHT of text as (TOP, LEFT, TOP + HEIGHT, LEFT +
  // WIDTH), percentages taken of reference's width and height; every edge
  // saturates to the 16-bit range.
  static void GetBounds(CFAString& text, Rect& bounds, Rect reference);

  // ---- HTTP (FlpUtilHttp.cpp) ----

  // Downloads url into the file at path (a POSIX path), replacing any file
  // there. True when the whole body of a 200 reply was written; on false no
  // file remains at path. The cancel flag may be null.
  // connectMs and totalMs, when not 0, limit the connection and the whole
  // request (milliseconds); maxBytes, when not 0, the length of the body.
  // mayGo, when given, is asked for the first address and every redirect's.
  static bool DownloadRemoteFileToCache(PPx::CFString& url, PPx::CFString& path, bool* cancel,
                                        long connectMs = 0, long totalMs = 0,
                                        long long maxBytes = 0,
                                        const lt::net::HttpStream::HopCheck& mayGo = {});
  // Downloads url into a new handle returned through out, which the caller
  // disposes of whatever the result. bookWindow (may be null) is marked as
  // needing a proxy or login when that turns out to be so. A body longer
  // than maxBytes fails the download as soon as it has come that far.
  static bool DownloadRemoteFileToBuffer(PPx::CFString& url, Handle* out, bool& cancel,
                                         WindowRef bookWindow,
                                         long long maxBytes = lt::limits::kMaxDownloadBytes);
  // Sends the lines joined by CR LF as a POST to url. True when the reply's
  // status was 200 and its body was read; a set stop flag gives false. out,
  // when given, receives a new handle with the reply body.
  static bool PostRequestToServer(PPx::CFString url, CStringList& lines, Handle* out,
                                  unsigned char* stop);
};
