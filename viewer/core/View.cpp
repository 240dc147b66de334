/*
 * Gives a view a GTK widget of its own, turns the widget's mouse signals into control events, and
 * paints in two stages. Drawing goes into the canvas's port, shifted to the view's place when that
 * is the window's port. The GTK draw signal then copies the port to the screen and, when size or
 * scale no longer fits, leaves a fresh drawing to an idle callback. Clicks pass through SendEvent
 * to the handlers set up at initialization, which end in MouseClick or SetupPopupMenu. InitCanvas
 * ties the canvas to the window's port, so it needs an owner window.
 */
#include "viewer/core/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Menus.h"
#include "platform/Port.h"
#include "platform/WindowSupport.h"

namespace {

// The system view class every custom view of the viewer is made of: a
// GtkFixed (so that views nest) with an input and drawing window of its own.
GType CViewWidgetType() {
  // The static initializer registers the type once; GType refuses a second type of the same name.
  // The sizes are GtkFixed's own because the type adds no fields.
  static GType type = [] {
    GTypeQuery q;
    g_type_query(GTK_TYPE_FIXED, &q);
    return g_type_register_static_simple(
        GTK_TYPE_FIXED, "PPx+CView", q.class_size, nullptr, q.instance_size,
        [](GTypeInstance* inst, gpointer) { gtk_widget_set_has_window(GTK_WIDGET(inst), TRUE); },
        GTypeFlags(0));
  }();
  return type;
}

PPx::SysCarbonEvent MouseEvent(std::uint32_t kind, const GdkEventButton* ev, GtkWidget* control) {
  PPx::SysCarbonEvent e(kEventClassControl, kind);
  // The location is in screen coordinates; DoControlClick later brings it down to the view.
  e.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{ev->x_root, ev->y_root});
  e.SetParameter(kEventParamKeyModifiers, typeUInt32, lt::gfx::MouseModifiers(ev->state));
  e.SetParameter(kEventParamMouseButton, typeMouseButton, lt::gfx::MouseButton(ev->button));
  e.SetParameter(kEventParamControlRef, typeControlRef, control);
  return e;
}

}  // namespace

CView::CView() : m_canvas(new CCanvas) {}

CView::~CView() {
  // The idle callback holds a bare pointer to this view, so it has to be removed before the view
  // is gone.
  if (m_idleDraw) g_source_remove(m_idleDraw);
  m_canvas->setCanvas(static_cast<GrafPtr>(nullptr));
  delete m_canvas;
}

GtkWidget* CView::CreateSysView() {
  GtkWidget* w = GTK_WIDGET(g_object_new(CViewWidgetType(), nullptr));
  // Reads m_features, so both ways of initializing set that field before they call this method.
  g_object_set_data(G_OBJECT(w), "lt-features", GUINT_TO_POINTER(m_features));
  gtk_widget_add_events(w,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  return w;
}

void CView::Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                       std::uint32_t features) {
  // A view that already has its widget ignores a second call; otherwise the signals would be
  // connected twice and each click handled twice.
  if (GetSysView()) return;
  m_features = GetFeatureFlags() | features;
  // Without a display no widget is made and the view stays without one, which is why other methods
  // test GetSysView before using it.
  if (!gtk_init_check(nullptr, nullptr)) return;
  PPx::View::Initialize(CreateSysView(), superView, frame, visible, enabled);
  InstallHandlers();
}

void CView::Initialize(const CGRect& frame, std::uint32_t features) {
  Initialize(nullptr, frame, true, true, features);
}

void CView::InitState(PPx::DataReader& reader) {
  if (GetSysView()) return;
  m_features = 0;
  reader.ReadOptional("features", m_features);
  m_features |= GetFeatureFlags();
  if (!gtk_init_check(nullptr, nullptr)) return;
  PPx::View::InitState(reader, CreateSysView());
  InstallHandlers();
}

void CView::WriteState(PPx::DataWriter& writer) {
  // The saved value already includes the class's own flags; InitState adds them again with OR,
  // which changes nothing.
  writer.WriteValue("features", m_features);
  PPx::View::WriteState(writer);
}

void CView::InstallHandlers() {
  GtkWidget* w = GetSysView();
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
  // The control-click doer.
  InstallHandler({{kEventClassControl, kEventControlClick}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                   CGPoint global{};
                   ControlRef control = nullptr;
                   e.GetParameter(kEventParamMouseLocation, typeHIPoint, global);
                   e.GetParameter(kEventParamControlRef, typeControlRef, control);
                   return DoControlClick(e, control, global);
                 });
  InstallHandler({{kEventClassControl, kEventControlContextualMenuClick}},
                 [this](PPx::EventHandlerCall& call, PPx::SysCarbonEvent& e) {
                   return PopupMenuEventsHandler(call, e, this);
                 });
}

// The view argument must have been a CView pointer when it became void*, since it is cast straight
// back. Other events are passed over, and the result is noErr either way.
OSStatus PopupMenuEventsHandler(PPx::EventHandlerCall&, PPx::SysCarbonEvent& event, void* view) {
  if (view && event.GetClass() == kEventClassControl &&
      event.GetKind() == kEventControlContextualMenuClick)
    static_cast<CView*>(view)->SetupPopupMenu();
  return noErr;
}

gboolean CView::OnButtonPress(GtkWidget* w, GdkEventButton* ev, gpointer data) {
  auto* self = static_cast<CView*>(data);
  // GTK reports a double click as two ordinary presses plus an extra event of another type.
  // Dropping the extra one leaves two plain clicks. TRUE also keeps the press from going on to the
  // parent widgets.
  if (ev->type != GDK_BUTTON_PRESS) return TRUE;
  if (ev->button == 3) {
    PPx::SysCarbonEvent e = MouseEvent(kEventControlContextualMenuClick, ev, w);
    // The GTK event is borrowed for the length of this callback: SetupPopupMenu reads its position
    // and hands it to the menu, and the pointer is cleared as soon as SendEvent returns.
    self->m_trigger = reinterpret_cast<const GdkEvent*>(ev);
    self->SendEvent(e);
    self->m_trigger = nullptr;
  } else if (ev->button == 1) {
    PPx::SysCarbonEvent e = MouseEvent(kEventControlClick, ev, w);
    self->SendEvent(e);
  }
  return TRUE;
}

gboolean CView::OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  CGPoint p{ev->x, ev->y};
  static_cast<CView*>(data)->MouseMove(p);
  return FALSE;
}

// Finds the view's top left corner in its window. GTK's answer is preferred; failing that, the
// frames up the chain are summed, so a view at (10, 20) in a parent at (100, 50) gives (110, 70).
// In that case the result tells whether there is a window, not whether the layout is final.
bool CView::OffsetInWindow(int* x, int* y) {
  *x = *y = 0;
  WindowRef window = GetOwnerWindow();
  GtkWidget* root = window ? lt::gfx::GetWindowRootWidget(window) : nullptr;
  if (root && GetSysView() && gtk_widget_translate_coordinates(GetSysView(), root, 0, 0, x, y))
    return true;
  // Not laid out yet: add up the frames.
  for (PPx::View* v = this; v; v = v->GetSuperView()) {
    CGRect f{};
    v->GetFrame(f);
    *x += int(std::lround(f.origin.x));
    *y += int(std::lround(f.origin.y));
  }
  return window != nullptr;
}

OSStatus CView::DoControlClick(PPx::SysCarbonEvent& event, ControlRef, const CGPoint& point) {
  // Global point -> window coordinates -> view coordinates.
  int wx = 0, wy = 0, ox = 0, oy = 0;
  lt::gfx::GetWindowContentOrigin(GetOwnerWindow(), &wx, &wy);
  OffsetInWindow(&ox, &oy);
  // With a click at screen (500, 400), window content at (100, 80) and the view at (50, 60) in it,
  // the local point is (350, 260).
  CGPoint local{point.x - wx - ox, point.y - wy - oy};
  MouseClick(event, local);
  return noErr;
}

void CView::SetupPopupMenu() {
  WindowRef window = GetOwnerWindow();
  if (!window) return;
  // The mouse position: where the click that asked for the menu happened,
  // else where the pointer is now.
  double mx = 0, my = 0;
  int wx = 0, wy = 0;
  // Without a trigger, or with one that carries no position, the pointer's present place is used.
  if (!m_trigger || !gdk_event_get_root_coords(m_trigger, &mx, &my)) {
    GdkDisplay* display = gtk_widget_get_display(GetSysView());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int px = 0, py = 0;
    gdk_device_get_position(pointer, nullptr, &px, &py);
    mx = px;
    my = py;
  }
  lt::gfx::GetWindowContentOrigin(window, &wx, &wy);
  CGPoint p{std::floor(mx) - wx, std::floor(my) - wy};

  // The window hears first where the menu is wanted.
  if (PPx::EventTarget* target = lt::gfx::GetWindowEventTarget(window)) {
    PPx::SysCarbonEvent e(kEventClassMainframe, kEventMainframeContextualMenu);
    e.SetParameter(kEventParamMouseLocation, typeHIPoint, p);
    target->SendEvent(e);
  }

  int ox = 0, oy = 0;
  OffsetInWindow(&ox, &oy);
  CGPoint local{p.x - ox, p.y - oy};
  // The menu is chosen by the point inside the view; -1 means that no menu belongs there.
  short id = getMenuID(local);
  if (id == -1) return;
  GtkMenu* menu = lt::gfx::GetContextMenu(id);
  if (!menu) return;
  lt::gfx::SetMenuOwner(menu, window);
  lt::gfx::PopupContextMenu(menu, m_trigger);
}

void CView::InitCanvas() {
  WindowRef window = GetOwnerWindow();
  if (!window) return;
  m_canvas->setCanvas(lt::gfx::GetWindowPort(window));
  m_rootView = lt::gfx::GetWindowRootWidget(window);
  // No view has a size of -1, so the next paint finds a mismatch and can schedule a drawing.
  m_drawnW = m_drawnH = -1;
  if (GetSysView()) gtk_widget_queue_draw(GetSysView());
}

void CView::SetVisible(bool visible) { PPx::View::SetVisible(visible); }

void CView::SetFrame(const CGRect& frame) {
  PPx::View::SetFrame(frame);
  // A move without a change of size counts too: the window's port still holds the picture at the
  // old place.
  m_drawnW = m_drawnH = -1;
}

void CView::GetFrame(CGRect& frame) const { PPx::View::GetFrame(frame); }

bool CView::DrawControl() {
  WindowRef window = GetOwnerWindow();
  // Brings the window's port to the window's size before drawing into it.
  if (window) lt::gfx::GetWindowPort(window);
  GrafPtr port = m_canvas->Port();
  cairo_t* cr = port ? port->Cairo() : nullptr;
  CGRect local = GetLocalFrame();
  // Edges are cut toward zero, so a width of 99.8 gives DrawSelf 99, while the clip below keeps
  // the fraction.
  Rect r{short(std::trunc(local.origin.y)), short(std::trunc(local.origin.x)),
         short(std::trunc(local.origin.y + local.size.height)),
         short(std::trunc(local.origin.x + local.size.width))};
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(port);
  if (cr) {
    int ox = 0, oy = 0;
    // The window's port is shared by its views, so drawing is shifted to this view's place. In any
    // other port the view starts at the origin.
    if (window && port == lt::gfx::GetWindowPort(window)) OffsetInWindow(&ox, &oy);
    // Save and restore confine the shift and the clip to this view; left in place, they would add
    // up with those of the next drawing.
    cairo_save(cr);
    cairo_translate(cr, ox, oy);
    cairo_rectangle(cr, 0, 0, local.size.width, local.size.height);
    cairo_clip(cr);
    DrawSelf(nullptr, r);
    cairo_restore(cr);
  } else {
    // With no cairo context DrawSelf still runs, unshifted and unclipped.
    DrawSelf(nullptr, r);
  }
  return true;
}

void CView::Update() {
  DrawControl();
  ShowDrawn();
}

void CView::ShowDrawn() {
  CGRect f = GetLocalFrame();
  // Records the size just drawn, cut to whole units just as OnDraw compares it. Without this
  // record each paint would ask for another drawing.
  m_drawnW = int(f.size.width);
  m_drawnH = int(f.size.height);
  if (GetSysView()) gtk_widget_queue_draw(GetSysView());
}

gboolean CView::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CView*>(data);
  WindowRef window = self->GetOwnerWindow();
  GrafPtr port = self->m_canvas->Port();
  // The port is shown as it is: at a new window size it is brought to the
  // size by the drawing that follows, not in GTK's paint.
  if (!window || !port || !port->surface || port != lt::gfx::CurrentWindowPort(window))
    return FALSE;
  CGRect f = self->GetLocalFrame();
  // A port of another device scale is made anew by the drawing too.
  const bool rescaled = port->Scale() != std::max(1, gtk_widget_get_scale_factor(widget));
  // At most one drawing waits at a time: a nonzero m_idleDraw means one is already scheduled, and
  // DrawingComing can hold it back as well.
  if ((self->m_drawnW != int(f.size.width) || self->m_drawnH != int(f.size.height) || rescaled) &&
      !self->m_idleDraw && !self->DrawingComing()) {
    // Drawing runs outside the paint callback: threads may switch while a
    // view draws, never while GTK paints.
    self->m_idleDraw = g_idle_add(
        [](gpointer p) -> gboolean {
          auto* v = static_cast<CView*>(p);
          // Cleared before Update, so that a paint arriving while the view draws can schedule
          // again, and the destructor does not remove a source that has already ended.
          v->m_idleDraw = 0;
          v->Update();
          return G_SOURCE_REMOVE;
        },
        self);
  }
  int ox = 0, oy = 0;
  self->OffsetInWindow(&ox, &oy);
  cairo_surface_flush(port->surface);
  // For a port 800 wide and a view 300 wide at offset 600, only 200 units are covered, so the view
  // is first filled with white.
  if (port->Width() - ox < int(f.size.width) || port->Height() - oy < int(f.size.height)) {
    // What the port does not cover yet is white, as a port brought to the
    // size starts.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  // The negative offset brings the port's point (ox, oy) to the widget's own origin.
  cairo_set_source_surface(cr, port->surface, -ox, -oy);
  cairo_paint(cr);
  // The port holds what this view and its sub-views draw, but not other
  // system views put into it (a live web page): those draw themselves on top.
  std::pair<GtkWidget*, cairo_t*> args{widget, cr};
  gtk_container_foreach(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, CViewWidgetType())) return;
        auto* args = static_cast<std::pair<GtkWidget*, cairo_t*>*>(data);
        gtk_container_propagate_draw(GTK_CONTAINER(args->first), child, args->second);
      },
      &args);
  // TRUE stops GtkFixed's default drawing, which would go through all the children again.
  return TRUE;
}

void CView::GetMouseEventParameter(PPx::SysCarbonEvent& event, std::uint32_t& modifiers,
                                   std::uint16_t& button) {
  event.GetParameter(kEventParamKeyModifiers, typeUInt32, modifiers);
  event.GetParameter(kEventParamMouseButton, typeMouseButton, button);
}

bool CView::Contains(CGPoint& point) {
  if (!IsVisible()) return false;
  CGRect f = GetLocalFrame();
  // The right and bottom edges are outside: a view 100 wide holds x = 0 but not x = 100, so two
  // views side by side never both claim a point.
  return point.x >= f.origin.x && point.y >= f.origin.y && point.x < f.origin.x + f.size.width &&
         point.y < f.origin.y + f.size.height;
}

// Searches from the last sub-view to the first, so the later one wins where two overlap. The point
// is shifted into each sub-view's coordinates: (130, 70) becomes (30, 20) in one placed at (100,
// 50). Sub-views that are not CViews are skipped with all they hold, and null means no sub-view
// was hit, even if this view contains the point.
CView* CView::FindDeepSubViewContaining(CGPoint& point) {
  const auto& subs = GetSubViews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto* sub = dynamic_cast<CView*>(*it);
    if (!sub) continue;
    CGRect f{};
    sub->GetFrame(f);
    CGPoint p{point.x - f.origin.x, point.y - f.origin.y};
    if (sub->Contains(p)) {
      CView* deeper = sub->FindDeepSubViewContaining(p);
      return deeper ? deeper : sub;
    }
  }
  return nullptr;
}

// The size is the local frame's, but the origin is the view's place in the window.
CGRect CView::GetLocalFrameRect() {
  int ox = 0, oy = 0;
  OffsetInWindow(&ox, &oy);
  CGRect f = GetLocalFrame();
  return CGRectMake(ox, oy, f.size.width, f.size.height);
}
