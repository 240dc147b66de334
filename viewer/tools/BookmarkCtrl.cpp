// Drawing one bookmark tab: the body filled column by column from the page
// side outward, the shaded rim of the 3-D style, and the text along the tab.
// Shapes are one-pixel fills and lines with antialiasing off; the text is
// drawn with pango.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/Port.h"
#include "viewer/tools/Bookmark.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetColour(cairo_t* cr, const RGBColor& c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

// The rim colour of step k of steps.
RGBColor Add3DEffect(const RGBColor& c, int k, int steps) {
  const long factor = long(k) * 100 / steps + 155;
  return RGBColor{static_cast<unsigned short>(c.red * factor / 256),
                  static_cast<unsigned short>(c.green * factor / 256),
                  static_cast<unsigned short>(c.blue * factor / 256)};
}

// Tab-local frame: u counts pixel columns outward from the body's inner
// (page-side) edge, so that both sides draw as a right-hand tab does.
struct TabFrame {
  cairo_t* cr;
  TabFrame(cairo_t* c, bool left, int inner) : cr(c) {
    cairo_save(cr);
    if (left) {
      cairo_translate(cr, inner + 1, 0);
      cairo_scale(cr, -1, 1);
    } else {
      cairo_translate(cr, inner, 0);
    }
  }
  ~TabFrame() { cairo_restore(cr); }
  TabFrame(const TabFrame&) = delete;
  TabFrame& operator=(const TabFrame&) = delete;
};

// The pixels of column u from row y0 to row y1, inclusive.
void Column(cairo_t* cr, int u, int y0, int y1) {
  if (y1 < y0) return;
  cairo_rectangle(cr, u, y0, 1, y1 - y0 + 1);
}

// A one-pixel line through pixel centres.
void MoveTo(cairo_t* cr, double u, double y) { cairo_move_to(cr, u + 0.5, y + 0.5); }
void LineTo(cairo_t* cr, double u, double y) { cairo_line_to(cr, u + 0.5, y + 0.5); }

struct Body {
  int top, bottom;  // rows, inclusive
  int width;        // the outer column's u; width + 1 columns
};

// The tab's body in its own frame (rows top .. bottom, columns 0 .. width),
// less the 3-D rim when there is one; false when nothing of it is left.
bool TabBody(const Rect& rect, bool threeD, Rect& body) {
  body = Rect{rect.top, 0, rect.bottom, short(rect.right - rect.left)};
  if (threeD) {
    body.top = short(body.top + 3);
    body.bottom = short(body.bottom - 3);
    body.right = short(body.right - 3);
  }
  return body.right >= 0 && body.bottom >= body.top;
}

}  // namespace

template <typename Inset>
void CBookmarkCtrl::DrawGradient(cairo_t* cr, const Rect& r, RGBColor colour, bool gradient,
                                 Inset inset) {
  const int width = r.right - r.left;
  const int n = width + 1;
  const int stepR = colour.red / (4 * n), stepG = colour.green / (4 * n),
            stepB = colour.blue / (4 * n);
  RGBColor c = colour;
  if (!gradient) SetColour(cr, c);
  for (int i = 0; i < n; ++i) {
    if (gradient) {
      c.red = static_cast<unsigned short>(std::max(0, c.red - stepR));
      c.green = static_cast<unsigned short>(std::max(0, c.green - stepG));
      c.blue = static_cast<unsigned short>(std::max(0, c.blue - stepB));
      SetColour(cr, c);
    }
    const int in = inset(i, n);
    Column(cr, i, r.top + in, r.bottom - in);
    if (gradient) cairo_fill(cr);
  }
  if (!gradient) cairo_fill(cr);
  m_GradientEnd = c;
}

void CBookmarkCtrl::Draw(cairo_t* cr, bool left, bool current, Rect rect, const PPx::CFString& text,
                         RGBColor colour, const BookmarkRec& style) {
  if (!cr || rect.right <= rect.left || rect.bottom <= rect.top) return;
  const bool known = style.shape == 0 || style.shape == 1;
  const bool threeD = known ? style.threeD : true;
  const bool gradient = known ? style.gradient : true;
  if (style.shape == 1)
    DrawTriangleBookmark(cr, current, rect, colour, style, threeD, gradient);
  else
    DrawRoundBookmark(cr, current, rect, colour, style, threeD, gradient);
  DrawText(cr, left, rect, text, colour);
}

void CBookmarkCtrl::DrawRoundBookmark(cairo_t* cr, bool current, Rect rect, RGBColor colour,
                                      const BookmarkRec& style, bool threeD, bool gradient) {
  Rect body;
  if (!TabBody(rect, threeD, body)) return;
  TabFrame frame(cr, m_Left, m_Left ? rect.right : rect.left);
  const int width = body.right;
  const int r = std::min(style.slope, width + 1);
  DrawGradient(cr, body, colour, gradient, [r](int i, int n) {
    if (i < n - r) return 0;
    const int j = i - (n - r);
    return r - int(std::lround(std::sqrt(double(r) * r - double(j) * j)));
  });
  if (!threeD) return;
  const RGBColor base = gradient ? m_GradientEnd : colour;
  cairo_set_line_width(cr, 1);
  for (int m = 1; m <= 3; ++m) {
    SetColour(cr, Add3DEffect(base, 3 - m, 3));
    const int top = body.top - m, bottom = body.bottom + m, outer = width + m;
    const int start = current ? m : 0;
    const int rr = std::min(r, std::max(0, (bottom - top) / 2));
    cairo_new_path(cr);
    MoveTo(cr, start, top);
    LineTo(cr, outer - rr, top);
    if (rr > 0) cairo_arc(cr, outer - rr + 0.5, top + rr + 0.5, rr, -kPi / 2, 0);
    LineTo(cr, outer, bottom - rr);
    if (rr > 0) cairo_arc(cr, outer - rr + 0.5, bottom - rr + 0.5, rr, 0, kPi / 2);
    LineTo(cr, start, bottom);
    cairo_stroke(cr);
  }
}

void CBookmarkCtrl::DrawTriangleBookmark(cairo_t* cr, bool current, Rect rect, RGBColor colour,
                                         const BookmarkRec& style, bool threeD, bool gradient) {
  Rect body;
  if (!TabBody(rect, threeD, body)) return;
  TabFrame frame(cr, m_Left, m_Left ? rect.right : rect.left);
  const int width = body.right;
  const int slope = style.slope;
  DrawGradient(cr, body, colour, gradient, [slope](int i, int n) { return i * slope / n; });
  if (!threeD) return;
  const RGBColor base = gradient ? m_GradientEnd : colour;
  const int outerInset = width * slope / (width + 1);
  cairo_set_line_width(cr, 1);
  for (int m = 0; m <= 3; ++m) {
    SetColour(cr, Add3DEffect(base, 3 - m, 3));
    cairo_new_path(cr);
    MoveTo(cr, 0, body.top - m);
    LineTo(cr, width + m, body.top + outerInset);
    LineTo(cr, width + m, body.bottom - outerInset);
    LineTo(cr, 0, body.bottom + m);
    cairo_stroke(cr);
  }
  if (!current) return;
  // The current tab runs into the page: its inner end is shaded in the tab's
  // own colour, narrowing with the slant.
  int y0 = body.top, y1 = body.bottom;
  for (int k = 0; k <= 3; ++k) {
    SetColour(cr, Add3DEffect(colour, k, 3));
    Column(cr, k, y0, y1);
    cairo_fill(cr);
    const int in = width > 0 ? int(std::lround(double(k + 1) * slope / width)) : 0;
    y0 += in;
    y1 -= in;
  }
}

void CBookmarkCtrl::DrawText(cairo_t* cr, bool left, Rect rect, const PPx::CFString& text,
                             RGBColor colour) {
  const PPx::CFString shown = TabDisplayText(text);
  if (shown.IsEmpty()) return;
  PangoLayout* layout = CBookmark::TextLayout(shown);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  const int tw = PANGO_PIXELS(logical.width), th = PANGO_PIXELS(logical.height);
  const int pad = ((rect.right - rect.left) - th) / 2;
  const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_save(cr);
  if (TabTextIsBlack(colour))
    cairo_set_source_rgb(cr, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 1, 1, 1);
  if (left) {
    cairo_translate(cr, rect.right - pad - 2, (rect.top + rect.bottom + tw) / 2);
    cairo_rotate(cr, -kPi / 2);
  } else {
    cairo_translate(cr, rect.left + pad + 2, (rect.top + rect.bottom - tw) / 2);
    cairo_rotate(cr, kPi / 2);
  }
  cairo_move_to(cr, 0, -baseline);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}
