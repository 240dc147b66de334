/*
 * Converts between page, widget-frame and back-buffer coordinates without keeping any state.
 * PlacePage uses FitPage for the size and centres the result; that rectangle is what PointToPDF
 * and HitInFrame take as placed. HighlightRect then moves a hit from frame pixels to the back
 * buffer. The y axis changes direction between these systems, and results are cut toward zero
 * where whole numbers are needed.
 */
#include "viewer/pagetypes/pdf/PDFPageLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "viewer/markup/PDF.h"

namespace lt::pdfpage {

namespace {

// Converting a double outside int's range is undefined in C++, so the value is clamped first. NaN,
// the one value unequal to itself, gives 0.
int TruncInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Same rule for 16 bits: 40000 becomes 32767 instead of wrapping to a negative coordinate.
short Trunc16(double v) {
  if (!(v == v)) return 0;
  return static_cast<short>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

void FitPage(double pageW, double pageH, int bw, int bh, bool shrinkOnly, int& w, int& h) {
  w = bw, h = bh;
  if (!(pageW > 0) || !(pageH > 0) || bw <= 0 || bh <= 0) {
    w = h = 0;
    return;
  }
  if (shrinkOnly) {
    if (pageW < w) w = TruncInt(pageW);
    if (pageH < h) h = TruncInt(pageH);
  }
  // At most one side still has to shrink to restore the proportions. A 600 x 800 page in a 500 x
  // 500 box has a = 0.75; 500 / 0.75 exceeds 500, so w becomes 375. A very thin page can be cut to
  // 0 here, which PlacePage treats as empty.
  const double a = pageW / pageH;
  if (h * a > w) h = TruncInt(w / a);
  if (w / a > h) w = TruncInt(h * a);
}

CGRect PlacePage(double pageW, double pageH, const CGRect& reference) {
  int w = 0, h = 0;
  FitPage(pageW, pageH, TruncInt(reference.size.width), TruncInt(reference.size.height), true, w,
          h);
  if (w <= 0 || h <= 0) return CGRect{};
  // Whole pixels again: 375 centred in 500 leaves 62.5, which becomes 62.
  const double x = Trunc16((reference.size.width - w) / 2 + reference.origin.x);
  const double y = Trunc16((reference.size.height - h) / 2 + reference.origin.y);
  return CGRect{{x, y}, {double(w), double(h)}};
}

bool PointToPDF(const CGRect& media, const CGRect& crop, const CGRect& placed, CGPoint point,
                int& px, int& py, int rotation) {
  const CGRect& r = placed;
  // Written as "not above 0" so that NaN sizes are refused as well.
  if (!(crop.size.width > 0) || !(crop.size.height > 0) || !(r.size.width > 0) ||
      !(r.size.height > 0))
    return false;
  if (rotation == 90 || rotation == 180 || rotation == 270) {
    // The point on the turned page (points from its lower-left corner, y
    // upward) turned back into the file's coordinates.
    lt::pdf::PageGeometry page;
    page.media = media, page.crop = crop, page.rotation = rotation;
    // The sizes came in as drawn; a quarter turn exchanged them, so they are exchanged back to the
    // file's own.
    if (page.QuarterTurn()) {
      std::swap(page.media.size.width, page.media.size.height);
      std::swap(page.crop.size.width, page.crop.size.height);
    }
    // Uses crop, not the swapped page.crop, because the point lies on the page as drawn.
    const double x = (point.x - r.origin.x) / r.size.width * crop.size.width;
    const double y = (1 - (point.y - r.origin.y) / r.size.height) * crop.size.height;
    double u = 0, v = 0;
    lt::pdf::TurnedToFile(page, x, y, u, v);
    px = TruncInt(u);
    py = TruncInt(page.media.origin.y + page.media.size.height - v);
    return true;
  }
  // The gap between the media box's top and the crop box's top. With media 792 high from 0 and
  // crop 700 high from 36 it is 792 - 736 = 56, so a point halfway down gives py 56 + 350 = 406.
  const int y0 =
      TruncInt((media.size.height + media.origin.y) - (crop.size.height + crop.origin.y));
  px = TruncInt(crop.origin.x + ((point.x - r.origin.x) / r.size.width) * crop.size.width);
  py = TruncInt(y0 + ((point.y - r.origin.y) / r.size.height) * crop.size.height);
  return true;
}

CGRect HitInFrame(const CGRect& hit, double pointsW, double pointsH, const CGRect& placed,
                  double frameH) {
  if (!(pointsW > 0) || !(pointsH > 0)) return CGRect{};
  const double sx = placed.size.width / pointsW, sy = placed.size.height / pointsH;
  // The space below the page, as placed counts y downward: a frame 600 high with the page at 50,
  // 500 high, leaves 50.
  const double pageBottom = frameH - (placed.origin.y + placed.size.height);
  return CGRect{{placed.origin.x + hit.origin.x * sx, pageBottom + hit.origin.y * sy},
                {hit.size.width * sx, hit.size.height * sy}};
}

Rect HighlightRect(const CGRect& hit, int xc, int yc, int pageWidth, bool rightPage) {
  // The buffer's y runs downward, so the hit's height is subtracted: yc 700 with a hit at y 100,
  // 20 high, gives bottom 600 and top 580.
  const short bottom = Trunc16(yc - hit.origin.y);
  const short top = Trunc16(bottom - hit.size.height);
  // With xc 500, pageWidth 400 and a hit at x 30, left is 531 on the right-hand page and 130 on
  // the other.
  const short left =
      rightPage ? Trunc16(hit.origin.x + xc + 1) : Trunc16(hit.origin.x + xc - pageWidth);
  const short right = Trunc16(hit.size.width + left);
  return Rect{top, left, bottom, right};
}

}  // namespace lt::pdfpage
