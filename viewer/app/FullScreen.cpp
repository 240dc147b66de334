/*
 * Puts one composed picture over a monitor and takes it away on a click or when the program loses
 * the focus. setContent draws the background and page into an off-screen picture, and the GTK
 * "show" signal then leads through a window-shown event to DoWindowShown, which decides whether
 * OnDraw may paint it. That decision is held in m_Copied, shared by the drawing, clearing and
 * refilling code. The window has to be placed on its monitor before setContent, because the
 * picture takes its size from the bounds current at that moment. A timer that runs from show to
 * hide watches the focus.
 */
#include "viewer/app/FullScreen.h"

#include <algorithm>

#include "platform/events/MouseEvents.h"
#include "platform/events/WindowEvents.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/SystemUtils.h"

CFullScreen* CFullScreen::m_FullScreen = nullptr;

namespace {

// The old overlay window class and its hide-on-suspend, no-shadow and
// opaque-for-events attributes.
constexpr int kOverlayWindowClass = 14;
constexpr unsigned long kOverlayAttributes = 0x1240000;
// How often the shown window looks whether the viewer still has the focus;
// longer than the gap focus passing between two of its windows leaves.
constexpr guint kActivityCheckMs = 250;

// Rect is ordered top, left, bottom, right, so y comes before x: a 1920 by 1080 monitor at x 1920,
// y 0 becomes {0, 1920, 1080, 3840}. The edges are narrowed to short and must stay within 32767.
Rect ToRect(const GdkRectangle& r) {
  return Rect{short(r.y), short(r.x), short(r.y + r.height), short(r.x + r.width)};
}

// A display may have no primary monitor; its first one then stands in. The result is still null
// when there is no display or no monitor.
GdkMonitor* MainMonitor(GdkDisplay* display) {
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

bool AnyWindowActive() {
  bool active = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (gtk_window_is_active(GTK_WINDOW(l->data))) active = true;
  // The list belongs to the caller but the windows in it do not, so only the list is freed.
  g_list_free(tops);
  return active;
}

}  // namespace

Rect MainScreenBounds() {
  GdkMonitor* monitor = MainMonitor(gdk_display_get_default());
  if (!monitor) return Rect{};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return ToRect(r);
}

CFullScreen::CFullScreen() : CFullScreen(MainScreenBounds()) {}

CFullScreen::CFullScreen(const Rect& bounds) {
  Initialize(kOverlayWindowClass, kOverlayAttributes, bounds,
             GetStringFromResource(2344, 18, false));
  m_Picture = std::make_unique<CImage>();
}

CFullScreen::~CFullScreen() {
  // The timer and the signal handlers carry a bare pointer to this object, so they are taken off
  // before it goes; a later tick or signal would otherwise use freed memory.
  if (m_ActivityCheck) g_source_remove(m_ActivityCheck);
  if (m_Area) g_signal_handlers_disconnect_by_data(m_Area, this);
  if (WindowRef window = GetSysWindow()) g_signal_handlers_disconnect_by_data(window, this);
  if (m_FullScreen == this) m_FullScreen = nullptr;
}

CFullScreen* CFullScreen::getFullScreenW() {
  if (!m_FullScreen) m_FullScreen = new CFullScreen;
  return m_FullScreen;
}

void CFullScreen::ResetFullScreenW() {
  delete m_FullScreen;
  m_FullScreen = nullptr;
}

void CFullScreen::Initialize(int, unsigned long, const Rect& bounds, const PPx::CFString& title) {
  if (GetSysWindow()) return;
  WindowRef window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  AdoptSysWindow(window);
  gtk_window_set_title(window, title.GetUtf8().c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_keep_above(window, TRUE);
  m_Area = gtk_drawing_area_new();
  gtk_widget_add_events(m_Area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(m_Area, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_Area, "button-press-event", G_CALLBACK(OnButtonPress), this);
  gtk_container_add(GTK_CONTAINER(window), m_Area);
  gtk_widget_show(m_Area);
  g_signal_connect(window, "show", G_CALLBACK(OnShow), this);
  g_signal_connect(window, "hide", G_CALLBACK(OnHide), this);
  // Must come after m_Area is made, since SetBounds sets the size request on it.
  SetBounds(bounds);
  InstallHandler({{kEventClassWindow, kEventWindowShown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowShown(); });
  InstallHandler({{kEventClassMouse, kEventMouseDown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoMouseDown(); });
}

void CFullScreen::SetBounds(const Rect& bounds) {
  m_Bounds = bounds;
  WindowRef window = GetSysWindow();
  if (!window) return;
  // GTK needs sizes of at least 1, so the 0 x 0 bounds of a missing display give a 1 x 1 window,
  // while m_Bounds keeps the real values.
  const int w = std::max(1, bounds.right - bounds.left);
  const int h = std::max(1, bounds.bottom - bounds.top);
  // Without a window manager the full-screen request does nothing: the
  // window is also placed and sized over the screen itself.
  gtk_widget_set_size_request(m_Area, w, h);
  gtk_window_set_default_size(window, w, h);
  gtk_window_resize(window, w, h);
  gtk_window_move(window, bounds.left, bounds.top);
}

Rect CFullScreen::GetPortBounds() const {
  return Rect{0, 0, short(m_Bounds.bottom - m_Bounds.top), short(m_Bounds.right - m_Bounds.left)};
}

void CFullScreen::PlaceOnMonitorOf(WindowRef window) {
  GdkDisplay* display = gdk_display_get_default();
  // A window that is null or not yet realized has no GdkWindow, and the main monitor is used for
  // it.
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkMonitor* monitor = gdk && display ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) monitor = MainMonitor(display);
  if (!monitor) return;
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  if (!(ToRect(r) == m_Bounds)) SetBounds(ToRect(r));
}

void CFullScreen::setContent(CImage* page, CImage* background) {
  if (!page) return;
  const Rect port = GetPortBounds();
  m_Picture->Resize(port);
  // The background goes first because it covers the whole picture and would hide a page drawn
  // before it.
  if (background) background->LGWorld::CopyImage(m_Picture->GetMacGWorld(), port, srcCopy);
  Rect bounds{};
  page->GetBounds(bounds);
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return;
  if (port.right <= port.left || port.bottom <= port.top) return;
  const Rect destination =
      bounds == port ? bounds : CFlpUtil::PositionRectInAnother(bounds, port, false);
  page->LGWorld::CopyImage(m_Picture->GetMacGWorld(), destination, srcCopy);
  // A window already showing content is repainted at once; otherwise the new picture waits for
  // DoWindowShown.
  if (m_Copied && m_Area) gtk_widget_queue_draw(m_Area);
}

OSStatus CFullScreen::DoWindowShown() {
  Rect bounds{};
  m_Picture->GetBounds(bounds);
  // A 1 x 1 picture counts as one that was never filled. The sizes must also agree: a picture
  // filled at 1920 x 1080 is not shown after the window has moved to a 1280 x 1024 monitor, until
  // setContent runs again.
  const bool initial = bounds == Rect{0, 0, 1, 1};
  m_Copied = !initial && bounds == GetPortBounds();
  if (m_Area) gtk_widget_queue_draw(m_Area);
  return noErr;
}

OSStatus CFullScreen::DoMouseDown() {
  Hide();
  return noErr;
}

void CFullScreen::Clear() {
  m_Copied = false;
  if (m_Area) gtk_widget_queue_draw(m_Area);
}

void CFullScreen::OnShow(GtkWidget*, gpointer self) {
  auto* me = static_cast<CFullScreen*>(self);
  // If no window is active yet, the check waits until one has been before it may hide this window.
  me->m_ViewerActive = AnyWindowActive();
  me->m_InactiveLooks = 0;
  if (!me->m_ActivityCheck)
    me->m_ActivityCheck = g_timeout_add(kActivityCheckMs, OnActivityCheck, me);
  gtk_window_fullscreen(me->GetSysWindow());
  PPx::SysCarbonEvent event(kEventClassWindow, kEventWindowShown);
  me->SendEvent(event);
}

gboolean CFullScreen::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* me = static_cast<CFullScreen*>(self);
  if (!me->m_Copied) return FALSE;
  cairo_surface_t* surface = me->m_Picture->GetMacGWorld()->surface;
  if (!surface) return FALSE;
  cairo_surface_flush(surface);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces the pixels underneath instead of blending with them, so transparent parts of
  // the picture do not let the widget's background through.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return TRUE;
}

gboolean CFullScreen::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // GTK reports a double click as an extra event of another type; only plain presses are passed
  // on.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  PPx::SysCarbonEvent down(kEventClassMouse, kEventMouseDown);
  down.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{event->x_root, event->y_root});
  static_cast<CFullScreen*>(self)->SendEvent(down);
  return TRUE;
}

// Hidden when the viewer goes to the background, as the old overlay window
// was when its program was suspended: while the window is shown, the program
// having had the focus and then none at two looks in a row (one could fall
// into the gap of focus passing between two of its windows) hides it.
gboolean CFullScreen::OnActivityCheck(gpointer self) {
  auto* me = static_cast<CFullScreen*>(self);
  if (AnyWindowActive()) {
    me->m_ViewerActive = true;
    me->m_InactiveLooks = 0;
    return G_SOURCE_CONTINUE;
  }
  // Looks are counted only once the program has had the focus. With 250 ms between looks, the
  // first without focus makes the count 1 and goes on, the second makes it 2 and hides, so hiding
  // comes roughly 250 to 500 ms after the loss.
  if (!me->m_ViewerActive || ++me->m_InactiveLooks < 2) return G_SOURCE_CONTINUE;
  me->m_ViewerActive = false;
  // Cleared before Hide, because OnHide would otherwise remove the source that is running now; the
  // return value removes it instead.
  me->m_ActivityCheck = 0;
  me->Hide();
  return G_SOURCE_REMOVE;
}

void CFullScreen::OnHide(GtkWidget*, gpointer self) {
  auto* me = static_cast<CFullScreen*>(self);
  if (me->m_ActivityCheck) g_source_remove(me->m_ActivityCheck);
  me->m_ActivityCheck = 0;
}
