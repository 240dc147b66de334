#include "viewer/pagetypes/html/HtmlWindow.h"

#include <webkit2/webkit2.h>

#include "platform/app/UriOpener.h"
#include "platform/events/ApplicationEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Application.h"
#include "viewer/flip/WebExtensions.h"
#include "viewer/pagetypes/html/BookContentFilter.h"
#include "viewer/pagetypes/html/MediaGuard.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

GdkRectangle MainScreen() {
  GdkRectangle r{0, 0, 1024, 768};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &r);
  return r;
}

}  // namespace

CHtmlWindow* CHtmlWindow::GetHtmlWindow() {
  if (!m_HtmlWindow) m_HtmlWindow = new CHtmlWindow;
  return m_HtmlWindow;
}

void CHtmlWindow::ResetHtmlWindow() {
  delete m_HtmlWindow;
  m_HtmlWindow = nullptr;
}

void CHtmlWindow::PreviewWebPage(const PPx::CFString& url, const PPx::CFString&, bool,
                                 const PPx::CFString& docbase) {
  // A window already up (a preview asked for from inside it) is left alone.
  if (m_HtmlWindow) return;
  CHtmlWindow* window = GetHtmlWindow();
  window->SetScope(lt::BookScope::OfBase(CFAString(docbase).GetUtf8()));
  window->DoShow(url.GetUtf8());
  ResetHtmlWindow();
}

CHtmlWindow::CHtmlWindow() {
  const GdkRectangle screen = MainScreen();
  m_Window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(m_Window);
  gtk_window_set_title(m_Window, "");
  gtk_window_set_default_size(m_Window, screen.width, screen.height);
  gtk_window_set_modal(m_Window, TRUE);
  gtk_window_set_skip_taskbar_hint(m_Window, TRUE);
  g_signal_connect(m_Window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     static_cast<CHtmlWindow*>(self)->DoWindowClose();
                     return TRUE;
                   }),
                   this);
  lt::web::UseWebExtensions();
  m_WebView = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(m_WebView);
  // The same rules as a book's pages: no local file reaches the page but
  // those of the book, no window opens by itself, no inspector.
  g_object_set(webkit_web_view_get_settings(m_WebView), "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE,
               "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
               nullptr);
  gtk_container_add(GTK_CONTAINER(m_Window), GTK_WIDGET(m_WebView));
  gtk_widget_show(GTK_WIDGET(m_WebView));
  m_Delegate = std::make_unique<CWebDelegate>(m_WebView, this);
  // A quit of the program ends the window's loop first.
  // Escape closes the window, before the page sees the key.
  g_signal_connect(m_Window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
                     if (key->keyval != GDK_KEY_Escape) return FALSE;
                     static_cast<CHtmlWindow*>(self)->DoWindowClose();
                     return TRUE;
                   }),
                   this);
  m_QuitHandler = PPx::GetApplicationEventTarget().InstallHandler(
      {{kEventClassApplication, kEventAppQuit}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& e) {
        DoHide();
        return next.CallNext(e);
      });
}

CHtmlWindow::~CHtmlWindow() {
  PPx::GetApplicationEventTarget().RemoveHandler(m_QuitHandler);
  DoHide();
  m_Delegate.reset();
  gtk_widget_destroy(GTK_WIDGET(m_Window));
  g_object_unref(m_WebView);
  g_object_unref(m_Window);
  if (m_HtmlWindow == this) m_HtmlWindow = nullptr;
}

void CHtmlWindow::SetScope(const lt::BookScope& scope) {
  m_Delegate->SetScope(scope);
  m_Scope = scope;
}

void CHtmlWindow::DoShow(const std::string& url) {
  if (m_Running) return;
  m_Url = url;
  const GdkRectangle screen = MainScreen();
  gtk_window_move(m_Window, screen.x, screen.y);
  gtk_window_fullscreen(m_Window);
  LoadUrl();
  gtk_window_present(m_Window);
  CApplication* app = CApplication::getApp();
  if (app) app->DisableMenuCmds(true);
  m_Running = true;
  lt::event::ModalLoop loop([this] { DoHide(); });
  while (m_Running) {
    lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 100);
    if (LThread::AnyThreadReady()) LThread::Yield();
  }
  if (app) app->DisableMenuCmds(false);
}

void CHtmlWindow::LoadUrl() {
  if (!m_WebView || m_Url.empty()) return;
  // The page loads only once the rules keeping it within its book's reach
  // apply.
  std::weak_ptr<bool> alive = m_Alive;
  lt::html::WhenFilterReady(m_Scope, [this, alive](WebKitUserContentFilter* filter) {
    if (alive.expired()) return;
    if (!filter) {
      g_warning("web page window: %s not loaded: no content rules", m_Url.c_str());
      return;
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_WebView);
    webkit_user_content_manager_add_filter(content, filter);
    lt::html::KeepRulesCurrent(content, m_Scope, filter);
    // Its media, as a book page's, opens only files of the book, or it is off.
    g_object_set(webkit_web_view_get_settings(m_WebView), "enable-media",
                 lt::html::GuardMediaFor(m_Scope), nullptr);
    webkit_web_view_load_uri(m_WebView, m_Url.c_str());
  });
}

void CHtmlWindow::DoHide() {
  if (m_WebView) webkit_web_view_stop_loading(m_WebView);
  m_Running = false;
  if (m_Window) gtk_widget_hide(GTK_WIDGET(m_Window));
}

bool CHtmlWindow::HandleWebEvent(CWebEvent& e) {
  if (e.eventClass == kEventClassWebPolicy) return HandleWebPolicy(e);
  if (e.eventClass == kEventClassWebUI && e.kind == 1) {
    e.stop = false;  // no context menu
    return true;
  }
  // New windows get no view; loads and logins go on unanswered.
  return false;
}

bool CHtmlWindow::HandleWebPolicy(CWebEvent& e) {
  if (e.kind > 2) return false;
  e.handledItself = false;
  if (g_ascii_strcasecmp(e.target.c_str(), "_blank") == 0) {
    e.handledItself = true;
    // Only the reader opens a window on the desktop, not the page's script.
    if (e.userGesture) lt::app::OpenLinkTarget(m_Window, e.url);
  }
  return true;
}
