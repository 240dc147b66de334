/*
 * Draws one bookmark tab with cairo as a filled body and, if asked, a rim of separately shaded
 * pieces around it. The calls go in a fixed order: DrawInitial stores the settings, DrawStart
 * saves the context and flips its axes, DrawBookmark picks one of four outlines, and DrawEnd
 * restores the context. Each outline method builds a path and then fills it through FillBody or
 * DrawShading, which consume the path, so every piece needs a new one.
 */
#include "viewer/tools/BookmarkDrawer.h"

#include <cmath>
#include <initializer_list>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kNormalStops = 9;
constexpr double kRim = 5;
}  // namespace

// The colour stays nearly full for most of the way and falls off near the end: the factor is 1 at
// t = 0, about 0.978 at 0.5 and 0.65 at 1.
double BookmarkDrawer::NormalShade(double t) { return 1 - 0.35 * t * t * t * t; }
// Runs from 0.3 at t = 0 to 0.55 at t = 1, so the rim is darker than the body throughout.
double BookmarkDrawer::Rim3DShade(double t) { return t / 4 + 0.3; }

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* BookmarkDrawer::NormalShading(double x0, double y0, double x1, double y1,
                                               const float* rgb) {
  // Nine stops keep the linear pieces within 1 % of the curve.
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  for (int i = 0; i < kNormalStops; ++i) {
    // The stops lie at 0, 1/8, 2/8 and so on up to 1; the cast keeps this from being an integer
    // division.
    const double t = double(i) / (kNormalStops - 1);
    const double f = NormalShade(t);
    cairo_pattern_add_color_stop_rgb(p, t, rgb[0] * f, rgb[1] * f, rgb[2] * f);
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

void BookmarkDrawer::DrawInitial(cairo_t* cr, CGRect rect, const float* rgba, int slope,
                                 bool gradient, bool threeD, int shape) {
  m_Context = cr;
  m_X = rect.origin.x;
  m_Y = rect.origin.y;
  m_W = rect.size.width;
  m_H = rect.size.height;
  // The colour is copied, so the caller's array need not outlive this call.
  for (int i = 0; i < 4; ++i) m_Colour[i] = rgba[i];
  m_Slope = slope;
  m_Gradient = gradient;
  m_3D = threeD;
  m_Shape = shape;
}

void BookmarkDrawer::DrawStart() {
  if (!m_Context) return;
  cairo_save(m_Context);
  // Moving to the bottom edge and then negating y makes the tab's lower left the origin. For a
  // rectangle at (2, 1) of 70 x 160, (0, 0) lands at (2, 161) and (0, 160) at (2, 1).
  cairo_translate(m_Context, m_X, m_Y + m_H);
  cairo_scale(m_Context, 1, -1);
  cairo_set_antialias(m_Context, CAIRO_ANTIALIAS_DEFAULT);
}

void BookmarkDrawer::DrawEnd() {
  if (!m_Context) return;
  // Undoes the flip and matches the save in DrawStart, so the two must be called as a pair.
  cairo_restore(m_Context);
  cairo_surface_flush(cairo_get_target(m_Context));
}

void BookmarkDrawer::DrawBookmark() {
  if (!m_Context || m_W <= 0 || m_H <= 0) return;
  if (m_Shape == 1)
    m_3D ? DrawTriangleBookmarkWithShadow() : DrawTriangleBookmarkNoShadow();
  else
    m_3D ? DrawRoundBookmarkWithShadow() : DrawRoundBookmarkNoShadow();
}

void BookmarkDrawer::DrawRect(const P* points, int n) {
  cairo_new_path(m_Context);
  // After cairo_new_path there is no current point, so the first cairo_line_to acts as a move.
  for (int i = 0; i < n; ++i) cairo_line_to(m_Context, points[i].x, points[i].y);
  cairo_close_path(m_Context);
}

void BookmarkDrawer::DrawShading(P a, P b, int type) {
  cairo_pattern_t* p;
  if (type == 0) {
    p = NormalShading(a.x, a.y, b.x, b.y, m_Colour);
  } else {
    p = type == 1 ? cairo_pattern_create_linear(a.x, a.y, b.x, b.y)
                  : cairo_pattern_create_radial(a.x, a.y, m_Slope + kRim, a.x, a.y, m_Slope);
    for (double t : {0.0, 1.0}) {
      const double f = Rim3DShade(t);
      cairo_pattern_add_color_stop_rgb(p, t, m_Colour[0] * f, m_Colour[1] * f, m_Colour[2] * f);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  }
  cairo_set_source(m_Context, p);
  cairo_fill(m_Context);
  // The context holds its own reference to the source pattern; this releases the one from its
  // creation.
  cairo_pattern_destroy(p);
}

void BookmarkDrawer::FillBody(double gradientEnd) {
  if (m_Gradient) {
    DrawShading({0, 0}, {gradientEnd, 0}, 0);
  } else {
    cairo_set_source_rgb(m_Context, m_Colour[0], m_Colour[1], m_Colour[2]);
    cairo_fill(m_Context);
  }
}

void BookmarkDrawer::DrawRoundBookmarkNoShadow() {
  const double w = m_W, h = m_H, s = m_Slope;
  cairo_t* cr = m_Context;
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, 0, h);
  cairo_line_to(cr, w - s, h);
  // With y pointing up, the arc runs clockwise from the top edge to the outer end. For w = 70, h =
  // 160, s = 10 it goes round (60, 150) from (60, 160) to (70, 150). A slope of 0 leaves a plain
  // corner.
  if (s > 0) cairo_arc_negative(cr, w - s, h - s, s, kPi / 2, 0);
  cairo_line_to(cr, w, s);
  if (s > 0) cairo_arc_negative(cr, w - s, s, s, 0, -kPi / 2);
  cairo_close_path(cr);
  FillBody(w);
}

void BookmarkDrawer::DrawRoundBookmarkWithShadow() {
  const double w = m_W, h = m_H, s = m_Slope, r = kRim;
  cairo_t* cr = m_Context;
  const P top{w - r - s, h - r - s}, bottom{w - r - s, s + r};
  // The body, shrunk by the rim at the top, the bottom and the outer end.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, r);
  cairo_line_to(cr, 0, h - r);
  cairo_line_to(cr, top.x, h - r);
  if (s > 0) cairo_arc_negative(cr, top.x, top.y, s, kPi / 2, 0);
  cairo_line_to(cr, w - r, bottom.y);
  if (s > 0) cairo_arc_negative(cr, bottom.x, bottom.y, s, 0, -kPi / 2);
  cairo_close_path(cr);
  FillBody(w);
  // The corner rings between radius s and s + 5.
  for (int k = 0; k < 2; ++k) {
    const P c = k == 0 ? top : bottom;
    const double a0 = k == 0 ? 0 : -kPi / 2, a1 = k == 0 ? kPi / 2 : 0;
    // Out along the larger arc and back along the smaller one gives a closed quarter ring.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, s + r, a0, a1);
    cairo_arc_negative(cr, c.x, c.y, s, a1, a0);
    cairo_close_path(cr);
    DrawShading(c, c, 2);
  }
  // The straight strips are shaded from the outer edge inward, matching the rings they meet at the
  // corners.
  const P lower[] = {{0, 0}, {top.x, 0}, {top.x, r}, {0, r}};
  DrawRect(lower, 4);
  DrawShading({0, 0}, {0, r}, 1);
  const P upper[] = {{0, h - r}, {top.x, h - r}, {top.x, h}, {0, h}};
  DrawRect(upper, 4);
  DrawShading({0, h}, {0, h - r}, 1);
  const P end[] = {{w - r, s + r}, {w, s + r}, {w, h - r - s}, {w - r, h - r - s}};
  DrawRect(end, 4);
  DrawShading({w, s + r}, {w - r, s + r}, 1);
}

void BookmarkDrawer::DrawTriangleBookmarkNoShadow() {
  const double w = m_W, h = m_H, s = m_Slope;
  // Only the outer end narrows: with h = 160 and s = 15 it spans y from 15 to 145.
  const P quad[] = {{0, 0}, {0, h}, {w, h - s}, {w, s}};
  DrawRect(quad, 4);
  if (m_Gradient) {
    DrawShading({0, h}, {w, h}, 0);
  } else {
    cairo_set_source_rgb(m_Context, m_Colour[0], m_Colour[1], m_Colour[2]);
    cairo_fill(m_Context);
  }
}

void BookmarkDrawer::DrawTriangleBookmarkWithShadow() {
  const double w = m_W, h = m_H, s = m_Slope, r = kRim;
  // Carries the body's slant on to the full width so both outlines run parallel: w = 70, r = 5, s
  // = 13 gives 13 * 70 / 65 = 14. A tab no wider than the rim keeps s, which avoids dividing by
  // zero.
  const double s2 = w > r ? s * w / (w - r) : s;
  const P body[] = {{0, r}, {0, h - r}, {w - r, h - s - r}, {w - r, s + r}};
  DrawRect(body, 4);
  FillBody(w - r);
  // The outer end between the two outlines' ends.
  const P end[] = {{w - r, s + r}, {w - r, h - s - r}, {w, h - s2}, {w, s2}};
  DrawRect(end, 4);
  DrawShading({w, s + r}, {w - r, s + r}, 1);
  // The slanted strips: from the body's corner outward at right angles to
  // the slanted edge.
  const double len = std::hypot(w - r, s);
  // The lower edge's outward normal, scaled to the rim width. For w - r = 65 and s = 13 it is
  // about (0.98, -4.90); the upper strip uses it with y negated. With no length it points straight
  // down.
  const double nx = len > 0 ? s / len * r : 0, ny = len > 0 ? -(w - r) / len * r : -r;
  const P lower[] = {{0, 0}, {w, s2}, {w - r, s + r}, {0, r}};
  DrawRect(lower, 4);
  DrawShading({w - r, s + r}, {w - r + nx, s + r + ny}, 1);
  const P upper[] = {{0, h}, {0, h - r}, {w - r, h - s - r}, {w, h - s2}};
  DrawRect(upper, 4);
  DrawShading({w - r, h - s - r}, {w - r + nx, h - s - r - ny}, 1);
}
