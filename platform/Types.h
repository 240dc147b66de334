// Plain value records shared by the model and the drawing code: 16-bit integer
// rectangles and points (top, left, bottom, right; v, h), float rectangles,
// and the colour record with 16-bit components (an 8-bit value v is v * 256).
#pragma once
#include <cstdint>

struct RGBColor {
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

struct Rect {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
};

struct Point {
  std::int16_t v = 0;
  std::int16_t h = 0;
};

using CGFloat = float;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
};

using HIPoint = CGPoint;
using HIRect = CGRect;

using OSStatus = std::int32_t;
