#include "viewer/markup/PDFPageText.h"

#include <glib.h>

#include <algorithm>

namespace lt::pdfpage {

bool PageText::Read(PopplerPage* page) {
  m_Read = true;
  m_Text.clear();
  m_Units.clear();
  m_Rects.clear();
  if (!page) return false;
  gchar* utf8 = poppler_page_get_text(page);
  PopplerRectangle* rects = nullptr;
  guint count = 0;
  const bool laid = poppler_page_get_text_layout(page, &rects, &count);
  if (utf8 && g_utf8_validate(utf8, -1, nullptr)) {
    for (const gchar* p = utf8; *p; p = g_utf8_next_char(p)) {
      m_Units.push_back(static_cast<int>(m_Text.size()));
      const gunichar c = g_utf8_get_char(p);
      if (c >= 0x10000) {
        m_Text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        m_Text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        m_Text += static_cast<char16_t>(c);
      }
    }
  }
  // Each character has its rectangle; a layout that disagrees with the
  // text is not used.
  if (laid && rects && count == m_Units.size()) m_Rects.assign(rects, rects + count);
  m_Units.push_back(static_cast<int>(m_Text.size()));
  g_free(rects);
  g_free(utf8);
  return !m_Text.empty();
}

std::vector<lt::search::Match> PageText::Find(const lt::search::Matcher& matcher,
                                              size_t limit) const {
  return matcher.FindAll(m_Text, limit);
}

CGRect PageText::BoundOf(lt::search::Match match, double pageHeight) const {
  if (m_Rects.empty() || match.end <= match.start) return CGRect{};
  // The characters whose first unit lies in the match.
  const auto first = std::lower_bound(m_Units.begin(), m_Units.end() - 1, match.start);
  const auto last = std::lower_bound(first, m_Units.end() - 1, match.end);
  const size_t from = size_t(first - m_Units.begin()), to = size_t(last - m_Units.begin());
  bool any = false;
  // The first line's band across its direction: rows for a line running
  // across the page, columns for one running down it (a turned page).
  enum { kUnknown, kAcross, kDown } direction = kUnknown;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double lineTop = 0, lineBottom = 0, lineLeft = 0, lineRight = 0;
  for (size_t i = from; i < to && i < m_Rects.size(); ++i) {
    const char16_t c = m_Text[size_t(m_Units[i])];
    if (c == u'\n' || c == u'\r') continue;
    const PopplerRectangle& r = m_Rects[i];
    const double top = std::min(r.y1, r.y2), bottom = std::max(r.y1, r.y2);
    const double left = std::min(r.x1, r.x2), right = std::max(r.x1, r.x2);
    if (!any) {
      x1 = left, x2 = right, y1 = top, y2 = bottom;
      lineTop = top, lineBottom = bottom, lineLeft = left, lineRight = right;
      any = true;
      continue;
    }
    // Only the first line: a character whose centre lies outside its band
    // starts another.
    const double cy = (top + bottom) / 2, cx = (left + right) / 2;
    const bool inRow = cy >= lineTop && cy <= lineBottom;
    const bool inColumn = cx >= lineLeft && cx <= lineRight;
    if (direction == kUnknown) direction = inRow ? kAcross : inColumn ? kDown : kUnknown;
    if ((direction == kAcross && !inRow) || (direction == kDown && !inColumn) ||
        direction == kUnknown)
      break;
    x1 = std::min(x1, left), x2 = std::max(x2, right);
    y1 = std::min(y1, top), y2 = std::max(y2, bottom);
  }
  if (!any) return CGRect{};
  return CGRect{{x1, pageHeight - y2}, {x2 - x1, y2 - y1}};
}

}  // namespace lt::pdfpage
