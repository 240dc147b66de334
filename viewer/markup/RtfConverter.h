// RtfConverter: the text engine of a text box. As the RTF reader's target it
// gathers the runs of text into paragraphs, lays each finished paragraph out
// with pango at the box's page width and breaks it into lines, and renders
// all of them once into a vector picture of the box's page size that later
// draws only scale. The same paragraphs serve the text search and the
// highlight of a hit in the book view.
#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "platform/Port.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"
#include "viewer/markup/RtfState.h"
#include "viewer/markup/RtfTarget.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoAttrList PangoAttrList;
class CCanvas;
class CImage;
class CItem;
class CPage;

// The rendered picture of a box: a cairo recording surface whose extents
// are the box's page size (null when there is none).
using RtfPicture = cairo_surface_t*;

// How one run is drawn.
struct RtfTextStyle {
  std::string family;  // an installed family
  double size = 12;    // points (= page pixels), at least 9
  bool bold = false, italic = false, underline = false, shadow = false;
  RGBColor colour{0, 0, 0};
};

// A stretch of a paragraph laid out by itself, from the start of one of its
// lines: the paragraph's lines are the lines taken of each piece in turn
// (the layout may hold more, cut off where the piece's text ends).
struct RtfLayoutPiece {
  PangoLayout* text = nullptr;
  // The translucent shadow pass, for a paragraph with shadowed runs.
  PangoLayout* shadow = nullptr;
  unsigned start = 0;  // the paragraph's UTF-16 unit the piece begins with
  int lines = 0;       // lines taken, from the layout's first
};

// One paragraph of the box.
struct _RtfParserStruct {
  _RtfParserStruct();
  ~_RtfParserStruct();
  _RtfParserStruct(const _RtfParserStruct&) = delete;
  _RtfParserStruct& operator=(const _RtfParserStruct&) = delete;

  unsigned charCount() const { return static_cast<unsigned>(chars.size()); }
  unsigned lineCount() const { return static_cast<unsigned>(lineEnds.size()); }
  // Units laid out (all but what lies below the box).
  unsigned laidUnits() const {
    return utf8Of.empty() ? 0 : static_cast<unsigned>(utf8Of.size() - 1);
  }

  bool hasBullet = false;
  int alignment = 0;  // 1 left, 2 right, 3 centre, 4 justified, 0 not set (left)
  std::unique_ptr<RtfState> bulletState;
  std::u16string chars;  // the text, all runs joined
  // The text as UTF-8 for pango, with the maps both ways: utf8Of[i] is the
  // byte where UTF-16 unit i starts (one entry more than units), utf16Of[b]
  // the unit of the character byte b belongs to (one entry more than bytes).
  std::string utf8;
  std::vector<int> utf8Of, utf16Of;
  double originX = 0, originY = 0;  // left and top in page pixels
  std::vector<int> lineHeights;     // whole pixels
  std::vector<unsigned> lineEnds;   // UTF-16 offset just past each laid-out line
  std::vector<unsigned> runLengths;
  std::vector<RtfTextStyle> runStyles;
  std::vector<RtfLayoutPiece> pieces;
  // Closed by a paragraph mark or the end of the text; no runs join then.
  bool closed = false;
};

class RtfConverter : public RtfTarget {
 public:
  // Paragraphs of more code units are neither searched nor highlighted.
  static constexpr unsigned kMaxSearchUnits = 65535;
  // Of one paragraph, at most one unit per kAreaPerUnit square pixels of
  // the box (a 9-point character takes more than twice that), between
  // kMinLayoutUnits and kMaxSearchUnits, is laid out: the rest could never
  // show. All of it is kept for the search.
  static constexpr int kAreaPerUnit = 25;
  static constexpr unsigned kMinLayoutUnits = 1024;
  // A paragraph is laid out in steps, each a piece of about kLinesPerStep
  // lines and at most kMaxStepUnits units: pango's work on one layout grows
  // with its lines times its text (a long word at a large size takes a line
  // a letter), so that each step stays short. Lines that begin below the
  // box are not laid out. On a page's loading thread the other threads,
  // the window's among them, have their turn between steps.
  static constexpr int kLinesPerStep = 8;
  static constexpr unsigned kMinStepUnits = 16;
  static constexpr unsigned kMaxStepUnits = 4096;
  // The layout work done so far, for the tests and the benchmark: layouts
  // made, the units and the lines they held.
  struct LayoutWork {
    unsigned long long steps = 0, units = 0, lines = 0;
  };
  // Characters on either side of a hit in its context text.
  static constexpr int kSearchContext = 55;

  RtfConverter();
  ~RtfConverter() override;
  RtfConverter(const RtfConverter&) = delete;
  RtfConverter& operator=(const RtfConverter&) = delete;

  // ---- the reader's target ----
  bool PreProcess() override;
  void write(CFAString text) override;
  void setState(RtfState* state, bool changed) override;
  bool PostProcess() override;
  void Export(RtfTarget*) override {}
  void setBullet() override {}
  CFAString getText() override { return CFAString(); }

  // ---- for the text box ----
  // The box in page pixels; the pen goes to its top-left corner, 3 pixels in.
  void setBound(Rect r);
  Rect getBound() const { return m_TextBound; }
  // Renders every paragraph into a new picture of the box's size; the
  // caller owns it (ReleasePicture).
  void GeneratePicture(RtfPicture* picture);
  // Draws the picture scaled into rect of port, clipped to rect.
  static void DrawAnnotate(GrafPtr port, RtfPicture picture, Rect rect);
  // The same on a cairo context, in its units.
  static void PaintAnnotate(cairo_t* cr, RtfPicture picture, Rect rect);
  static void ReleasePicture(RtfPicture* picture);
  // Appends one CSearchAnnoItem per paragraph that holds the text. Gives
  // the window its turn whenever the search has held the thread for a
  // slice, and stops when *stop is set.
  void SearchText(bool* stop, int boxNumber, CItem* box, CFAString& text, bool matchCase,
                  bool wholeWord, CObList& results);
  // Paints the highlight of units start..end (inclusive) of a paragraph of
  // box into the front book view.
  void Highlight(CItem* box, int paragraph, int start, int end);
  // A picture of the box's size holding only the highlight of units
  // start..end of a paragraph; false (and no picture) when there is nothing
  // to highlight.
  bool GenerateHighlightPicture(RtfPicture* picture, int paragraph, int start, int end);

  // The page is shown on the left of a spread.
  static bool IsLeft(CPage* page);
  static bool IsCenterfold(CPage* page);

  // ---- layout, public for the tests ----
  RtfTextStyle GetCurrentTextStyle(const RtfState* state);
  // Line width, alignment and justification of a layout of the paragraph.
  void SetLayoutControl(_RtfParserStruct* paragraph, PangoLayout* layout);
  // Lays the paragraph out, records its lines and moves the pen down.
  void BreakTheTextInLines(_RtfParserStruct* paragraph);
  // Ascent + descent + leading of the current state's font: the advance of
  // an empty line.
  int GetLineHeight();
  // Width of the bullet ("•" and a space) in the paragraph's bullet font.
  int GetBulletWidth(const _RtfParserStruct* paragraph);
  void DrawBullet(const _RtfParserStruct* paragraph, cairo_t* cr);
  // The line holding UTF-16 offset index; -1 when none does.
  static int IndexAtWhichLine(int index, const _RtfParserStruct* paragraph);

  const std::vector<std::unique_ptr<_RtfParserStruct>>& GetParagraphs() const {
    return m_Paragraphs;
  }
  int GetPenV() const { return m_PenV; }
  const LayoutWork& GetLayoutWork() const { return m_Work; }
  int GetPenH() const { return m_PenH; }

 private:
  void WriteBuffer(const RtfState* next);
  // Takes one piece of a run (no paragraph mark in it) into the paragraphs.
  void TakeRun(const std::u16string& run);
  // Ends the open paragraph: laid out when it has text, else the pen moves
  // down one empty line.
  void EndParagraph();
  // The attributes of units from..to of the paragraph, at byte offsets from
  // the byte of unit from.
  PangoAttrList* MakeAttributes(const _RtfParserStruct& p, bool shadowPass, size_t from, size_t to);
  // Lays out units from..to of the paragraph as a new piece (not yet one of
  // its pieces).
  RtfLayoutPiece LayOutPiece(_RtfParserStruct& p, unsigned from, unsigned to, bool shadow);
  // The installed family a state's font name stands for.
  const std::string& FamilyFor(const CFAString& name);
  int Width() const { return m_TextBound.right - m_TextBound.left; }
  int Height() const { return m_TextBound.bottom - m_TextBound.top; }
  // The paragraph's text origin inside the picture.
  double TextX(const _RtfParserStruct& p);
  double TextY(const _RtfParserStruct& p) const { return p.originY - m_TextBound.top; }

  std::u16string m_Run;
  std::unique_ptr<RtfState> m_State;
  Rect m_TextBound{};
  std::vector<std::unique_ptr<_RtfParserStruct>> m_Paragraphs;
  int m_PenV = 0, m_PenH = 0;
  LayoutWork m_Work;
  std::unordered_map<std::u16string, std::string> m_Families;
};
