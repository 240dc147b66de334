/*
 * Puts a transparent drawing layer over the book view's window and shows on it what has been drawn
 * into an offscreen surface, m_Port. Drawing code fills the surface through m_Canvas and then
 * reports the changed area with Flush, which adds it to m_Painted and queues a redraw; OnDraw
 * copies that area to the screen. Bounds and pointer positions are global and are converted to
 * layer or view coordinates where they are used. Presses and motion that land on the layer are
 * passed on to the view, or to its window when a press falls beside the pages.
 */
#include "viewer/flip/FlipForm.h"

#include <algorithm>
#include <cmath>

#include "platform/WindowSupport.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"
#include "viewer/core/View.h"
#include "viewer/flip/CustomFlipview.h"

namespace {

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty operand is ignored rather than merged, so joining the empty {0,0,0,0} with an area at
// left 200 does not stretch the result back to 0. The fields run top, left, bottom, right.
Rect Union(const Rect& a, const Rect& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
              std::max(a.right, b.right)};
}

}  // namespace

CFlipForm::CFlipForm(CView* view) : m_Canvas(new CCanvas), m_View(view) {}

CFlipForm::~CFlipForm() {
  Remove();
  if (m_Widget) {
    // The signal handlers carry this object as their data, so they must go before the widget does,
    // which may outlive it through other references.
    g_signal_handlers_disconnect_by_data(m_Widget, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_Widget))
      gtk_container_remove(GTK_CONTAINER(parent), m_Widget);
    g_object_unref(m_Widget);
  }
  m_Canvas->setCanvas(static_cast<GrafPtr>(nullptr));
  delete m_Canvas;
}

void CFlipForm::Initialize(const Rect& bounds) {
  // A second call must not connect the signals or create the widget again.
  if (m_Widget) return;
  InstallHandler({{kEventClassWindow, kEventWindowShown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowShown(); });
  InstallHandler({{kEventClassMouse, kEventMouseDown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                   CGPoint point{};
                   e.GetParameter(kEventParamMouseLocation, typeHIPoint, point);
                   return DoMouseDown(e, point);
                 });
  SetStructureBounds(bounds);
  // Bounds, surface and canvas are set up before GTK is tried, so drawing into the surface works
  // without a display; only the widget is then absent.
  m_Canvas->setCanvas(&m_Port);
  if (!gtk_init_check(nullptr, nullptr)) return;
  // Sinking the floating reference makes the form an owner of the widget, whichever container
  // holds it. The destructor gives this reference back.
  m_Widget = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  gtk_widget_add_events(m_Widget,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(m_Widget, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_Widget, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(m_Widget, "motion-notify-event", G_CALLBACK(OnMotion), this);
  Attach();
}

bool CFlipForm::Attach() {
  // The layer is added once. Show calls this again because the view may have had no window yet
  // during Initialize.
  if (m_Window) return true;
  WindowRef window = m_View ? m_View->GetOwnerWindow() : nullptr;
  if (!window || !m_Widget) return false;
  m_Window = window;
  lt::gfx::AddWindowLayer(window, m_Widget);
  Place();
  return true;
}

void CFlipForm::Place() {
  if (!m_Widget || !m_Window) return;
  int ox = 0, oy = 0;
  lt::gfx::GetWindowLayerOrigin(m_Window, &ox, &oy);
  // Global bounds become positions in the layer: left 300 with a layer origin of 100 gives 200.
  lt::gfx::PlaceWindowLayer(m_Widget, m_Bounds.left - ox, m_Bounds.top - oy,
                            m_Bounds.right - m_Bounds.left, m_Bounds.bottom - m_Bounds.top);
}

void CFlipForm::SetStructureBounds(const Rect& bounds) {
  m_Bounds = bounds;
  // An empty rectangle still gets a surface of 1 by 1.
  int w = std::max(1, bounds.right - bounds.left), h = std::max(1, bounds.bottom - bounds.top);
  // A mere move keeps the surface and what is painted on it; only a new size replaces both, under
  // the canvas lock.
  if (!m_Port.surface || m_Port.Width() != w || m_Port.Height() != h) {
    m_Canvas->Lock();
    // Only what a flip paints is shown: the pixels need no clearing, and the
    // old ones are taken back for the new size when they fit.
    m_Port.SetSurface(nullptr);
    cairo_surface_t* s = lt::gfx::NewRedrawSurface(w, h);
    if (!s) s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) m_Port.SetSurface(s);
    cairo_surface_destroy(s);
    // The new surface holds nothing worth showing until the next Flush.
    m_Painted = Rect{};
    m_Canvas->Unlock();
  }
  Place();
}

void CFlipForm::Clear() {
  // The pixels stay in the surface. With an empty painted area OnDraw copies none of them.
  m_Painted = Rect{};
  if (m_Widget) gtk_widget_queue_draw(m_Widget);
}

void CFlipForm::Flush(const Rect& area) {
  // On an 800 by 600 surface, an area from left -20 to right 300 is cut to 0 to 300. An area
  // wholly outside becomes empty and is dropped.
  Rect clipped{std::max<short>(area.top, 0), std::max<short>(area.left, 0),
               std::min<short>(area.bottom, short(m_Port.Height())),
               std::min<short>(area.right, short(m_Port.Width()))};
  if (IsEmpty(clipped)) return;
  // The painted area only grows, as one bounding rectangle, until Clear or a new surface size
  // resets it.
  m_Painted = Union(m_Painted, clipped);
  if (m_Widget)
    gtk_widget_queue_draw_area(m_Widget, clipped.left, clipped.top, clipped.right - clipped.left,
                               clipped.bottom - clipped.top);
}

void CFlipForm::Show() {
  bool was = m_Shown;
  m_Shown = true;
  if (Attach()) {
    Place();
    lt::gfx::RaiseWindowLayer(m_Widget);
    gtk_widget_show(m_Widget);
  }
  // Only the change from hidden to shown sends the event, whose handler clears the painted area.
  // Repeated calls just place and raise the layer, keeping the picture.
  if (!was) {
    PPx::SysCarbonEvent e(kEventClassWindow, kEventWindowShown);
    SendEvent(e);
  }
}

void CFlipForm::Hide() {
  m_Shown = false;
  if (m_Widget) gtk_widget_hide(m_Widget);
}

// Tells what was last asked for by Show or Hide, even if no window was there to attach to.
bool CFlipForm::IsVisible() const { return m_Shown; }

void CFlipForm::StartTimer() {
  if (!IsInstalled()) Install(0.1, 0.3);
}

void CFlipForm::StopTimer() {
  if (IsInstalled()) Remove();
}

bool CFlipForm::IsViewAutoFlipRunning() {
  // The cast yields null for a missing view or one of another type, and the answer is then false.
  auto* view = dynamic_cast<CCustomFlipview*>(m_View);
  return view && view->m_bAutoFlipRunning;
}

bool CFlipForm::ViewPointInPages(CGPoint point) {
  auto* view = dynamic_cast<CCustomFlipview*>(m_View);
  return view && view->PointInPages(point);
}

// Does not stop the automatic flipping itself: it sends the window a stop event, and only while
// flipping runs.
void CFlipForm::OnAutoFlipStop() {
  if (!m_View || !IsViewAutoFlipRunning()) return;
  PPx::EventTarget* target = lt::gfx::GetWindowEventTarget(m_View->GetOwnerWindow());
  if (!target) return;
  PPx::SysCarbonEvent e(kEventClassMainframe, kEventMainframeStopAutoFlip);
  target->SendEvent(e);
}

OSStatus CFlipForm::DoWindowShown() {
  Clear();
  return noErr;
}

Point CFlipForm::ScreenOrigin(CView* view) {
  if (!view) return {};
  int x = 0, y = 0;
  GtkWidget* w = view->GetSysView();
  GdkWindow* gw = w && gtk_widget_get_realized(w) ? gtk_widget_get_window(w) : nullptr;
  if (gw) {
    gdk_window_get_origin(gw, &x, &y);
  } else {
    // Not on the screen yet: the window's content origin and the view's frame.
    lt::gfx::GetWindowContentOrigin(view->GetOwnerWindow(), &x, &y);
    CGRect f = view->GetLocalFrameRect();
    x += int(f.origin.x);
    y += int(f.origin.y);
  }
  // Point takes the vertical value first, hence y before x.
  return Point{short(y), short(x)};
}

CGPoint CFlipForm::GlobalToView(CGPoint global) const {
  Point o = ScreenOrigin(m_View);
  return CGPoint{global.x - o.h, global.y - o.v};
}

OSStatus CFlipForm::DoMouseDown(PPx::SysCarbonEvent& event, const CGPoint& point) {
  OnAutoFlipStop();
  if (!m_View) return noErr;
  // Fractions are cut off, so 812.7 counts as pixel 812 in the page test.
  CGPoint local = GlobalToView(CGPoint{std::trunc(point.x), std::trunc(point.y)});
  if (ViewPointInPages(local)) {
    m_View->MouseClick(event, local);
    return noErr;
  }
  if (PPx::EventTarget* target = lt::gfx::GetWindowEventTarget(m_View->GetOwnerWindow())) {
    PPx::SysCarbonEvent e(kEventClassMainframe, kEventMainframeClickBesidePages);
    // The window receives the global point as it came, not the view's local one.
    e.SetParameter(kEventParamMouseLocation, typeHIPoint, point);
    target->SendEvent(e);
  }
  return noErr;
}

void CFlipForm::DoTimer() {
  if (!m_View) return;
  Point m = GetGlobalMouse();
  const Rect& b = m_Bounds;
  // The pointer is polled here, so the bounds must be tested by hand; points on the edges count as
  // inside.
  if (m.h < b.left || m.h > b.right || m.v < b.top || m.v > b.bottom) return;
  CGPoint local = GlobalToView(CGPoint{double(m.h), double(m.v)});
  m_View->MouseMove(local);
}

Point CFlipForm::GetGlobalMouse() {
  int x = 0, y = 0;
  if (!lt::gfx::GetPointerOnScreen(&x, &y)) return {};
  return Point{short(y), short(x)};
}

bool CFlipForm::CopyScreen(const Rect& global, CImage* image) {
  WindowRef window = m_View ? m_View->GetOwnerWindow() : nullptr;
  if (!image || IsEmpty(global)) return false;
  cairo_surface_t* shot = lt::gfx::SnapshotWindowContent(window);
  if (!shot) return false;
  int ox = 0, oy = 0;
  lt::gfx::GetWindowLayerOrigin(window, &ox, &oy);
  Rect b;
  image->GetBounds(b);
  int iw = b.right - b.left, ih = b.bottom - b.top;
  bool ok = false;
  if (iw > 0 && ih > 0) {
    cairo_t* cr = cairo_create(image->GetMacGWorld()->surface);
    // The clip is set before scaling, so it is in image pixels.
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_clip(cr);
    cairo_scale(cr, double(iw) / (global.right - global.left),
                double(ih) / (global.bottom - global.top));
    // The offset is in unscaled screen units. With a layer origin of 100 and global.left 300 it is
    // -200, so snapshot column 200 lands on image column 0; a 400 wide area then shrinks by 0.5
    // into a 200 wide image.
    cairo_set_source_surface(cr, shot, ox - global.left, oy - global.top);
    // SOURCE replaces the old image pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->GetMacGWorld()->surface);
  }
  cairo_surface_destroy(shot);
  return ok;
}

// Gives the view's rectangle in the layer widget's coordinates. The area is written only when the
// result is true, which needs both widgets realized and in one widget tree.
bool CFlipForm::ViewAreaInLayer(GdkRectangle* area) const {
  GtkWidget* view = m_View ? m_View->GetSysView() : nullptr;
  if (!view || !m_Widget || !gtk_widget_get_realized(view) || !gtk_widget_get_realized(m_Widget))
    return false;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(view, m_Widget, 0, 0, &x, &y)) return false;
  *area = GdkRectangle{x, y, gtk_widget_get_allocated_width(view),
                       gtk_widget_get_allocated_height(view)};
  return true;
}

gboolean CFlipForm::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CFlipForm*>(data);
  const Rect& p = self->m_Painted;
  if (IsEmpty(p) || !self->m_Port.surface) return FALSE;
  // A lifted page shows only over the book view, never over the toolbar,
  // the address field or the menu bar above it.
  GdkRectangle view;
  if (!self->ViewAreaInLayer(&view)) return FALSE;
  cairo_surface_flush(self->m_Port.surface);
  cairo_rectangle(cr, view.x, view.y, view.width, view.height);
  cairo_clip(cr);
  // The second clip intersects the first: a view starting at y 80 and a painted area from 40 to
  // 300 show only 80 to 300.
  cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
  cairo_clip(cr);
  cairo_set_source_surface(cr, self->m_Port.surface, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

gboolean CFlipForm::OnButtonPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* self = static_cast<CFlipForm*>(data);
  // GDK reports a double click as an extra event besides the two plain presses. It is swallowed so
  // that each press is handled once.
  if (ev->type != GDK_BUTTON_PRESS) return TRUE;
  PPx::SysCarbonEvent e(kEventClassMouse, kEventMouseDown);
  e.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{ev->x_root, ev->y_root});
  e.SetParameter(kEventParamKeyModifiers, typeUInt32, lt::gfx::MouseModifiers(ev->state));
  e.SetParameter(kEventParamMouseButton, typeMouseButton, lt::gfx::MouseButton(ev->button));
  // Goes through the handler installed in Initialize and so ends in DoMouseDown, with root
  // coordinates as the global point.
  self->SendEvent(e);
  return TRUE;
}

gboolean CFlipForm::OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* self = static_cast<CFlipForm*>(data);
  if (!self->m_View) return FALSE;
  CGPoint local = self->GlobalToView(CGPoint{ev->x_root, ev->y_root});
  self->m_View->MouseMove(local);
  return TRUE;
}
