/*
 * Works out the geometry and display rules of a shelf of books with functions that keep no state
 * between calls. A zoom becomes a Metrics, which gives the books per row for a width; that count
 * feeds the content height and the book rectangles, from which the cover, progress frame and
 * paused mark follow. Drawing and hit tests agree only when they are given the same Metrics.
 */
#include "library/app/ShelfLayout.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace lt::library::shelf {

Rect Spanned(double x0, double y0, double x1, double y1) {
  return Rect{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

Metrics Metrics::ForZoom(double zoom) {
  Metrics m;
  m.zoom = zoom;
  m.margin = zoom * kMinMargin;
  m.unselectedWidth = zoom * kMinUnselectedWidth;
  m.unselectedHeight = zoom * kMinUnselectedHeight;
  m.selectedWidth = zoom * kMinSelectedWidth;
  m.selectedHeight = zoom * kMinSelectedHeight;
  return m;
}

// The slot is wider than the step LayoutBooks uses, so a counted row fits: at zoom 1 it is 45 +
// 1.2 * 15 = 63, a width of 400 gives 6 books, and the sixth ends at 360. The negated tests also
// turn NaN into 0, and the cap keeps the cast within int.
int BooksPerShelf(double viewWidth, const Metrics& m) {
  const double slot = m.unselectedWidth + 1.2 * m.margin;
  if (!(slot > 0) || !(viewWidth > 0)) return 0;
  const double n = std::trunc(viewWidth / slot);
  return n > 1e6 ? 1000000 : static_cast<int>(n);
}

// A full last row is followed by an empty one: 12 books at 6 per row give 3 rows.
int ShelfRows(std::size_t count, int perShelf) {
  if (perShelf <= 0) return 0;
  return static_cast<int>(count / static_cast<std::size_t>(perShelf)) + 1;
}

double ContentHeight(std::size_t count, int perShelf, double scrollHeight, const Metrics& m) {
  const double rows = m.margin + ShelfRows(count, perShelf) * (m.margin + m.unselectedHeight);
  return std::max({scrollHeight, kMinBoundHeight, rows});
}

std::vector<double> ShelfStrips(double contentHeight, const Metrics& m) {
  std::vector<double> tops;
  const double step = m.unselectedHeight + m.margin;
  if (!(step > 0)) return tops;
  // The first strip lies at the bottom edge of the first row, 15 + 56.25 = 71.25 at zoom 1.
  for (double y = step; y < contentHeight; y += step) tops.push_back(y);
  return tops;
}

std::vector<Rect> LayoutBooks(const std::vector<bool>& selected, int perShelf, const Metrics& m) {
  std::vector<Rect> rects;
  if (perShelf < 1) return rects;
  rects.reserve(selected.size());
  // At zoom 1 with 6 per row the limit is 3 + 5 * 60 = 303: the fifth book ends at 300, so a sixth
  // still fits, and its end at 360 forces a new row. The extra margin / 5 keeps the strict
  // comparison true for the first book when a row holds one.
  const double rowLimit = m.margin / 5 + (perShelf - 1) * (m.margin + m.unselectedWidth);
  double previousRight = 0, rowTop = m.margin;
  for (bool isSelected : selected) {
    double left;
    if (rowLimit > previousRight) {
      left = previousRight + m.margin;
    } else {
      left = m.margin;
      rowTop += m.unselectedHeight + m.margin;
    }
    if (isSelected)
      rects.push_back(Rect{left - (m.selectedWidth - m.unselectedWidth) / 2,
                           rowTop - (m.selectedHeight - m.unselectedHeight) / 2, m.selectedWidth,
                           m.selectedHeight});
    else
      rects.push_back(Rect{left, rowTop, m.unselectedWidth, m.unselectedHeight});
    // The unselected width counts even for a selected book, so selecting never shifts the
    // neighbours.
    previousRight = left + m.unselectedWidth;
  }
  return rects;
}

bool HitsBook(double px, double py, double bx, double by, bool selected, const Metrics& m) {
  const double w = selected ? m.selectedWidth : m.unselectedWidth;
  const double h = selected ? m.selectedHeight : m.unselectedHeight;
  return bx <= px && px <= bx + w && by <= py && py <= by + h;
}

Rect CoverRect(const Rect& b) { return Rect{b.x, b.y, b.w - b.w / 12, b.h - b.h / 11}; }

Rect ProgressFrame(const Rect& cover, const Metrics& m) {
  return Rect{cover.x, cover.y + cover.h - m.margin / 10, cover.w, cover.w * 0.125};
}

Rect PausedMark(const Rect& b) {
  return Rect{b.x + 0.75 * b.w, b.y + 0.75 * b.h, b.w / 8, b.h / 8};
}

std::string ShownTitle(const std::string& title) {
  // Characters, not bytes: a title in any script is cut between characters.
  if (!g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) return title;
  if (g_utf8_strlen(title.data(), static_cast<gssize>(title.size())) <= 10) return title;
  const char* end = g_utf8_offset_to_pointer(title.data(), 10);
  return title.substr(0, static_cast<std::size_t>(end - title.data())) + "...";
}

Progress DownloadProgress(std::size_t received, bool hasData, std::optional<std::int64_t> size) {
  Progress p;
  // The division truncates, so the percent can pass 100: a size of 250 gives a divisor of 2, and
  // 250 received bytes give 125. A missing size gives -1 / 100, which is 0.
  const std::int64_t divisor = size.value_or(-1) / 100;
  if (divisor <= 0) {
    // Unknown or tiny length: no percent can be worked out.
    p.pulse = true;
    p.kilobytes = static_cast<std::int64_t>(received / 1000);
    return p;
  }
  if (!hasData || received == 0) return p;
  p.percent = static_cast<int>(
      std::min<std::int64_t>(static_cast<std::int64_t>(received) / divisor, std::int64_t{1} << 30));
  return p;
}

BookMenuState BookMenuFor(int countSelected, bool downloading, bool resumable) {
  BookMenuState s;
  // With several books selected the defaults stand, which leave just removal usable.
  if (countSelected > 1) return s;
  s.cancel = downloading;
  s.resume = resumable;
  s.read = !resumable && !downloading;
  s.properties = true;
  return s;
}

}  // namespace lt::library::shelf
