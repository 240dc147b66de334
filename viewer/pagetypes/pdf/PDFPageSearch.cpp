/*
 * Finds text on a PDF page and cuts a one-line context for each hit. FindText fills the page's
 * text cache if needed, lets it find the matches, then takes each context from ContextOf and each
 * rectangle from the cache. Offsets are UTF-16 units throughout, so cuts must respect surrogate
 * pairs.
 */
#include "viewer/pagetypes/pdf/PDFPageSearch.h"

#include <glib.h>

#include <algorithm>

#include "platform/CFString.h"

namespace lt::pdfpage {

namespace {

bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

CFAString ContextOf(const std::u16string& text, int at, int& length, int& location) {
  const int size = static_cast<int>(text.size());
  // Out-of-range input is pulled into the text, so the indexing below stays within bounds.
  at = std::clamp(at, 0, size);
  length = std::clamp(length, 0, size - at);
  int from = at, to = at + length;
  while (from > 0 && !IsLineEnd(text[size_t(from - 1)])) --from;
  while (to < size && !IsLineEnd(text[size_t(to)])) ++to;
  if (to - from > kContextUnits) {
    // Spare room is split around the hit. In a 300-unit line, a 10-unit hit at 150 has 110 spare:
    // the context runs from 95 to 215, with location 55.
    const int spare = std::max(0, kContextUnits - length);
    int start = std::max(from, at - spare / 2);
    const int end = std::min(to, start + kContextUnits);
    // Near the line's end, unused room goes to the left: a hit at 290 first gives 235 to 300, then
    // 180 to 300.
    start = std::max(from, end - kContextUnits);
    // Never half a character at either end.
    int s = start, e = end;
    if (s > from && s < size && IsLowSurrogate(text[size_t(s)])) ++s;
    if (e < to && e > s && IsLowSurrogate(text[size_t(e)])) --e;
    from = s, to = e;
  }
  // Skipping half a pair can move the start past the hit; this keeps location from going negative.
  if (at < from) at = from;
  length = std::clamp(length, 0, to - at);
  location = at - from;
  // A hit across lines reads with a space for each line end, one unit for
  // one: the result list shows it on one line, its mark in place.
  std::u16string context = text.substr(size_t(from), size_t(to - from));
  std::replace_if(context.begin(), context.end(), IsLineEnd, u' ');
  return CFAString(context);
}

std::vector<TextHit> FindText(PopplerPage* page, PageText& cache, const CFAString& text,
                              bool matchCase, bool wholeWord, const bool* stop) {
  std::vector<TextHit> hits;
  const lt::search::Matcher matcher(text.GetUnits(), matchCase, wholeWord);
  if (!page || matcher.IsEmpty() || (stop && *stop)) return hits;
  if (!cache.IsRead()) cache.Read(page);
  if (stop && *stop) return hits;
  double pw = 0, ph = 0;
  poppler_page_get_size(page, &pw, &ph);
  const std::u16string& all = cache.Text();
  for (const lt::search::Match& m : cache.Find(matcher, kMaxHits)) {
    TextHit hit;
    // ContextOf may shorten length to fit the context, while the rectangle below still covers the
    // whole match.
    int length = m.end - m.start;
    hit.context = ContextOf(all, m.start, length, hit.location);
    hit.length = length;
    hit.bound = cache.BoundOf(m, ph);
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace lt::pdfpage
