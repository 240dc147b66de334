#include "viewer/markup/MediaMask.h"

#include <map>

#include "platform/ui/Window.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"

namespace {

std::map<WindowRef, int>& PauseCounts() {
  static std::map<WindowRef, int> counts;
  return counts;
}

CMediaMask::HostLookup& Lookup() {
  static CMediaMask::HostLookup lookup;
  return lookup;
}

}  // namespace

void CMediaMask::SetHostLookup(HostLookup lookup) { Lookup() = std::move(lookup); }

CMediaMask::CMediaMask(WindowRef mainWindow) : m_MainWindow(mainWindow) {
  if (!m_MainWindow) return;
  g_object_add_weak_pointer(G_OBJECT(m_MainWindow), reinterpret_cast<gpointer*>(&m_MainWindow));
  IMaskedWindow* host = Host();
  if (host) host->SetCmdHandlers(true);
  if (PauseCounts()[m_MainWindow]++ == 0 && host) host->PauseAudio();
  // An event box draws nothing: the layer is transparent but takes clicks.
  m_Widget = GTK_WIDGET(g_object_ref_sink(gtk_event_box_new()));
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_Widget), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(m_Widget), TRUE);
  gtk_widget_add_events(m_Widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(m_Widget, "button-press-event", G_CALLBACK(OnButtonPress), this);
  lt::gfx::AddWindowLayer(m_MainWindow, m_Widget);
}

CMediaMask::~CMediaMask() {
  if (m_Widget) {
    g_signal_handlers_disconnect_by_data(m_Widget, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_Widget))
      gtk_container_remove(GTK_CONTAINER(parent), m_Widget);
    g_object_unref(m_Widget);
  }
  if (!m_MainWindow) return;
  IMaskedWindow* host = Host();
  if (host) {
    host->SetCmdHandlers(false);
    host->InvalidateMenuEnabling();
  }
  auto it = PauseCounts().find(m_MainWindow);
  if (it != PauseCounts().end() && --it->second == 0) {
    PauseCounts().erase(it);
    if (host) host->ResumeAudio();
  }
  g_object_remove_weak_pointer(G_OBJECT(m_MainWindow), reinterpret_cast<gpointer*>(&m_MainWindow));
}

int CMediaMask::PauseCount(WindowRef window) {
  auto it = PauseCounts().find(window);
  return it == PauseCounts().end() ? 0 : it->second;
}

IMaskedWindow* CMediaMask::Host() const {
  if (Lookup()) return Lookup()(m_MainWindow);
  return m_MainWindow ? dynamic_cast<IMaskedWindow*>(PPx::Window::GetWindowObject(m_MainWindow))
                      : nullptr;
}

void CMediaMask::Show() {
  if (m_Shown || !m_Widget || !m_MainWindow) return;
  m_Shown = true;
  // The whole content: menu bar, toolbar and views, not the title bar.
  GtkWidget* host = GTK_WIDGET(lt::gfx::GetWindowLayerHost(m_MainWindow));
  lt::gfx::PlaceWindowLayer(m_Widget, 0, 0, host ? gtk_widget_get_allocated_width(host) : 0,
                            host ? gtk_widget_get_allocated_height(host) : 0);
  lt::gfx::RaiseWindowLayer(m_Widget);
  gtk_widget_show(m_Widget);
}

void CMediaMask::Hide() {
  if (!m_Shown) return;
  m_Shown = false;
  if (m_Widget) gtk_widget_hide(m_Widget);
}

gboolean CMediaMask::OnButtonPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* self = static_cast<CMediaMask*>(data);
  if (ev->type != GDK_BUTTON_PRESS || !self->m_MainWindow) return TRUE;
  // While another window is in front the click only brings the book
  // window forward.
  const bool active = gtk_window_is_active(self->m_MainWindow);
  gtk_window_present(self->m_MainWindow);
  if (active) self->DoMouseDown();
  return TRUE;
}

void CAudioMask::DoMouseDown() {
  Hide();
  if (m_Item) m_Item->Stop();
}
