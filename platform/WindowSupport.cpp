/*
 * Keeps per-window drawing and input state on the GTK window object itself, as named object data,
 * so no table of windows needs to be kept in step with their lifetimes. Asking for the port finds
 * or makes the root widget first, then rebuilds the backing surface if its size or device scale no
 * longer matches. The event target is found or made in the same lazy way. The remaining helpers
 * translate GDK input state, locate windows on the screen and tie work to GTK's painting.
 */
#include "platform/WindowSupport.h"

#include <algorithm>

#include "platform/events/EventTarget.h"
#include "platform/ui/PortPreparation.h"

namespace lt::gfx {
namespace {

// The root and target entries are bare pointers: whoever sets one must keep it alive while the
// window can be asked for it. The port and own-target entries carry a destroy function, so the
// window owns those objects.
constexpr const char* kRootKey = "lt-root-widget";
constexpr const char* kPortKey = "lt-window-port";
constexpr const char* kTargetKey = "lt-event-target";
constexpr const char* kOwnTargetKey = "lt-own-event-target";

// A surface for the window's port. Where the display offers it, one the
// display reads straight from shared memory, so that showing the port copies
// no pixels on this side; otherwise a plain image.
// It has the window's device scale: scale x scale pixels for each unit, so
// that what views draw through cairo reaches the screen pixel for pixel.
cairo_surface_t* NewPortSurface(WindowRef window, int w, int h, int scale) {
  // A window not yet realized has no GdkWindow and gets the plain image below. The same happens
  // when GDK returns a surface without directly addressable image pixels.
  if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
    PortPreparation::Wait();
    // GDK takes the size in pixels and sets the device scale.
    cairo_surface_t* s = gdk_window_create_similar_image_surface(gdkWindow, CAIRO_FORMAT_RGB24,
                                                                 w * scale, h * scale, scale);
    PortPreparation::PortMade();
    if (s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE && cairo_image_surface_get_data(s))
      return s;
    if (s) cairo_surface_destroy(s);
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
  if (scale != 1) cairo_surface_set_device_scale(s, scale, scale);
  return s;
}

}  // namespace

GtkWidget* GetWindowRootWidget(WindowRef window) {
  if (!window) return nullptr;
  auto* root = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kRootKey));
  if (root) return root;
  // A child the window already has is adopted as root whatever its type; a second child could not
  // be added, since a GtkBin holds only one.
  root = gtk_bin_get_child(GTK_BIN(window));
  if (!root) {
    root = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), root);
    gtk_widget_show(root);
  }
  g_object_set_data(G_OBJECT(window), kRootKey, root);
  return root;
}

void SetWindowRootWidget(WindowRef window, GtkWidget* root) {
  if (window) g_object_set_data(G_OBJECT(window), kRootKey, root);
}

GrafPtr CurrentWindowPort(WindowRef window) {
  return window ? static_cast<GrafPort*>(g_object_get_data(G_OBJECT(window), kPortKey)) : nullptr;
}

GrafPtr GetWindowPort(WindowRef window) {
  if (!window) return nullptr;
  auto* port = static_cast<GrafPort*>(g_object_get_data(G_OBJECT(window), kPortKey));
  if (!port) {
    port = new GrafPort;
    g_object_set_data_full(G_OBJECT(window), kPortKey, port,
                           [](gpointer p) { delete static_cast<GrafPort*>(p); });
  }
  GtkWidget* root = GetWindowRootWidget(window);
  int w = std::max(1, gtk_widget_get_allocated_width(root));
  int h = std::max(1, gtk_widget_get_allocated_height(root));
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // Callers should fetch the port again after a resize or a move to a monitor of another scale,
  // because the surface is only replaced here.
  if (!port->surface || port->Width() != w || port->Height() != h || port->Scale() != scale) {
    cairo_surface_t* s = NewPortSurface(window, w, h, scale);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      // What the old port held stays; the rest is white. Each pixel is
      // written once: the new port is as large as the window.
      cairo_t* cr = cairo_create(s);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      // For example, growing from 300 x 200 to 400 x 250 keeps 300 x 200, then whitens a strip of
      // 100 x 250 at the right and one of 300 x 50 below. Without an old surface both kept sizes
      // are 0 and the first strip covers everything.
      const int keptW = port->surface ? std::min(w, port->Width()) : 0;
      const int keptH = port->surface ? std::min(h, port->Height()) : 0;
      if (keptW > 0 && keptH > 0) {
        cairo_set_source_surface(cr, port->surface, 0, 0);
        cairo_rectangle(cr, 0, 0, keptW, keptH);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, keptW, 0, w - keptW, h);
      cairo_rectangle(cr, 0, keptH, keptW, h - keptH);
      cairo_fill(cr);
      cairo_destroy(cr);
      port->SetSurface(s);
    }
    // Drops this function's own reference; if the new surface failed, the port keeps its previous
    // one.
    cairo_surface_destroy(s);
  }
  return port;
}

PPx::EventTarget* GetWindowEventTarget(WindowRef window) {
  if (!window) return nullptr;
  if (auto* t = static_cast<PPx::EventTarget*>(g_object_get_data(G_OBJECT(window), kTargetKey)))
    return t;
  auto* own = new PPx::EventTarget;
  own->SetParent(&PPx::GetApplicationEventTarget());
  // Ownership sits under a separate key, so that SetWindowEventTarget can replace the target in
  // use without deleting this one.
  g_object_set_data_full(G_OBJECT(window), kOwnTargetKey, own,
                         [](gpointer p) { delete static_cast<PPx::EventTarget*>(p); });
  g_object_set_data(G_OBJECT(window), kTargetKey, own);
  return own;
}

void SetWindowEventTarget(WindowRef window, PPx::EventTarget* target) {
  if (window) g_object_set_data(G_OBJECT(window), kTargetKey, target);
}

bool GetMainWorkArea(GdkRectangle* area) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return false;
  gdk_monitor_get_workarea(monitor, area);
  return true;
}

bool FocusIsTextField(GtkWindow* window) {
  GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
  return focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
}

bool GetWindowContentOrigin(WindowRef window, int* x, int* y) {
  GtkWidget* root = GetWindowRootWidget(window);
  // A null window yields a null root, so the test stops before touching it. On false, x and y are
  // left unwritten.
  if (!root || !gtk_widget_get_realized(GTK_WIDGET(window))) return false;
  int wx = 0, wy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &wx, &wy);
  int rx = 0, ry = 0;
  if (!gtk_widget_translate_coordinates(root, GTK_WIDGET(window), 0, 0, &rx, &ry)) rx = ry = 0;
  *x = wx + rx;
  *y = wy + ry;
  return true;
}

// Flags combine, so Control with Shift gives 0x0300; other state bits, such as held buttons, are
// dropped.
std::uint32_t MouseModifiers(guint state) {
  std::uint32_t m = 0;
  if (state & GDK_CONTROL_MASK) m |= 0x0100;
  if (state & GDK_SHIFT_MASK) m |= 0x0200;
  if (state & GDK_LOCK_MASK) m |= 0x0400;
  if (state & GDK_MOD1_MASK) m |= 0x0800;
  return m;
}

// Swaps 2 and 3; other numbers pass through unchanged.
std::uint16_t MouseButton(guint button) {
  switch (button) {
    case 3:
      return 2;
    case 2:
      return 3;
    default:
      return std::uint16_t(button);
  }
}

void PaintQueuedNow() {
  if (!gdk_display_get_default()) return;
  // GTK 3 still paints synchronously here; the replacement (the frame clock)
  // needs the main loop, which a waiting main thread does not run.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_all_updates();
  G_GNUC_END_IGNORE_DEPRECATIONS
}

namespace {

// Owned by its signal connection, whose destroy function deletes it, whether the handler is
// disconnected or the clock goes first.
struct PaintWatch {
  std::function<void()> done;
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
};

void OnAfterPaint(GdkFrameClock*, gpointer data) {
  auto* watch = static_cast<PaintWatch*>(data);
  // Moved out first, since watch must not be used once its connection is cut. Disconnecting before
  // the call also keeps a paint that done itself causes from calling it again.
  std::function<void()> done = std::move(watch->done);
  g_signal_handler_disconnect(watch->clock, watch->handler);  // deletes watch
  if (done) done();
}

}  // namespace

bool AfterNextPaint(GtkWidget* widget, std::function<void()> done) {
  if (!widget || !done || !gtk_widget_get_mapped(widget)) return false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  auto* watch = new PaintWatch{std::move(done), clock, 0};
  watch->handler = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(&OnAfterPaint), watch,
      [](gpointer data, GClosure*) { delete static_cast<PaintWatch*>(data); }, GConnectFlags(0));
  // Asks for a frame even when nothing is queued for drawing; otherwise an idle window might not
  // emit the signal for a long time.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  return true;
}

}  // namespace lt::gfx
