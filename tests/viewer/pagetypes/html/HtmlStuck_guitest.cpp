// HTML pages that never finish: one waiting for a picture that does not come,
// or held by a script that never ends, holds up neither the other page of
// its spread nor the read-ahead; its text is read for a search within a time
// limit, as far as it got; its picture is taken without waiting on its
// engine; and its engine ends once the page is left or goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/Image.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/html/SearchHtmlItem.h"
#include "viewer/pagetypes/html/SimpleLoader.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;

// Sets the pages' load time limit for the test's life.
struct LoadLimit {
  explicit LoadLimit(double seconds) { CwHtml::setLoadTimeLimit(seconds); }
  ~LoadLimit() { CwHtml::setLoadTimeLimit(-1); }
};

// Sets *flag once the common deadline has passed, from the main loop.
struct DeadlineFlag {
  explicit DeadlineFlag(bool* flag) {
    m_Source = g_timeout_add(
        guint(
            std::chrono::duration_cast<std::chrono::milliseconds>(lt::test::kWaitDeadline).count()),
        [](gpointer f) -> gboolean {
          *static_cast<bool*>(f) = true;
          return G_SOURCE_REMOVE;
        },
        flag);
    m_Flag = flag;
  }
  ~DeadlineFlag() {
    if (!*m_Flag) g_source_remove(m_Source);
  }
  bool* m_Flag;
  guint m_Source;
};

// A script that holds its engine for good. It first fills an array of
// kMarkMiB, which tells its engine from the others by its resident memory
// (an engine showing a small page keeps well under it): an engine's
// processor time cannot, since engines starting up or drawing on a loaded
// machine are as busy for seconds.
constexpr long kMarkMiB = 256;
const std::string kHold = "const mark = new Uint8Array(" + std::to_string(kMarkMiB) +
                          " << 20); mark.fill(1); for (;;) {}";

// The web engine processes this process started.
std::set<int> Engines() {
  std::set<int> found;
  for (const lt::test::ChildInfo& child : lt::test::ChildrenOf(int(getpid())))
    if (child.command.find("WebKitWebProc") != std::string::npos) found.insert(child.pid);
  return found;
}

// The live engine, not one of `others`, that a kHold script holds; 0 if none.
int HeldEngine(const std::set<int>& others = {}) {
  const long page = sysconf(_SC_PAGESIZE);
  for (int pid : Engines()) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident) || others.count(pid) || lt::test::ProcessEnded(pid)) continue;
    if (resident * page >= kMarkMiB << 20) return pid;
  }
  return 0;
}

CwHtml* WidgetOf(HtmlFixture& h, int n) {
  CPage* page = h.window->view->GetFlipdoc()->GetPage(n);
  return page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr;
}

// Pages 0-9, page 0 held by `script`: see the test below.
void EngineEndsWhenLeftOrGone(const std::string& script) {
  LoadLimit limit(1.0);
  CApp app;
  // Engines earlier tests left are not this test's.
  const std::set<int> before = Engines();
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 10; ++i)
    pages.emplace_back(
        "p" + std::to_string(i) + ".html",
        lt::test::ColouredPage("#00ff00", "page " + std::to_string(i), i == 0 ? script : ""));
  std::optional<HtmlFixture> h;
  h.emplace(app, pages);
  auto spinning = [&] { return HeldEngine(before); };
  h->window->view->ResetToPage(0);
  int stuck = 0;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    CwHtml* w = WidgetOf(*h, 0);
    stuck = spinning();
    return w && w->GetLoadingStage() == 4 && stuck;
  })) << "the page was never taken as loaded, or its script never ran";

  h->window->view->ResetToPage(7);
  EXPECT_NE(h->ShownLoaded(7), nullptr) << "a page far away no longer shows";
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return lt::test::ProcessEnded(stuck); }))
      << "the engine " << stuck << " spins on after the reader left its page";

  // Back on the page, it loads anew and spins again; its engine ends with
  // the book.
  h->window->view->ResetToPage(0);
  int again = 0;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return (again = spinning()) != 0; }));
  EXPECT_NE(again, stuck);
  h.reset();
  EXPECT_TRUE(lt::test::WaitUntil([&] { return lt::test::ProcessEnded(again); }))
      << "the engine " << again << " spins on after its page went";
}

}  // namespace

// A page waits for a picture its server holds back, far less long than its
// time limit: the facing page shows loaded meanwhile, and the pages behind
// are read ahead.
TEST(HtmlStuck, APageStillLoadingHoldsUpNeitherItsFacingPageNorTheReadAhead) {
  LoadLimit limit(600);
  lt::test::HttpTestServer server;
  lt::test::HeldReply held(server, "/held.png", "never");
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back(
        "p" + std::to_string(i) + ".html",
        lt::test::ColouredPage("#00ff00", "Page",
                               i == 1 ? "<img src='" + server.Url("/held.png") + "'>" : ""));
  CApp app;
  HtmlFixture h(app, pages, 800, 500, lt::test::BookHome::served);
  // Pages 1 and 2 face each other.
  h.window->view->ResetToPage(1);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return server.RequestCount() > 0; }));
  CwHtml* facing = h.ShownLoaded(2);
  ASSERT_NE(facing, nullptr) << "the facing page waited for the stuck one";
  // The read-ahead goes on to the pages behind: one of them starts loading.
  CFlipdoc* doc = h.window->view->GetFlipdoc();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 3; n < 6; ++n) {
      CwHtml* w = WidgetOf(h, n);
      if (w && w->GetLoadingStage() >= 2) return true;
      if (CPageImage* image = doc->GetPage(n)->getImage();
          image && image->getLoadStatus() == eLoadLoaded)
        return true;
    }
    return false;
  })) << "nothing was read ahead";
  EXPECT_FALSE(held.Answered());
  CwHtml* stuck = WidgetOf(h, 1);
  ASSERT_NE(stuck, nullptr);
  EXPECT_NE(stuck->GetLoadingStage(), 4) << "the stuck page is still loading";

  // Once its picture comes, it is taken as loaded at once.
  held.Release();
  EXPECT_TRUE(BookViewWindow::TurnUntil(
      [&] { return stuck->GetLoadingStage() == 4 && stuck->getLoadStatus() == eLoadLoaded; }));
}

// A live page whose script never ends gives no text: its search ends
// within the read's time limit, long before the test's deadline.
TEST(HtmlStuck, TheTextOfAPageHeldByItsScriptIsAwaitedOnlyUntilTheLimit) {
  CApp app;
  HtmlFixture h(app, {{"p0.html",
                       lt::test::ColouredPage("#fff", "early words",
                                              "<script>setTimeout(()=>{for(;;){}},200);</script>")},
                      {"p1.html", lt::test::ColouredPage("#fff", "other")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  // The script has begun: the page no longer answers.
  lt::test::PumpFor(500);
  bool late = false;
  DeadlineFlag deadline(&late);
  CObList results(10);
  w->SearchText(&late, PPx::CFString::FromUtf8("early"), false, false, results);
  EXPECT_FALSE(late) << "the read waited out the test's deadline";
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// A page not shown, whose frame never comes, is read off-screen as far as
// it got once the read's time is up: its text is found.
TEST(HtmlStuck, APageThatNeverFinishesIsSearchedAsFarAsItGot) {
  lt::test::HttpTestServer server;
  lt::test::HeldReply held(server, "/held.html", "<p>late</p>");
  CApp app;
  HtmlFixture h(app,
                {{"p0.html", lt::test::ColouredPage("#fff", "first")},
                 {"p1.html", lt::test::ColouredPage(
                                 "#fff", "early words",
                                 "<iframe src='" + server.Url("/held.html") + "'></iframe>")}},
                900, 600, lt::test::BookHome::served);
  CPage* page = h.window->view->GetFlipdoc()->GetPage(1);
  auto* w = dynamic_cast<CwHtml*>(page->HoldWidget());
  ASSERT_NE(w, nullptr);
  bool late = false;
  DeadlineFlag deadline(&late);
  CObList results(10);
  w->SearchText(&late, PPx::CFString::FromUtf8("early"), false, false, results);
  EXPECT_FALSE(late);
  EXPECT_FALSE(held.Answered()) << "the frame came: the page finished";
  ASSERT_EQ(results.GetCount(), 1) << "the text shown so far was not searched";
  auto* item = static_cast<CSearchHtmlItem*>(results.GetHead());
  EXPECT_EQ(item->GetCount(), 1);
  while (!results.IsEmpty()) delete results.RemoveHead();
  page->ReleaseWidget();
}

// A page held by its script past its time limit is drawn as its view shows
// it, without waiting on its engine for a picture that never comes: the
// leaf that turns away from it goes at once.
TEST(HtmlStuck, APageHeldByItsScriptIsDrawnWithoutWaitingForItsEngine) {
  LoadLimit limit(1.0);
  CApp app;
  HtmlFixture h(
      app, {{"p0.html", lt::test::ColouredPage("#00ff00", "stuck", "<script>for(;;){}</script>")},
            {"p1.html", lt::test::ColouredPage("#fff", "other")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = nullptr;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    w = WidgetOf(h, 0);
    return w && w->GetLoadingStage() == 4;
  })) << "the page was never taken as loaded";
  CGRect frame{};
  w->GetFrame(frame);
  CImage picture(short(frame.size.width), short(frame.size.height), 32);
  const int waits = w->GetSnapshotWaits();
  w->DrawOnto(picture.Canvas(), Point{0, 0});
  EXPECT_EQ(w->GetSnapshotWaits(), waits) << "the engine was waited on";
}

// The engine of a page held by its script spins on its own, whatever
// becomes of its view: it ends once the reader turns away from the page
// (the other pages still load and show), and when the page goes. The script
// holds the engine while the page loads (the page is taken as loaded at its
// time limit), or once it has loaded (the engine still seems to answer).
TEST(HtmlStuck, TheEngineOfAPageHeldByItsScriptEndsWhenThePageIsLeftOrGoes) {
#ifdef LT_SANITIZE
  // With this process slowed by the sanitizers, a page passes its 1 s limit
  // long before its engine gets to its script, and on a loaded machine the
  // script may not run within the test's wait.
  GTEST_SKIP() << "the 1 s load limit is too short for a sanitizer build";
#endif
  for (const std::string& script :
       {"<script>" + kHold + "</script>",
        "<script>onload = () => setTimeout(() => { " + kHold + " }, 200)</script>"}) {
    SCOPED_TRACE(script);
    EngineEndsWhenLeftOrGone(script);
  }
}

// A page read ahead whose script holds its engine, long before its time
// limit: it loads on, in one engine, while the read-ahead keeps it; once the
// reader turns beyond the read-ahead's reach, its load is dropped and its
// engine ends.
TEST(HtmlStuck, TheEngineOfAPageReadAheadEndsWhenTheReaderTurnsAway) {
  LoadLimit limit(600);
  CApp app;
  const std::set<int> before = Engines();
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 30; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "page " + std::to_string(i),
                                              i == 3 ? "<script>" + kHold + "</script>" : ""));
  HtmlFixture h(app, pages);
  h.window->view->ResetToPage(1);
  int stuck = 0;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    CwHtml* w = WidgetOf(h, 3);
    return w && w->GetLoadingStage() != 0 && (stuck = HeldEngine(before)) != 0;
  })) << "the page read ahead never ran its script";
  CwHtml* w = WidgetOf(h, 3);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->GetLoadingStage(), 4);
  // Loading by itself, it is not started over while it is read ahead.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  BookViewWindow::TurnUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_FALSE(lt::test::ProcessEnded(stuck)) << "the page read ahead was started over";
  EXPECT_EQ(WidgetOf(h, 3), w);

  // Far enough from the book's end that the read-ahead there fills all its
  // places: it keeps nothing of where the reader was.
  h.window->view->ResetToPage(21);
  EXPECT_NE(h.ShownLoaded(21), nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n : {19, 20, 23, 24}) {
      CPageWidget* near = h.window->view->GetFlipdoc()->GetPage(n)->getWidget();
      if (!near || near->getLoadStatus() != eLoadLoaded) return false;
    }
    return true;
  })) << "the read-ahead never took the pages around the reader";
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return lt::test::ProcessEnded(stuck); }))
      << "the engine " << stuck << " spins on after the reader turned away; its page "
      << (WidgetOf(h, 3) ? "is still kept" : "went");
}

// A page left just before the main loop stalls for longer than its engine
// is given to answer keeps its engine: the answer waiting behind the stall
// counts.
TEST(HtmlStuck, APageLeftJustBeforeTheLoopStallsKeepsItsEngine) {
  CApp app;
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 8; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "page " + std::to_string(i)));
  HtmlFixture h(app, pages);
  h.window->view->ResetToPage(0);
  ASSERT_NE(h.ShownLoaded(0), nullptr);
  CwHtml* w = WidgetOf(h, 0);
  h.window->view->ResetToPage(2);
  g_usleep(gulong((CwHtml::kEngineAnswerWait + 1) * G_USEC_PER_SEC));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  BookViewWindow::TurnUntil([&] { return std::chrono::steady_clock::now() > until; });
  ASSERT_EQ(WidgetOf(h, 0), w) << "the page left is no longer kept";
  EXPECT_EQ(w->GetLoadingStage(), 4) << "a page whose engine answered lost it";
}
