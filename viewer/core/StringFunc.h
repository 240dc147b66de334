// Text helpers shared by the readers and views: colours written as text or
// integers, hexadecimal and decimal numbers, word search with excerpts, in-place
// replacement, splitting, the attribute and bookmark texts of the book package,
// and the data, cache and bookmark folders with the program's default files.
#pragma once
#include <string>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"
#include "viewer/core/ObjMap.h"

class IContent;
class CImage;

class StringFunc {
 public:
  // Draws the markup page of content into image over a fill of colour
  // (0xRRGGBB) or, for -1, over the page background. The markup page type
  // installs the renderer; without one nothing is drawn.
  static void getFlpImage(IContent* content, CObject* flipdoc, int colour, CImage* image);
  using FlpImageRenderer = void (*)(IContent*, CObject*, int, CImage*);
  static void SetFlpImageRenderer(FlpImageRenderer renderer);

  // Index of the first occurrence of pattern in text (options 0: exact and
  // case-sensitive; 1: ignoring ASCII case), -1 when absent or text is empty.
  static int Find(PPx::CFString text, PPx::CFString pattern, unsigned long options = 0);

  // Colours: RGB integers are 0x00RRGGBB; components are stored as v * 256.
  static RGBColor InttoColor(int rgb);
  static int ColortoInt(RGBColor color);
  static PPx::CFString GetStringFromColor(RGBColor color);
  // "#RRGGBB" (RGB), "$BBGGRR" (BGR) or a decimal BGR integer; malformed
  // hexadecimal gives white, unreadable decimal black.
  static RGBColor GetColorFromString(PPx::CFString text);

  static int GetHexValue(CFAString text);
  static CFAString IntToStr(int value);
  static bool IsAlphaNumeric(unsigned char c);

  // Index of word at or after start under the search's matching rule
  // (viewer/core/TextMatch.h); with wholeWord, -2 when the next occurrence
  // touches a word character on either side.
  static int FindWholeWord(CFAString& text, CFAString& word, int start, bool wholeWord);
  // Excerpt of text around the next hit at or after position, with "..." where
  // it was cut; hitStart and hitEnd index the hit inside the excerpt. position
  // becomes the hit's index, or -1 with an empty excerpt when there is none.
  static CFAString GetStringContained(CFAString text, CFAString word, int& position, int& hitStart,
                                      int& hitEnd, bool caseSensitive, bool wholeWord, int context);
  // The excerpt of text around units [start, end): up to context units on
  // either side, with "..." where it was cut; hitStart and hitEnd receive
  // the first and last unit of the hit inside the excerpt. Copies only the
  // excerpt, never the whole text.
  static CFAString GetExcerpt(const std::u16string& text, int start, int end, int context,
                              int& hitStart, int& hitEnd);
  static PPx::CFString GetSubString(PPx::CFString text, long start, long length);

  // Replaces occurrences of old until none is left (two blanks by one
  // collapses every run). A replacement that is not shorter than old is
  // applied in one pass from left to right, so the call always ends.
  static void Replace(PPx::CFString& text, PPx::CFString old, PPx::CFString replacement);
  // Appends the non-empty pieces between separators.
  static void SplitString(PPx::CFString& text, CStringList& pieces, PPx::CFString separator);
  // Cuts a bookmark text into "name:value" segments.
  static void SegmentString(PPx::CFString& text, CStringList& segments);

  // Attribute text: "lead name:value name:value ..." (normalises text in place).
  static void GetAttributes(PPx::CFString& text, PPx::CFString& lead,
                            CObjMap<PPx::CFString*>& items);
  static PPx::CFString FindAttributeFromString(PPx::CFString& text, PPx::CFString& name);
  // Bookmark text: "name:value name:value", values running up to the blank
  // before the next word that holds a colon. other is neither read nor written.
  static void GetBookmarkContent(PPx::CFString& text, PPx::CFString& other,
                                 CObjMap<PPx::CFString*>& items);

  // The text's bytes in an encoding, in a new buffer from malloc that the
  // caller frees, NUL-terminated; length is the byte count. An empty text
  // gives null and length 0. Conversion stops before the first character the
  // encoding cannot express.
  static unsigned char* CreateByteBufferForString(PPx::CFString text, int& length,
                                                  unsigned long encoding);

  // "YYYYMMDD" into its numbers; any other length leaves them unchanged.
  static void DecodeDate(CFAString text, int& year, int& month, int& day);
  // Appends the lines of a text file (ending at LF or CR); a missing file adds nothing.
  static void GetStringList(CFAString path, CStringList& lines);

  // Data folder tree under the user's Documents folder; each call creates the
  // levels that are missing and returns the folder with a final "/". A level
  // that cannot be created raises PPx::OSError.
  static PPx::CFString GetApplicationDataDir();
  static PPx::CFString GetCacheDir();
  static PPx::CFString GetBookmarkDir();

  // The program's own folders, ending in "/", or "" when they cannot be found:
  // the folder holding everything the program loads at run time, the folder of
  // the default images and sounds, and the folder of the language in use.
  static PPx::CFString GetCurrentBundlePath();
  static PPx::CFString GetCurrentBundleResourcePath();
  static PPx::CFString GetCurrentLocalizationResourcePath();

  // base + a fixed relative name (nothing created or tested).
  static PPx::CFString GetSkinsDir(PPx::CFString base);
  static PPx::CFString GetDefaultHelpFile(PPx::CFString base);
  static PPx::CFString GetDefaultErrorImage(PPx::CFString base);
  static PPx::CFString GetDefaultMusicImage(PPx::CFString base);
  static PPx::CFString GetDefaultFlipSound(PPx::CFString base);
  static PPx::CFString GetDefaultBackCover(PPx::CFString base);
  static PPx::CFString GetDefaultFrontCover(PPx::CFString base);
  static PPx::CFString GetDefaultCentrefoldBg(PPx::CFString base);
  static PPx::CFString GetDefaultRightPageBg(PPx::CFString base);
  static PPx::CFString GetDefaultLeftPageBg(PPx::CFString base);
  static PPx::CFString GetDefaultBookBg(PPx::CFString base);
};

RGBColor BGRIntToRGBColor(int bgr);
// Also prints "rgb = <hex>" to standard output.
RGBColor RGBIntToRGBColor(int rgb);

// Unchanged copies of the text (no case change).
PPx::CFString Lower(PPx::CFString& text);
PPx::CFString Upper(PPx::CFString& text);

#include "viewer/core/Paths.h"
