#include "platform/ui/FontPreparation.h"

#include <pango/pangocairo.h>

#include <string>

namespace lt::gfx {
namespace {

// What GTK gives a widget's text on an X display without desktop font
// settings: its default interface font at 96 dots per inch, grey
// antialiasing, medium hinting, hinted metrics. Where a desktop sets others,
// the configuration, the font files and their shaping data are ready all the
// same; only the fonts at the other sizes and options are loaded later.
constexpr const char* kInterfaceFont = "Sans 10";
constexpr double kResolution = 96.0;

PangoContext* InterfaceContext(PangoFontMap* map) {
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_MEDIUM);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, kResolution);
  pango_context_set_language(context, pango_language_get_default());
  PangoFontDescription* font = pango_font_description_from_string(kInterfaceFont);
  pango_context_set_font_description(context, font);
  pango_font_description_free(font);
  return context;
}

}  // namespace

FontPreparation::~FontPreparation() {
  if (m_thread.joinable()) m_thread.join();
  if (m_context) g_object_unref(m_context);
  if (m_map) g_object_unref(m_map);
}

void FontPreparation::Start() {
  if (m_thread.joinable() || m_map) return;
  // The types the thread uses that GTK's start on the calling thread also
  // names are registered here first: GObject deadlocks when a class being
  // initialised on one thread waits for a type another is registering.
  for (GType type :
       {PANGO_TYPE_FONT_MAP, PANGO_TYPE_CAIRO_FONT_MAP, PANGO_TYPE_CONTEXT, PANGO_TYPE_LAYOUT,
        PANGO_TYPE_FONT, PANGO_TYPE_FONT_FAMILY, PANGO_TYPE_FONT_FACE})
    g_type_ensure(type);
  m_thread = std::thread([this] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = InterfaceContext(map);
    // A text entry first asks whether the font has a round bullet for its
    // hidden characters; menus and buttons then measure plain words.
    std::string ascii;
    for (char c = ' '; c <= '~'; ++c) ascii += c;
    PangoLayout* layout = pango_layout_new(context);
    for (const char* text : {"\u25cf", ascii.c_str()}) {
      pango_layout_set_text(layout, text, -1);
      int width = 0, height = 0;
      pango_layout_get_pixel_size(layout, &width, &height);
    }
    g_object_unref(layout);
    m_map = map;
    m_context = context;
  });
}

void FontPreparation::Adopt() {
  if (m_thread.joinable()) m_thread.join();
  if (m_map) pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(m_map));
}

}  // namespace lt::gfx
