// A book's HTML pages stay inside their book: links leading out of its
// folder, requests to the reader's own machine (by loopback, own addresses
// and hosts-file aliases), folders with odd names, and the titles of a
// page's dialogs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/OwnHosts.h"
#include "viewer/pages/App.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;

std::string Title(CwHtml* w) {
  const char* t = w ? webkit_web_view_get_title(w->GetWebKitView()) : nullptr;
  return t ? t : "";
}

// Files outside the book, their access times set far back: a read of any
// of them moves its time.
struct Outside {
  std::string folder = lt::test::MakeTempDir("outside") + "/";
  std::vector<std::string> files;
  Outside() {
    g_mkdir_with_parents((folder + "dir").c_str(), 0700);
    Put("secret.css", "#p{color:rgb(1, 2, 3)}");
    EXPECT_TRUE(lt::test::WriteSolidPng(folder + "secret.png", 10, 10, 0xff00ff));
    files.push_back(folder + "secret.png");
    Put("dir/secret.html", "<title>TOPSECRET</title><p>TOPSECRET</p>");
    for (const std::string& f : files) {
      const utimbuf old{1000000000, time(nullptr)};
      EXPECT_EQ(utime(f.c_str(), &old), 0);
    }
  }
  void Put(const std::string& name, const std::string& text) {
    lt::test::WriteAll(folder + name, text);
    files.push_back(folder + name);
  }
  bool Untouched() const {
    for (const std::string& f : files) {
      struct stat st {};
      if (stat(f.c_str(), &st) != 0 || st.st_atime != 1000000000) {
        ADD_FAILURE() << f << " was read";
        return false;
      }
    }
    return true;
  }
};

// The page's report of what it reached, in its title.
const char* const kNote =
    "<script>function note(t){document.title+=' '+t;}"
    "function tryFetch(name,url,init){fetch(url,init).then(r=>r.text())"
    ".then(t=>note(name+':'+t),()=>note(name+':failed'));}</script>";

}  // namespace

// A folder book whose page uses links to files and a folder outside it,
// also by way of a link to its own folder, and asks a server on the reader's
// machine for a picture, a frame, a fetch, an XMLHttpRequest and a POST with
// a body: nothing outside is read, the server hears nothing, and the book's
// own picture (a link inside the book) still shows.
TEST(HtmlScope, AHostileFolderBookReadsNothingOutsideAndReachesNoLocalServer) {
  const Outside outside;
  lt::test::HttpTestServer server;
  server.AddFile("/any", "ANSWER");
  const std::string local = server.Url("/any");
  const std::string byName = "http://localhost:" + std::to_string(server.Port()) + "/any";
  const std::string page =
      "<html><head><title>start</title><link rel=stylesheet href='link.css'>"
      "<link rel=stylesheet href='alias/link.css'>" +
      std::string(kNote) +
      "</head><body><p id=p>text</p>"
      "<img src='link.png' onload=\"note('out-img:loaded')\" onerror=\"note('out-img:failed')\">"
      "<img src='inner.png' onload=\"note('own-img:loaded')\" onerror=\"note('own-img:failed')\">"
      "<img src='alias/link.png' onload=\"note('alias-img:loaded')\""
      " onerror=\"note('alias-img:failed')\">"
      "<iframe src='linkdir/secret.html'></iframe><iframe src='alias/linkdir/secret.html'></iframe>"
      "<img src='" +
      local + "?img'><img src='" + byName + "?name'><iframe src='" + local +
      "?frame'></iframe>"
      "<script>tryFetch('fetch','" +
      local +
      "?fetch');"
      "tryFetch('post','" +
      local +
      "?post',{method:'POST',body:'a body'});"
      "var x=new XMLHttpRequest();x.onload=()=>note('xhr:'+x.responseText);"
      "x.onerror=()=>note('xhr:failed');"
      "try{x.open('GET','" +
      local +
      "?xhr');x.send();}catch(e){note('xhr:failed');}"
      "window.addEventListener('load',()=>note('style:'+"
      "getComputedStyle(document.getElementById('p')).color));"
      "</script></body></html>";
  const std::string parent = lt::test::MakeTempDir("hostile");
  const std::string folder = parent + "/a b/";
  g_mkdir_with_parents(folder.c_str(), 0700);
  ASSERT_TRUE(lt::test::WriteSolidPng(folder + "own.png", 10, 10, 0x00ff00));
  for (const auto& [target, name] :
       std::vector<std::pair<std::string, std::string>>{{outside.folder + "secret.css", "link.css"},
                                                        {outside.folder + "secret.png", "link.png"},
                                                        {outside.folder + "dir", "linkdir"},
                                                        {"own.png", "inner.png"},
                                                        {".", "alias"}})
    ASSERT_EQ(symlink(target.c_str(), (folder + name).c_str()), 0) << name;

  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::folder, parent);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    const std::string t = Title(w);
    for (const char* part :
         {"out-img:", "alias-img:", "own-img:", "fetch:", "post:", "xhr:", "style:"})
      if (t.find(part) == std::string::npos) return false;
    return true;
  })) << Title(w);
  // Anything still on its way has time to arrive.
  lt::test::PumpFor(500);
  const std::string t = Title(w);
  EXPECT_NE(t.find("own-img:loaded"), std::string::npos) << t;
  for (const char* part :
       {"out-img:failed", "alias-img:failed", "fetch:failed", "post:failed", "xhr:failed"})
    EXPECT_NE(t.find(part), std::string::npos) << part << " in " << t;
  EXPECT_EQ(t.find("rgb(1, 2, 3)"), std::string::npos) << "the outside style applied: " << t;
  EXPECT_EQ(t.find("ANSWER"), std::string::npos) << t;
  EXPECT_EQ(server.RequestCount(), 0u) << "the local server was reached";
  EXPECT_TRUE(outside.Untouched());
}

// The engine keeps the escapes and empty segments a page writes, and the
// file loader decodes them: "..%2F" climbs out of any book, and a link out
// (or a folder that cannot be listed, which counts as one) spelled with an
// escaped letter, an escaped slash, an escaped NUL or an empty segment slips
// past rules that name it. Pictures out by every such spelling fail and
// nothing outside is read; the book's own picture still shows.
TEST(HtmlScope, NoSpellingOfAPathLeadsOutOfTheBook) {
  const Outside outside;
  const std::string climb =
      "..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F..%2F" + outside.folder.substr(1);
  std::string escaped;
  for (char c : climb) escaped += c == '/' ? std::string("%2F") : std::string(1, c);
  struct Case {
    const char* name;
    bool withLink;
    std::vector<std::string> spellings;
  };
  for (const Case& c : {
           Case{"a book without links",
                false,
                {escaped + "secret.png", "x/" + escaped + "secret.png"}},
           Case{"a book with a link out",
                true,
                {"link.png", "%6Cink.png", "lin%6B.png", "link%2Epng", "link.pn%67", ".//link.png",
                 "d/..//link.png", "..%2Fa%20b%2Flink.png", "link.png%00.png", "l%69nk.png",
                 "[1]x.png", "%5B1]x.png", "[1%5Dx.png", "%5B1%5Dx.png", "%zz.png", "%7azz.png",
                 escaped + "secret.png"}},
       }) {
    SCOPED_TRACE(c.name);
    std::string page = "<html><head><title>start</title>" + std::string(kNote) +
                       "</head><body><img src='own.png' onload=\"note('own:loaded')\""
                       " onerror=\"note('own:failed')\">";
    for (std::size_t i = 0; i < c.spellings.size(); ++i)
      page += "<img src='" + c.spellings[i] + "' onload=\"note('out" + std::to_string(i) +
              ":loaded')\" onerror=\"note('out" + std::to_string(i) + ":failed')\">";
    page += "</body></html>";
    const std::string parent = lt::test::MakeTempDir("spelled");
    const std::string folder = parent + "/a b/";
    g_mkdir_with_parents((folder + "d").c_str(), 0700);
    ASSERT_TRUE(lt::test::WriteSolidPng(folder + "own.png", 10, 10, 0x00ff00));
    if (c.withLink) {
      for (const char* name : {"link.png", "[1]x.png", "%zz.png", "zzz.png"})
        ASSERT_EQ(symlink((outside.folder + "secret.png").c_str(), (folder + name).c_str()), 0);
    }

    CApp app;
    HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}},
                  900, 600, lt::test::BookHome::folder, parent);
    h.window->view->ResetToPage(0);
    CwHtml* w = h.ShownLoaded(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      const std::string t = Title(w);
      if (t.find("own:") == std::string::npos) return false;
      for (std::size_t i = 0; i < c.spellings.size(); ++i)
        if (t.find("out" + std::to_string(i) + ":") == std::string::npos) return false;
      return true;
    })) << Title(w);
    const std::string t = Title(w);
    EXPECT_NE(t.find("own:loaded"), std::string::npos) << t;
    for (std::size_t i = 0; i < c.spellings.size(); ++i)
      EXPECT_NE(t.find("out" + std::to_string(i) + ":failed"), std::string::npos)
          << c.spellings[i] << " in " << t;
  }
  EXPECT_TRUE(outside.Untouched());
}

// Every page of a book kept in a folder whose name the engine and the
// program may spell differently shows, with its own pictures.
TEST(HtmlScope, BooksInFoldersWithOddNamesShowEveryPage) {
  const std::string page =
      "<html><head><title>start</title></head><body style='margin:0'>"
      "<img src='pic.png' onload=\"document.title='shown:'+this.naturalWidth\""
      " onerror=\"document.title='no picture'\"></body></html>";
  CApp app;
  for (const char* name : {"Title [2019]", "a]b", "a^b", "a|b", "100%", "50%41", "a#b", "a b",
                           "what?", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "x%20y"}) {
    SCOPED_TRACE(name);
    const std::string parent = lt::test::MakeTempDir("odd") + "/" + name;
    HtmlFixture h(app, {{"p0.html", page}, {"p1.html", page}, {"p2.html", page}, {"p3.html", page}},
                  900, 600, lt::test::BookHome::folder, parent);
    ASSERT_TRUE(lt::test::WriteSolidPng(h.book->folder + "pic.png", 12, 12, 0x0000ff));
    for (int n = 0; n < 4; ++n) {
      h.window->view->ResetToPage(n);
      CwHtml* w = h.ShownLoaded(n);
      ASSERT_NE(w, nullptr) << "page " << n;
      EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w) == "shown:12"; }))
          << "page " << n << ": " << Title(w) << " at "
          << webkit_web_view_get_uri(w->GetWebKitView());
    }
  }
}

// A page's alert is titled with the book's name (its window's title), never
// with the path of the page on the reader's disk, and belongs to the book's
// window; the page goes on once it is answered.
TEST(HtmlScope, AnAlertShowsTheBooksNameNotThePagesPath) {
  CApp app;
  HtmlFixture h(app, {{"p0.html",
                       "<html><head><title>start</title></head><body>"
                       "<script>function hello(){alert('Hello from the page');"
                       "document.title='answered';}</script></body></html>"},
                      {"p1.html", lt::test::ColouredPage("#fff", "Plain")}});
  GtkWidget* top = gtk_widget_get_toplevel(h.window->view->GetSysView());
  ASSERT_TRUE(GTK_IS_WINDOW(top));
  gtk_window_set_title(GTK_WINDOW(top), "A Book");
  h.window->view->ResetToPage(0);
  // Asked once the page is shown: a page out of view asks nothing.
  CwHtml* shown = h.ShownLoaded(0);
  ASSERT_NE(shown, nullptr);
  webkit_web_view_evaluate_javascript(shown->GetWebKitView(), "setTimeout(hello, 0)", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  GtkMessageDialog* alert = nullptr;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        alert = GTK_MESSAGE_DIALOG(l->data);
    g_list_free(all);
    return alert != nullptr;
  })) << "no alert came up";
  const std::string title = gtk_window_get_title(GTK_WINDOW(alert));
  EXPECT_EQ(title, "A Book");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alert)), GTK_WINDOW(top));
  EXPECT_EQ(title.find(h.book->folder), std::string::npos);
  gchar* text = nullptr;
  g_object_get(alert, "text", &text, nullptr);
  EXPECT_STREQ(text, "Hello from the page");
  g_free(text);
  gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w) == "answered"; })) << Title(w);
}

// Records the address of every navigation the engine asks about, before
// the program decides on it (the decision is made in the same call).
class NavigationsAsked {
 public:
  // The class holds its signals once it is made.
  NavigationsAsked()
      : m_Class(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW)),
        m_Signal(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
        m_Hook(g_signal_add_emission_hook(m_Signal, 0, &NavigationsAsked::OnAsk, this, nullptr)) {}
  ~NavigationsAsked() {
    g_signal_remove_emission_hook(m_Signal, m_Hook);
    g_type_class_unref(m_Class);
  }
  NavigationsAsked(const NavigationsAsked&) = delete;
  NavigationsAsked& operator=(const NavigationsAsked&) = delete;
  bool Asked(const std::string& uri) const {
    return std::find(m_Uris.begin(), m_Uris.end(), uri) != m_Uris.end();
  }

 private:
  static gboolean OnAsk(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
    auto* decision = count > 1 ? g_value_get_object(&values[1]) : nullptr;
    if (!WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return TRUE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr)
      static_cast<NavigationsAsked*>(self)->m_Uris.push_back(uri);
    return TRUE;
  }
  gpointer m_Class;
  guint m_Signal;
  gulong m_Hook;
  std::vector<std::string> m_Uris;
};

// A served book may reach its own host, but no other local one by way of
// it: its host's redirects of a picture, a fetch, a frame and the page
// itself to the same machine by another name and to another loopback
// address, and the pages a refresh or the page's script go to there
// directly, are all refused. The other servers hear nothing and the book's
// page stays.
TEST(HtmlScope, ARedirectOrNavigationFromTheBooksHostReachesNoOtherLocalHost) {
  lt::test::HttpTestServer byName, byNumber("127.0.0.2");
  byName.AddFile("/any", "ANSWER");
  byNumber.AddFile("/any", "ANSWER");
  const std::string targets[] = {"http://localhost:" + std::to_string(byName.Port()) + "/any",
                                 byNumber.Url("/any")};
  std::string page =
      "<html><head><title>start</title><meta http-equiv=refresh content='0;url=" + targets[0] +
      "?refresh'>" + kNote + "</head><body>";
  for (const char* n : {"0", "1"})
    page += std::string("<img src='/to-img") + n + "' onload=\"note('img" + n +
            ":loaded')\" onerror=\"note('img" + n + ":failed')\"><iframe src='/to-frame" + n +
            "'></iframe>";
  page += "<iframe srcdoc=\"<meta http-equiv=refresh content='0;url=" + targets[1] +
          "?refresh'>\"></iframe>"
          "<script>tryFetch('fetch0','/to-fetch0');tryFetch('fetch1','/to-fetch1');</script>"
          "</body></html>";
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::served);
  const std::string book = h.bookServer->Url("/book/p0.html");
  for (int n = 0; n < 2; ++n)
    for (const char* kind : {"img", "frame", "fetch"})
      h.bookServer->AddRedirect("/to-" + std::string(kind) + std::to_string(n),
                                targets[n] + "?" + kind);
  h.bookServer->AddRedirect("/to-page", targets[1] + "?page");
  const auto served = [&](const std::string& path) {
    for (const auto& r : h.bookServer->Requests())
      if (r.path == path) return true;
    return false;
  };
  const NavigationsAsked navigations;
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  WebKitWebView* view = w->GetWebKitView();
  // Should the page go, what it reached tells how.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const std::string t = Title(w);
    for (const char* part : {"img0:", "img1:", "fetch0:", "fetch1:"})
      if (t.find(part) == std::string::npos) return false;
    return navigations.Asked(targets[0] + "?refresh") &&
           navigations.Asked(targets[1] + "?refresh") && served("/to-frame0") &&
           served("/to-frame1");
  })) << Title(w);
  // The page's script goes to the other hosts, then to its own host, which
  // sends it on; each once the last was decided on.
  const auto go = [&](const std::string& to) {
    webkit_web_view_evaluate_javascript(view, ("window.location='" + to + "'").c_str(), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  };
  for (const std::string& target : targets) {
    go(target + "?location");
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return navigations.Asked(target + "?location"); }))
        << target;
  }
  go("/to-page");
  // Refused (or gone) once it loads no more.
  EXPECT_TRUE(BookViewWindow::TurnUntil(
      [&] { return served("/to-page") && !webkit_web_view_is_loading(view); }));
  // The redirected frames have time to go on.
  lt::test::PumpFor(1000);
  const std::string t = Title(w);
  for (const char* part : {"img0:failed", "img1:failed", "fetch0:failed", "fetch1:failed"})
    EXPECT_NE(t.find(part), std::string::npos) << part << " in " << t;
  EXPECT_EQ(t.find("ANSWER"), std::string::npos) << t;
  for (const lt::test::HttpTestServer* other : {&byName, &byNumber})
    for (const auto& r : other->Requests())
      ADD_FAILURE() << "port " << other->Port() << " was asked for " << r.path;
  const char* uri = webkit_web_view_get_uri(view);
  EXPECT_EQ(uri ? uri : "", book);
  EXPECT_EQ(t.rfind("start", 0), 0u) << t;
  EXPECT_NE(h.ShownLoaded(0), nullptr) << "the book's page went";
}

// A served book's page may name another local server behind a login that
// spells the book's own host and port ("http://own:port@other/" goes to
// other): its pictures, style sheet, script and WebSocket written so reach
// no other server, by IPv4 or IPv6.
TEST(HtmlScope, AnAddressWithALoginOfTheBooksOwnHostReachesNoOtherLocalHost) {
  std::vector<std::unique_ptr<lt::test::HttpTestServer>> others;
  others.push_back(std::make_unique<lt::test::HttpTestServer>("127.0.0.2"));
  try {
    others.push_back(std::make_unique<lt::test::HttpTestServer>("::1"));
  } catch (const std::exception& e) {
    std::printf("no IPv6 loopback here (%s): IPv4 only\n", e.what());
  }
  for (auto& other : others) {
    other->AddFile("/x.css", "#p{color:rgb(1, 2, 3)}");
    other->AddFile("/x.js", "note('script:ran');");
  }
  CApp app;
  HtmlFixture h(app, {{"p0.html", ""}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::served);
  const std::string login = "127.0.0.1:" + std::to_string(h.bookServer->Port()) + "@";
  std::string page = "<html><head><title>start</title>" + std::string(kNote);
  std::vector<std::string> notes;
  for (std::size_t n = 0; n < others.size(); ++n) {
    // "http://127.0.0.1:P@127.0.0.2:Q/x.css"
    const std::string url = others[n]->Url("/x");
    const std::string at = url.substr(0, 7) + login + url.substr(7);
    const std::string ws = "ws://" + login + url.substr(7) + "ws";
    const std::string i = std::to_string(n);
    page += "<link rel=stylesheet href='" + at + ".css'><script src='" + at +
            ".js' onload=\"note('script" + i + ":loaded')\" onerror=\"note('script" + i +
            ":failed')\"></script>"
            "<script>try{var s=new WebSocket('" +
            ws + "');s.onopen=()=>note('ws" + i + ":open');s.onerror=()=>note('ws" + i +
            ":failed');}catch(e){note('ws" + i + ":failed');}</script>";
    page += "<img src='" + at + ".png' onload=\"note('img" + i + ":loaded')\" onerror=\"note('img" +
            i + ":failed')\">";
    for (const char* kind : {"script", "ws", "img"}) notes.push_back(kind + i + ":failed");
  }
  page +=
      "</head><body><p id=p>text</p><script>window.addEventListener('load',()=>note('style:'+"
      "getComputedStyle(document.getElementById('p')).color));</script></body></html>";
  h.book->Write("p0.html", page);
  h.book->ServeFrom(*h.bookServer);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const std::string t = Title(w);
    for (const std::string& note : notes)
      if (t.find(note.substr(0, note.find(':') + 1)) == std::string::npos) return false;
    return t.find("style:") != std::string::npos;
  })) << Title(w);
  // Anything still on its way has time to arrive.
  lt::test::PumpFor(500);
  const std::string t = Title(w);
  for (const std::string& note : notes)
    EXPECT_NE(t.find(note), std::string::npos) << note << " in " << t;
  EXPECT_EQ(t.find("script:ran"), std::string::npos) << t;
  EXPECT_EQ(t.find("rgb(1, 2, 3)"), std::string::npos) << "the other host's style applied: " << t;
  for (const auto& other : others)
    for (const auto& r : other->Requests())
      ADD_FAILURE() << other->Url("") << " was asked for " << r.path;
}

namespace {

// An address of this machine's interfaces, not a loopback one, for a test
// server to listen on: preferably one outside the fixed local ranges (the
// rules knew no such address), else a private one; "" when there is none.
std::string OwnNonLoopbackAddress() {
  std::string uncovered, covered;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (i->ifa_addr->sa_family == AF_INET) {
      const in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
      if (ntohl(a.s_addr) >> 24 == 127) continue;
      inet_ntop(AF_INET, &a, text, sizeof text);
      (lt::IsLocalIPv4(ntohl(a.s_addr)) ? covered : uncovered) = text;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const in6_addr a = reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
      // Link-local ones need a zone to listen on.
      if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_V4MAPPED(&a))
        continue;
      inet_ntop(AF_INET6, &a, text, sizeof text);
      if (lt::IsLocalIPv6(a.s6_addr)) {
        if (covered.empty()) covered = text;
      } else if (uncovered.empty()) {
        uncovered = text;
      }
    }
  }
  freeifaddrs(list);
  return uncovered.empty() ? covered : uncovered;
}

// A hosts file of the machine's own entries and, when asked, an alias of
// 127.0.0.1: the viewer reads it in place of /etc/hosts. Where this process
// may (as root), it is also mounted over /etc/hosts for the main thread and
// the engine's processes it starts later, so that the engine finds the
// alias; else resolves stays false. The engine alone also finds the lines
// engineOnly, as it finds the names that the system's resolver makes itself.
class HostsAlias {
 public:
  static constexpr const char* kAlias = "lt-own-alias";
  explicit HostsAlias(bool withAlias, std::string engineOnly = "")
      : m_EngineOnly(std::move(engineOnly)) {
    Write(withAlias);
    lt::SetHostsFile(m_Path);
    lt::RefreshOwnHosts();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(m_EnginePath.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
      std::printf("/etc/hosts cannot be replaced here (%s): the alias is not tried\n",
                  std::strerror(errno));
      return;
    }
    m_Mounted = true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    Write(true);
    resolves = getaddrinfo(kAlias, nullptr, &hints, &found) == 0;
    if (found) freeaddrinfo(found);
    Write(withAlias);
  }
  ~HostsAlias() {
    if (m_Mounted) umount2("/etc/hosts", MNT_DETACH);
    lt::SetHostsFile("");
    lt::RefreshOwnHosts();
  }
  HostsAlias(const HostsAlias&) = delete;
  HostsAlias& operator=(const HostsAlias&) = delete;
  // Rewrites the files in place: the mount keeps showing the engine's.
  void Write(bool withAlias) const {
    const std::string own = m_Own + (withAlias ? std::string("\n127.0.0.1 ") + kAlias + "\n" : "");
    lt::test::WriteAll(m_Path, own);
    lt::test::WriteAll(m_EnginePath, own + "\n" + m_EngineOnly);
  }
  static std::string Url(const lt::test::HttpTestServer& server, const std::string& path) {
    return std::string("http://") + kAlias + ":" + std::to_string(server.Port()) + path;
  }
  bool resolves = false;

 private:
  std::string m_Own = lt::test::ReadAll("/etc/hosts");
  std::string m_EngineOnly;
  std::string m_Path = lt::test::MakeTempDir("hosts") + "/hosts";
  std::string m_EnginePath = m_Path + "-engine";
  bool m_Mounted = false;
};

// The requests a server received, as failures.
void ExpectUnasked(const lt::test::HttpTestServer& server) {
  for (const auto& r : server.Requests())
    ADD_FAILURE() << server.Url("") << " was asked for " << r.path;
}

// Shows a packaged book's page holding a picture and a frame at each address
// and expects every picture to fail; labels name the addresses in messages.
void ExpectPicturesAndFramesFail(const std::vector<std::string>& urls,
                                 const std::vector<std::string>& labels) {
  std::string page = "<html><head><title>start</title>" + std::string(kNote) + "</head><body>";
  for (std::size_t n = 0; n < urls.size(); ++n) {
    const std::string i = std::to_string(n);
    page += "<img src='" + urls[n] + "' onload=\"note('img" + i +
            ":loaded')\" onerror=\"note('img" + i + ":failed')\"><iframe src='" + urls[n] +
            "'></iframe>";
  }
  page += "</body></html>";
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const std::string t = Title(w);
    for (std::size_t n = 0; n < urls.size(); ++n)
      if (t.find("img" + std::to_string(n) + ":") == std::string::npos) return false;
    return true;
  })) << Title(w);
  // The frames have time to arrive.
  lt::test::PumpFor(500);
  const std::string t = Title(w);
  for (std::size_t n = 0; n < urls.size(); ++n)
    EXPECT_NE(t.find("img" + std::to_string(n) + ":failed"), std::string::npos)
        << labels[n] << " in " << t;
}

}  // namespace

// A packaged book's pictures and frames at the machine's own address (not a
// loopback one) and at an alias of 127.0.0.1 in its hosts file reach no
// server there.
TEST(HtmlScope, AFolderBookReachesNoServerAtTheMachinesOwnAddressOrHostsAlias) {
  const HostsAlias hosts(true);
  std::vector<std::unique_ptr<lt::test::HttpTestServer>> servers;
  std::vector<std::string> targets;
  const std::string address = OwnNonLoopbackAddress();
  if (!address.empty()) {
    servers.push_back(std::make_unique<lt::test::HttpTestServer>(address));
    targets.push_back(servers.back()->Url("/any"));
  }
  if (hosts.resolves) {
    servers.push_back(std::make_unique<lt::test::HttpTestServer>());
    targets.push_back(HostsAlias::Url(*servers.back(), "/any"));
  }
  if (targets.empty()) GTEST_SKIP() << "no own address but loopback, no alias";
  for (auto& server : servers) server->AddFile("/any", "ANSWER");
  std::vector<std::string> urls;
  for (const std::string& target : targets) urls.push_back(target + "?img");
  ExpectPicturesAndFramesFail(urls, targets);
  for (const auto& server : servers) ExpectUnasked(*server);
}

// The names that the system's resolver may give the machine itself or its
// gateway, found in no hosts file, reach no server from a packaged book.
TEST(HtmlScope, AFolderBookReachesNoServerByTheNamesTheResolverMakes) {
  const std::vector<std::string> names = {"localhost.localdomain", "a.localhost.localdomain",
                                          "_outbound", "_gateway"};
  std::string line = "127.0.0.1";
  for (const std::string& name : names) line += " " + name;
  const HostsAlias hosts(false, line + "\n");
  if (!hosts.resolves) GTEST_SKIP() << "the names cannot be made known to the engine here";
  lt::test::HttpTestServer server;
  server.AddFile("/any", "ANSWER");
  std::vector<std::string> urls;
  for (std::size_t n = 0; n < names.size(); ++n)
    urls.push_back("http://" + names[n] + ":" + std::to_string(server.Port()) + "/any?" +
                   std::to_string(n));
  ExpectPicturesAndFramesFail(urls, names);
  ExpectUnasked(server);
}

// An online book's host may not send its picture, frame or fetch on to the
// machine's own address.
TEST(HtmlScope, AnOnlineBooksRedirectToTheMachinesOwnAddressIsRefused) {
  const std::string address = OwnNonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "no own address but loopback here";
  lt::test::HttpTestServer own(address);
  own.AddFile("/any", "ANSWER");
  const std::string page = "<html><head><title>start</title>" + std::string(kNote) +
                           "</head><body><img src='/to-img' onload=\"note('img:loaded')\""
                           " onerror=\"note('img:failed')\"><iframe src='/to-frame'></iframe>"
                           "<script>tryFetch('fetch','/to-fetch');</script></body></html>";
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::served);
  for (const char* kind : {"img", "frame", "fetch"})
    h.bookServer->AddRedirect(std::string("/to-") + kind, own.Url("/any?") + kind);
  const auto served = [&](const std::string& path) {
    for (const auto& r : h.bookServer->Requests())
      if (r.path == path) return true;
    return false;
  };
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const std::string t = Title(w);
    return t.find("img:") != std::string::npos && t.find("fetch:") != std::string::npos &&
           served("/to-frame");
  })) << Title(w);
  // The redirected frame has time to go on.
  lt::test::PumpFor(1000);
  const std::string t = Title(w);
  for (const char* part : {"img:failed", "fetch:failed"})
    EXPECT_NE(t.find(part), std::string::npos) << part << " in " << t;
  ExpectUnasked(own);
}

// A page already shown follows the machine's own hosts when the network
// changes: an alias that the hosts file gains then is refused to it.
TEST(HtmlScope, APageShownFollowsTheOwnHostsWhenTheNetworkChanges) {
  HostsAlias hosts(false);
  if (!hosts.resolves) GTEST_SKIP() << "the alias cannot be made known to the engine here";
  lt::test::HttpTestServer server;
  server.AddFile("/any", "ANSWER");
  CApp app;
  HtmlFixture h(app, {{"p0.html", "<html><head><title>start</title>" + std::string(kNote) +
                                      "</head><body>text</body></html>"},
                      {"p1.html", lt::test::ColouredPage("#fff", "Plain")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  WebKitWebView* view = w->GetWebKitView();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  EXPECT_TRUE(lt::html::RulesCurrent(content));
  hosts.Write(true);
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return lt::html::RulesCurrent(content); }))
      << "the page's rules were not made anew";
  const std::string script =
      "var i=new Image();i.onload=()=>note('img:loaded');"
      "i.onerror=()=>note('img:failed');i.src='" +
      HostsAlias::Url(server, "/any?img") + "';";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w).find("img:") != std::string::npos; }))
      << Title(w);
  EXPECT_NE(Title(w).find("img:failed"), std::string::npos) << Title(w);
  ExpectUnasked(server);
}
