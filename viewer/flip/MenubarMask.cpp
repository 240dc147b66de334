/*
 * Lays a transparent, click-catching layer over the strip of the main window above its root
 * widget. Initialize builds the layer and must come before Show. Show, Hide and button presses
 * send events to the object itself, whose handlers switch the host's commands and stop a running
 * auto flip.
 */
#include "viewer/flip/MenubarMask.h"

#include "platform/WindowSupport.h"
#include "platform/events/MouseEvents.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/flip/FlipForm.h"

CMenubarMask::CMenubarMask(WindowRef mainWindow, IMaskedWindow* host)
    : m_MainWindow(mainWindow), m_Host(host) {
  // The weak pointer sets m_MainWindow to null when the window is finalized, which is what the
  // later null checks rely on.
  if (m_MainWindow)
    g_object_add_weak_pointer(G_OBJECT(m_MainWindow), reinterpret_cast<gpointer*>(&m_MainWindow));
}

CMenubarMask::~CMenubarMask() {
  if (m_Widget) {
    // The handler carries this object as its data, so it is disconnected first. The object's own
    // reference keeps the widget valid while the container drops its one.
    g_signal_handlers_disconnect_by_data(m_Widget, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_Widget))
      gtk_container_remove(GTK_CONTAINER(parent), m_Widget);
    g_object_unref(m_Widget);
  }
  if (m_MainWindow)
    g_object_remove_weak_pointer(G_OBJECT(m_MainWindow),
                                 reinterpret_cast<gpointer*>(&m_MainWindow));
}

void CMenubarMask::Initialize() {
  if (m_Widget || !m_MainWindow) return;
  InstallHandler({{kEventClassWindow, kEventWindowShown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowShown(); });
  InstallHandler({{kEventClassWindow, kEventWindowHidden}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoWindowHidden(); });
  InstallHandler({{kEventClassMouse, kEventMouseDown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return DoMouseDown(); });
  // An event box draws nothing: the layer is transparent but takes clicks.
  m_Widget = GTK_WIDGET(g_object_ref_sink(gtk_event_box_new()));
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_Widget), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(m_Widget), TRUE);
  gtk_widget_add_events(m_Widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(m_Widget, "button-press-event", G_CALLBACK(OnButtonPress), this);
  lt::gfx::AddWindowLayer(m_MainWindow, m_Widget);
}

IMaskedWindow* CMenubarMask::Host() const {
  if (m_Host) return m_Host;
  return dynamic_cast<IMaskedWindow*>(PPx::Window::GetWindowObject(m_MainWindow));
}

// The strip's height is the root's vertical offset inside the overlay: with an overlay 800 wide
// and the root 60 down, the result is 0, 0, 800, 60. A failed translation or a negative offset
// gives height 0.
GdkRectangle CMenubarMask::GetCoveredArea() const {
  GtkOverlay* host = lt::gfx::GetWindowLayerHost(m_MainWindow);
  GtkWidget* root = lt::gfx::GetWindowRootWidget(m_MainWindow);
  if (!host || !root) return GdkRectangle{};
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(root, GTK_WIDGET(host), 0, 0, &x, &y) || y < 0) y = 0;
  return GdkRectangle{0, 0, gtk_widget_get_allocated_width(GTK_WIDGET(host)), y};
}

void CMenubarMask::Place() {
  GdkRectangle r = GetCoveredArea();
  lt::gfx::PlaceWindowLayer(m_Widget, r.x, r.y, r.width, r.height);
}

// The flag makes a repeated call do nothing, so the host's command handlers are switched once per
// change.
void CMenubarMask::Show() {
  if (m_Shown || !m_Widget) return;
  m_Shown = true;
  Place();
  gtk_widget_show(m_Widget);
  PPx::SysCarbonEvent e(kEventClassWindow, kEventWindowShown);
  SendEvent(e);
}

void CMenubarMask::Hide() {
  if (!m_Shown) return;
  m_Shown = false;
  if (m_Widget) gtk_widget_hide(m_Widget);
  PPx::SysCarbonEvent e(kEventClassWindow, kEventWindowHidden);
  SendEvent(e);
}

// The layer stays while an auto flip runs or the flip form is visible; Hide itself makes no such
// check.
void CMenubarMask::TryToHide() {
  IMaskedWindow* host = Host();
  if (host && host->IsAutoFlipStarted()) return;
  if (m_FlipForm && m_FlipForm->IsVisible()) return;
  Hide();
}

OSStatus CMenubarMask::DoWindowShown() {
  if (IMaskedWindow* host = Host()) host->SetCmdHandlers(true);
  Place();
  return noErr;
}

OSStatus CMenubarMask::DoMouseDown() {
  IMaskedWindow* host = Host();
  if (host && host->IsAutoFlipStarted()) host->OnAutoFlipStop();
  return noErr;
}

OSStatus CMenubarMask::DoWindowHidden() {
  if (IMaskedWindow* host = Host()) {
    host->SetCmdHandlers(false);
    host->InvalidateMenuEnabling();
  }
  return noErr;
}

gboolean CMenubarMask::OnButtonPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* self = static_cast<CMenubarMask*>(data);
  // GDK reports a double click as an extra event of another type, so just the plain presses are
  // passed on. Returning TRUE ends the handling here and keeps every press from widgets further
  // up.
  if (ev->type != GDK_BUTTON_PRESS) return TRUE;
  PPx::SysCarbonEvent e(kEventClassMouse, kEventMouseDown);
  e.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{ev->x_root, ev->y_root});
  self->SendEvent(e);
  return TRUE;
}
