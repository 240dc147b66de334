#include "viewer/pagetypes/idx/IdxLayout.h"

#include <glib.h>

#include <algorithm>

namespace lt::idx {

TocGeometry MakeTocGeometry(int width, int height, int rowHeight) {
  TocGeometry g;
  g.pageWidth = width;
  g.pageHeight = height;
  g.rowHeight = rowHeight;
  g.rowPitch = rowHeight + 8;
  g.rowsPerPage = g.rowPitch > 0 ? std::max(0, height / g.rowPitch) : 0;
  g.entriesPerPage = g.rowsPerPage;  // one column
  g.firstPageRows = g.rowPitch > 0 ? std::max(0, (height - kTocTitleBand) / g.rowPitch) : 0;
  g.entryWidth = width - 8;
  return g;
}

int TocPageCount(const TocGeometry& g, int count) {
  // A page lower than one row holds no entry: the title page alone.
  if (g.entriesPerPage <= 0) return 1;
  const long pages = (long(count) + g.entriesPerPage - g.firstPageRows - 1) / g.entriesPerPage + 1;
  return int(std::clamp(pages, 1L, long(INT32_MAX)));
}

void TocPageRange(const TocGeometry& g, int count, int page, int& first, int& last) {
  if (page <= 0) {
    first = 0;
    last = g.firstPageRows - 1;
  } else if (g.entriesPerPage <= 0) {
    first = 0;
    last = -1;
  } else {
    first = int(std::min<long>(long(g.entriesPerPage) * (page - 1) + g.firstPageRows, INT32_MAX));
    last = int(std::min<long>(long(first) + g.entriesPerPage - 1, INT32_MAX));
  }
  last = std::min(last, count - 1);
}

CGRect TocLineRect(const TocGeometry& g, int page, int i) {
  int row = i;
  int top = kTocTitleBand;
  if (page > 0) {
    row = g.entriesPerPage > 0 ? (i - g.firstPageRows) % g.entriesPerPage : 0;
    top = 0;
  }
  return CGRectMake(0, double(row) * g.rowPitch + top, g.entryWidth, g.rowHeight + 8);
}

char16_t UpperUnit(char16_t c) {
  // ASCII, most names, without the table look-up.
  if (c < 0x80) return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const gunichar u = g_unichar_toupper(c);
  return u <= 0xFFFF ? char16_t(u) : c;
}

std::u16string UpperName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = UpperUnit(c);
  return out;
}

std::vector<int> IndexSortOrder(const std::vector<IndexEntry>& entries) {
  const int n = int(entries.size());
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = i;
  std::vector<std::u16string> upper(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (entries[size_t(i)].isPage) upper[size_t(i)] = UpperName(entries[size_t(i)].name);
  // Empty names sink; the others by their upper-case forms, unit by unit.
  auto less = [&](int a, int b) {
    const std::u16string &x = upper[size_t(a)], &y = upper[size_t(b)];
    if (x.empty() || y.empty()) return !x.empty() && y.empty();
    return x < y;
  };
  // Non-page entries never move and nothing crosses them: sort each run
  // between them on its own.
  int start = 0;
  for (int i = 0; i <= n; ++i) {
    if (i < n && entries[size_t(i)].isPage) continue;
    std::stable_sort(order.begin() + start, order.begin() + i, less);
    start = i + 1;
  }
  return order;
}

IndexLayout LayoutIndex(const std::vector<IndexEntry>& entries, int R, int H) {
  IndexLayout out;
  out.records.reserve(entries.size() * 2);
  long y = 30;
  long c = 0;
  bool haveLast = false;
  char16_t last = 0;
  for (int i = 0; i < int(entries.size()); ++i) {
    const IndexEntry& e = entries[size_t(i)];
    if (!e.isPage || e.name.empty()) continue;
    const char16_t initial = UpperUnit(e.name[0]);
    int heading = -1;
    if (!haveLast || initial != last) {
      y += R + 24;
      IndexRecord h;
      h.letter = initial;
      h.top = int(std::clamp(y, long(INT32_MIN), long(INT32_MAX)));
      heading = int(out.records.size());
      out.records.push_back(h);
      last = initial;
      haveLast = true;
      y += R + 24;
    } else {
      y += R + 12;
    }
    IndexRecord line;
    line.entry = i;
    line.letter = initial;
    if (y > long(H) - R - 12) {
      // The line would end below the page: the next column.
      y = c == 0 ? R + 54 : 12;
      if (heading >= 0) {
        out.records[size_t(heading)].top = int(y);
        y += R + 24;
      }
      ++c;
    }
    line.top = int(std::clamp(y, long(INT32_MIN), long(INT32_MAX)));
    line.column = int(c % 2);
    line.page = int(std::min(c / 2, long(INT32_MAX)));
    if (heading >= 0) {
      out.records[size_t(heading)].column = line.column;
      out.records[size_t(heading)].page = line.page;
    }
    out.records.push_back(line);
  }
  out.pageCount = int(std::min(c / 2 + 1, long(INT32_MAX)));
  return out;
}

bool StrictlyInside(const CGRect& f, CGPoint p) {
  return p.x > f.origin.x && p.y > f.origin.y && p.x < f.origin.x + f.size.width &&
         p.y < f.origin.y + f.size.height;
}

void TitleSpan(int available, int titleWidth, int& left, int& right) {
  left = std::max(0, (available - titleWidth) / 2);
  right = std::min(left + titleWidth, available);
}

std::u16string CutToWidth(std::u16string_view text, int width,
                          const std::function<int(std::u16string_view)>& measure) {
  if (width <= 0) return std::u16string();
  // Every shown unit takes at least a pixel: more than width + 64 units
  // can never all fit, and measuring them would only cost time.
  if (text.size() > size_t(width) + 64) text = text.substr(0, size_t(width) + 64);
  if (measure(text) <= width) return std::u16string(text);
  // Largest n with measure(text[0, n)) <= width; widths grow with n.
  size_t lo = 0, hi = text.size();  // fits at lo, not at hi
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (measure(text.substr(0, mid)) <= width)
      lo = mid;
    else
      hi = mid;
  }
  // Never split a surrogate pair.
  if (lo > 0 && text[lo - 1] >= 0xD800 && text[lo - 1] <= 0xDBFF) --lo;
  return std::u16string(text.substr(0, lo));
}

}  // namespace lt::idx
