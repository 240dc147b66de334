// Plain value types of the drawing layer: integer rectangles and points (top,
// left, bottom, right; v, h), 16-bit RGB colours, floating-point geometry,
// status and four-character codes. Shared by every part that draws or lays out.
#pragma once
#include <cstdint>

// A window is a GTK top-level window; a Quartz-style context is a cairo context.
typedef struct _GtkWindow* WindowRef;
typedef struct _cairo* CGContextRef;
// An image over pixels is a cairo image surface.
typedef struct _cairo_surface* CGImageRef;

using OSStatus = std::int32_t;
using OSErr = std::int16_t;
using OSType = std::uint32_t;

// Four-character code from a literal: FourCC("QLMF").
constexpr OSType FourCC(const char (&s)[5]) {
  return (OSType(std::uint8_t(s[0])) << 24) | (OSType(std::uint8_t(s[1])) << 16) |
         (OSType(std::uint8_t(s[2])) << 8) | OSType(std::uint8_t(s[3]));
}

// Integer rectangle; bottom and right lie one past the last pixel.
struct Rect {
  short top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  short v = 0, h = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// 16-bit components; an 8-bit value v is stored as v * 256.
struct RGBColor {
  unsigned short red = 0, green = 0, blue = 0;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

using CGFloat = double;
struct CGPoint {
  CGFloat x = 0, y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};
struct CGSize {
  CGFloat width = 0, height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline Rect MakeRect(short top, short left, short bottom, short right) {
  return Rect{top, left, bottom, right};
}

// Status values the drawing and file code reports.
constexpr OSStatus noErr = 0;
constexpr OSStatus userCanceledErr = -128;
constexpr OSStatus paramErr = -50;
constexpr OSStatus memFullErr = -108;
constexpr OSStatus readErr = -19;
