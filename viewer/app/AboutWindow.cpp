/*
 * Draws the about picture and two lines of text into an off-screen port and copies that port to
 * the screen on demand. GTK's "show" signal is turned into a window-shown event, whose handler
 * sizes the port, paints picture then text, and queues a redraw; the draw callback only copies the
 * finished surface. Presses take a similar path: the callback sends a mouse-down event in screen
 * coordinates, and its handler decides whether to hide the window. Hiding keeps the object, its
 * port and its cached path and version text for the next showing.
 */
#include "viewer/app/AboutWindow.h"

#include <algorithm>

#include "platform/events/MouseEvents.h"
#include "platform/events/WindowEvents.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"

CAboutWindow* CAboutWindow::mCAboutWindow = nullptr;

namespace {

// Where the two lines of text go, and their size in points.
constexpr CGRect kNameRect{{100, 16}, {100, 16}};
// Starts at y 32, where the name's box (y 16, height 16) ends, so the two lines stack without
// overlapping.
constexpr CGRect kVersionRect{{100, 32}, {100, 16}};
constexpr short kTextSize = 12;

}  // namespace

CAboutWindow::~CAboutWindow() {
  // The handlers on these two widgets carry a bare this, so they must not outlive the object.
  if (m_Area) g_signal_handlers_disconnect_by_data(m_Area, this);
  if (m_Close) g_signal_handlers_disconnect_by_data(m_Close, this);
  if (mCAboutWindow == this) mCAboutWindow = nullptr;
}

CAboutWindow* CAboutWindow::GetCAboutWindow() {
  // The event handlers go in only on creation, so later calls return the same window without
  // installing them again.
  if (!mCAboutWindow) {
    mCAboutWindow = CreateFromDescription<CAboutWindow>("CAboutWindow");
    mCAboutWindow->InstallHandlers();
  }
  return mCAboutWindow;
}

void CAboutWindow::ResetCAboutWindow() {
  delete mCAboutWindow;
  mCAboutWindow = nullptr;
}

void CAboutWindow::FinishInit() {
  WindowRef window = GetSysWindow();
  if (PPx::Control* picture = FindControl("Picture");
      picture && GTK_IS_DRAWING_AREA(picture->GetSysView()))
    m_Area = picture->GetSysView();
  if (!m_Area) {
    // A description without its picture area: the whole window draws.
    m_Area = gtk_drawing_area_new();
    gtk_widget_set_size_request(m_Area, 300, 200);
    gtk_container_add(GTK_CONTAINER(window), m_Area);
    gtk_widget_show(m_Area);
  }
  // A drawing area gets no button presses unless its event mask asks for them.
  gtk_widget_add_events(m_Area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(m_Area, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_Area, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(window, "show", G_CALLBACK(OnShow), this);
  if (PPx::Control* close = FindControl("CloseButton")) {
    m_Close = close->GetSysView();
    // The swapped form passes this as the first argument, which is what the one-parameter lambda
    // expects.
    g_signal_connect_swapped(m_Close, "clicked",
                             G_CALLBACK(+[](CAboutWindow* me) { me->DoWindowClose(); }), this);
    SetDefaultButton(close);
  }
}

void CAboutWindow::InstallHandlers() {
  InstallHandler({{kEventClassWindow, kEventWindowShown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowShown(); });
  InstallHandler({{kEventClassMouse, kEventMouseDown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
                   CGPoint point{-1, -1};
                   event.GetParameter(kEventParamMouseLocation, typeHIPoint, point);
                   return DoMouseDown(point);
                 });
}

void CAboutWindow::SizePort() {
  int w = -1, h = -1;
  gtk_widget_get_size_request(m_Area, &w, &h);
  // Before the area is realized it has no real allocation, so the requested size stands in: the
  // fallback area gives 300 by 200. An unset request is -1, which the clamp below raises to 1.
  if (gtk_widget_get_realized(m_Area)) {
    w = gtk_widget_get_allocated_width(m_Area);
    h = gtk_widget_get_allocated_height(m_Area);
  }
  w = std::max(1, w);
  h = std::max(1, h);
  if (m_Port.surface && m_Port.Width() == w && m_Port.Height() == h) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // On failure the port keeps whatever surface it had, possibly none, which is why OnDraw checks
  // for one. The destroy below gives up only the local reference.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) m_Port.SetSurface(s);
  cairo_surface_destroy(s);
}

OSStatus CAboutWindow::DoWindowShown() {
  // The picture must come first: it sizes the port and paints over all of it, so text written
  // earlier would be lost.
  EmbedImage();
  WriteText();
  if (m_Area) gtk_widget_queue_draw(m_Area);
  return noErr;
}

void CAboutWindow::EmbedImage() {
  SizePort();
  // The path is worked out on the first showing and then kept for the life of the object.
  if (m_PicturePath.IsEmpty()) {
    m_PicturePath = StringFunc::GetCurrentLocalizationResourcePath();
    m_PicturePath.AppendString(PPx::CFString("about.jpg"));
  }
  // Blank first: a picture that cannot be read leaves white, not what an
  // earlier showing drew.
  if (cairo_t* cr = m_Port.Cairo()) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  CImage picture;
  PPx::CFString path = m_PicturePath;
  if (!picture.Load(path, nullptr)) {
    g_debug("no about picture at %s", path.GetUtf8().c_str());
    return;
  }
  // Rect runs top, left, bottom, right, so the height comes before the width.
  const Rect bounds{0, 0, short(m_Port.Height()), short(m_Port.Width())};
  picture.LGWorld::CopyImage(&m_Port, bounds, srcCopy);
}

void CAboutWindow::WriteText() {
  // ReadVersionText gives at least ".", so after the first showing this text is not empty and the
  // property list is not read again.
  if (m_VersionText.IsEmpty()) {
    const std::string bundle = StringFunc::GetCurrentBundlePath().GetUtf8();
    m_VersionText = ReadVersionText(bundle.empty() ? "" : bundle + "Contents/Info.plist");
  }
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(&m_Port);
  CFont font;
  font.setSize(kTextSize);
  CFont::SetFont(&font);
  CFont::DrawText(GetStringFromResource(2344, 21, false), kNameRect, true);
  CFont::DrawText(m_VersionText, kVersionRect, true);
}

PPx::CFString CAboutWindow::ReadVersionText(const std::string& infoPlist) {
  PPx::CFString text = infoPlist.empty() ? PPx::CFString() : VersionFromInfoPlist(infoPlist);
  // A missing file counts as one without either key.
  return text.IsEmpty() ? PPx::CFString(".") : text;
}

OSStatus CAboutWindow::DoMouseDown(const CGPoint& point) {
  GdkWindow* gdk = m_Area ? gtk_widget_get_window(m_Area) : nullptr;
  if (!gdk || !IsVisible()) return eventNotHandledErr;
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(m_Area, &a);
  // An area without its own GdkWindow reports its parent's origin, so its offset inside the parent
  // has to be added. With the area at screen (400, 300) and 300 by 200 in size, a click at (699,
  // 499) gives (299, 199) and is inside, while x 700 gives 300 and is outside.
  if (!gtk_widget_get_has_window(m_Area)) x += a.x, y += a.y;
  const double dx = point.x - x, dy = point.y - y;
  if (dx < 0 || dy < 0 || dx >= a.width || dy >= a.height) return eventNotHandledErr;
  Hide();
  return noErr;
}

void CAboutWindow::DoWindowClose() { Hide(); }

void CAboutWindow::OnShow(GtkWidget*, gpointer self) {
  PPx::SysCarbonEvent event(kEventClassWindow, kEventWindowShown);
  static_cast<CAboutWindow*>(self)->SendEvent(event);
}

gboolean CAboutWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* me = static_cast<CAboutWindow*>(self);
  if (!me->m_Port.surface) return FALSE;
  cairo_surface_flush(me->m_Port.surface);
  cairo_set_source_surface(cr, me->m_Port.surface, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

gboolean CAboutWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // GTK also sends separate double and triple press events; only the plain press counts as a
  // click.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  PPx::SysCarbonEvent down(kEventClassMouse, kEventMouseDown);
  down.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{event->x_root, event->y_root});
  // An unhandled click returns FALSE, so GTK goes on offering the press to other handlers.
  return static_cast<CAboutWindow*>(self)->SendEvent(down) == noErr ? TRUE : FALSE;
}
