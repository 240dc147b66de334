// Fonts prepared on a thread and taken over by the main thread: GTK's widgets
// made afterwards lay their text out with the prepared map and find the fonts
// their first text asks for already loaded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <string>

#include "platform/ui/FontPreparation.h"

namespace {

std::string Describe(PangoContext* context) {
  char* font = pango_font_description_to_string(pango_context_get_font_description(context));
  std::string text = font;
  g_free(font);
  const cairo_font_options_t* o = pango_cairo_context_get_font_options(context);
  PangoLanguage* language = pango_context_get_language(context);
  text += ", " + std::to_string(pango_cairo_context_get_resolution(context)) + " dpi, " +
          (language ? pango_language_to_string(language) : "no language");
  if (o)
    text += ", antialias " + std::to_string(cairo_font_options_get_antialias(o)) + " hinting " +
            std::to_string(cairo_font_options_get_hint_style(o)) + " metrics " +
            std::to_string(cairo_font_options_get_hint_metrics(o)) + " subpixel " +
            std::to_string(cairo_font_options_get_subpixel_order(o));
  return text;
}

PangoFontset* FontsetOf(PangoContext* context) {
  return pango_context_load_fontset(context, pango_context_get_font_description(context),
                                    pango_context_get_language(context));
}

TEST(FontPreparationTest, WidgetsMadeAfterTheTakeOverFindTheirFontsLoaded) {
  lt::gfx::FontPreparation fonts;
  fonts.Start();
  fonts.Adopt();
  PangoContext* prepared = fonts.Context();
  ASSERT_NE(prepared, nullptr);
  PangoFontMap* map = pango_context_get_font_map(prepared);
  EXPECT_EQ(pango_cairo_font_map_get_default(), map);

  GtkWidget* entry = GTK_WIDGET(g_object_ref_sink(gtk_entry_new()));
  PangoContext* widget = gtk_widget_get_pango_context(entry);
  EXPECT_EQ(pango_context_get_font_map(widget), map);
  // The same fontset object: the map's cache answered the widget's request
  // with what the thread loaded, which it does only when font, size,
  // resolution, language and font options all match GTK's.
  PangoFontset* loaded = FontsetOf(prepared);
  PangoFontset* asked = FontsetOf(widget);
  EXPECT_EQ(asked, loaded) << "prepared: " << Describe(prepared)
                           << "\nthe widget's: " << Describe(widget);
  g_object_unref(asked);
  g_object_unref(loaded);
  g_object_unref(entry);
}

}  // namespace
