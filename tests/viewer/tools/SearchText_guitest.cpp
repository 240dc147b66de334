// The search run over a book view's pages: page order and range clamping,
// the generated pages searched once per kind, centerfolds searched once, the
// scheduler paused for the run yet still serving the page waited for, Stop
// while a page loads, the searcher's answer posted to the dialog window, and
// the window given its turn whenever the run has held the thread for a
// slice.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/SearchBook.h"
#include "viewer/core/TimeSlice.h"
#include "viewer/core/events/FindDialogEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/tools/SearchText.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

using lt::test::BookViewWindow;

using lt::test::PlainSearchPages;
using lt::test::SearchPageText;

class SearchTextTest : public testing::Test {
 protected:
  void SetUp() override { w = std::make_unique<BookViewWindow>(); }
  void TearDown() override {
    w.reset();
    if (book) book->Release();
  }

  // Opens a book of the listed pages' contents, in order, in the book view.
  void Open(std::vector<SearchPageText> pages) {
    pageTexts = std::move(pages);
    book = type.MakeBook();
    w->Open(book);
    w->Turn(3);
  }
  CPage* Page(int n) { return w->view->GetFlipdoc()->GetPage(n); }
  // The page numbers of the hits the iterator visits.
  std::vector<int> HitPages() {
    std::vector<int> out;
    if (result.SetStartingIndex(0)) do
        out.push_back(result.GetPageNumIter());
      while (result.SetNextIndex());
    return out;
  }
  // Runs a search; a run still going at the deadline is stopped, so a run
  // waiting for ever on a page fails its test instead of hanging it.
  void Search(const char* text, int from, int to) {
    guint guard = g_timeout_add(
        static_cast<guint>(lt::test::kWaitDeadline.count()),
        +[](gpointer run) {
          static_cast<CSearchText*>(run)->Stop();
          return G_SOURCE_REMOVE;
        },
        &run);
    run.SetFlipview(w->view);
    run.SearchText(w->window, &result, text, false, false, from, to);
    g_source_remove(guard);
  }
  CLoadScheduler* Scheduler() { return app.getLoadScheduler(); }

  CApp app;
  std::unique_ptr<BookViewWindow> w;
  lt::test::SearchLog shared;
  std::vector<SearchPageText> pageTexts;
  lt::test::SearchPageType type{&pageTexts, &shared};
  CCustomOpf* book = nullptr;
  CSearchText run;
  CSearchTextResult result;
};

TEST_F(SearchTextTest, FindsEveryHitInPageOrderOverTheClampedRange) {
  Open(PlainSearchPages(10, {1, 4, 9}));
  const int last = w->view->GetNumberOfPages() - 1;
  ASSERT_GE(last, 9);
  EXPECT_TRUE(run.IsSearchCompleted());
  Search("word", -5, 1000);
  EXPECT_TRUE(run.IsSearchCompleted());
  EXPECT_FALSE(Scheduler()->IsPaused());
  EXPECT_EQ(HitPages(), (std::vector<int>{1, 1, 4, 4, 9, 9}));
  std::vector<int> all;
  for (int k = 0; k < 10; ++k) all.push_back(k);
  EXPECT_EQ(shared.searched, all);

  // A part of the range; then from above to: nothing, and the run ends.
  result.Empty();
  shared.searched.clear();
  Search("word", 3, 5);
  EXPECT_EQ(shared.searched, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(HitPages(), (std::vector<int>{4, 4}));
  result.Empty();
  shared.searched.clear();
  Search("word", 6, 2);
  EXPECT_TRUE(shared.searched.empty());
  EXPECT_TRUE(run.IsSearchCompleted());
  EXPECT_FALSE(Scheduler()->IsPaused());
}

TEST_F(SearchTextTest, BlankTextOrNoBookViewDoesNothing) {
  Open(PlainSearchPages(4, {1}));
  run.SearchText(w->window, &result, "word", false, false, 0, 3);  // no book view set
  run.SetFlipview(w->view);
  for (const char* blank : {"", " ", " \t\n", "\xc2\xa0"}) {
    SCOPED_TRACE(blank);
    run.SearchText(w->window, &result, PPx::CFString::FromUtf8(blank), false, false, 0, 3);
  }
  EXPECT_TRUE(shared.searched.empty());
  EXPECT_EQ(result.GetCount(), 0);
  // A run prints nothing.
  testing::internal::CaptureStdout();
  run.SearchText(w->window, &result, "word", false, false, 0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result.GetCount(), 2);
}

TEST_F(SearchTextTest, InputIsMatchedLiterallyWhateverItHolds) {
  std::vector<SearchPageText> pages = PlainSearchPages(4, {});
  pages[1].text = "a.*b (x) \\d \x01 \xF0\x9F\x98\x80 end";
  pages[2].text = "aXXb";
  Open(pages);
  for (const char* text : {".*", "(x)", "\\d", "\x01", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(text);
    result.Empty();
    Search(text, 0, 3);
    EXPECT_EQ(HitPages(), std::vector<int>{1});
  }
}

TEST_F(SearchTextTest, GeneratedPagesOfAKindAreSearchedOnceAndCenterfoldsOnTheirOddPage) {
  std::vector<SearchPageText> pages = PlainSearchPages(12, {});
  for (size_t k = 1; k < 12; ++k) pages[k].text = "word";
  pages[1].type = pages[2].type = "TocContent";
  pages[3].type = pages[4].type = pages[5].type = "IndexContent";
  pages[6].centerfold = true;  // starts on an odd page and fills two
  Open(pages);
  CPage* fold = nullptr;
  for (int p = 6; p < 10 && !fold; ++p)
    if (Page(p) && Page(p)->IsCenterfold()) fold = Page(p);
  ASSERT_NE(fold, nullptr);
  const int foldPage = fold->getPageNo();
  ASSERT_EQ(foldPage % 2, 1);
  Search("word", 0, 1000);
  // Pages 2 (contents) and 4, 5 (index) are left out; the centerfold's even
  // half too.
  std::vector<int> expected{0, 1, 3};
  for (int p = 6; p < w->view->GetNumberOfPages(); ++p)
    if (Page(p) && !(Page(p) == fold && p != foldPage)) expected.push_back(p);
  EXPECT_EQ(shared.searched, expected);
  int foldVisits = 0;
  for (int p : shared.searched) foldVisits += p == foldPage;
  EXPECT_EQ(foldVisits, 1);
}

TEST_F(SearchTextTest, APartlyLoadedPageIsStillLoadedWhileTheSchedulerIsPaused) {
  bool finish = false;
  std::vector<SearchPageText> pages = PlainSearchPages(10, {2, 7});
  pages[7].finish = &finish;
  Open(pages);
  // Page 7 loads one step and is left partly loaded, out of the queue.
  CPage* page = Page(7);
  CPageWidget* widget = page->HoldWidget();
  page->LoadWhenPossible();
  ASSERT_TRUE(w->TurnUntil([&] { return shared.loads[7] >= 1; }));
  ASSERT_EQ(widget->getLoadStatus(), eLoadPartial);
  // Loading stops (as when the view changes books): the loading thread
  // forgets the page and the queue lets go of it.
  Scheduler()->TmpStopLoading();
  ASSERT_FALSE(page->getFlags() & CPage::kQueued);
  finish = true;
  Search("word", 0, 9);
  EXPECT_EQ(HitPages(), (std::vector<int>{2, 2, 7, 7}));
  EXPECT_EQ(widget->getLoadStatus(), eLoadLoaded);
  page->ReleaseWidget();
}

TEST_F(SearchTextTest, StopWhileAPageLoadsKeepsTheEarlierHitsAndEndsTheRun) {
  bool never = false;
  std::vector<SearchPageText> pages = PlainSearchPages(10, {2, 3, 8});
  pages[5].finish = &never;
  Open(pages);
  CPage* page = Page(5);
  CPageWidget* widget = page->HoldWidget();
  page->LoadWhenPossible();
  ASSERT_TRUE(w->TurnUntil([&] { return shared.loads[5] >= 1; }));
  // Stop once the run has searched page 4 and then waited for page 5 while
  // it was served twice more (page 5 was already loading before the run, so
  // its serving alone says nothing of where the run is).
  struct Watch {
    CSearchText* run;
    lt::test::SearchLog* shared;
    int until = -1;
    bool stopped = false;
  } watch{&run, &shared};
  guint poll = g_timeout_add(
      20,
      +[](gpointer data) {
        auto* w = static_cast<Watch*>(data);
        if (w->shared->searched.size() < 5) return gboolean(G_SOURCE_CONTINUE);
        if (w->until < 0) w->until = w->shared->loads[5] + 2;
        if (w->shared->loads[5] < w->until) return gboolean(G_SOURCE_CONTINUE);
        w->stopped = true;
        w->run->Stop();
        return gboolean(G_SOURCE_REMOVE);
      },
      &watch);
  Search("word", 0, 9);
  if (!watch.stopped) g_source_remove(poll);
  EXPECT_TRUE(watch.stopped) << "the run never waited for page 5";
  EXPECT_GE(shared.loads[5], watch.until);  // served while the run waited
  EXPECT_EQ(HitPages(), (std::vector<int>{2, 2, 3, 3}));
  EXPECT_EQ(shared.searched, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(run.IsSearchCompleted());
  EXPECT_FALSE(Scheduler()->IsPaused());
  // Page 5 may finish now, so that nothing of the book outlives the test.
  never = true;
  page->LoadWhenPossible();
  EXPECT_TRUE(w->TurnUntil([&] { return widget->getLoadStatus() == eLoadLoaded; }));
  page->ReleaseWidget();
}

// The window resized while a run goes on is laid out once for its new size
// and its spread drawn again at that size, all in the turns the run gives it
// (page 6 loads only once both are done); the run finds every hit.
TEST_F(SearchTextTest, AWindowResizedDuringARunIsLaidOutAndDrawnAtItsNewSize) {
  bool finish = false;
  std::vector<SearchPageText> pages = PlainSearchPages(12, {3, 9});
  pages[6].finish = &finish;
  Open(pages);
  CCustomFlipview* view = w->view;
  ASSERT_TRUE(w->TurnUntil([&] { return !view->DrawingComing(); }));
  view->ResetToPage(4);
  // Page 6 is partly loaded when the run comes to it: the run waits.
  CPage* held = Page(6);
  held->HoldWidget();
  held->LoadWhenPossible();
  ASSERT_TRUE(w->TurnUntil([&] { return shared.loads[6] >= 1; }));
  const int left = view->getLeftPageNo(), right = view->getRightPageNo();
  const int passes = view->getLayoutPasses();
  const int oldWidth = view->getGeometry().pageWidth;
  shared.onSearch = [&](int page) {
    if (page == 2) gtk_window_resize(w->window, 960, 620);
  };
  struct Done {
    CCustomFlipview* view;
    int passes;
    bool* finish;
  } done{view, passes, &finish};
  const guint tick = gtk_widget_add_tick_callback(
      GTK_WIDGET(w->window),
      +[](GtkWidget*, GdkFrameClock*, gpointer data) {
        auto* d = static_cast<Done*>(data);
        *d->finish = d->view->getLayoutPasses() > d->passes && !d->view->SizeChangedSinceLayout() &&
                     !d->view->DrawingComing();
        return gboolean(*d->finish ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE);
      },
      &done, nullptr);
  Search("word", 0, 11);
  shared.onSearch = nullptr;
  if (!finish) gtk_widget_remove_tick_callback(GTK_WIDGET(w->window), tick);
  ASSERT_TRUE(finish) << "the resize was not done while the run went on";
  EXPECT_EQ(HitPages(), (std::vector<int>{3, 3, 9, 9}));
  EXPECT_EQ(view->getLayoutPasses(), passes + 1);
  EXPECT_GT(view->getGeometry().pageWidth, oldWidth);
  EXPECT_EQ(view->getLeftPageNo(), left);
  EXPECT_EQ(view->getRightPageNo(), right);
  // The window's port holds a drawing at the window's new size.
  GtkWidget* root = lt::gfx::GetWindowRootWidget(w->window);
  GrafPtr port = lt::gfx::CurrentWindowPort(w->window);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Width(), gtk_widget_get_allocated_width(root));
  EXPECT_EQ(port->Height(), gtk_widget_get_allocated_height(root));
  held->ReleaseWidget();
}

TEST_F(SearchTextTest, TheBookViewGoingDuringARunEndsIt) {
  Open(PlainSearchPages(10, {1, 6}));
  // The window closes (and deletes its book view) in the turn the run gives
  // the window after page 3, whose search takes a whole slice.
  bool closed = false;
  struct Close {
    BookViewWindow* w;
    bool* closed;
  } close{w.get(), &closed};
  shared.onSearch = [&](int page) {
    if (page != 3) return;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) {
          auto* c = static_cast<Close*>(data);
          delete c->w->view;
          c->w->view = nullptr;
          *c->closed = true;
          return gboolean(G_SOURCE_REMOVE);
        },
        &close, nullptr);
    lt::test::HoldForASlice();
  };
  Search("word", 0, 9);
  shared.onSearch = nullptr;
  EXPECT_TRUE(closed) << "the run ended before the view went";
  if (!closed) {
    ASSERT_TRUE(w->TurnUntil([&] { return closed; }));
  }
  EXPECT_EQ(shared.searched.size(), 4u);
  EXPECT_EQ(HitPages(), (std::vector<int>{1, 1}));
  EXPECT_TRUE(run.IsSearchCompleted());
  EXPECT_FALSE(Scheduler()->IsPaused());
}

TEST_F(SearchTextTest, GivesTheWindowTurnsWithinASliceAndPostsTheSearcherAnswer) {
  constexpr int kPages = 40;
  std::vector<SearchPageText> pages = PlainSearchPages(kPages, {});
  pages[6].answer = true;
  Open(pages);
  std::vector<std::uint32_t> answers;
  int userEvents = 0;
  constexpr std::uint32_t kUserKind = 99;
  PPx::EventTarget* target = lt::gfx::GetWindowEventTarget(w->window);
  auto id = target->InstallHandler(
      {{kEventClassFindDialog, kFindDialogSearchAnswer}, {kEventClassFindDialog, kUserKind}},
      [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
        if (e.GetKind() == kUserKind) {
          ++userEvents;
          return noErr;
        }
        std::uint32_t r = 0;
        e.GetParameter(kEventParamSearchAnswer, typeUInt32, r);
        answers.push_back(r);
        return noErr;
      });
  auto post = [&] {
    PPx::SysCarbonEvent e(kEventClassFindDialog, kUserKind);
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
    lt::event::PostEvent(e);
  };
  // Each page's search takes 2 ms and posts an event. The run gives the
  // window its turn once it has held the thread for a slice, so no event
  // waits longer than the pages a slice holds; without the turns the
  // backlog grows page by page.
  constexpr auto kPageWork = std::chrono::milliseconds(2);
  constexpr int kMostBehind = CTimeSlice::kSliceMs / 2 + 1;
  std::vector<int> lagging;
  int posted = 0;
  shared.onSearch = [&](int page) {
    if (posted - userEvents > kMostBehind) lagging.push_back(page);
    const auto until = std::chrono::steady_clock::now() + kPageWork;
    while (std::chrono::steady_clock::now() < until) {
    }
    post();
    ++posted;
  };
  Search("word", 0, kPages - 1);
  shared.onSearch = nullptr;
  EXPECT_EQ(shared.searched.size(), std::size_t(kPages));
  EXPECT_TRUE(lagging.empty()) << "page searched with more than " << kMostBehind
                               << " earlier pages' events unhandled: " << lagging.front();
  EXPECT_TRUE(w->TurnUntil([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<std::uint32_t>{1});

  // Events queued before a run are handled as it starts (the window's turn
  // is due), or at least before the pages that follow: the count of those
  // handled rises from page to page until none is left.
  constexpr int kQueued = 12;
  EXPECT_TRUE(w->TurnUntil([&] { return userEvents == posted; }));
  userEvents = 0;
  for (int i = 0; i < kQueued; ++i) post();
  std::vector<int> handled;
  shared.onSearch = [&](int) { handled.push_back(userEvents); };
  Search("word", 0, 11);
  shared.onSearch = nullptr;
  ASSERT_EQ(handled.size(), 12u);
  for (std::size_t i = 0; i < handled.size(); ++i) {
    const int before = i ? handled[i - 1] : 0;
    EXPECT_TRUE(handled[i] > before || before == kQueued)
        << "no queued event handled before page " << i << ": " << handled[i];
  }
  EXPECT_EQ(userEvents, kQueued);
  target->RemoveHandler(id);
}

}  // namespace
