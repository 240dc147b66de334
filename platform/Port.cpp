/*
 * Keeps a drawing port's cairo surface and context together, and runs the text and rectangle calls
 * against one current port. Those calls read their font, colours and pen from that port. Text goes
 * through a single pango engine, built on first use, whose one layout is refilled for each string,
 * so measuring and drawing share the same font setup. The current port and the layout are unlocked
 * globals, so calls must come from one thread at a time.
 */
#include "platform/Port.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Encoding.h"

GrafPort::~GrafPort() {
  if (cr_) cairo_destroy(cr_);
  if (surface) cairo_surface_destroy(surface);
}

cairo_t* GrafPort::Cairo() {
  if (!cr_ && surface) cr_ = cairo_create(surface);
  return cr_;
}

void GrafPort::SetSurface(cairo_surface_t* s) {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  // The new surface is referenced before the old one is released, so passing the surface already
  // held does not destroy it.
  if (s) cairo_surface_reference(s);
  if (surface) cairo_surface_destroy(surface);
  surface = s;
}

int GrafPort::Scale() const {
  if (!surface) return 1;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  // The horizontal scale stands for both axes, and a fraction is dropped: 2.5 gives 2, and
  // anything below 2 gives 1.
  return sx >= 2 ? int(sx) : 1;
}
int GrafPort::Width() const {
  return surface ? cairo_image_surface_get_width(surface) / Scale() : 0;
}
int GrafPort::Height() const {
  return surface ? cairo_image_surface_get_height(surface) / Scale() : 0;
}

namespace lt::gfx {
namespace {

// Stands in when no port is set; text state set meanwhile is kept here and found again the next
// time none is set.
GrafPort& ScratchPort() {
  static GrafPort port;
  return port;
}
// Not owned: a port must outlive its time as the current one.
GrafPtr g_current = nullptr;

// One font map and context for the whole program, with fixed options so that
// text measures the same whatever the desktop's font settings are: 72 dots per
// inch (a size is a pixel size), grey antialiasing, whole-pixel advances.
struct TextEngine {
  PangoFontMap* map = nullptr;
  PangoContext* ctx = nullptr;
  PangoLayout* layout = nullptr;
  std::vector<std::string> families;  // sorted; number = index + 1

  TextEngine() {
    map = pango_cairo_font_map_new();
    ctx = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(ctx, 72.0);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    layout = pango_layout_new(ctx);

    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(map, &list, &n);
    for (int i = 0; i < n; ++i) families.emplace_back(pango_font_family_get_name(list[i]));
    // Only the array is freed; the families in it belong to the font map.
    g_free(list);
    std::sort(families.begin(), families.end());
    // std::unique drops only adjacent duplicates, so the sort must come first.
    families.erase(std::unique(families.begin(), families.end()), families.end());
    // Keeps index + 1 within a short, the type of a font number.
    if (families.size() > 32000) families.resize(32000);
  }
};

TextEngine& Engine() {
  static TextEngine engine;
  return engine;
}

// Builds a description that the caller must free. A font number without a family falls back to the
// system font, and a text size of 0 or less to the default, so 12 becomes 12 * PANGO_SCALE units.
PangoFontDescription* DescriptionFor(const GrafPort& port) {
  std::string family =
      port.txFont == 0 ? std::string(SystemFontFamily()) : GetFontName(port.txFont);
  if (family.empty()) family = SystemFontFamily();
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  int size = port.txSize > 0 ? port.txSize : kDefaultTextSize;
  pango_font_description_set_absolute_size(d, double(size) * PANGO_SCALE);
  pango_font_description_set_weight(
      d, (port.txFace & kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      d, (port.txFace & kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Lays text out in the port's font on the shared layout.
PangoLayout* LayoutFor(const GrafPort& port, std::u16string_view text) {
  TextEngine& e = Engine();
  PangoFontDescription* d = DescriptionFor(port);
  pango_layout_set_font_description(e.layout, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  if (port.txFace & kUnderline)
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  // The list is set even when empty, which clears an underline left on the shared layout by the
  // previous text.
  pango_layout_set_attributes(e.layout, attrs);
  pango_attr_list_unref(attrs);
  std::string utf8 = ToUtf8(text);
  pango_layout_set_text(e.layout, utf8.data(), int(utf8.size()));
  // The engine keeps ownership, and the next call overwrites the contents, so finish with one text
  // before laying out another.
  return e.layout;
}

void SetSource(cairo_t* cr, const RGBColor& c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

short Clamp16(long v) { return short(std::clamp<long>(v, -32768, 32767)); }

}  // namespace

GrafPtr GetPort() { return g_current ? g_current : &ScratchPort(); }
void SetPort(GrafPtr port) { g_current = port; }

void TextFont(short family) { GetPort()->txFont = family; }
void TextFace(short face) { GetPort()->txFace = face; }
void TextSize(short size) { GetPort()->txSize = size; }
void RGBForeColor(const RGBColor& c) { GetPort()->foreColor = c; }
void RGBBackColor(const RGBColor& c) { GetPort()->backColor = c; }
void GetForeColor(RGBColor* c) {
  if (c) *c = GetPort()->foreColor;
}
void GetBackColor(RGBColor* c) {
  if (c) *c = GetPort()->backColor;
}
// Point takes the vertical coordinate first.
void MoveTo(short h, short v) { GetPort()->pen = Point{v, h}; }
Point GetPen() { return GetPort()->pen; }

void GetFontInfo(FontInfo* info) {
  if (!info) return;
  TextEngine& e = Engine();
  PangoFontDescription* d = DescriptionFor(*GetPort());
  PangoFontMetrics* m = pango_context_get_metrics(e.ctx, d, nullptr);
  pango_font_description_free(d);
  // Rounded up so that no part of a line is cut off: 11.2 pixels becomes 12.
  info->ascent = Clamp16(PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m)));
  info->descent = Clamp16(PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m)));
  info->widMax = Clamp16(PANGO_PIXELS_CEIL(pango_font_metrics_get_approximate_char_width(m)));
  info->leading = 0;
  pango_font_metrics_unref(m);
}

short TextWidth(std::u16string_view text) {
  if (text.empty()) return 0;
  PangoRectangle logical;
  pango_layout_get_extents(LayoutFor(*GetPort(), text), nullptr, &logical);
  // Rounded to the nearest pixel, exactly as DrawText advances the pen, so measured and drawn
  // positions agree.
  return Clamp16(PANGO_PIXELS(logical.width));
}

void DrawText(std::u16string_view text) {
  if (text.empty()) return;
  GrafPort* port = GetPort();
  PangoLayout* layout = LayoutFor(*port, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  cairo_t* cr = port->Cairo();
  if (cr) {
    double x = port->pen.h;
    // Pango places a layout by its top left corner while the pen marks the baseline: with the pen
    // at 20 and a baseline 11 down, the layout starts at 9.
    double y = port->pen.v - double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_save(cr);
    SetSource(cr, port->foreColor);
    // The shadow is a solid copy one unit right and down, drawn first so that the hollow letters
    // cover it.
    if (port->txFace & kShadow) {
      cairo_move_to(cr, x + 1, y + 1);
      pango_cairo_show_layout(cr, layout);
    }
    cairo_move_to(cr, x, y);
    if (port->txFace & (kOutline | kShadow)) {
      // Hollow letters: the outline in the text colour around the background.
      pango_cairo_layout_path(cr, layout);
      SetSource(cr, port->backColor);
      // Filling keeps the path for the stroke, which goes last so that the background colour does
      // not cover the inner half of the outline.
      cairo_fill_preserve(cr);
      SetSource(cr, port->foreColor);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
    } else {
      pango_cairo_show_layout(cr, layout);
    }
    cairo_restore(cr);
  }
  // The pen advances even when the port has no surface to draw on.
  port->pen.h = Clamp16(long(port->pen.h) + PANGO_PIXELS(logical.width));
}

static void FillRect(const Rect& r, const RGBColor& c) {
  cairo_t* cr = GetPort()->Cairo();
  // Empty or inverted rectangles draw nothing; right and bottom are exclusive, so left 2 and right
  // 5 fill columns 2 to 4.
  if (!cr || r.right <= r.left || r.bottom <= r.top) return;
  cairo_save(cr);
  SetSource(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  cairo_restore(cr);
}

void EraseRect(const Rect& r) { FillRect(r, GetPort()->backColor); }
void PaintRect(const Rect& r) { FillRect(r, GetPort()->foreColor); }

short GetFNum(std::string_view name) {
  if (name.empty()) return 0;
  const auto& fams = Engine().families;
  for (size_t i = 0; i < fams.size(); ++i) {
    // Lengths are compared first, so a prefix does not match; case is ignored for ASCII letters
    // only.
    if (fams[i].size() == name.size() &&
        g_ascii_strncasecmp(fams[i].data(), name.data(), name.size()) == 0)
      return short(i + 1);
  }
  return 0;
}

std::string GetFontName(short number) {
  if (number == 0) return SystemFontFamily();
  const auto& fams = Engine().families;
  if (number < 0 || size_t(number) > fams.size()) return {};
  return fams[size_t(number) - 1];
}

const char* SystemFontFamily() { return "DejaVu Sans"; }

// The engine keeps its reference, so callers must not release the context; changes to it also
// affect the shared layout.
PangoContext* TextContext() { return Engine().ctx; }

std::string ToUtf8(std::u16string_view s) { return lt::text::EncodeUtf8(s); }

}  // namespace lt::gfx
