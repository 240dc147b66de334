// The web page window (over the whole screen until closed, made anew for
// each showing, without menu or windows of its own, inside the book's
// folder) and the hidden window that hands a page's new window to the
// desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app/UriOpener.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::CloseWebPageWindows;
using lt::test::HtmlFixture;

std::string Title(WebKitWebView* view) {
  const char* t = webkit_web_view_get_title(view);
  return t ? t : "";
}

GdkRectangle Screen() {
  GdkRectangle r{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &r);
  return r;
}

}  // namespace

TEST(WebPageWindow, ShowsAPageOverTheScreenUntilClosedEachTimeAnew) {
  CApp app;
  const std::string dir = lt::test::MakeTempDir("webwin") + "/book/";
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::string page =
      "<html><head><title>start</title></head><body><script>"
      "var w = window.open('b.html');"
      "document.title = w ? 'opened' : 'blocked';</script></body></html>";
  g_file_set_contents((dir + "a.html").c_str(), page.c_str(), -1, nullptr);
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });

  GtkWindow* first = nullptr;
  struct Seen {
    int width = 0, height = 0;
    bool menu = true, running = false;
    std::string title;
  };
  std::vector<Seen> seen;
  {
    CloseWebPageWindows closer(
        [&](CHtmlWindow* w) {
          Seen s;
          gtk_window_get_size(w->GetWindow(), &s.width, &s.height);
          s.running = w->IsRunning();
          s.title = Title(w->GetWebView());
          gboolean none = FALSE;
          WebKitContextMenu* menu = webkit_context_menu_new();
          g_signal_emit_by_name(w->GetWebView(), "context-menu", menu, nullptr, nullptr, &none);
          g_object_unref(menu);
          s.menu = !none;
          seen.push_back(s);
          if (!first) {
            first = w->GetWindow();
            g_object_add_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));
          }
        },
        [](CHtmlWindow* w) {
          return Title(w->GetWebView()) != "start" && !Title(w->GetWebView()).empty();
        });

    for (int i = 0; i < 2; ++i) {
      CHtmlWindow::PreviewWebPage(PPx::CFString::FromUtf8(lt::test::FileUri(dir + "a.html")),
                                  PPx::CFString(), false, PPx::CFString::FromUtf8(dir));
      ASSERT_EQ(closer.shown, i + 1) << "the window came up and was closed";
      EXPECT_EQ(CHtmlWindow::Current(), nullptr);
      EXPECT_EQ(first, nullptr) << "the window is destroyed once closed";
      const Seen& s = seen.back();
      EXPECT_TRUE(s.running);
      EXPECT_EQ(s.width, Screen().width);
      EXPECT_EQ(s.height, Screen().height);
      EXPECT_FALSE(s.menu) << "no context menu";
      EXPECT_EQ(s.title, "blocked") << "a script's window.open opens nothing";
    }
  }
  EXPECT_TRUE(opened.empty());

  // A local page outside the book's folder is not shown.
  const std::string outside = lt::test::MakeTempDir("webwin-out") + "/secret.html";
  g_file_set_contents(outside.c_str(), "<title>secret</title>", -1, nullptr);
  std::string shownTitle = "?";
  const gint64 start = g_get_monotonic_time();
  CloseWebPageWindows outsideCloser([&](CHtmlWindow* w) { shownTitle = Title(w->GetWebView()); },
                                    // A page let through would be loaded well within 2 s.
                                    [&](CHtmlWindow* w) {
                                      return !webkit_web_view_is_loading(w->GetWebView()) &&
                                             g_get_monotonic_time() - start > 2 * G_USEC_PER_SEC;
                                    });
  CHtmlWindow::PreviewWebPage(PPx::CFString::FromUtf8(lt::test::FileUri(outside)), PPx::CFString(),
                              false, PPx::CFString::FromUtf8(dir));
  EXPECT_NE(shownTitle, "?") << "the window came up";
  EXPECT_NE(shownTitle, "secret");
  EXPECT_EQ(CHtmlWindow::Current(), nullptr);
  lt::app::SetUriOpener(nullptr);
}

// A link leaving the book opens the window; the book going while it is up
// leaves nothing behind that the window's end would touch.
TEST(WebPageWindow, TheBookMayGoWhileTheWindowIsUp) {
  CApp app;
  auto h = std::make_unique<HtmlFixture>(
      app, std::vector<std::pair<std::string, std::string>>{{"p0.html", "<title>cover</title>"},
                                                            {"p1.html", "<title>one</title>"}});
  CwHtml* w = h->ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  CloseWebPageWindows closer([&](CHtmlWindow*) { h.reset(); });
  CWebEvent e;
  e.eventClass = kEventClassWebPolicy;
  e.kind = 1;
  e.url = "https://example.invalid/away.html";
  e.userGesture = true;
  ASSERT_TRUE(w->HandleWebEvent(e));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return closer.shown == 1 && !h; }));
  lt::test::PumpFor(200);
  EXPECT_EQ(CHtmlWindow::Current(), nullptr);
}

// A click that makes the page's script open a window: the address goes to
// the desktop, the hidden window goes away.
TEST(WebPageWindow, ANewWindowOfAClickGoesToTheDesktop) {
  CApp app;
  const std::string cover =
      "<html><head><title>cover</title></head><body style='margin:0'>"
      "<a href='#' onclick=\"window.open('https://example.invalid/new.html');return false\" "
      "style='position:absolute;left:40px;top:60px;width:120px;height:40px;display:block'>"
      "new</a></body></html>";
  HtmlFixture h(app, {{"p0.html", cover}, {"p1.html", "<title>one</title>"}});
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(h.PointAt(w, 60, 80, [](const CwHtml::HitTest& hit) { return !hit.link.empty(); }));
  h.ClickPage(w, 60, 80);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return !opened.empty(); }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.invalid/new.html");
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return w->GetNewWindow() == nullptr; }))
      << "the hidden window is deleted";
  lt::app::SetUriOpener(nullptr);
}

// A click that makes the page's script open an empty window, to which the
// script gives an address by itself well after the click (the engine counts
// a timer's run within a second of a click as the click's): nothing goes to
// the desktop, and the hidden window goes away.
TEST(WebPageWindow, AnAddressAScriptGivesItsNewWindowLaterGoesNowhere) {
  CApp app;
  const std::string cover =
      "<html><head><title>cover</title></head><body style='margin:0'>"
      "<a href='#' onclick=\"var w=window.open('');setTimeout(function(){"
      "w.location='https://example.invalid/late.html';document.title='sent';},2000);"
      "return false\" "
      "style='position:absolute;left:40px;top:60px;width:120px;height:40px;display:block'>"
      "new</a></body></html>";
  HtmlFixture h(app, {{"p0.html", cover}, {"p1.html", "<title>one</title>"}});
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(h.PointAt(w, 60, 80, [](const CwHtml::HitTest& hit) { return !hit.link.empty(); }));
  h.ClickPage(w, 60, 80);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    return Title(w->GetWebKitView()) == "sent" && w->GetNewWindow() == nullptr;
  })) << Title(w->GetWebKitView());
  EXPECT_TRUE(opened.empty()) << opened[0];
  lt::app::SetUriOpener(nullptr);
}

// Escape closes the window, whatever its page does with keys.
TEST(WebPageWindow, EscapeClosesTheWindow) {
  CApp app;
  const std::string dir = lt::test::MakeTempDir("webwin") + "/book/";
  g_mkdir_with_parents(dir.c_str(), 0700);
  lt::test::WriteAll(dir + "a.html",
                     "<html><head><title>keys</title></head><body><script>"
                     "document.addEventListener('keydown',e=>e.preventDefault(),true);"
                     "</script></body></html>");
  // Once the page is up, Escape is pressed in the window; past the common
  // deadline the window is closed without it.
  struct State {
    bool escaped = false;
    gint64 start = g_get_monotonic_time();
  } state;
  const guint tick = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<State*>(data);
        CHtmlWindow* w = CHtmlWindow::Current();
        if (!w || !w->IsRunning()) return G_SOURCE_CONTINUE;
        if (Title(w->GetWebView()) == "keys" && !state->escaped) {
          state->escaped = true;
          GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->GetWindow()));
          GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
          ev->key.window = GDK_WINDOW(g_object_ref(gw));
          ev->key.send_event = TRUE;
          ev->key.time = GDK_CURRENT_TIME;
          ev->key.keyval = GDK_KEY_Escape;
          ev->key.string = g_strdup("");
          gdk_event_set_device(
              ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gw))));
          gtk_main_do_event(ev);
          gdk_event_free(ev);
        } else if (g_get_monotonic_time() - state->start >
                   std::chrono::duration_cast<std::chrono::microseconds>(lt::test::kWaitDeadline)
                       .count()) {
          ADD_FAILURE() << "the window stayed up";
          w->DoWindowClose();
        }
        return G_SOURCE_CONTINUE;
      },
      &state);
  CHtmlWindow::PreviewWebPage(PPx::CFString::FromUtf8(lt::test::FileUri(dir + "a.html")),
                              PPx::CFString(), false, PPx::CFString::FromUtf8(dir));
  g_source_remove(tick);
  EXPECT_TRUE(state.escaped) << "the page never showed";
  EXPECT_EQ(CHtmlWindow::Current(), nullptr);
}
