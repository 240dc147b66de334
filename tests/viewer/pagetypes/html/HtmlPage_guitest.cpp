// HTML pages: the load stages driven by the web view's resource events, the
// page shown live in the book view and captured as a picture, and hostile
// pages kept inside the book's folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "platform/events/WindowEvents.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/FnThread.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/Image.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/WebViewList.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::BookViewWindow;

CWebEvent Resource(int kind, const void* id, const std::string& name = "r.png") {
  CWebEvent e;
  e.eventClass = kEventClassWebResource;
  e.kind = std::uint32_t(kind);
  e.id = id;
  e.identifier = name;
  return e;
}

// The pixel (0xRRGGBB) of an image at (x, y).
unsigned PixelAt(CImage& image, int x, int y) {
  cairo_surface_t* s = image.GetMacGWorld()->surface;
  cairo_surface_flush(s);
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

bool Near(unsigned a, unsigned b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

// An HTML widget that also keeps the resource events it was sent.
class RecordingHtml : public CwHtml {
 public:
  using CwHtml::CwHtml;
  bool HandleWebEvent(CWebEvent& e) override {
    if (e.eventClass == kEventClassWebResource && e.kind == 2) urls[e.id] = e.url;
    if (e.eventClass == kEventClassWebResource && e.kind == 1) finished.push_back(urls[e.id]);
    return CwHtml::HandleWebEvent(e);
  }
  std::map<const void*, std::string> urls;
  std::vector<std::string> finished;
};

// A window with a book view and the HTML page type registered.
struct HtmlWindow {
  CApp app;
  std::unique_ptr<BookViewWindow> window;
  std::unique_ptr<lt::test::HtmlBook> book;

  explicit HtmlWindow(const std::vector<std::pair<std::string, std::string>>& pages) {
    window = std::make_unique<BookViewWindow>(nullptr, 800, 500);
    HtmlInitialization();
    book = std::make_unique<lt::test::HtmlBook>(lt::test::MakeTempDir("html"), pages);
    window->view->SetOpf(book->book);
    book->Announce();
  }
  ~HtmlWindow() { CloseWindow(); }
  void CloseWindow() {
    if (!window) return;
    window->view->SetOpf(nullptr);
    window.reset();
  }
  CwHtml* Shown() {
    CFlipObserver* o = window->view->getObserver();
    if (auto* w = dynamic_cast<CwHtml*>(o->getRWidget())) return w;
    return dynamic_cast<CwHtml*>(o->getLWidget());
  }
};

// The application with an idle tick the test can switch off.
struct TickSwitchApp : CApp {
  bool ticking = true;
  void OnIdle() override {
    if (ticking) CApp::OnIdle();
  }
};

// A widget of its own for the page shown first, loaded to stage 4.
std::unique_ptr<CwHtml> LoadedWidget(HtmlWindow& h) {
  h.window->view->ResetToPage(0);
  CwHtml* shown = h.Shown();
  if (!shown) return nullptr;
  auto w = std::make_unique<CwHtml>(shown->getPage());
  w->Initialize(nullptr, CGRectMake(0, 0, 300, 400), false, true, 0);
  w->ThreadedLoad(nullptr);
  if (!BookViewWindow::TurnUntil([&] { return w->GetLoadingStage() == 4; })) return nullptr;
  return w;
}

const std::vector<std::pair<std::string, std::string>> kTwoPages = {
    {"p0.html", lt::test::ColouredPage("#ff0000", "Red page")},
    {"p1.html", lt::test::ColouredPage("#0000ff", "Blue page")}};

}  // namespace

TEST(HtmlPage, ResourceEventsDriveTheLoadStages) {
  int a = 0, b = 0, c = 0;
  CwHtml w(nullptr);
  w.SetLoadingStage(2);

  // Requests counted once each; the last to finish loads the page.
  for (CWebEvent e : {Resource(2, &a), Resource(2, &b), Resource(2, &a)}) {
    EXPECT_TRUE(w.HandleWebEvent(e));
    EXPECT_FALSE(e.stop);
  }
  EXPECT_EQ(w.GetPendingCount(), 2);
  CWebEvent done = Resource(1, &a);
  w.HandleWebEvent(done);
  EXPECT_EQ(w.GetLoadingStage(), 2);
  CWebEvent failed = Resource(0, &b);
  w.HandleWebEvent(failed);
  EXPECT_EQ(w.GetLoadingStage(), 4) << "a failed last resource still ends the load";

  // A finish that was never counted resets the page.
  CWebEvent stray = Resource(1, &c);
  w.HandleWebEvent(stray);
  EXPECT_EQ(w.GetLoadingStage(), 0);
  // At stage 0 requests are refused.
  CWebEvent refused = Resource(2, &a);
  w.HandleWebEvent(refused);
  EXPECT_TRUE(refused.stop);
  // No identifier: not taken.
  CWebEvent none = Resource(2, nullptr);
  EXPECT_FALSE(w.HandleWebEvent(none));
}

TEST(HtmlPage, APluginResourceWaitsBeforeTheLoadEnds) {
  int movie = 0, late = 0;
  CwHtml w(nullptr);
  w.SetLoadingStage(2);
  CWebEvent start = Resource(2, &movie, "x.swf");
  w.HandleWebEvent(start);
  CWebEvent end = Resource(1, &movie);
  w.HandleWebEvent(end);
  ASSERT_EQ(w.GetLoadingStage(), 3);
  // A new request inside the wait goes back to loading; the timer is gone.
  CWebEvent again = Resource(2, &late, "y.png");
  w.HandleWebEvent(again);
  EXPECT_EQ(w.GetLoadingStage(), 2);
  lt::test::PumpFor(600);
  EXPECT_EQ(w.GetLoadingStage(), 2) << "the removed timer does not fire";
  CWebEvent lateEnd = Resource(1, &late);
  w.HandleWebEvent(lateEnd);
  ASSERT_EQ(w.GetLoadingStage(), 3);
  // Stopped during the wait: still loaded when the timer fires.
  w.StopLoading();
  EXPECT_TRUE(w.IsCancelPending());
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(lt::test::Pump([&] { return w.GetLoadingStage() == 4; }));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
  // Asked again by the loader, the page answers loaded and keeps its load.
  EXPECT_EQ(w.ThreadedLoad(nullptr), eLoadLoaded);
  EXPECT_EQ(w.GetLoadingStage(), 4);
  EXPECT_EQ(w.ThreadedLoad(nullptr), eLoadLoaded);
}

TEST(HtmlPage, AnEmptyPageIsLoadedBlank) {
  CwHtml w(nullptr);
  EXPECT_TRUE(w.GetPageURL().IsEmpty());
  EXPECT_EQ(w.ThreadedLoad(nullptr), eLoadLoaded);
  EXPECT_EQ(w.ThreadedLoad(nullptr), eLoadLoaded);
}

TEST(HtmlPage, PrintFitsTheFrameIntoTheTarget) {
  struct Case {
    CGRect frame;
    int width, height;
    Rect expected;  // top, left, bottom, right
  };
  const Case cases[] = {
      {CGRectMake(0, 0, 200, 300), 400, 300, Rect{0, 0, 300, 200}},
      {CGRectMake(5, 5, 200, 100), 400, 400, Rect{0, 0, 200, 400}},
      {CGRectMake(0, 0, 200.9, 100), 100, 100, Rect{0, 0, 50, 100}},
  };
  for (const Case& c : cases) {
    const Rect r = CwHtml::PrintDestination(c.frame, c.width, c.height);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
  }
}

TEST(HtmlPage, APageLoadsShowsLiveAndLeavesItsPicture) {
  const std::string extra = "<img src='r1.png'><img src='r2.png'>";
  HtmlWindow h({{"p0.html", lt::test::ColouredPage("#ff0000", "Red page", extra)},
                {"p1.html", lt::test::ColouredPage("#0000ff", "Blue page", extra)}});
  ASSERT_TRUE(lt::test::WriteSolidPng(h.book->folder + "r1.png", 20, 20, 0x00ff00));
  ASSERT_TRUE(lt::test::WriteSolidPng(h.book->folder + "r2.png", 20, 20, 0x00ff00));
  h.window->view->ResetToPage(0);
  CwHtml* w = h.Shown();
  ASSERT_NE(w, nullptr) << "an .html page is shown by the HTML page type";
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return w->GetLoadingStage() == 4; }));
  ASSERT_NE(w->GetWebKitView(), nullptr);

  // Loaded from its escaped file URL, shown live in the book view.
  gchar* expected = g_filename_to_uri((h.book->folder + "p0.html").c_str(), nullptr, nullptr);
  EXPECT_STREQ(webkit_web_view_get_uri(w->GetWebKitView()), expected);
  g_free(expected);
  EXPECT_NE(std::string(w->GetPageURL().GetUtf8()).find("a%20b/p0.html"), std::string::npos);
  EXPECT_EQ(gtk_widget_get_parent(w->GetSysView()), h.window->view->GetSysView());
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    return gtk_widget_get_child_visible(w->GetSysView());
  })) << "moved into the book view, it draws again";
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);

  // Its picture drawn elsewhere is the page.
  CGRect frame{};
  w->GetFrame(frame);
  CImage picture(short(frame.size.width), short(frame.size.height), 32);
  w->DrawOnto(picture.Canvas(), Point{0, 0});
  EXPECT_TRUE(
      Near(PixelAt(picture, int(frame.size.width) - 5, int(frame.size.height) - 5), 0xff0000));

  // Hidden once loaded: captured, then in no window at all.
  w->SetVisible(false);
  EXPECT_EQ(gtk_widget_get_parent(w->GetSysView()), nullptr);
  ASSERT_NE(w->GetPicture(), nullptr);
  // Shown again: back in the book view, not reloaded.
  w->SetVisible(true);
  EXPECT_EQ(gtk_widget_get_parent(w->GetSysView()), h.window->view->GetSysView());
  EXPECT_EQ(w->GetLoadingStage(), 4);
}

TEST(HtmlPage, AHostilePageReachesNothingOutsideItsBook) {
  const std::string outside = lt::test::MakeTempDir("outside");
  g_file_set_contents((outside + "/secret.txt").c_str(), "TOPSECRET", -1, nullptr);
  g_file_set_contents((outside + "/secret.html").c_str(), "<p>TOPSECRET</p>", -1, nullptr);
  ASSERT_TRUE(lt::test::WriteSolidPng(outside + "/secret.png", 10, 10, 0xffffff));
  const std::string base = "file://" + outside;
  const std::string script =
      "<img src='" + base +
      "/secret.png' onload=\"note('img-loaded')\">"
      "<iframe src='" +
      base +
      "/secret.html'></iframe>"
      "<script>"
      "function note(t){document.title+=' '+t;}"
      "fetch('" +
      base +
      "/secret.txt').then(r=>r.text()).then(t=>note('fetch:'+t),"
      "()=>note('fetch:failed'));"
      "var x=new XMLHttpRequest();"
      "x.onload=()=>note('xhr:'+x.responseText);x.onerror=()=>note('xhr:failed');"
      "try{x.open('GET','" +
      base +
      "/secret.txt');x.send();}catch(e){note('xhr:failed');}"
      // The book's folder with its name in upper case: another folder.
      "var i=new Image();i.onload=()=>note('case:loaded');i.onerror=()=>note('case:failed');"
      "i.src=location.href.replace(/\\/([^\\/]*)\\/p0\\.html$/,"
      "(m,d)=>'/'+d.toUpperCase()+'/secret.png');"
      "</script>";
  HtmlWindow h(
      {{"p0.html", "<html><head><title>start</title></head><body>" + script + "</body></html>"},
       {"p1.html", lt::test::ColouredPage("#ffffff", "Plain")}});
  h.window->view->ResetToPage(0);
  ASSERT_NE(h.Shown(), nullptr);
  CPage* page = h.Shown()->getPage();
  ASSERT_NE(page, nullptr);
  auto owned = std::make_unique<RecordingHtml>(page);
  RecordingHtml& w = *owned;
  w.Initialize(nullptr, CGRectMake(0, 0, 300, 400), false, true, 0);
  std::string folder = h.book->folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  gchar* upper = g_ascii_strup(folder.c_str() + slash + 1, -1);
  const std::string variant = folder.substr(0, slash + 1) + upper;
  g_free(upper);
  ASSERT_NE(variant, folder);
  g_mkdir_with_parents(variant.c_str(), 0700);
  ASSERT_TRUE(lt::test::WriteSolidPng(variant + "/secret.png", 10, 10, 0xffffff));
  EXPECT_EQ(w.ThreadedLoad(nullptr), eLoadPartial);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    const char* t = w.GetWebKitView() ? webkit_web_view_get_title(w.GetWebKitView()) : nullptr;
    return t && std::string(t).find("fetch:") != std::string::npos &&
           std::string(t).find("xhr:") != std::string::npos &&
           std::string(t).find("case:") != std::string::npos;
  }));
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return w.GetLoadingStage() == 4; }));
  BookViewWindow::TurnUntil([] { return false; }, std::chrono::milliseconds(300));
  const std::string title = webkit_web_view_get_title(w.GetWebKitView());
  EXPECT_EQ(title.find("TOPSECRET"), std::string::npos) << title;
  EXPECT_EQ(title.find("img-loaded"), std::string::npos) << title;
  EXPECT_EQ(title.find("case:loaded"), std::string::npos) << title;
  for (const std::string& url : w.finished)
    EXPECT_EQ(url.find("secret"), std::string::npos) << url << " was loaded";
  // A link out of the book is refused before any event.
  EXPECT_FALSE(CWebDelegate::MayNavigate(base + "/secret.html", lt::BookScope{h.book->folder, ""}));
  auto uri = [](const std::string& path) {
    gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string s = u ? u : "";
    g_free(u);
    return s;
  };
  EXPECT_FALSE(CWebDelegate::MayNavigate(uri(h.book->folder + "../x.html"),
                                         lt::BookScope{h.book->folder, ""}));
  EXPECT_TRUE(CWebDelegate::MayNavigate(uri(h.book->folder + "p1.html"),
                                        lt::BookScope{h.book->folder, ""}));
  EXPECT_TRUE(CWebDelegate::MayNavigate("https://example.org/", lt::BookScope{h.book->folder, ""}));

  // The widget gone, its web view goes too.
  GObject* web = G_OBJECT(w.GetWebKitView());
  g_object_add_weak_pointer(web, reinterpret_cast<gpointer*>(&web));
  owned.reset();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return web == nullptr; }));
}

// Widgets that outlive what they point at: the book view with its pool, or
// themselves while a picture of theirs is awaited (a sanitizer build reports
// any use after free here).
TEST(HtmlPage, AWidgetOutlivingItsBookViewLetsGoOfIt) {
  HtmlWindow h(kTwoPages);
  std::unique_ptr<CwHtml> w = LoadedWidget(h);
  ASSERT_NE(w, nullptr);
  w->SetVisible(true);
  ASSERT_EQ(gtk_widget_get_parent(w->GetSysView()), h.window->view->GetSysView());
  h.CloseWindow();
  // The pool is gone: the record stays the widget's, without the pool's view.
  ASSERT_NE(w->GetPoolRecord(), nullptr);
  EXPECT_EQ(w->GetPoolRecord()->GetWebView(), nullptr);
  w->SetVisible(false);
  w->SetVisible(true);
  EXPECT_EQ(gtk_widget_get_parent(w->GetSysView()), nullptr) << "no book view to go back to";
  CImage picture(300, 400, 32);
  w->DrawOnto(picture.Canvas(), Point{0, 0});
  w.reset();
}

TEST(HtmlPage, AWidgetGoneWhileItsPictureIsAwaitedIsLeftAlone) {
  HtmlWindow h(kTwoPages);
  std::unique_ptr<CwHtml> w = LoadedWidget(h);
  ASSERT_NE(w, nullptr);
  CImage picture(300, 400, 32);
  // The first turn of the loop DrawOnto runs takes the widget away.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer owner) -> gboolean {
        static_cast<std::unique_ptr<CwHtml>*>(owner)->reset();
        return G_SOURCE_REMOVE;
      },
      &w, nullptr);
  w->DrawOnto(picture.Canvas(), Point{0, 0});
  EXPECT_EQ(w, nullptr);
}

// A load step that takes its page's lock, as a page's own step does.
class LockingAgent : public ILoadAgent {
 public:
  explicit LockingAgent(CPage* page) : m_Page(page) {}
  ELoadStatus ThreadedLoad(ILoadThread*) override {
    m_Page->Lock();
    m_Page->Unlock();
    return eLoadLoaded;
  }
  void StopLoading() override {}
  void LoadingInProgress(void*) override {}
  bool NoLongerNeedToLoad() override { return false; }
  bool IsImageListening() override { return false; }
  void NotifyQueued() override {}
  void NotifyDequeued() override {}
  void NotifyUnloadable() override {}
  void NotifyLoadEnded(bool, ELoadStatus) override {}

 private:
  CPage* m_Page;
};

// A window's close that comes while a draw waits for the engine's picture,
// its page locked by the draw's caller and wanted by the loading thread,
// would stop that thread from inside the wait, which could never end: the
// close ends the wait and is carried out once the draw has returned.
TEST(HtmlPage, AWindowsCloseDuringThePictureWaitIsCarriedOutAfterIt) {
  HtmlWindow h(kTwoPages);
  std::unique_ptr<CwHtml> w = LoadedWidget(h);
  ASSERT_NE(w, nullptr);
  CPage* page = w->getPage();
  LockingAgent agent(page);
  CLoadThread loader(nullptr);
  bool drawing = false, closed = false, closedInDraw = false, stopped = false;
  // The close stops the loading thread, as closing a book does.
  const auto id = PPx::GetApplicationEventTarget().InstallHandler(
      {{kEventClassWindow, kEventWindowClose}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
        closedInDraw = drawing;
        stopped = loader.StopLoading();
        closed = true;
        return noErr;
      });
  page->Lock();  // as HoldImage holds it while the page image is drawn
  loader.setAgent(&agent);
  loader.Resume();
  LThread::Yield();  // the loading thread's step waits for the page
  ASSERT_FALSE(loader.Suspended());
  lt::event::PostEvent(PPx::SysCarbonEvent(kEventClassWindow, kEventWindowClose));
  CImage picture(300, 400, 32);
  drawing = true;
  w->DrawOnto(picture.Canvas(), Point{0, 0});
  drawing = false;
  page->Unlock();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return closed; })) << "the close was lost";
  EXPECT_FALSE(closedInDraw) << "the close ran inside the draw's wait";
  EXPECT_TRUE(stopped) << "the loading thread was not stopped";
  EXPECT_TRUE(loader.Suspended());
  PPx::GetApplicationEventTarget().RemoveHandler(id);
}

// An index page's zoom (or a print job) loads an unloaded page at once, its
// page locked while the load turns the main loop: a window's close that
// comes meanwhile, which would delete the book under the load, ends the
// wait and is carried out after it. Inside an outer hold of closes (the
// zoom's), the close is that hold's as soon as the load is over, and is
// carried out only once the outer hold goes.
TEST(HtmlPage, AWindowsCloseDuringAnAtOnceLoadIsCarriedOutAfterIt) {
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 12; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "page " + std::to_string(i)));
  HtmlWindow h(pages);
  h.window->view->ResetToPage(0);
  int closes = 0;
  bool loading = false, closedInLoad = false, holding = false, closedInHold = false;
  const auto id = PPx::GetApplicationEventTarget().InstallHandler(
      {{kEventClassWindow, kEventWindowClose}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
        closedInLoad = closedInLoad || loading;
        closedInHold = closedInHold || holding;
        ++closes;
        return noErr;
      });
  for (const bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "inside an outer hold" : "alone");
    CPage* page = h.window->view->GetFlipdoc()->GetPage(outer ? 10 : 11);
    ASSERT_NE(page, nullptr);
    CPageWidget* widget = page->HoldWidget();
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->getLoadStatus(), eLoadLoaded) << "the page is read ahead";
    closes = 0;
    closedInLoad = closedInHold = false;
    bool outerStopped = false;
    std::optional<HeldWindowCloses> hold;
    if (outer) hold.emplace([&outerStopped] { outerStopped = true; });
    holding = outer;
    const unsigned char style = widget->getWidgetStyle();
    widget->setWidgetStyle(CPageWidget::kStyleFastLoad);
    lt::event::PostEvent(PPx::SysCarbonEvent(kEventClassWindow, kEventWindowClose));
    loading = true;
    page->LoadWhenPossible();
    loading = false;
    widget->setWidgetStyle(style);
    page->ReleaseWidget();
    EXPECT_EQ(outerStopped, outer) << "the outer hold learnt of the close when the load ended";
    hold.reset();
    holding = false;
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return closes > 0; })) << "the close was lost";
    EXPECT_FALSE(closedInLoad) << "the close ran inside the load's loop, the page locked";
    EXPECT_FALSE(closedInHold) << "the close ran before the outer hold went";
    EXPECT_TRUE(BookViewWindow::TurnUntil([] { return lt::event::PendingEvents() == 0; }));
    EXPECT_EQ(closes, 1);
  }
  PPx::GetApplicationEventTarget().RemoveHandler(id);
}

// A cooperative thread waits for the engine's picture while the main loop
// runs; one that may not switch (as the loading thread's end notice) takes
// what the view shows at once instead of waiting forever.
TEST(HtmlPage, APictureIsTakenFromAnotherCooperativeThread) {
  HtmlWindow h(kTwoPages);
  std::unique_ptr<CwHtml> w = LoadedWidget(h);
  ASSERT_NE(w, nullptr);
  // In a critical section first: a page out of view whose picture came is
  // hidden from its engine, and its view shows nothing more.
  for (bool critical : {true, false}) {
    SCOPED_TRACE(critical ? "in a critical section" : "free to switch");
    // What the view shows is taken: on a loaded machine the engine's first
    // frame may reach the view well after the page has loaded.
    if (critical)
      ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
        CImage shown(300, 400, 32);
        cairo_t* cr = cairo_create(shown.GetMacGWorld()->surface);
        gtk_widget_draw(w->GetSysView(), cr);
        cairo_destroy(cr);
        return Near(PixelAt(shown, 295, 395), 0xff0000);
      })) << "the view never showed its page";
    CImage picture(300, 400, 32);
    bool finished = false;
    lt::test::FnThread thread([&] {
      std::optional<StCritical> noSwitch;
      if (critical) noSwitch.emplace();
      w->DrawOnto(picture.Canvas(), Point{0, 0});
      finished = true;
    });
    thread.Resume();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return finished; }, lt::test::kWaitDeadline,
                                    [] {
                                      BookViewWindow::Turn();
                                      LThread::Yield();
                                    }));
    EXPECT_TRUE(Near(PixelAt(picture, 295, 395), 0xff0000));
  }
}

// A page out of view that finishes loading between two of the loader's steps
// is taken as loaded when it finishes: here no idle tick comes at all once
// its load has begun.
TEST(HtmlPage, APageOutOfViewIsTakenAsLoadedWithoutAnIdleTick) {
  lt::test::HttpTestServer server;
  lt::test::HeldReply held(server, "/late.png", "late picture");
  const std::string late = "<img src='" + server.Url("/late.png") + "'>";
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "Page", i >= 2 ? late : ""));
  TickSwitchApp app;
  lt::test::HtmlFixture h(app, pages, 800, 500, lt::test::BookHome::served);
  h.window->view->ResetToPage(0);
  // The read-ahead starts a page out of view; its picture is held back.
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() > 0; }));
  app.ticking = false;
  CPage* page = nullptr;
  CwHtml* w = nullptr;
  for (int n = 2; n < 6 && !w; ++n) {
    page = h.window->view->GetFlipdoc()->GetPage(n);
    w = page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr;
    if (w && (w->IsPageVisible() || w->GetLoadingStage() != 2)) w = nullptr;
  }
  ASSERT_NE(w, nullptr) << "no page out of view is loading";
  CLoadThread* thread = app.getLoadScheduler()->getLoadThread();
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return thread->Suspended(); }));
  ASSERT_TRUE(page->getFlags() & CPage::kQueued) << "partly loaded, it waits to be asked again";

  held.Release();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return !(page->getFlags() & CPage::kQueued); }))
      << "stage " << w->GetLoadingStage() << ": the loader never heard of it";
  EXPECT_EQ(w->GetLoadingStage(), 4);
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);
}

// A page whose picture never comes is taken as loaded, with what it shows,
// once its load time is up: it leaves the queue and the read-ahead goes on
// to the pages behind it.
TEST(HtmlPage, APageThatNeverFinishesLeavesTheQueueAfterItsTimeLimit) {
  struct ShortLimit {
    ShortLimit() { CwHtml::setLoadTimeLimit(1.0); }
    ~ShortLimit() { CwHtml::setLoadTimeLimit(-1); }
  } shortLimit;
  lt::test::HttpTestServer server;
  lt::test::HeldReply held(server, "/never.png", "never");
  const std::string never = "<img src='" + server.Url("/never.png") + "'>";
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "Page", i == 2 ? never : ""));
  CApp app;
  lt::test::HtmlFixture h(app, pages, 800, 500, lt::test::BookHome::served);
  h.window->view->ResetToPage(0);
  CFlipdoc* doc = h.window->view->GetFlipdoc();
  auto widget = [&](int n) {
    CPage* page = doc->GetPage(n);
    return page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr;
  };
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() > 0; }));
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    CwHtml* w = widget(2);
    return w && w->GetLoadingStage() == 4 && !(doc->GetPage(2)->getFlags() & CPage::kQueued);
  })) << "the page that never finishes stays queued";
  EXPECT_FALSE(held.Answered()) << "it left the queue only because its picture came";
  EXPECT_FALSE(widget(2)->IsPageVisible());
  EXPECT_EQ(widget(2)->getLoadStatus(), eLoadLoaded);

  // The pages behind it are read ahead by picture: a widget made for one
  // may have loaded and gone again by the time this looks, and on a loaded
  // machine the read-ahead may be past them before the web page even asks
  // for the held picture.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 3; n < 6; ++n)
      if (CPageImage* image = doc->GetPage(n)->getImage();
          image && image->getLoadStatus() == eLoadLoaded)
        return true;
    return false;
  })) << "no page behind it was loaded";
  EXPECT_FALSE(held.Answered());
}

// A page whose time is up before the rules keeping it in its book are made
// (a slow machine) is taken as loaded with nothing in it, and still asks for
// its page once they are: it does not stay blank.
TEST(HtmlPage, APageOverdueBeforeItsRequestCouldGoStillLoads) {
  struct NoTime {
    NoTime() { CwHtml::setLoadTimeLimit(0); }
    ~NoTime() { CwHtml::setLoadTimeLimit(-1); }
  } noTime;
  CApp app;
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage(i == 2 ? "#ff0000" : "#00ff00", "page"));
  lt::test::HtmlFixture h(app, pages);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    WebKitWebView* web = w->GetWebKitView();
    const char* uri = web ? webkit_web_view_get_uri(web) : nullptr;
    return uri && std::string(uri).ends_with("/p0.html") && !webkit_web_view_is_loading(web);
  })) << "the page taken as loaded never asked for its page";

  // A page read ahead the same way is drawn, out of view, as it came in
  // the end.
  CPage* ahead = h.window->view->GetFlipdoc()->GetPage(2);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    CPageImage* image = ahead->getImage();
    if (!image) return false;
    cairo_surface_t* s = image->GetMacGWorld()->surface;
    return Near(PixelAt(*image, cairo_image_surface_get_width(s) / 2,
                        cairo_image_surface_get_height(s) / 2),
                0xff0000);
  })) << "the page read ahead keeps the picture of what it showed at its limit";
}

// A page out of view, hidden from its engine once its picture came, is drawn
// again at each new size its frame takes (a window's resize, a zoom): the
// picture fills the new frame with the page.
TEST(HtmlPage, AHiddenPageIsDrawnAgainAtItsNewSize) {
  HtmlWindow h(kTwoPages);
  std::unique_ptr<CwHtml> w = LoadedWidget(h);
  ASSERT_NE(w, nullptr);
  for (auto [width, height] : {std::pair{300, 400}, {500, 600}, {200, 250}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    w->SetFrame(CGRectMake(0, 0, width, height));
    // As in the book, the loop turns between the resize and the next draw.
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      return gtk_widget_get_allocated_width(w->GetSysView()) == width &&
             gtk_widget_get_allocated_height(w->GetSysView()) == height;
    })) << "the hidden view was never given its new size";
    CImage picture(short(width), short(height), 32);
    w->DrawOnto(picture.Canvas(), Point{0, 0});
    EXPECT_FALSE(gtk_widget_get_child_visible(w->GetSysView())) << "the page was not hidden";
    EXPECT_TRUE(Near(PixelAt(picture, width - 5, height - 5), 0xff0000));
    // The engine's own picture, not the last one stretched.
    cairo_surface_t* taken = w->GetPicture();
    ASSERT_NE(taken, nullptr);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(taken, &sx, &sy);
    EXPECT_EQ(int(cairo_image_surface_get_width(taken) / sx), width);
    EXPECT_EQ(int(cairo_image_surface_get_height(taken) / sy), height);
  }
}
