#include "viewer/pagetypes/pdf/PDFPageSearch.h"

#include <glib.h>

#include <algorithm>

#include "platform/CFString.h"

namespace lt::pdfpage {

namespace {

bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char16_t Fold(char16_t c, bool matchCase) {
  return matchCase || (c >= 0xD800 && c <= 0xDFFF) ? c
                                                   : static_cast<char16_t>(g_unichar_tolower(c));
}

// Whether what stands at unit at of text.
bool MatchesAt(const std::u16string& text, size_t at, const std::u16string& what, bool matchCase) {
  if (what.empty() || at + what.size() > text.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Fold(text[at + k], matchCase) != Fold(what[k], matchCase)) return false;
  return true;
}

}  // namespace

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

bool PageText::CentreInside(int i, double x1, double top, double x2, double bottom) const {
  if (i < 0 || i >= CharCount()) return false;
  const PopplerRectangle& r = m_Rects[size_t(i)];
  const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
  return cx >= x1 && cx <= x2 && cy >= top && cy <= bottom;
}

int PageText::FindCharIn(double x1, double top, double x2, double bottom, int from) const {
  for (int i = std::max(from, 0); i < CharCount(); ++i) {
    if (IsLineEnd(m_Text[size_t(m_Units[size_t(i)])])) continue;
    if (CentreInside(i, x1, top, x2, bottom)) return i;
  }
  return -1;
}

int PageText::UnitOf(int character) const {
  if (character < 0) return 0;
  if (character >= static_cast<int>(m_Units.size())) return static_cast<int>(m_Text.size());
  return m_Units[size_t(character)];
}

CFAString ContextOf(const std::u16string& text, int at, int& length, int& location) {
  const int size = static_cast<int>(text.size());
  at = std::clamp(at, 0, size);
  length = std::clamp(length, 0, size - at);
  int from = at, to = at + length;
  while (from > 0 && !IsLineEnd(text[size_t(from - 1)])) --from;
  while (to < size && !IsLineEnd(text[size_t(to)])) ++to;
  if (to - from > kContextUnits) {
    const int spare = std::max(0, kContextUnits - length);
    int start = std::max(from, at - spare / 2);
    const int end = std::min(to, start + kContextUnits);
    start = std::max(from, end - kContextUnits);
    // Never half a character at either end.
    int s = start, e = end;
    if (s > from && s < size && IsLowSurrogate(text[size_t(s)])) ++s;
    if (e < to && e > s && IsLowSurrogate(text[size_t(e)])) --e;
    from = s, to = e;
  }
  if (at < from) at = from;
  length = std::clamp(length, 0, to - at);
  location = at - from;
  return CFAString(text.substr(size_t(from), size_t(to - from)));
}

std::vector<TextHit> FindText(PopplerPage* page, PageText& cache, const CFAString& text,
                              bool matchCase, bool wholeWord, const bool* stop) {
  std::vector<TextHit> hits;
  const std::u16string& what = text.GetUnits();
  if (!page || what.empty() || (stop && *stop)) return hits;
  int options = POPPLER_FIND_DEFAULT;
  if (matchCase) options |= POPPLER_FIND_CASE_SENSITIVE;
  if (wholeWord) options |= POPPLER_FIND_WHOLE_WORDS_ONLY;
  const std::string wanted = text.GetUtf8();
  GList* found =
      poppler_page_find_text_with_options(page, wanted.c_str(), PopplerFindFlags(options));
  if (found && !(stop && *stop)) {
    if (!cache.IsRead()) cache.Read(page);
    const std::u16string& all = cache.Text();
    double pw = 0, ph = 0;
    poppler_page_get_size(page, &pw, &ph);
    int next = 0;  // equal hits stand in the text in the order found
    for (GList* l = found; l && static_cast<int>(hits.size()) < kMaxHits; l = l->next) {
      const auto* r = static_cast<const PopplerRectangle*>(l->data);
      const double x1 = std::min(r->x1, r->x2), x2 = std::max(r->x1, r->x2);
      const double top = ph - std::max(r->y1, r->y2), bottom = ph - std::min(r->y1, r->y2);
      int first = cache.FindCharIn(x1, top, x2, bottom, next);
      if (first < 0) first = cache.FindCharIn(x1, top, x2, bottom, 0);
      TextHit hit;
      hit.bound = CGRect{{x1, std::min(r->y1, r->y2)}, {x2 - x1, bottom - top}};
      if (first >= 0) {
        const int unit = cache.UnitOf(first);
        int length = 0;
        if (MatchesAt(all, size_t(unit), what, matchCase)) {
          length = static_cast<int>(what.size());
        } else {
          int last = first;
          while (last + 1 < cache.CharCount() && cache.CentreInside(last + 1, x1, top, x2, bottom))
            ++last;
          length = cache.UnitOf(last + 1) - unit;
        }
        hit.context = ContextOf(all, unit, length, hit.location);
        hit.length = length;
        next = first + 1;
      } else {
        // Without a place in the text the hit stands as its own context.
        hit.context = text;
        hit.location = 0;
        hit.length = static_cast<int>(what.size());
      }
      hits.push_back(std::move(hit));
    }
  }
  g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
  return hits;
}

}  // namespace lt::pdfpage
