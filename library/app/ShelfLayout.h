// The shelf view's geometry and rules as plain functions: book sizes from the
// zoom, books per row, content height, where each book is drawn, hit tests,
// the title shown in place of a cover, the download percent and which items
// of the book menu are usable. The widget draws what these compute.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt::library::shelf {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool IsZero() const { return w == 0 && h == 0; }
  bool Intersects(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

// The rectangle spanned by two points.
Rect Spanned(double x0, double y0, double x1, double y1);

inline constexpr double kMinMargin = 15.0;
inline constexpr double kMinUnselectedWidth = 45.0, kMinUnselectedHeight = 56.25;
inline constexpr double kMinSelectedWidth = 55.0, kMinSelectedHeight = 70.0;
inline constexpr double kMinBoundHeight = 484.0;
inline constexpr int kInitialBooksPerShelf = 6;

struct Metrics {
  double zoom = 1.0;
  double margin = kMinMargin;
  double unselectedWidth = kMinUnselectedWidth, unselectedHeight = kMinUnselectedHeight;
  double selectedWidth = kMinSelectedWidth, selectedHeight = kMinSelectedHeight;

  static Metrics ForZoom(double zoom);
};

// Books per row for a view of that width (truncated towards zero).
int BooksPerShelf(double viewWidth, const Metrics& m);
// Rows the content holds: count ÷ per row + 1, or 0 when no book fits a row.
int ShelfRows(std::size_t count, int perShelf);
// The content's height: the largest of the scroll view's height, 484 and the
// height of the rows.
double ContentHeight(std::size_t count, int perShelf, double scrollHeight, const Metrics& m);
// The tops of the shelf strips within a content of that height.
std::vector<double> ShelfStrips(double contentHeight, const Metrics& m);

// Where each book is drawn, in list order (selected books larger, centred on
// their slot); empty when no book fits a row.
std::vector<Rect> LayoutBooks(const std::vector<bool>& selected, int perShelf, const Metrics& m);

// Whether (px, py) hits a book drawn at (bx, by); both edges count as inside.
bool HitsBook(double px, double py, double bx, double by, bool selected, const Metrics& m);

// The part of a book's rectangle the cover covers.
Rect CoverRect(const Rect& book);
// The progress bar's frame below the cover.
Rect ProgressFrame(const Rect& cover, const Metrics& m);
// The paused-download mark.
Rect PausedMark(const Rect& book);
// Where a title drawn in place of a cover starts, and its font size.
inline double TitleX(const Rect& b) { return b.x + b.w / 6; }
inline double TitleY(const Rect& b) { return b.y + b.h / 6; }
inline double TitleFontSize(const Metrics& m) { return m.margin / 3.2; }
// The light label of the default cover picture (67 x 85 pixels, the label
// at 8..58 x 10..40), which carries such a title.
inline Rect TitleLabel(const Rect& b) {
  return Rect{b.x + b.w * 8 / 67, b.y + b.h * 10 / 85, b.w * 51 / 67, b.h * 31 / 85};
}

// A title longer than 10 characters shows its first 10 and "...".
std::string ShownTitle(const std::string& title);

// The bar of a running download: a percent, or a pulse showing the kilobytes
// received when the expected size is unknown or under 100 bytes.
struct Progress {
  bool pulse = false;
  int percent = -1;            // -1 when nothing has arrived
  std::int64_t kilobytes = 0;  // received, for a pulsing bar
};
Progress DownloadProgress(std::size_t received, bool hasData, std::optional<std::int64_t> size);

// The book menu's usable items for a click on a book.
struct BookMenuState {
  bool read = false, remove = true, properties = false, cancel = false, resume = false;
  bool operator==(const BookMenuState&) const = default;
};
BookMenuState BookMenuFor(int countSelected, bool downloading, bool resumable);

}  // namespace lt::library::shelf
