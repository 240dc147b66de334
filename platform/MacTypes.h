// Plain geometry and colour records that the viewer's data keeps in the old
// platform's layout: 16-bit rectangles and points, float rectangles, 16-bit colours.
#pragma once
#include <cstdint>

// A rectangle of four 16-bit signed coordinates: top, left, bottom, right.
struct Rect {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A point of two 16-bit signed coordinates: v (vertical), h (horizontal).
struct Point {
  std::int16_t v = 0;
  std::int16_t h = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Floating-point rectangles as settings hold them (32-bit floats).
using CGFloat = float;
struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  return CGRect{{x, y}, {w, h}};
}

// A colour of three unsigned 16-bit components; an 8-bit value v is v * 256.
struct RGBColor {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};
