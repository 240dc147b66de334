/*
 * Turns a picture's size and a box into integer rectangles: a proportional fit first, then
 * centring, then narrowing to the 16-bit sides of a Rect. DrawRect, MenuId and PrintRect all start
 * from FitPicture and differ in whether it may enlarge and in what they centre against.
 * Conversions saturate instead of wrapping, and nothing is kept between calls.
 */
#include "viewer/pagetypes/image/ImageLayout.h"

#include <cmath>
#include <limits>

#include "viewer/core/FlpUtil.h"

namespace {

// Casting a double outside int's range is undefined in C++, so such values are pinned to the
// nearest limit; NaN and infinities become 0.
int TruncInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

short TruncShort(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<short>(v);
}

short ClampShort(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<short>(v);
}

Rect MakeRect(long top, long left, long bottom, long right) {
  Rect r;
  r.top = ClampShort(top);
  r.left = ClampShort(left);
  r.bottom = ClampShort(bottom);
  r.right = ClampShort(right);
  return r;
}

}  // namespace

void CImageLayout::FitPicture(int iw, int ih, int bw, int bh, bool enlarge, int& w, int& h) {
  w = bw;
  h = bh;
  if (iw <= 0 || ih <= 0 || bw <= 0 || bh <= 0) {
    w = h = 0;
    return;
  }
  if (!enlarge) {
    // Each side is capped on its own here, which can break the proportions; the two tests below
    // restore them.
    if (iw < w) w = iw;
    if (ih < h) h = ih;
  }
  const double a = static_cast<double>(iw) / ih;
  if (h * a > w) h = TruncInt(w / a);
  // This test sees the height already truncated, so both can fire. 300 x 50 in 100 x 100 without
  // enlarge starts as 100 x 50, a = 6; h becomes 16, then 100 / 6 > 16 makes w 96.
  if (w / a > h) w = TruncInt(h * a);
}

Rect CImageLayout::DrawRect(int iw, int ih, const CGRect& reference, Point origin) {
  int w = 0, h = 0;
  FitPicture(iw, ih, TruncInt(reference.size.width), TruncInt(reference.size.height), false, w, h);
  const float top = (static_cast<float>(reference.size.height) - h) / 2 + origin.v +
                    static_cast<float>(reference.origin.y);
  const float left = (static_cast<float>(reference.size.width) - w) / 2 + origin.h +
                     static_cast<float>(reference.origin.x);
  Rect r;
  r.top = TruncShort(top);
  r.left = TruncShort(left);
  // Built from the truncated corner, so the size stays exactly w x h unless a side reaches the
  // 16-bit limit.
  r.bottom = ClampShort(static_cast<long>(r.top) + h);
  r.right = ClampShort(static_cast<long>(r.left) + w);
  return r;
}

long CImageLayout::MenuId(int iw, int ih, const CGRect& frame, CGPoint point) {
  int w = 0, h = 0;
  FitPicture(iw, ih, TruncInt(frame.size.width), TruncInt(frame.size.height), true, w, h);
  const int top = TruncInt((frame.size.height - h) / 2);
  const int left = TruncInt((frame.size.width - w) / 2);
  // The point is compared relative to the frame's corner, as the frame's origin is not used; all
  // four edges count as inside.
  if (left <= point.x && point.x <= left + w && top <= point.y && point.y <= top + h) return 301;
  return 302;
}

Rect CImageLayout::HandleObjResize(int fw, int fh, int tw, int th, Rect r) {
  // An empty source or target has no scale: nothing to map.
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return r;
  const double sx = static_cast<double>(tw) / fw;
  const double sy = static_cast<double>(th) / fh;
  if (sx == 1.0 && sy == 1.0) return r;
  double s, xoff, yoff;
  // The smaller scale fits both ways and the other direction gets the spare room. From 100 x 100
  // to 200 x 300, s = 2 and yoff = 50.
  if (sx < sy) {
    s = sx;
    xoff = 0;
    yoff = (th - fh * sx) / 2;
  } else {
    s = sy;
    xoff = (tw - fw * sy) / 2;
    yoff = 0;
  }
  const long left = TruncInt(r.left * s + xoff + 0.5);
  const long top = TruncInt(r.top * s + yoff + 0.5);
  // Right and bottom count as part of the rectangle here: left 10 to right 19 is 10 wide, 20 at
  // scale 2, and gives 20 to 39.
  const long width = TruncInt((r.right - r.left + 1) * s + 0.5);
  const long height = TruncInt((r.bottom - r.top + 1) * s + 0.5);
  const Rect mapped = MakeRect(top, left, top + height - 1, left + width - 1);
  return CFlpUtil::AdjustBounds(mapped, tw, th, 0);
}

Rect CImageLayout::PrintRect(int iw, int ih, const CGRect& frame, Point origin, int width,
                             int height, bool& recolour) {
  const double fw = frame.size.width, fh = frame.size.height;
  int w = 0, h = 0;
  // One side smaller than the frame is enough to take the page-share path.
  if (fw > 0 && fh > 0 && (iw < fw || ih < fh)) {
    recolour = false;
    FitPicture(iw, ih, TruncInt(fw), TruncInt(fh), false, w, h);
    const int top = TruncInt((fh - h) / 2);
    const int left = TruncInt((fw - w) / 2);
    Rect r = MakeRect(top, left, static_cast<long>(top) + h, static_cast<long>(left) + w);
    r = HandleObjResize(TruncInt(fw), TruncInt(fh), width, height, r);
    // The origin is added only now because HandleObjResize keeps the rectangle inside an area that
    // starts at 0,0.
    return MakeRect(static_cast<long>(r.top) + origin.v, static_cast<long>(r.left) + origin.h,
                    static_cast<long>(r.bottom) + origin.v, static_cast<long>(r.right) + origin.h);
  }
  recolour = true;
  FitPicture(iw, ih, width, height, true, w, h);
  const int top = TruncInt((height - h) / 2.0 + origin.v);
  const int left = TruncInt((width - w) / 2.0 + origin.h);
  return MakeRect(top, left, static_cast<long>(top) + h, static_cast<long>(left) + w);
}
