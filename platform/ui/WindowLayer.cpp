/*
 * Keeps one GtkOverlay per window as the host of its layers, with the state held as object data:
 * the window remembers its host and a layer remembers its rectangle. Placing a layer only rewrites
 * that rectangle and queues a resize; during the next allocation GTK asks for each overlay child's
 * position and the signal handler copies the rectangle out. Adding a layer or taking a snapshot
 * creates the host on demand, while asking for the origin does not.
 */
#include "platform/ui/WindowLayer.h"

#include "platform/WindowSupport.h"

namespace lt::gfx {
namespace {

constexpr const char* kHostKey = "lt-layer-host";
constexpr const char* kRectKey = "lt-layer-rect";

gboolean OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  auto* r = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(widget), kRectKey));
  // For an overlay child that carries no rectangle, FALSE lets GtkOverlay place it by its own
  // alignment rules.
  if (!r) return FALSE;
  *allocation = *r;
  return TRUE;
}

// The host's own content (its main child), null when there is none.
GtkWidget* MainChild(GtkOverlay* host) { return host ? gtk_bin_get_child(GTK_BIN(host)) : nullptr; }

}  // namespace

GtkOverlay* GetWindowLayerHost(WindowRef window) {
  if (!window) return nullptr;
  if (auto* host = static_cast<GtkOverlay*>(g_object_get_data(G_OBJECT(window), kHostKey)))
    return host;
  // The views' root keeps being the root after its parent changes.
  GetWindowRootWidget(window);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  GtkOverlay* host;
  // A child that is already an overlay becomes the host as it stands, so nothing is moved.
  if (child && GTK_IS_OVERLAY(child)) {
    host = GTK_OVERLAY(child);
  } else {
    host = GTK_OVERLAY(gtk_overlay_new());
    if (child) {
      // The window may hold the last reference to the child, and removing it would then destroy
      // it; this one keeps it alive until the host owns it.
      g_object_ref(child);
      gtk_container_remove(GTK_CONTAINER(window), child);
      gtk_container_add(GTK_CONTAINER(host), child);
      g_object_unref(child);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host));
    gtk_widget_show(GTK_WIDGET(host));
    // A moved widget loses its allocation: lay the window out again now, so
    // that nothing sized by the content (the window's port) sees it empty.
    if (gtk_widget_get_visible(GTK_WIDGET(window)))
      gtk_container_check_resize(GTK_CONTAINER(window));
  }
  // Connected once per window, because later calls return early with the stored host.
  g_signal_connect(host, "get-child-position", G_CALLBACK(OnChildPosition), nullptr);
  g_object_set_data(G_OBJECT(window), kHostKey, host);
  return host;
}

void AddWindowLayer(WindowRef window, GtkWidget* layer) {
  GtkOverlay* host = GetWindowLayerHost(window);
  if (!host || !layer) return;
  g_object_ref_sink(layer);
  // A rectangle set by an earlier PlaceWindowLayer is kept, so placing may come before adding.
  if (!g_object_get_data(G_OBJECT(layer), kRectKey))
    g_object_set_data_full(G_OBJECT(layer), kRectKey, g_new0(GdkRectangle, 1), g_free);
  // Without this, gtk_widget_show_all on the window would reveal the layer too.
  gtk_widget_set_no_show_all(layer, TRUE);
  gtk_widget_hide(layer);
  gtk_overlay_add_overlay(host, layer);
  g_object_unref(layer);
}

void PlaceWindowLayer(GtkWidget* layer, int x, int y, int width, int height) {
  if (!layer) return;
  auto* r = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(layer), kRectKey));
  if (!r) {
    r = g_new0(GdkRectangle, 1);
    g_object_set_data_full(G_OBJECT(layer), kRectKey, r, g_free);
  }
  // Negative sizes are stored as 0. Clamping before the comparison means that repeating a width of
  // -5 counts as unchanged and queues no second resize.
  GdkRectangle placed{x, y, width > 0 ? width : 0, height > 0 ? height : 0};
  if (placed.x == r->x && placed.y == r->y && placed.width == r->width &&
      placed.height == r->height)
    return;
  *r = placed;
  // A hidden layer takes its place when it is shown.
  if (gtk_widget_get_visible(layer)) gtk_widget_queue_resize(layer);
}

void RaiseWindowLayer(GtkWidget* layer) {
  GtkWidget* parent = layer ? gtk_widget_get_parent(layer) : nullptr;
  // Position -1 is the end of the overlay list, which is drawn last and so on top.
  if (parent && GTK_IS_OVERLAY(parent)) gtk_overlay_reorder_overlay(GTK_OVERLAY(parent), layer, -1);
}

bool GetWindowLayerOrigin(WindowRef window, int* x, int* y) {
  if (!window) return false;
  auto* host = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kHostKey));
  if (!host) return GetWindowContentOrigin(window, x, y);
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw || !gtk_widget_get_realized(GTK_WIDGET(window))) return false;
  int wx = 0, wy = 0, hx = 0, hy = 0;
  // The window's screen origin plus the host's offset inside it: (100, 50) and (12, 40) give (112,
  // 90).
  gdk_window_get_origin(gw, &wx, &wy);
  if (!gtk_widget_translate_coordinates(host, GTK_WIDGET(window), 0, 0, &hx, &hy)) hx = hy = 0;
  *x = wx + hx;
  *y = wy + hy;
  return true;
}

bool GetPointerOnScreen(int* x, int* y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  gdk_device_get_position(pointer, nullptr, x, y);
  return true;
}

cairo_surface_t* SnapshotWindowContent(WindowRef window) {
  if (!window || !gtk_widget_get_realized(GTK_WIDGET(window))) return nullptr;
  GtkOverlay* host = GetWindowLayerHost(window);
  // Sizes and places what waits for it, so that the content draws as shown.
  gtk_container_check_resize(GTK_CONTAINER(window));
  GtkWidget* content = MainChild(host);
  if (!content || !gtk_widget_get_realized(content)) return nullptr;
  int w = gtk_widget_get_allocated_width(GTK_WIDGET(host)),
      h = gtk_widget_get_allocated_height(GTK_WIDGET(host));
  if (w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  // White ground for whatever the content leaves unpainted.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The content's own offset in the host (0 unless the host pads it).
  int cx = 0, cy = 0;
  gtk_widget_translate_coordinates(content, GTK_WIDGET(host), 0, 0, &cx, &cy);
  cairo_translate(cr, cx, cy);
  // Only the main child is drawn; the layers are its siblings in the host, so they stay out of the
  // picture.
  gtk_widget_draw(content, cr);
  cairo_destroy(cr);
  // The caller owns the surface and must destroy it.
  return s;
}

}  // namespace lt::gfx
