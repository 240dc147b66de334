// Text search on one PDF page: the library finds the hits and their
// rectangles; the page's text and its layout give each hit its place in the
// text and a line of context. The text and layout are read once per page
// and kept for later searches.
#pragma once
#include <poppler.h>

#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"

namespace lt::pdfpage {

// One hit: its context (the page's text around it, within one line), where
// the hit starts in it and how long it is (UTF-16 units), and its rectangle
// in points from the page's lower-left corner, y upward.
struct TextHit {
  CFAString context;
  int location = 0;
  int length = 0;
  CGRect bound{};
};

// The page's text (UTF-16) with, per character of the library's text, its
// first unit and its rectangle (points, from the page's top-left corner).
class PageText {
 public:
  // Reads the text and layout of page; false when the page has none.
  bool Read(PopplerPage* page);
  bool IsRead() const { return m_Read; }
  const std::u16string& Text() const { return m_Text; }

  // The first character at or after from whose centre lies inside the
  // rectangle (top-down points); -1 when none.
  int FindCharIn(double x1, double top, double x2, double bottom, int from) const;
  int UnitOf(int character) const;
  int CharCount() const { return static_cast<int>(m_Rects.size()); }
  bool CentreInside(int character, double x1, double top, double x2, double bottom) const;

 private:
  bool m_Read = false;
  std::u16string m_Text;
  std::vector<int> m_Units;  // first UTF-16 unit of each character, then the end
  std::vector<PopplerRectangle> m_Rects;
};

// At most this many hits are recorded on one page; a context holds at most
// kContextUnits units.
constexpr int kMaxHits = 2000;
constexpr int kContextUnits = 120;

// Searches page for text. The stop flag (may be null) is read when the
// library returns: a stopped search gives nothing. text is read into cache
// on the first search with hits.
std::vector<TextHit> FindText(PopplerPage* page, PageText& cache, const CFAString& text,
                              bool matchCase, bool wholeWord, const bool* stop);

// The context of the hit at [at, at + length) of text: its line, cut to at
// most kContextUnits around the hit. location receives the hit's offset in
// it and length is shortened when the hit alone is longer.
CFAString ContextOf(const std::u16string& text, int at, int& length, int& location);

}  // namespace lt::pdfpage
