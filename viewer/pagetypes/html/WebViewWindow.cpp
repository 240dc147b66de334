#include "viewer/pagetypes/html/WebViewWindow.h"

#include <webkit2/webkit2.h>

#include "platform/app/UriOpener.h"

WebViewWindow::WebViewWindow(WebKitWebView* related, const lt::BookScope& scope) {
  m_Window = gtk_offscreen_window_new();
  g_object_ref_sink(m_Window);
  m_WebView = WEBKIT_WEB_VIEW(related ? webkit_web_view_new_with_related_view(related)
                                      : webkit_web_view_new());
  g_object_ref_sink(m_WebView);
  gtk_container_add(GTK_CONTAINER(m_Window), GTK_WIDGET(m_WebView));
  gtk_widget_show_all(m_Window);
  m_Delegate = std::make_unique<CWebDelegate>(m_WebView, this);
  m_Delegate->SetScope(scope);
}

WebViewWindow::~WebViewWindow() {
  m_Delegate.reset();
  webkit_web_view_stop_loading(m_WebView);
  gtk_widget_destroy(m_Window);
  g_object_unref(m_WebView);
  g_object_unref(m_Window);
}

void WebViewWindow::SetParentView(GtkWidget* parent, DoneCallback done) {
  m_Parent = parent;
  m_Done = std::move(done);
}

bool WebViewWindow::HandleWebEvent(CWebEvent& e) {
  // The new window's first load is the only navigation it makes: dropped
  // here, handed to the desktop.
  if (e.eventClass != kEventClassWebPolicy || e.kind < 1 || e.kind > 3) return false;
  e.handledItself = true;
  if (m_HandedOn) return true;
  m_HandedOn = true;
  // Only an address the reader's click gave: one the page's script sends
  // the window later, by itself, goes nowhere, and the window goes.
  if (!e.userGesture) {
    g_message("web page: a window's address the reader did not give is not opened: %s",
              e.url.c_str());
    if (m_Done) m_Done();
    return true;
  }
  GtkWidget* top = m_Parent ? gtk_widget_get_toplevel(m_Parent) : nullptr;
  lt::app::OpenLinkTarget(top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, e.url);
  if (m_Done) m_Done();
  return true;
}
