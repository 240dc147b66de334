// A book of HTML pages shown in a book view, with the steps the link, menu
// and window tests share: the loaded widget of a page, the pointer over a
// point of it until the engine reports what lies there, a click, and a
// closer that ends every web page window once it is shown.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/threads/Thread.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/GdkInput.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/HtmlWindow.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace lt::test {

inline std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string s = uri ? uri : "";
  g_free(uri);
  // A folder keeps its trailing "/".
  if (!path.empty() && path.back() == '/' && (s.empty() || s.back() != '/')) s += '/';
  return s;
}

// While it lives, every web page window that comes up is shown to inspect
// once ready says so (by default: once its page is asked for), or after
// 10 s, and then closed.
class CloseWebPageWindows {
 public:
  explicit CloseWebPageWindows(std::function<void(CHtmlWindow*)> inspect,
                               std::function<bool(CHtmlWindow*)> ready = {})
      : m_Inspect(std::move(inspect)), m_Ready(std::move(ready)) {
    m_Source = g_timeout_add(20, &CloseWebPageWindows::Tick, this);
  }
  ~CloseWebPageWindows() { g_source_remove(m_Source); }
  CloseWebPageWindows(const CloseWebPageWindows&) = delete;
  CloseWebPageWindows& operator=(const CloseWebPageWindows&) = delete;
  int shown = 0;

 private:
  static gboolean Tick(gpointer self) {
    auto* c = static_cast<CloseWebPageWindows*>(self);
    CHtmlWindow* window = CHtmlWindow::Current();
    if (!window || !window->IsRunning()) {
      c->m_Since = 0;
      return G_SOURCE_CONTINUE;
    }
    if (!c->m_Since) c->m_Since = g_get_monotonic_time();
    const bool asked =
        c->m_Ready ? c->m_Ready(window) : webkit_web_view_get_uri(window->GetWebView()) != nullptr;
    // A loaded machine may take many seconds to start the page's web
    // process; only the common wait deadline gives up on it.
    const gint64 deadline =
        std::chrono::duration_cast<std::chrono::microseconds>(kWaitDeadline).count();
    if (!asked && g_get_monotonic_time() - c->m_Since < deadline) return G_SOURCE_CONTINUE;
    ++c->shown;
    if (c->m_Inspect) c->m_Inspect(window);
    window->DoWindowClose();
    c->m_Since = 0;
    return G_SOURCE_CONTINUE;
  }
  std::function<void(CHtmlWindow*)> m_Inspect;
  std::function<bool(CHtmlWindow*)> m_Ready;
  guint m_Source = 0;
  gint64 m_Since = 0;
};

// Serves body at path with status only once released (by Release or when it
// goes); until then the request waits in the server. Past the common
// deadline the server answers 503 instead.
class HeldReply {
 public:
  HeldReply(HttpTestServer& server, const std::string& path, std::string body, int status = 200) {
    server.On(path,
              [released = m_Released, answered = m_Answered, body, status](const HttpTestRequest&) {
                const auto end = std::chrono::steady_clock::now() + kWaitDeadline;
                while (!*released && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                *answered = true;
                HttpTestResponse r;
                r.status = *released ? status : 503;
                r.body = body;
                return r;
              });
  }
  ~HeldReply() { Release(); }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  void Release() { *m_Released = true; }
  // True once the server has sent the reply (released or past the deadline).
  bool Answered() const { return *m_Answered; }

 private:
  std::shared_ptr<std::atomic<bool>> m_Released = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> m_Answered = std::make_shared<std::atomic<bool>>(false);
};

// How a fixture's book is kept: in a local folder, or served by a test
// server of its own on 127.0.0.1 (then its pages may reach the other test
// servers there: a book's pages reach no local host but their own).
enum class BookHome { folder, served };

struct HtmlFixture {
  std::unique_ptr<HttpTestServer> bookServer;
  std::unique_ptr<BookViewWindow> window;
  std::unique_ptr<HtmlBook> book;

  // The book's folder is "<parent>/a b/" (parent made when not given).
  HtmlFixture(CApp&, const std::vector<std::pair<std::string, std::string>>& pages, int width = 900,
              int height = 600, BookHome home = BookHome::folder, std::string parent = "") {
    window = std::make_unique<BookViewWindow>(nullptr, width, height);
    HtmlInitialization();
    book = std::make_unique<HtmlBook>(parent.empty() ? MakeTempDir("htmlnav") : parent, pages);
    if (home == BookHome::served) {
      bookServer = std::make_unique<HttpTestServer>();
      book->ServeFrom(*bookServer);
    }
    window->view->SetOpf(book->book);
    book->Announce();
  }
  ~HtmlFixture() {
    window->view->SetOpf(nullptr);
    window.reset();
    // The window's animation thread ends on its next run, which balances
    // the application's preemption count: it runs while this test's
    // application is still there, not under the next test's.
    WaitUntil([] { return !LThread::AnyThreadReady(); }, kWaitDeadline,
              [] {
                LThread::Yield();
                BookViewWindow::Turn();
              });
  }

  // The facing widget showing page pageNo once it is loaded and live in the
  // book view; null when it never is.
  CwHtml* ShownLoaded(int pageNo) {
    CwHtml* found = nullptr;
    const bool ok = BookViewWindow::TurnUntil([&] {
      CFlipObserver* o = window->view->getObserver();
      found = nullptr;
      for (CPageWidget* pw : {o->getLWidget(), o->getRWidget()})
        if (auto* w = dynamic_cast<CwHtml*>(pw);
            w && w->getPage() && w->getPage()->getPageNo() == pageNo)
          found = w;
      return found && found->GetLoadingStage() == 4 && found->IsPageVisible() &&
             gtk_widget_get_parent(found->GetSysView()) == window->view->GetSysView() &&
             gtk_widget_get_child_visible(found->GetSysView());
    });
    return ok ? found : nullptr;
  }

  // The global point of (x, y) in the widget's web view.
  static CGPoint Global(CwHtml* w, int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w->GetSysView()), &ox, &oy);
    GtkAllocation a{};
    gtk_widget_get_allocation(w->GetSysView(), &a);
    if (!gtk_widget_get_has_window(w->GetSysView())) ox += a.x, oy += a.y;
    return CGPoint{double(ox + x), double(oy + y)};
  }

  // Moves the pointer over (x, y) of the page until the engine's report of
  // what lies there satisfies done.
  template <typename Done>
  bool PointAt(CwHtml* w, int x, int y, Done done) {
    int step = 0;
    // The pointer comes into the page first (the view may have been moved
    // since it last saw the pointer).
    Cross(w, GDK_ENTER_NOTIFY, x, y);
    return BookViewWindow::TurnUntil([&] {
      if (done(w->GetHitTest())) return true;
      // Moving back and forth makes the engine look again.
      Send(w, GDK_MOTION_NOTIFY, x + (step++ % 2), y);
      return false;
    });
  }

  // A press and a release of the left button at (x, y) of the page.
  void ClickPage(CwHtml* w, int x, int y) {
    Send(w, GDK_BUTTON_PRESS, x, y);
    Send(w, GDK_BUTTON_RELEASE, x, y);
    BookViewWindow::Turn();
  }

  static void Cross(CwHtml* w, GdkEventType type, int x, int y) {
    GtkWidget* web = w->GetSysView();
    GdkEvent* ev = gdk_event_new(type);
    ev->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(web)));
    ev->crossing.send_event = TRUE;
    ev->crossing.time = GDK_CURRENT_TIME;
    ev->crossing.x = x;
    ev->crossing.y = y;
    ev->crossing.mode = GDK_CROSSING_NORMAL;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                 gdk_window_get_display(gtk_widget_get_window(web)))));
    gtk_widget_event(web, ev);
    gdk_event_free(ev);
  }

  // Types a key into the page, as the keyboard would.
  static void Type(CwHtml* w, guint keyval) {
    GtkWidget* web = w->GetSysView();
    GdkWindow* gw = gtk_widget_get_window(web);
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(gw)),
                                      keyval, &keys, &n);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* ev = gdk_event_new(type);
      ev->key.window = GDK_WINDOW(g_object_ref(gw));
      ev->key.send_event = TRUE;
      ev->key.time = GDK_CURRENT_TIME;
      ev->key.keyval = keyval;
      if (n > 0) ev->key.hardware_keycode = guint16(keys[0].keycode);
      const gunichar c = gdk_keyval_to_unicode(keyval);
      gchar text[8] = {0};
      g_unichar_to_utf8(c, text);
      ev->key.string = g_strdup(text);
      ev->key.length = gint(std::strlen(text));
      gdk_event_set_device(
          ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gw))));
      gtk_widget_event(web, ev);
      gdk_event_free(ev);
    }
    g_free(keys);
  }

  static void Send(CwHtml* w, GdkEventType type, int x, int y) {
    GtkWidget* web = w->GetSysView();
    GdkWindow* gw = gtk_widget_get_window(web);
    GtkAllocation a{};
    gtk_widget_get_allocation(web, &a);
    // Coordinates of the widget's window: its own, or its parent's.
    if (!gtk_widget_get_has_window(web)) x += a.x, y += a.y;
    GdkEvent* ev = NewPointerEvent(type, gw, x, y);
    gtk_widget_event(web, ev);
    gdk_event_free(ev);
  }
};

}  // namespace lt::test
