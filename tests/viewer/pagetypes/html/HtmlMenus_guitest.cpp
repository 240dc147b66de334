// The HTML page's context menu: its state against the page's place in the
// book, its commands, saving a picture the page already loaded, and a login
// asked for by a server other than the page's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileChooser.h"
#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/net/HttpStream.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/HttpDownload.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/Content.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HeldReply;
using lt::test::HtmlFixture;

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>t</title></head>"
         "<body style='margin:0;background:#fff'>" +
         body + "</body></html>";
}

std::vector<std::pair<std::string, std::string>> Pages(int n, const std::string& first = "") {
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < n; ++i)
    pages.push_back({"p" + std::to_string(i) + ".html",
                     i == 0 && !first.empty() ? first : Page("page " + std::to_string(i))});
  return pages;
}

// Keeps the posted events of one class from their handlers.
class Posted : public lt::event::Interceptor {
 public:
  explicit Posted(OSType eventClass) : m_Class(eventClass) {}
  bool Intercept(const PPx::SysCarbonEvent& e) override {
    if (e.GetClass() != m_Class) return false;
    kinds.push_back(e.GetKind());
    return true;
  }
  std::vector<std::uint32_t> kinds;

 private:
  OSType m_Class;
};

struct InfoApp : CApp {
  std::vector<IContent*> shown;
  void ShowPageInformation(IContent* content) override { shown.push_back(content); }
};

CWebEvent Menu(std::uint32_t tag, const std::string& url = "") {
  CWebEvent e;
  e.eventClass = kEventClassWebMenu;
  e.kind = tag;
  e.pageUrl = url;
  return e;
}

bool ItemEnabled(WebKitContextMenu* menu, int position) {
  WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
  GAction* action = item ? webkit_context_menu_item_get_gaction(item) : nullptr;
  return action && g_action_get_enabled(action);
}

WebKitContextMenu* Submenu(WebKitContextMenu* menu, int position) {
  return webkit_context_menu_item_get_submenu(
      webkit_context_menu_get_item_at_position(menu, position));
}

// The program's application object, which owns the logins downloads use.
struct AuthApp : CApp {
  explicit AuthApp(lt::net::ProxySettings proxies = {}) : auth(std::move(proxies)) {}
  CAuthentication auth;
  CAuthentication* GetAuthentication() override { return &auth; }
};

// The bytes of the file at path; "(none)" when there is none.
std::string FileText(const std::string& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  std::string out = g_file_get_contents(path.c_str(), &bytes, &length, nullptr)
                        ? std::string(bytes, length)
                        : "(none)";
  g_free(bytes);
  return out;
}

int FilesIn(const std::string& folder) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  int files = 0;
  while (dir && g_dir_read_name(dir)) ++files;
  if (dir) g_dir_close(dir);
  return files;
}

// A book of HTML pages whose save command always picks saved.png in a
// folder of its own; the book is served by a test server unless told.
struct SaveFixture {
  explicit SaveFixture(int pages = 4, const std::string& first = "",
                       lt::test::BookHome home = lt::test::BookHome::served,
                       lt::net::ProxySettings proxies = {})
      : app(std::move(proxies)), h{app, Pages(pages, first), 900, 600, home} {
    UseFolder();
  }
  AuthApp app;
  HtmlFixture h;
  std::string folder = lt::test::MakeTempDir("saved");
  std::string target = folder + "/saved.png";
  void UseFolder() {
    lt::gfx::SetSaveChooser([this](const std::string&, WindowRef, lt::gfx::SaveChoice* choice) {
      choice->folder = folder;
      choice->name = "saved.png";
      return OSStatus(0);
    });
  }
  ~SaveFixture() { lt::gfx::SetSaveChooser({}); }
  bool Save(CwHtml* w, const std::string& url) {
    CWebEvent save = Menu(4, url);
    return w->HandleWebEvent(save);
  }
};

}  // namespace

// The menu the delegate builds from the page's replies, on the first, a
// middle and the last page.
TEST(HtmlMenus, TheMenuFollowsThePagesPlaceInTheBook) {
  CApp app;
  HtmlFixture h(app, Pages(6));
  struct Case {
    int page;
    bool centrefold, information, frontCover, backCover, addBookmark;
  };
  const Case cases[] = {
      {0, false, false, false, true, false},
      {2, true, true, true, true, true},
      {5, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    h.window->view->ResetToPage(c.page);
    CwHtml* w = h.ShownLoaded(c.page);
    ASSERT_NE(w, nullptr);
    CWebEvent e;
    e.eventClass = kEventClassWebUI;
    e.kind = 1;
    ASSERT_TRUE(w->HandleWebEvent(e));
    EXPECT_TRUE(e.stop) << "an HTML page always gets the program's menu";
    WebKitContextMenu* menu = webkit_context_menu_new();
    CWebDelegate::BuildMenu(menu, e, false, "", std::make_shared<IWebEventTarget*>(w));
    EXPECT_EQ(ItemEnabled(menu, 1), c.centrefold);
    EXPECT_EQ(ItemEnabled(menu, 11), c.information);
    EXPECT_TRUE(ItemEnabled(menu, 5)) << "print";
    EXPECT_FALSE(ItemEnabled(menu, 9)) << "no picture under the pointer";
    EXPECT_EQ(ItemEnabled(Submenu(menu, 6), 0), c.frontCover);
    EXPECT_EQ(ItemEnabled(Submenu(menu, 6), 1), c.backCover);
    EXPECT_EQ(ItemEnabled(Submenu(menu, 3), 0), c.addBookmark);
    g_object_unref(menu);
  }
}

TEST(HtmlMenus, InformationShowsThePagesContent) {
  InfoApp app;
  HtmlFixture h(app, Pages(4));
  h.window->view->ResetToPage(2);
  CwHtml* w = h.ShownLoaded(2);
  ASSERT_NE(w, nullptr);
  CWebEvent e = Menu(2);
  ASSERT_TRUE(w->HandleWebEvent(e));
  ASSERT_EQ(app.shown.size(), 1u);
  EXPECT_EQ(app.shown[0], w->getPage()->getContent());
}

TEST(HtmlMenus, BookmarkCommandsActOnTheWidgetsSide) {
  CApp app;
  HtmlFixture h(app, Pages(6));
  h.window->view->ResetToPage(2);
  CwHtml* right = h.ShownLoaded(2);
  CwHtml* left = h.ShownLoaded(1);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  IContent* rc = right->getPage()->getContent();
  IContent* lc = left->getPage()->getContent();
  rc->Attribute()->setBookmark(new CPageBookmark);
  lc->Attribute()->setBookmark(new CPageBookmark);
  CWebEvent remove = Menu(9);
  ASSERT_TRUE(right->HandleWebEvent(remove));
  EXPECT_EQ(rc->Attribute()->getBookmark(), nullptr) << "the right page's bookmark goes";
  EXPECT_NE(lc->Attribute()->getBookmark(), nullptr) << "the left page's stays";
  // A widget the book no longer shows has no side: nothing happens.
  h.window->view->ResetToPage(4);
  ASSERT_NE(h.ShownLoaded(4), nullptr);
  CWebEvent hidden = Menu(9);
  EXPECT_FALSE(left->IsPageVisible());
  left->HandleWebEvent(hidden);
  EXPECT_NE(lc->Attribute()->getBookmark(), nullptr);
}

TEST(HtmlMenus, FlipToCommandsAskTheBookView) {
  CApp app;
  HtmlFixture h(app, Pages(4));
  h.window->view->ResetToPage(2);
  CwHtml* w = h.ShownLoaded(2);
  ASSERT_NE(w, nullptr);
  const std::map<std::uint32_t, std::uint32_t> expected = {
      {11, kFlipviewFrontCover},  {12, kFlipviewBackCover},         {13, kFlipviewFirstSpread},
      {14, kFlipviewToc},         {15, kFlipviewFirstOrdinaryPage}, {16, kFlipviewIndex},
      {0, kFlipviewPreviewRight}, {3, kFlipviewRightCenterfold}};
  for (const auto& [tag, kind] : expected) {
    Posted posted(kEventClassFlipview);
    CWebEvent e = Menu(tag);
    ASSERT_TRUE(w->HandleWebEvent(e));
    ASSERT_TRUE(lt::test::Pump([&] { return !posted.kinds.empty(); })) << "tag " << tag;
    EXPECT_EQ(posted.kinds, std::vector<std::uint32_t>{kind}) << "tag " << tag;
  }
}

// The flipping-sound item switches the book's setting and asks the book's
// window to show the new state on its toolbar.
TEST(HtmlMenus, FlippingSoundTellsTheWindow) {
  CApp app;
  HtmlFixture h(app, Pages(4));
  h.window->view->ResetToPage(2);
  CwHtml* w = h.ShownLoaded(2);
  ASSERT_NE(w, nullptr);
  CBookAttributes* book = dynamic_cast<CFlipdoc*>(w->getPage()->getFlipdoc())->getBookAttribute();
  PPx::EventTarget* window = lt::gfx::GetWindowEventTarget(h.window->window);
  ASSERT_NE(window, nullptr);
  struct ToWindow : lt::event::Interceptor {
    std::vector<std::pair<std::uint32_t, bool>> seen;  // kind, addressed to the window
    PPx::TargetRef window;
    bool Intercept(const PPx::SysCarbonEvent& e) override {
      if (e.GetClass() != kEventClassMainframe) return false;
      PPx::TargetRef to;
      e.GetParameter(kEventParamPostTarget, typeEventTargetRef, to);
      seen.push_back({e.GetKind(), to == window});
      return true;
    }
  } posted;
  posted.window = window->GetRef();
  const bool before = book->m_FlippingSound;
  for (bool expected : {!before, before}) {
    posted.seen.clear();
    CWebEvent e = Menu(5);
    ASSERT_TRUE(w->HandleWebEvent(e));
    EXPECT_EQ(book->m_FlippingSound, expected);
    ASSERT_TRUE(lt::test::Pump([&] { return !posted.seen.empty(); }));
    EXPECT_EQ(
        posted.seen,
        (std::vector<std::pair<std::uint32_t, bool>>{{kMainframeAudioSettingsChanged, true}}));
  }
}

// A picture the page has loaded is saved from the engine's cache: the
// server sees one request for it.
TEST(HtmlMenus, ASavedPictureComesFromTheCache) {
  lt::test::HttpTestServer server;
  std::string png;
  {
    const std::string dir = lt::test::MakeTempDir("pic");
    ASSERT_TRUE(lt::test::WriteSolidPng(dir + "/p.png", 30, 30, 0x336699));
    gchar* bytes = nullptr;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents((dir + "/p.png").c_str(), &bytes, &length, nullptr));
    png.assign(bytes, length);
    g_free(bytes);
  }
  server.On("/pics/.hidden%20pic.png", [&](const lt::test::HttpTestRequest&) {
    lt::test::HttpTestResponse r;
    r.headers.push_back({"Content-Type", "image/png"});
    r.body = png;
    return r;
  });
  const std::string url = server.Url("/pics/.hidden%20pic.png");
  CApp app;
  HtmlFixture h(app, Pages(4, Page("<img src='" + url + "'>")), 900, 600,
                lt::test::BookHome::served);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(server.RequestCount(), 1u);

  const std::string target = lt::test::MakeTempDir("saved");
  std::string suggested;
  lt::gfx::SetSaveChooser([&](const std::string& name, WindowRef, lt::gfx::SaveChoice* choice) {
    suggested = name;
    choice->folder = target;
    choice->name = "saved.png";
    return OSStatus(0);
  });
  CWebEvent save = Menu(4, url);
  ASSERT_TRUE(w->HandleWebEvent(save));
  lt::gfx::SetSaveChooser({});
  EXPECT_EQ(suggested, "hidden pic.png");
  // The engine hands its bytes over on a later turn of the loop, which the
  // command does not wait for.
  EXPECT_EQ(FileText(target + "/saved.png"), "(none)");
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return FileText(target + "/saved.png") == png; }));
  EXPECT_EQ(server.RequestCount(), 1u) << "no second request";
}

// A picture given in its own address is saved with its bytes.
TEST(HtmlMenus, APictureInADataAddressIsSaved) {
  const std::string dir = lt::test::MakeTempDir("pic");
  ASSERT_TRUE(lt::test::WriteSolidPng(dir + "/p.png", 20, 20, 0x993366));
  gchar* bytes = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents((dir + "/p.png").c_str(), &bytes, &length, nullptr));
  const std::string png(bytes, length);
  g_free(bytes);
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string url = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  CApp app;
  HtmlFixture h(app, Pages(4, Page("<img src='" + url + "'>")));
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  lt::gfx::SetSaveChooser([&](const std::string&, WindowRef, lt::gfx::SaveChoice* choice) {
    choice->folder = dir;
    choice->name = "saved.png";
    return OSStatus(0);
  });
  lt::test::AlertAnswerer alerts;
  CWebEvent save = Menu(4, url);
  ASSERT_TRUE(w->HandleWebEvent(save));
  lt::gfx::SetSaveChooser({});
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return FileText(dir + "/saved.png") == png; }));
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
}

// A picture the page never loaded is downloaded; a failed download shows
// the one error alert and leaves the file that was at the chosen place.
TEST(HtmlMenus, APictureNotInTheCacheIsDownloaded) {
  lt::test::HttpTestServer server;
  server.AddFile("/pics/other%20pic.png", "picture bytes");
  server.AddFile("/pics/gone.png", "", 404);
  SaveFixture f;
  CwHtml* w = f.h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  lt::test::AlertAnswerer alerts;

  ASSERT_TRUE(f.Save(w, server.Url("/pics/other%20pic.png")));
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return FileText(f.target) == "picture bytes"; }));
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];

  ASSERT_TRUE(f.Save(w, server.Url("/pics/gone.png")));
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return !alerts.texts.empty(); }));
  ASSERT_FALSE(GetStringFromResource(2343, 1, false).IsEmpty()) << "the message has its text";
  EXPECT_EQ(alerts.texts,
            std::vector<std::string>{GetStringFromResource(2343, 1, false).GetUtf8()});
  EXPECT_EQ(FileText(f.target), "picture bytes") << "the earlier file stays";
  EXPECT_EQ(FilesIn(f.folder), 1) << "no partial download is left beside it";
}

// The save command returns while the server holds the picture back, and
// the main loop keeps turning (a timer of it lets the reply go) until the
// whole picture is at the chosen place.
TEST(HtmlMenus, APictureDownloadLeavesTheLoopTurning) {
  lt::test::HttpTestServer server;
  HeldReply held(server, "/slow.png", "slow picture");
  SaveFixture f;
  CwHtml* w = f.h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  lt::test::AlertAnswerer alerts;
  // Lets the reply go once the server holds the request.
  struct Timer {
    lt::test::HttpTestServer* server;
    HeldReply* held;
    bool fired = false;
    guint source = 0;
    ~Timer() {
      if (!fired) g_source_remove(source);
    }
  } timer{&server, &held};
  timer.source = g_timeout_add(
      10,
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Timer*>(p);
        if (t->server->RequestCount() == 0) return G_SOURCE_CONTINUE;
        t->fired = true;
        t->held->Release();
        return G_SOURCE_REMOVE;
      },
      &timer);

  ASSERT_TRUE(f.Save(w, server.Url("/slow.png")));
  EXPECT_EQ(FileText(f.target), "(none)") << "the command waited for the reply";
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return FileText(f.target) == "slow picture"; }));
  EXPECT_TRUE(timer.fired);
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
  EXPECT_EQ(FilesIn(f.folder), 1);
}

// Closing the book while a picture downloads ends the download: nothing
// is written, before or after the server answers, and no alert comes.
TEST(HtmlMenus, ClosingTheBookDuringADownloadWritesNothing) {
  lt::test::HttpTestServer server;
  HeldReply held(server, "/slow.png", "slow picture");
  SaveFixture f;
  CwHtml* w = f.h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  lt::test::AlertAnswerer alerts;

  ASSERT_TRUE(f.Save(w, server.Url("/slow.png")));
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() == 1; }));
  f.h.window->view->SetOpf(nullptr);
  EXPECT_EQ(FilesIn(f.folder), 0) << "the download's file went with it";
  held.Release();
  lt::test::TurnFor(std::chrono::milliseconds(500), [] { BookViewWindow::Turn(); });
  EXPECT_EQ(FilesIn(f.folder), 0);
  EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
}

// Flipping on far enough releases the widget that started a download; the
// save goes on: the file arrives whole, or the failure is told.
TEST(HtmlMenus, APictureSaveOutlivesItsWidget) {
  struct Case {
    int status;
    std::string file;
    size_t alerts;
    int files;
  } cases[] = {{200, "slow picture", 0, 1}, {404, "(none)", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    lt::test::HttpTestServer server;
    HeldReply held(server, "/slow.png", "slow picture", c.status);
    SaveFixture f(12);
    CwHtml* w = f.h.ShownLoaded(0);
    ASSERT_NE(w, nullptr);
    CPage* page = w->getPage();
    lt::test::AlertAnswerer alerts;

    ASSERT_TRUE(f.Save(w, server.Url("/slow.png")));
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() == 1; }));
    // Far spreads in turn push the widget out of the view's cache.
    int n = 0;
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      n = n >= 10 ? 2 : n + 2;
      f.h.window->view->ResetToPage(n);
      return page->getWidget() == nullptr;
    })) << "the widget that saved is gone";
    held.Release();
    EXPECT_TRUE(BookViewWindow::TurnUntil(
        [&] { return FileText(f.target) == c.file && alerts.texts.size() == c.alerts; }));
    EXPECT_EQ(FilesIn(f.folder), c.files);
  }
}

// A second save to the same file while the first still downloads takes its
// place, whether it downloads too or comes from the engine's cache: the
// file ends with the second picture, whenever the first answers.
TEST(HtmlMenus, ASecondSaveToTheSameFileReplacesTheFirst) {
  const std::string shown =
      "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
  gsize length = 0;
  guchar* gif = g_base64_decode(shown.substr(shown.find(',') + 1).c_str(), &length);
  const std::string shownBytes(reinterpret_cast<char*>(gif), length);
  g_free(gif);
  for (const bool fromCache : {false, true}) {
    SCOPED_TRACE(fromCache ? "from the cache" : "downloaded");
    lt::test::HttpTestServer server;
    HeldReply held(server, "/slow.png", "slow picture");
    server.AddFile("/quick.png", "quick picture");
    SaveFixture f(4, Page("<img src='" + shown + "'>"));
    CwHtml* w = f.h.ShownLoaded(0);
    ASSERT_NE(w, nullptr);
    lt::test::AlertAnswerer alerts;
    const std::string second = fromCache ? shownBytes : "quick picture";

    ASSERT_TRUE(f.Save(w, server.Url("/slow.png")));
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() == 1; }));
    ASSERT_TRUE(f.Save(w, fromCache ? shown : server.Url("/quick.png")));
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return FileText(f.target) == second; }));
    held.Release();
    lt::test::TurnFor(std::chrono::milliseconds(500), [] { BookViewWindow::Turn(); });
    EXPECT_EQ(FileText(f.target), second);
    EXPECT_EQ(FilesIn(f.folder), 1);
    EXPECT_TRUE(alerts.texts.empty()) << alerts.texts[0];
  }
}

// Saving a picture follows no redirect to a local host, however spelled:
// not one from the book's own host, nor one from a public server that a
// local book's picture is on. The error shows, no file is written and the
// local server hears nothing.
TEST(HtmlMenus, APictureSaveFollowsNoRedirectToALocalHost) {
  lt::test::HttpTestServer local("127.0.0.2");
  local.AddFile("/x.png", "local bytes");
  // A public server, reached as the reader's proxy.
  lt::test::HttpTestServer proxy;
  proxy.AddRedirect("/pic.png", local.Url("/x.png"));
  lt::net::ProxySettings viaProxy;
  viaProxy.http = lt::net::Url::Parse(proxy.Url("/"));
  viaProxy.noProxy = "127.0.0.2";
  // The local host in full-width digits, which the download maps to ASCII
  // before it connects.
  std::string wide = local.Url("/x.png");
  wide.replace(wide.find("127"), 3, "\uFF11\uFF12\uFF17");
  struct Case {
    const char* name;
    lt::test::BookHome home;
    lt::net::ProxySettings proxies;
    std::string target;
  };
  for (const Case& c :
       {Case{"from the book's own host", lt::test::BookHome::served, {}, local.Url("/x.png")},
        Case{"from a public server", lt::test::BookHome::folder, viaProxy, {}},
        Case{"to the local host spelled wide", lt::test::BookHome::served, {}, wide}}) {
    SCOPED_TRACE(c.name);
    SaveFixture f(4, "", c.home, c.proxies);
    if (f.h.bookServer) f.h.bookServer->AddRedirect("/pic.png", c.target);
    const std::string picture =
        f.h.bookServer ? f.h.bookServer->Url("/pic.png") : "http://pictures.example/pic.png";
    CwHtml* w = f.h.ShownLoaded(0);
    ASSERT_NE(w, nullptr);
    lt::test::AlertAnswerer alerts;
    ASSERT_TRUE(f.Save(w, picture));
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return !alerts.texts.empty(); }));
    EXPECT_EQ(FileText(f.target), "(none)");
    EXPECT_EQ(FilesIn(f.folder), 0);
  }
  EXPECT_EQ(proxy.RequestCount(), 1u) << "the public server was asked";
  for (const auto& r : local.Requests())
    ADD_FAILURE() << "the local server was asked for " << r.path;
}

// The page's server has a login; a picture and a frame on another server
// ask for one under the same realm and get nothing of it.
TEST(HtmlMenus, ALoginGoesOnlyToItsOwnServer) {
  lt::test::HttpTestServer pageServer, otherServer;
  otherServer.AddBasicAuth("/pic.png", "Books", "ann", "secret", "png");
  otherServer.AddBasicAuth("/frame.html", "Books", "ann", "secret", "<p>frame</p>");
  const std::string picture = otherServer.Url("/pic.png");
  const std::string frame = otherServer.Url("/frame.html");
  pageServer.AddBasicAuth("/page.html", "Books", "ann", "secret",
                          "<html><head><title>inside</title></head><body><img src='" + picture +
                              "'>"
                              "<iframe src='" +
                              frame + "'></iframe></body></html>");

  struct LoginApp : CApp {
    CAuthentication auth{lt::net::ProxySettings{}};
    CAuthentication* GetAuthentication() override { return &auth; }
  } app;
  // The page's server's login is known (answered once, as a download would).
  app.auth.SetLoginAsker([](const LoginQuestion&, LoginAnswer& answer) {
    answer.userName = "ann";
    answer.password = "secret";
    return true;
  });
  std::string body;
  bool cancel = false;
  ASSERT_TRUE(lt::http::DownloadToMemory(&app.auth, pageServer.Url("/page.html"), body, cancel));
  app.auth.SetLoginAsker([](const LoginQuestion&, LoginAnswer&) { return false; });

  HtmlFixture h(app, {{pageServer.Url("/page.html"), ""}, {"p1.html", Page("one")}}, 900, 600,
                lt::test::BookHome::served);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const char* t = webkit_web_view_get_title(w->GetWebKitView());
    return t && std::string(t) == "inside";
  })) << "the page's own server got its login";
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return otherServer.RequestCount() > 0; }));
  lt::test::PumpFor(300);
  for (const auto& r : otherServer.Requests())
    EXPECT_EQ(r.Header("authorization"), "") << "the other server got a login";
}
