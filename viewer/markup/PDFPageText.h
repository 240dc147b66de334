// The text of one PDF page with the place of each character, and the
// search over it under the search's one rule (viewer/core/TextMatch.h): the
// PDF page type and the PDF items of markup pages find their hits the same
// way, and place each on the page by its characters.
#pragma once
#include <poppler.h>

#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/TextMatch.h"

namespace lt::pdfpage {

// At most this many hits are recorded on one page.
constexpr int kMaxHits = 2000;

// The page's text (UTF-16) with, per character of the library's text, its
// first unit and its rectangle (points, from the page's top-left corner).
class PageText {
 public:
  // Reads the text and layout of page; false when the page has none.
  bool Read(PopplerPage* page);
  bool IsRead() const { return m_Read; }
  const std::u16string& Text() const { return m_Text; }

  // The matches of the page's text, at most limit of them.
  std::vector<lt::search::Match> Find(const lt::search::Matcher& matcher, size_t limit) const;
  // The rectangle of a match's characters on its first line, in points from
  // the page's lower-left corner, y upward (pageHeight: the page's height);
  // empty when the layout does not place the text.
  CGRect BoundOf(lt::search::Match match, double pageHeight) const;

 private:
  bool m_Read = false;
  std::u16string m_Text;
  std::vector<int> m_Units;  // first UTF-16 unit of each character, then the end
  std::vector<PopplerRectangle> m_Rects;
};

}  // namespace lt::pdfpage
