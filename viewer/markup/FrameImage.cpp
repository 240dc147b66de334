/*
 * Paints a decorative frame around or inside a picture rectangle with cairo, and converts frame
 * styles and corners between names, numbers and enums. PaintFrame fixes the outer box, fills a
 * flat ring in three shifted layers unless a gradient spans the whole width, then has
 * GradientOuter and GradientInner lay thin rings on top. GradientColour picks the colour of each
 * ring and FrameRing fills it. These helpers rely on m_Cairo, the outer box and the even-odd fill
 * rule, which PaintFrame sets up first.
 */
#include "viewer/markup/FrameImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/Port.h"
#include "viewer/core/Canvas.h"
#include "viewer/markup/Item.h"

namespace {

// The position of a name is its style number in both directions, so the order matters, and the
// limits 7 and 6 in the functions below go with the length.
constexpr const char* kStyleNames[] = {
    "none",           "gradient",      "flat", "gradient_to_flat", "flat_to_gradient",
    "inner_gradient", "outer_gradient"};

// Values beyond a short stick at its limits instead of wrapping: 40000 gives 32767.
short S16(long long v) { return static_cast<short>(std::clamp<long long>(v, -32768, 32767)); }

Rect MakeR(long long top, long long left, long long bottom, long long right) {
  return Rect{S16(top), S16(left), S16(bottom), S16(right)};
}

// A rectangle, or a rectangle with elliptic corners of oval width and
// height `oval`, as a closed path; empty rectangles add nothing.
void AddShape(cairo_t* cr, const Rect& r, int oval, double dx, double dy) {
  const double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  const double x = r.left + dx, y = r.top + dy;
  // Each radius stops at half a side, so that opposite corners cannot cross: oval 40 in a box 30
  // wide and 100 high gives 15 and 20.
  const double rx = std::min(oval / 2.0, w / 2), ry = std::min(oval / 2.0, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    // The scale turns a unit circle into an ellipse. Points are transformed as they enter the
    // path, so restoring the matrix does not move them.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  // Without this, a line would join the first arc to a shape already in the path.
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, -M_PI / 2, 0);
  corner(x + w - rx, y + h - ry, 0, M_PI / 2);
  corner(x + rx, y + h - ry, M_PI / 2, M_PI);
  corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void SetColour(cairo_t* cr, const RGBColor& c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

}  // namespace

bool FrameRegion::IsEmpty() const {
  // Shapes that are all empty, or two equal ones, cover nothing.
  std::vector<Shape> live;
  for (const Shape& s : shapes)
    if (s.rect.right > s.rect.left && s.rect.bottom > s.rect.top) live.push_back(s);
  if (live.empty()) return true;
  // Two equal shapes cancel out under the even-odd rule. Ovals of zero or less all mean square
  // corners, so they match even if the numbers differ.
  return live.size() == 2 && live[0].rect == live[1].rect &&
         (live[0].oval == live[1].oval || (live[0].oval <= 0 && live[1].oval <= 0));
}

void FrameRegion::AddPath(cairo_t* cr, double dx, double dy) const {
  for (const Shape& s : shapes) AddShape(cr, s.rect, s.oval, dx, dy);
}

CFrameImage::CFrameImage() = default;

CFrameImage::~CFrameImage() { m_Picture = nullptr; }

// Blank and unknown names both give 0, the number of "none".
int CFrameImage::StyleStrToInt(CFAString name) {
  const CFAString stripped = name.StripWhiteSpace();
  if (stripped.IsEmpty()) return 0;
  for (int i = 0; i < 7; ++i)
    if (stripped.Compare(CFAString(kStyleNames[i])) == 0) return i;
  return 0;
}

int CFrameImage::CornerStrToInt(CFAString name) {
  const CFAString stripped = name.StripWhiteSpace();
  if (stripped.Compare(CFAString("square")) == 0) return kCornerSquare;
  if (stripped.Compare(CFAString("round")) == 0) return kCornerRound;
  return 0;
}

CFAString CFrameImage::IntToFrmStyleStr(int style) {
  return style >= 0 && style <= 6 ? CFAString(kStyleNames[style]) : CFAString();
}

CFAString CFrameImage::IntToFrmCornerStr(int corner) {
  if (corner == kCornerSquare) return CFAString("square");
  if (corner == kCornerRound) return CFAString("round");
  return CFAString();
}

EFrameStyle CFrameImage::IntToFrmstyle(int style) {
  return style >= 0 && style <= 6 ? static_cast<EFrameStyle>(style) : kFrameNone;
}

int CFrameImage::FrmstyleToInt(EFrameStyle style) { return IntToFrmstyle(int(style)); }

EFrameCorner CFrameImage::IntToFrmcorner(int corner) {
  return corner == 1 || corner == 2 ? static_cast<EFrameCorner>(corner) : kCornerNone;
}

int CFrameImage::FrmcornerToInt(EFrameCorner corner) { return IntToFrmcorner(int(corner)); }

// A narrower frame pulls the radius down with it: at radius 90, going from width 100 to 10 passes
// the limit of 40 and leaves 39.
void CFrameImage::setFrameWidth(int w) {
  if (w == m_FrameWidth) return;
  m_FrameWidth = std::clamp(w, 4, 240);
  if (m_CornerRadius > 4 * m_FrameWidth) m_CornerRadius = 4 * m_FrameWidth - 1;
}

// The limit uses the current width, so set the width first when both change. A radius of 90 at
// width 10 becomes 39 and does not grow back later.
void CFrameImage::setCornerRadius(int r) {
  if (r == m_CornerRadius) return;
  m_CornerRadius = std::clamp(r, 0, 90);
  if (m_CornerRadius > 4 * m_FrameWidth) m_CornerRadius = 4 * m_FrameWidth - 1;
}

Rect CFrameImage::getOuterBox() const {
  return MakeR(m_OuterTop, m_OuterLeft, m_OuterBottom, m_OuterRight);
}

// The mix follows a quarter circle, fast at first and slow at the end. Step 0 gives the shadow
// colour and step n the frame colour. For n 10 and j 4 the root of 100 - 36 is 8, so the colour is
// eight tenths of the way.
RGBColor CFrameImage::GradientColour(int j, int n) const {
  if (n <= 0) return m_FrameColor;
  const double profile = std::sqrt(double(n) * n - double(n - j) * (n - j));
  auto mix = [&](unsigned short s, unsigned short f) {
    const int v = s + CItem::RoundToInt(profile * (double(f) - double(s)) / n);
    return static_cast<unsigned short>(std::clamp(v, 0, 65535));
  };
  return RGBColor{mix(m_ShadowColor.red, m_FrameColor.red),
                  mix(m_ShadowColor.green, m_FrameColor.green),
                  mix(m_ShadowColor.blue, m_FrameColor.blue)};
}

void CFrameImage::FrameRing(Rect r, int oval, int pen, RGBColor colour) {
  if (!m_Cairo || r.right <= r.left || r.bottom <= r.top) return;
  // The outline of the shape, pen pixels wide, inside it.
  cairo_new_path(m_Cairo);
  AddShape(m_Cairo, r, oval, 0, 0);
  // An oval is a diameter, so taking off 2 * pen shortens the corner radius by pen and keeps the
  // ring even round the corners.
  AddShape(m_Cairo, MakeR(r.top + pen, r.left + pen, r.bottom - pen, r.right - pen),
           std::max(0, oval - 2 * pen), 0, 0);
  SetColour(m_Cairo, colour);
  cairo_fill(m_Cairo);
}

// Works inward from the outer edge, starting at the shadow colour. For a half-width gradient of
// width 10 with r 3, n is 5: three rings have ovals 6, 4 and 2, then two are square.
void CFrameImage::GradientOuter(int r) {
  const bool whole = m_FrameStyle == kFrameInnerGradient || m_FrameStyle == kFrameOuterGradient;
  const int n = whole ? m_FrameWidth : (m_FrameWidth + 1) / 2;
  for (int i = 0; i < n; ++i) {
    const RGBColor c = GradientColour(i, n);
    if (r <= i)
      FrameRing(MakeR(m_OuterTop + i, m_OuterLeft + i, m_OuterBottom - i, m_OuterRight - i), 0, 1,
                c);
    else
      FrameRing(MakeR(m_OuterTop + i, m_OuterLeft + i, m_OuterBottom - i + 1, m_OuterRight - i + 1),
                2 * (r - i), 2, c);
  }
}

// Works outward from the picture side, again from the shadow colour. For a half-width gradient of
// width 10, n and b are 5 and the insets run from 9 down to 4, where GradientOuter ends.
void CFrameImage::GradientInner(int r) {
  const bool whole = m_FrameStyle == kFrameInnerGradient || m_FrameStyle == kFrameOuterGradient;
  const int n = whole ? m_FrameWidth + (m_FrameWidth & 1) : (m_FrameWidth + 1) / 2;
  const int b = m_FrameStyle == kFrameInnerGradient ? 0 : n;
  for (int k = n; k >= 0; --k) {
    const RGBColor c = GradientColour(n - k, n);
    const int t = b + k;
    if (r - n <= k)
      FrameRing(MakeR(m_OuterTop + t - 1, m_OuterLeft + t - 1, m_OuterBottom - t + 1,
                      m_OuterRight - t + 1),
                0, 1, c);
    else
      FrameRing(MakeR(m_OuterTop + t - 1, m_OuterLeft + t - 1, m_OuterBottom - t + 2,
                      m_OuterRight - t + 2),
                2 * (r - k - n), 2, c);
  }
}

void CFrameImage::PaintFrame(CCanvas* canvas, Rect rect, bool inside) {
  m_PicRect = rect;
  if (m_FrameWidth < 4) m_FrameWidth = 4;
  // An odd width counts as the next even one, 9 as 10. CalculatePicRect rounds the same way and
  // the two must agree.
  const int w = m_FrameWidth + (m_FrameWidth & 1);
  if (4 * m_FrameWidth < m_CornerRadius) m_CornerRadius = 4 * m_FrameWidth - 1;
  const int d = 2 * m_CornerRadius;
  if (m_FrameStyle == kFrameNone) return;

  // The outer box is stored before the canvas is checked, so getOuterBox has it even when nothing
  // can be painted.
  const int grow = inside ? 0 : w;
  m_OuterLeft = rect.left - grow;
  m_OuterTop = rect.top - grow;
  m_OuterRight = rect.right + grow;
  m_OuterBottom = rect.bottom + grow;
  const int top = m_OuterTop, left = m_OuterLeft, bottom = m_OuterBottom, right = m_OuterRight;

  GrafPtr port = canvas ? canvas->Port() : nullptr;
  cairo_t* cr = port ? port->Cairo() : nullptr;
  if (!cr) return;
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(port);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Nested shapes are traced in the same direction, so the default winding rule would fill the
  // hole too.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  m_Cairo = cr;

  bool ringPainted = true;
  if (m_FrameStyle != kFrameInnerGradient && m_FrameStyle != kFrameOuterGradient) {
    auto outer = std::make_unique<FrameRegion>();
    if (m_FrameCorner == kCornerSquare || m_CornerRadius == 0)
      outer->shapes.push_back({MakeR(top, left, bottom - 2, right - 2), 0});
    else
      outer->shapes.push_back({MakeR(top, left, bottom - 1, right - 1), d});
    FrameRegion::Shape inner{};
    // The hole's corner radius is the outer one less w: radius 12 and w 10 leave an oval of 4,
    // while radius 10 or less gives a square hole.
    if (d - 2 * w < 1)
      inner = {MakeR(top + w - 2, left + w - 2, bottom - w, right - w), 0};
    else
      inner = {MakeR(top + w - 2, left + w - 2, bottom - w + 1, right - w + 1), d - 2 * w};
    auto ring = std::make_unique<FrameRegion>();
    ring->shapes = {outer->shapes.front(), inner};
    m_OuterRgn = std::move(outer);
    if (ring->IsEmpty()) {
      ringPainted = false;
    } else {
      m_FrameRgn = std::move(ring);
      const struct {
        RGBColor colour;
        int offset;
      } layers[] = {{m_ColorHigh, 0}, {m_ColorLow, 2}, {m_FrameColor, 1}};
      // The frame colour goes last, at offset 1, leaving the high colour visible along the outer
      // top and left and the low colour along the bottom and right. With w 10 the shifted holes
      // start 8, 10 and 9 from the left, so paint stops at 10.
      for (const auto& layer : layers) {
        cairo_new_path(cr);
        m_FrameRgn->AddPath(cr, layer.offset, layer.offset);
        SetColour(cr, layer.colour);
        cairo_fill(cr);
      }
    }
  }

  if (ringPainted) {
    const int g = m_FrameCorner == kCornerRound ? m_CornerRadius : 0;
    switch (m_FrameStyle) {
      case kFrameGradient:
        GradientOuter(g);
        GradientInner(m_CornerRadius);
        break;
      case kFrameGradientToFlat:
      case kFrameOuterGradient:
        GradientOuter(g);
        break;
      case kFrameFlatToGradient:
        GradientInner(m_CornerRadius);
        break;
      case kFrameInnerGradient:
        GradientInner(m_FrameCorner == kCornerRound ? m_CornerRadius + w : 0);
        break;
      default:
        break;
    }
  }
  m_Cairo = nullptr;
  cairo_restore(cr);
  if (port->surface) cairo_surface_mark_dirty(port->surface);
}

// Fits the picture by the smaller scale and centres it. m_PicRect changes in place, so it must
// hold the whole box on entry, and a second call would inset it again. A 200 by 100 box at the
// origin, frame 8 and a 100 by 100 picture give scales 1.84 and 0.84, so the picture spans 58 to
// 142 across and 8 to 92 down.
void CFrameImage::CalculatePicRect(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const int n = m_FrameStyle == kFrameNone ? 0 : m_FrameWidth + (m_FrameWidth & 1);
  const float sx = float(m_BoxWidth - 2 * n) / float(width);
  const float sy = float(m_BoxHeight - 2 * n) / float(height);
  Rect& r = m_PicRect;
  if (sy < sx) {
    r.top = S16(r.top + n);
    r.bottom = S16(r.bottom - n);
    const int pw = CItem::RoundToInt(double(width) * sy);
    r.left = S16(r.left + (m_BoxWidth - pw) / 2);
    r.right = S16(r.left + pw);
  } else {
    r.left = S16(r.left + n);
    r.right = S16(r.right - n);
    const int ph = CItem::RoundToInt(double(height) * sx);
    r.top = S16(r.top + (m_BoxHeight - ph) / 2);
    r.bottom = S16(r.top + ph);
  }
}
