/*
 * Shrinks one side of the view's size in place to fit the book's shape, and halves the space left
 * over into a margin.
 */
#include "viewer/flip/BookMargins.h"

#include <cmath>

Point CBookMargins::Compute(bool stretch, int bookWidth, int bookHeight, int& w, int& h) {
  Point offset;
  if (stretch || (bookWidth == w && bookHeight == h)) return offset;
  // A book or view without area has no ratio to keep.
  if (bookWidth <= 0 || bookHeight <= 0 || w <= 0 || h <= 0) return offset;
  const double a = static_cast<double>(bookWidth) / bookHeight;
  if (a > static_cast<double>(w) / h) {
    // Width is the limit here: a 600x400 book in a 900x700 view gets height 600 and v = 50.
    const int newHeight = static_cast<int>(std::trunc(w / a));
    offset.v = static_cast<short>((h - newHeight) / 2);
    h = newHeight;
  } else {
    const int newWidth = static_cast<int>(std::trunc(h * a));
    // An odd remainder leaves the extra pixel on the right: 1001 - 900 gives h = 50.
    offset.h = static_cast<short>((w - newWidth) / 2);
    w = newWidth;
  }
  return offset;
}
