#include "platform/ui/PortPreparation.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cstring>
#include <system_error>

#include "platform/LGWorld.h"
#include "platform/WindowSupport.h"

namespace lt::gfx {
namespace {

bool g_threadsAllowed = false;
// The preparation under way; only the main thread reads or sets it.
PortPreparation* g_running = nullptr;

// Waits for the server to have done all requests sent. Waiting for a reply
// on this thread may read the main thread's events from the connection into
// the queue, where a main loop asleep on the connection would not see them:
// the main loop is woken to look.
void SyncAndWake(Display* display) {
  XSync(display, False);
  g_main_context_wakeup(nullptr);
}

// The X server, too, reads the shared memory page by page the first time a
// frame shows it (as long again as the pages' first touch here). It reads it
// now, band by band into a small pixmap, while the program starts. The
// connection is the main thread's too, whose requests the server takes in
// turn after these: each band is waited for before the next is sent, so that
// a request of the main thread waits for one band at most. The preparation
// ends once the server is done, when the memory can be reused.
void ShowToTheServer(cairo_surface_t* screen, cairo_surface_t* image) {
  constexpr int kBand = 64;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  Display* display = cairo_xlib_surface_get_display(screen);
  Pixmap band = XCreatePixmap(display, cairo_xlib_surface_get_drawable(screen), unsigned(width),
                              kBand, unsigned(cairo_xlib_surface_get_depth(screen)));
  cairo_surface_t* target =
      cairo_xlib_surface_create(display, band, cairo_xlib_surface_get_visual(screen), width, kBand);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (int y = 0; y < height; y += kBand) {
    cairo_set_source_surface(cr, image, 0, -y);
    cairo_paint(cr);
    cairo_surface_flush(target);
    SyncAndWake(display);
  }
  cairo_destroy(cr);
  cairo_surface_finish(target);
  cairo_surface_destroy(target);
  XFreePixmap(display, band);
  SyncAndWake(display);
}

}  // namespace

void AllowDisplayThreads() {
  if (!g_threadsAllowed) g_threadsAllowed = XInitThreads() != 0;
}

PortPreparation::~PortPreparation() {
  Join();
  DropAnchor();
  if (g_running == this) g_running = nullptr;
}

void PortPreparation::Start() {
  if (!g_threadsAllowed || m_screen || m_thread.joinable()) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  // Memory is shared only with a server on this machine (":0", "unix:0");
  // to another, the thread would send the whole picture over the network.
  const char* name = gdk_display_get_name(display);
  if (!name || (name[0] != ':' && std::strncmp(name, "unix:", 5) != 0)) return;
  // The size a book window opens at.
  GdkRectangle area;
  if (!GetMainWorkArea(&area) || area.width <= 0 || area.height <= 0) return;
  // A surface on the screen's root window, made here: the drawing library
  // sets up its connection to the display on the first one, and that set-up
  // swaps the process's X error handler, which only the main thread may do.
  GdkScreen* screen = gdk_display_get_default_screen(display);
  m_screen = cairo_xlib_surface_create(
      GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_screen_get_root_window(screen)),
      GDK_VISUAL_XVISUAL(gdk_screen_get_system_visual(screen)), 1, 1);
  if (cairo_surface_status(m_screen) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_screen);
    m_screen = nullptr;
    return;
  }
  g_running = this;
  try {
    // The book view's back buffer, of about the work area's size, is made
    // before the first picture too: its fresh pages are touched on a thread
    // of their own, beside the port's. One only: the view's other buffers
    // come after the first picture, by when the page images given back to
    // the store have pushed out a second.
    m_pixels =
        std::thread([width = area.width, height = area.height] { PreparePixels(width, height); });
    m_thread = std::thread([this, screen = m_screen, width = area.width, height = area.height] {
      Prepare(screen, width, height);
    });
  } catch (const std::system_error&) {
    Join();  // no thread to be had: the first port is made as without this
  }
}

void PortPreparation::Prepare(cairo_surface_t* screen, int width, int height) {
  cairo_surface_t* s =
      cairo_surface_create_similar_image(screen, CAIRO_FORMAT_RGB24, width, height);
  // Without shared memory (a server that cannot attach it) the library makes
  // a plain image: nothing to prepare, and the bands would go over the wire.
  if (!cairo_surface_get_device(s)) {
    cairo_surface_destroy(s);
    return;
  }
  cairo_surface_flush(s);
  // Every page written once, whether or not the library cleared them.
  if (unsigned char* data = cairo_image_surface_get_data(s))
    std::memset(data, 0xFF, size_t(cairo_image_surface_get_stride(s)) * size_t(height));
  cairo_surface_mark_dirty(s);
  ShowToTheServer(screen, s);
  // The library drops a pool that holds no surface when it next needs
  // memory: a small surface kept until the first port is made holds the
  // pool, and with it the touched pages that port then takes.
  m_anchor = cairo_surface_create_similar_image(screen, CAIRO_FORMAT_RGB24, 64, 64);
  cairo_surface_destroy(s);  // its memory goes back to the pool, touched
  // Making the anchor reads the connection too when memory freed earlier
  // still waits for the server: the main loop looks once more at the end.
  g_main_context_wakeup(nullptr);
}

void PortPreparation::Wait() {
  if (g_running) g_running->Join();
}

void PortPreparation::PortMade() {
  if (!g_running) return;
  g_running->Join();
  g_running->DropAnchor();
  g_running = nullptr;
}

void PortPreparation::DropAnchor() {
  if (m_anchor) cairo_surface_destroy(m_anchor);
  m_anchor = nullptr;
}

void PortPreparation::Join() {
  if (m_thread.joinable()) m_thread.join();
  if (m_pixels.joinable()) m_pixels.join();
  if (m_screen) cairo_surface_destroy(m_screen);
  m_screen = nullptr;
}

}  // namespace lt::gfx
