// The margins that centre the book in its view when the view keeps the book's
// aspect ratio, and the book area left inside them.
#pragma once
#include "platform/GraphicsTypes.h"

class CBookMargins {
 public:
  // w x h is the view's size and becomes the book area's size; the result is
  // the top (v) and left (h) margin. Stretching, or a book already of the
  // view's size, gives no margins. The ratios are compared in floating point.
  static Point Compute(bool stretch, int bookWidth, int bookHeight, int& w, int& h);
};
