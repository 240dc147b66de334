// The floor for the viewer's cold start: a minimal GTK 3 program that opens a
// window over the screen's work area and draws one picture in its right half,
// scaled to the height, as the viewer shows a closed book's cover.
//   lt_minimal_cover <picture>
#include <gtk/gtk.h>

#include <algorithm>

namespace {

gboolean Draw(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* picture = static_cast<GdkPixbuf*>(data);
  double w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
  double pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
  double scale = std::min(w / 2 / pw, h / ph);
  cairo_translate(cr, w / 2, (h - ph * scale) / 2);
  cairo_scale(cr, scale, scale);
  gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc != 2) return 2;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(argv[1], nullptr);
  if (!picture) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal cover");
  GdkRectangle area{0, 0, 1024, 768};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_workarea(monitor, &area);
  else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
    gdk_monitor_get_workarea(first, &area);
  gtk_window_move(GTK_WINDOW(window), area.x, area.y);
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
  GtkWidget* drawing = gtk_drawing_area_new();
  g_signal_connect(drawing, "draw", G_CALLBACK(Draw), picture);
  gtk_container_add(GTK_CONTAINER(window), drawing);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(picture);
  return 0;
}
