// The web view's signals as plain events: the context menu built from the
// replies (and its items outliving the page), navigation decisions, logins
// and pages that ask for a new window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/pagetypes/html/WebDelegate.h"

namespace {

using lt::test::BookViewWindow;

// Keeps every event and answers through reply.
struct Recorder : IWebEventTarget {
  // Copies taken as the events arrive, in order of arrival. The reply runs before the copy is
  // made, so an entry also holds what the reply wrote into it, such as the user, the password or
  // newView.
  std::vector<CWebEvent> events;
  // The default takes no event. Tests replace it, and events it declines are recorded all the
  // same.
  std::function<bool(CWebEvent&)> reply = [](CWebEvent&) { return false; };
  bool HandleWebEvent(CWebEvent& e) override {
    const bool taken = reply(e);
    events.push_back(e);
    return taken;
  }
  // Returns copies, so the result stays valid when more events arrive or the list is cleared.
  std::vector<CWebEvent> Of(std::uint32_t eventClass) const {
    std::vector<CWebEvent> out;
    for (const CWebEvent& e : events)
      if (e.eventClass == eventClass) out.push_back(e);
    return out;
  }
};

// A web view of its own in an off-screen window.
struct BareView {
  // The handler below keeps a bare pointer to this object, so a BareView must stay where it was
  // built and must not be copied or moved. The tests declare it before the delegate, so the
  // delegate goes first while the view still exists.
  BareView() {
    window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       if (e == WEBKIT_LOAD_FINISHED) ++static_cast<BareView*>(self)->loads;
                     }),
                     this);
  }
  // The view is a child of the window and is destroyed with it.
  ~BareView() { gtk_widget_destroy(window); }
  // WebKit returns null until a load has begun; an empty string stands for that, so the tests can
  // compare and print it.
  std::string Uri() const {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }
  std::string Title() const {
    const char* title = webkit_web_view_get_title(view);
    return title ? title : "";
  }
  GtkWidget* window;
  WebKitWebView* view;
  int loads = 0;
};

// GLib gives null for a path that is not absolute, which becomes an empty string here. The result
// is escaped the way the engine reports addresses, so it can be compared with event URLs directly.
std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string s = uri ? uri : "";
  g_free(uri);
  return s;
}

// The action belongs to the item, so callers must not release it. Null means that there is no item
// at that position or that the item has no action.
GAction* ActionAt(WebKitContextMenu* menu, int position) {
  WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
  return item ? webkit_context_menu_item_get_gaction(item) : nullptr;
}

}  // namespace

TEST(WebDelegate, ContextMenuFollowsTheRepliesAndOutlivesNoTarget) {
  BareView bare;
  auto recorder = std::make_unique<Recorder>();
  auto delegate = std::make_unique<CWebDelegate>(bare.view, recorder.get());
  // Emits the signal by hand, with no pointer event and no hit test result. A handler that returns
  // TRUE suppresses the menu, so the negated result reads as "a menu is shown".
  auto emit = [&](WebKitContextMenu* menu) {
    gboolean none = FALSE;
    g_signal_emit_by_name(bare.view, "context-menu", menu, nullptr, nullptr, &none);
    return !none;
  };

  // Not taken: no menu at all.
  WebKitContextMenu* menu = webkit_context_menu_new();
  EXPECT_FALSE(emit(menu));
  g_object_unref(menu);

  // Taken: the program's items replace the engine's, in their places, active
  // and checked as the replies say.
  struct Case {
    std::int32_t menu, bookmark, flipTo;
    bool zoomActive, zoomChecked, addBookmarkActive, firstPageActive;
  };
  // The rows differ in bookmark just by bit 1 and in flipTo just by bit 4, so a changed
  // add-bookmark or first-page state comes from that bit. In menu three bits change together, so
  // these rows do not tell which of them drives the zoom item.
  const Case cases[] = {
      {0b00010, 0b01, 0b000000, true, true, true, true},
      {0b00101, 0b11, 0b010000, false, false, false, false},
  };
  for (const Case& c : cases) {
    recorder->reply = [&](CWebEvent& e) {
      // Kind 1 of this class asks for the context menu; kind 2, used further down, asks for a new
      // window.
      if (e.eventClass != kEventClassWebUI || e.kind != 1) return false;
      e.stop = true;
      e.menuState = c.menu, e.bookmarkState = c.bookmark, e.flipToState = c.flipTo;
      return true;
    };
    menu = webkit_context_menu_new();
    // A stock item stands in for the engine's own menu. Had it been kept beside the program's
    // items, the count below would be 14 instead of 13.
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
    ASSERT_TRUE(emit(menu));
    ASSERT_EQ(webkit_context_menu_get_n_items(menu), 13u);
    // The positions are fixed: separators at 2, 4, 7 and 10, submenus at 3 and 6. An item added to
    // the menu shifts these numbers and the ones used with ActionAt.
    for (int separator : {2, 4, 7, 10})
      EXPECT_TRUE(webkit_context_menu_item_is_separator(
          webkit_context_menu_get_item_at_position(menu, separator)));
    WebKitContextMenu* bookmarks =
        webkit_context_menu_item_get_submenu(webkit_context_menu_get_item_at_position(menu, 3));
    WebKitContextMenu* flipTo =
        webkit_context_menu_item_get_submenu(webkit_context_menu_get_item_at_position(menu, 6));
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_NE(flipTo, nullptr);
    EXPECT_EQ(webkit_context_menu_get_n_items(bookmarks), 3u);
    EXPECT_EQ(webkit_context_menu_get_n_items(flipTo), 7u);
    GAction* zoom = ActionAt(menu, 1);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(g_action_get_enabled(zoom), c.zoomActive);
    // The state comes with a reference of its own, hence the unref; an action without a state
    // would give null.
    GVariant* state = g_action_get_state(zoom);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(bool(g_variant_get_boolean(state)), c.zoomChecked);
    g_variant_unref(state);
    EXPECT_EQ(g_action_get_enabled(ActionAt(bookmarks, 0)), c.addBookmarkActive);
    EXPECT_EQ(g_action_get_enabled(ActionAt(flipTo, 0)), c.firstPageActive);
    EXPECT_FALSE(g_action_get_enabled(ActionAt(menu, 0))) << "no link: copy-link stands inactive";
    if (&c == &cases[0]) g_object_unref(menu);  // the last one is used below
  }

  // An item sends its tag; once the delegate and its target are gone, the
  // items the engine still holds send nothing.
  recorder->events.clear();
  // The reply from the last round is still set and declines this event because of its class, yet
  // the recorder keeps it. The item's tag arrives as the event's kind, 5 for position 12.
  g_action_activate(ActionAt(menu, 12), nullptr);
  ASSERT_EQ(recorder->Of(kEventClassWebMenu).size(), 1u);
  EXPECT_EQ(recorder->Of(kEventClassWebMenu)[0].kind, 5u);
  // The delegate goes before the recorder because it was given a plain pointer to it. The menu,
  // still owned by the test, keeps the items alive past both.
  delegate.reset();
  recorder.reset();
  // No recorder is left to ask, so the check is that both activations return without reaching the
  // destroyed objects.
  g_action_activate(ActionAt(menu, 12), nullptr);
  g_action_activate(ActionAt(menu, 11), nullptr);
  g_object_unref(menu);
}

TEST(WebDelegate, NavigationsAskTheTargetAndStayInTheFolder) {
  const std::string dir = lt::test::MakeTempDir("webnav") + "/";
  const std::string outside = lt::test::MakeTempDir("webnav-outside") + "/";
  g_file_set_contents((outside + "x.html").c_str(), "<title>outside</title>", -1, nullptr);
  // The three steps run on timers of a.html: the click at 10 ms, the outside address at 200,
  // c.html at 400. If either of the first two replaced the page, the remaining timers would die
  // with it and the title "c" would never come.
  const std::string page =
      "<title>a</title><a id='l' href='b.html'>b</a><script>"
      "setTimeout(()=>document.getElementById('l').click(),10);"
      "setTimeout(()=>{location.href='" +
      FileUri(outside + "x.html") +
      "'},200);"
      "setTimeout(()=>{location.href='c.html'},400);</script>";
  g_file_set_contents((dir + "a.html").c_str(), page.c_str(), -1, nullptr);
  g_file_set_contents((dir + "b.html").c_str(), "<title>b</title>", -1, nullptr);
  g_file_set_contents((dir + "c.html").c_str(), "<title>c</title>", -1, nullptr);

  BareView bare;
  Recorder recorder;
  // Link clicks are the program's (the page stays); other loads go ahead.
  recorder.reply = [](CWebEvent& e) {
    if (e.eventClass == kEventClassWebPolicy && e.kind == 1) e.handledItself = true;
    return e.eventClass == kEventClassWebPolicy;
  };
  CWebDelegate delegate(bare.view, &recorder);
  // Set before the load starts, so that the first navigation is already judged by it.
  delegate.SetScope(lt::BookScope{dir, ""});
  webkit_web_view_load_uri(bare.view, FileUri(dir + "a.html").c_str());
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return bare.Title() == "c"; }))
      << "at " << bare.Uri();

  // The navigations asked about, then the documents that came for the page
  // itself (a frame's would not be told).
  std::vector<CWebEvent> policies, answers;
  // Kind 4 reports a document that arrived; the other kinds are questions asked beforehand. The
  // click on b.html is asked about but not loaded, so there are three questions (a, b, c) and two
  // answers (a, c).
  for (const CWebEvent& e : recorder.Of(kEventClassWebPolicy))
    (e.kind == 4 ? answers : policies).push_back(e);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].url, FileUri(dir + "a.html"));
  EXPECT_EQ(answers[1].url, FileUri(dir + "c.html"));
  ASSERT_EQ(policies.size(), 3u);
  EXPECT_EQ(policies[0].kind, 2u);
  EXPECT_EQ(policies[0].url, FileUri(dir + "a.html"));
  EXPECT_EQ(policies[1].kind, 1u) << "the click";
  EXPECT_EQ(policies[1].url, FileUri(dir + "b.html"));
  EXPECT_EQ(policies[1].target, "");
  EXPECT_EQ(policies[2].kind, 2u);
  EXPECT_EQ(policies[2].url, FileUri(dir + "c.html"));
  // Looks through events of all classes, since the outside address must not reach the target in
  // any form.
  for (const CWebEvent& e : recorder.events)
    EXPECT_EQ(e.url.find("x.html"), std::string::npos) << "refused before any event";
  EXPECT_GE(recorder.Of(kEventClassWebFrameLoad).size(), 2u);
}

TEST(WebDelegate, ANewWindowIsAskedForAndMadeOnlyWhenTheTargetGivesAView) {
  const std::string dir = lt::test::MakeTempDir("webnew") + "/";
  g_file_set_contents((dir + "a.html").c_str(),
                      "<title>a</title><a id='n' href='d.html' target='side'>d</a>"
                      "<script>setTimeout(()=>document.getElementById('n').click(),10);</script>",
                      -1, nullptr);
  g_file_set_contents((dir + "d.html").c_str(), "<title>d</title>", -1, nullptr);

  // In both rounds the target takes the request; they differ in whether newView is filled in.
  for (bool give : {false, true}) {
    SCOPED_TRACE(give ? "a view given" : "no view given");
    BareView bare;
    // A click by script opens no window otherwise.
    g_object_set(webkit_web_view_get_settings(bare.view),
                 "javascript-can-open-windows-automatically", TRUE, nullptr);
    Recorder recorder;
    WebKitWebView* made = nullptr;
    recorder.reply = [&](CWebEvent& e) {
      if (e.eventClass != kEventClassWebUI || e.kind != 2) return false;
      if (give) {
        // WebKit requires the view handed back for a new window to be related to the one that
        // opened it.
        made = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(bare.view));
        // This view is put in no container, so the test takes the floating reference itself and
        // releases it at the end of the round.
        g_object_ref_sink(made);
        e.newView = made;
      }
      return true;
    };
    CWebDelegate delegate(bare.view, &recorder);
    delegate.SetScope(lt::BookScope{dir, ""});
    webkit_web_view_load_uri(bare.view, FileUri(dir + "a.html").c_str());
    // The policy decision comes before the request for a view, so once the latter is recorded the
    // kind 0 event can be looked up without another wait.
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return !recorder.Of(kEventClassWebUI).empty(); }))
        << "no new view asked for";
    bool asked = false;
    for (const CWebEvent& e : recorder.Of(kEventClassWebPolicy))
      if (e.kind == 0) {
        asked = true;
        EXPECT_EQ(e.url, FileUri(dir + "d.html"));
        EXPECT_EQ(e.target, "side");
      }
    EXPECT_TRUE(asked) << "the new window's navigation is a kind 0 decision";
    if (give) {
      ASSERT_NE(made, nullptr);
      // The test starts no load in this view; the address appears because the engine carries the
      // navigation over to it.
      EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
        const char* uri = webkit_web_view_get_uri(made);
        return uri && std::string(uri) == FileUri(dir + "d.html");
      })) << "the given view loads the new window's page";
      g_object_unref(made);
    }
  }
}

TEST(WebDelegate, ALoginGoesOnlyWithBothNameAndPassword) {
  struct Case {
    std::string user, password;
    bool in;
  };
  // A refused login is not sent again: the page shows the refusal.
  for (const Case& c :
       {Case{"ann", "secret", true}, Case{"ann", "", false}, Case{"ann", "wrong", false}}) {
    SCOPED_TRACE(c.user + "/" + c.password);
    // A server of its own each time: the engine keeps a login for the session.
    lt::test::HttpTestServer server;
    // The length is that of "ann:secret" without its terminator: 4 + 6 = 10.
    gchar* token = g_base64_encode(reinterpret_cast<const guchar*>("ann:secret"), 10);
    const std::string expected = std::string("Basic ") + token;
    g_free(token);
    server.On("/in.html", [&](const lt::test::HttpTestRequest& rq) {
      lt::test::HttpTestResponse r;
      r.headers.push_back({"Content-Type", "text/html"});
      if (rq.Header("authorization") == expected) {
        r.body = "<html><head><title>inside</title></head></html>";
      } else {
        // The 401 also carries a page, with a different title, so the title tells whether the
        // login got through.
        r.status = 401;
        r.headers.push_back({"WWW-Authenticate", "Basic realm=\"Books\""});
        r.body = "<html><head><title>outside</title></head></html>";
      }
      return r;
    });
    BareView bare;
    Recorder recorder;
    recorder.reply = [&](CWebEvent& e) {
      // Kind 3 asks for a login. The reply takes it even when the password is empty, so holding
      // back the incomplete login is up to the delegate.
      if (e.eventClass != kEventClassWebResource || e.kind != 3) return false;
      e.user = c.user, e.password = c.password;
      return true;
    };
    CWebDelegate delegate(bare.view, &recorder);
    // A book served from the test server's host may load from it.
    delegate.SetScope(lt::BookScope{"", "127.0.0.1"});
    webkit_web_view_load_uri(bare.view, server.Url("/in.html").c_str());
    // A refused login ends with the 401 page, where a frame load event is enough. For the accepted
    // one the title is awaited too, as it can arrive after that event.
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      return !recorder.Of(kEventClassWebFrameLoad).empty() && (!c.in || bare.Title() == "inside");
    }));
    std::vector<CWebEvent> logins;
    for (const CWebEvent& e : recorder.Of(kEventClassWebResource))
      if (e.kind == 3) logins.push_back(e);
    // The wrong password draws a second 401 from the server, yet the target is asked just once.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_FALSE(logins[0].isProxy);
    EXPECT_EQ(logins[0].pageUrl, server.Url("/in.html"));
    int authorised = 0;
    // Counts the requests that carried credentials: 1 for "secret", 0 for the empty password, and
    // 1 for "wrong", which is sent once and refused.
    for (const auto& r : server.Requests()) authorised += !r.Header("authorization").empty();
    EXPECT_EQ(authorised > 0, c.in || !c.password.empty());
    EXPECT_LE(authorised, 1);
    if (!c.in) {
      EXPECT_NE(bare.Title(), "inside");
    }
  }
}
