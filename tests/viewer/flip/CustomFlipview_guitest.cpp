// The book view in a real window over a book of image pages: attaching and
// announcing a book, resizing, the page records of the first and the last
// spread, a reset request posted across a book change, and a screenshot of the
// first two spreads of a window compared with reference pictures.
// LT_UPDATE_FLIPVIEW_GOLDEN=1 writes the references anew.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "tests/support/BookStandins.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/ImageBook.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackgroundMgr.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageWidget.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

std::uint32_t PixelOf(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

bool Near(std::uint32_t a, std::uint32_t b) { return lt::test::NearColour(a, b, 24); }

// A window with the book view filling it, over a book of `pages` image pages
// opened the way the main window opens a package.
class FlipviewTest : public testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<lt::test::BookViewWindow>(nullptr, 800, 500, /*withAnimator=*/false);
    window = w->window;
    view = w->view;
  }
  void TearDown() override { w.reset(); }

  void Turn(int times = 1) { w->Turn(times); }
  // A book of `pages` image contents, each a picture of its own colour.
  CCustomOpf* MakeBook(int pages, int pictureW = 300, int pictureH = 400) {
    return w->MakeBook(pages, pictureW, pictureH);
  }
  // Attach, then announce the contents, as the main window does.
  void Open(CCustomOpf* book) { w->Open(book); }
  // Runs the loading thread until the shown pages' images are loaded.
  void LoadShownPages() {
    CLoadThread* thread = app.getLoadScheduler()->getLoadThread();
    lt::test::WaitUntil([&] { return ShownPagesLoaded(); }, lt::test::kWaitDeadline,
                        [&] {
                          app.getIdlingServer()->Dispatcher(nullptr, true);
                          lt::test::WaitUntil([&] { return thread->Suspended(); },
                                              lt::test::kWaitDeadline, lt::test::ThreadTurn);
                          Turn();
                        });
    Turn(10);
  }
  bool ShownPagesLoaded() {
    for (int n : {view->getLeftPageNo(), view->getRightPageNo()}) {
      if (!view->InPageRange(n)) continue;
      CPage* page = view->GetPage(n);
      if (page && (!page->getImage() || page->getImage()->getLoadStatus() != eLoadLoaded))
        return false;
    }
    return true;
  }
  IContent* ContentAt(int n) { return view->GetFlipdoc()->GetContent(n); }

  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
};

// The application's start-up hold ends once a spread has been drawn with its
// pictures and has reached the screen; a spread still waiting for its
// pictures keeps it.
TEST_F(FlipviewTest, TheStartupHoldEndsOnceTheLoadedSpreadIsOnTheScreen) {
  // The idle loop loads pictures by itself; keep it from doing so until the
  // hold has been seen kept by a spread without them.
  app.getIdlingServer()->Preempt();
  Open(MakeBook(6));
  Turn(10);
  ASSERT_FALSE(ShownPagesLoaded());
  EXPECT_TRUE(app.InStartupHold()) << "the cover's picture is not in yet";
  app.getIdlingServer()->UnPreempt();
  LoadShownPages();
  const auto loaded = std::chrono::steady_clock::now();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !app.InStartupHold(); }, lt::test::kWaitDeadline,
                                  [&] { Turn(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - loaded,
            std::chrono::milliseconds(CApp::kStartupHoldLimitMs))
      << "ended by the picture's paint, not by the hold's limit";
}

TEST_F(FlipviewTest, AttachingAndAnnouncingABookResetToPageZero) {
  CCustomOpf* book = MakeBook(6);
  view->SetOpf(book);
  EXPECT_EQ(view->getLeftPageNo(), -1);
  EXPECT_EQ(view->getRightPageNo(), 0);
  EXPECT_EQ(view->GetFlipdoc()->getActivatingView(), static_cast<ICustomOpfListener*>(view));

  // Before its contents are announced the book has no pages: the view shows
  // the renderer's blank picture.
  GrafPtr port = lt::gfx::GetWindowPort(window);
  ASSERT_NE(port, nullptr);
  cairo_t* cr = cairo_create(port->surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  view->DisplayBook();
  cairo_surface_flush(port->surface);
  const auto* row = reinterpret_cast<const std::uint32_t*>(
      cairo_image_surface_get_data(port->surface) +
      250 * size_t(cairo_image_surface_get_stride(port->surface)));
  EXPECT_EQ(row[600] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(row[200] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_FALSE(app.FlipSoundPending()) << "no spread drawn: the flip sound is not opened yet";

  w->books.back().Announce();
  EXPECT_TRUE(app.FlipSoundPending()) << "a spread drawn: the flip sound opens";
  EXPECT_EQ(view->getNumberOfPages(), 6);
  EXPECT_EQ(view->getLeftPageNo(), -1);
  EXPECT_EQ(view->getRightPageNo(), 0);
  EXPECT_FALSE(view->IsLPagePresent());
  EXPECT_TRUE(view->IsRPagePresent());
  ASSERT_NE(view->getObserver()->getRWidget(), nullptr);
  EXPECT_EQ(view->getObserver()->getLWidget(), nullptr);
  EXPECT_EQ(view->getHistory()->GetCount(), 1);

  // Elsewhere, then the book is announced again: back to the front cover.
  view->ResetToPage(3);
  EXPECT_EQ(view->getLeftPageNo(), 3);
  EXPECT_EQ(view->getRightPageNo(), 4);
  w->books.back().Announce();
  EXPECT_EQ(view->getRightPageNo(), 0);
  Turn(10);  // the reset posted by the layout pass keeps page 0
  EXPECT_EQ(view->getRightPageNo(), 0);

  // Detaching releases what the view held.
  view->SetOpf(nullptr);
  EXPECT_EQ(view->getObserver()->getRWidget(), nullptr);
  EXPECT_EQ(view->getImageCache()->GetCount(), 0);
  EXPECT_EQ(view->getNumberOfPages(), 0);
}

// A page type whose contents take more pages the lower the page content is,
// as flowing text does: one page at fullHeight or more, one more for every 8
// pixels below it.
class FlowPageType : public lt::test::FakePageType {
 public:
  FlowPageType() : FakePageType("flow", "text/x-flow", ".flow") { countFollowsSize = true; }
  int GetNumPages(IContent*, int, int height) override {
    return 1 + std::max(0, (fullHeight - height) / 8);
  }
  int fullHeight = 0;
};

// A page type whose load step, on the loading thread, goes on until it is
// told to stop (or a deadline passes), waiting the way a page waits for a
// picture being made.
class StallingPageType : public lt::test::FakePageType {
 public:
  StallingPageType() : FakePageType("stall", "image/x-stall", ".stall") {}
  CPageWidget* CreateWidget(CObject* page, int, int, int) override {
    return new Widget(page, this);
  }
  bool inStep = false;
  bool stopAsked = false;

 private:
  class Widget : public CPluginPageWidget {
   public:
    Widget(CObject* page, StallingPageType* type) : CPluginPageWidget(page, 0), m_Type(type) {}
    ELoadStatus ThreadedLoad(ILoadThread*) override {
      m_Type->inStep = true;
      const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
      LEventSemaphore pause;
      while (!m_Type->stopAsked && std::chrono::steady_clock::now() < end) pause.Wait(5);
      m_Type->inStep = false;
      return eLoadNotLoaded;
    }
    void StopLoading() override { m_Type->stopAsked = true; }

   private:
    StallingPageType* m_Type;
  };
};

// The pages of a book taken off the view go with it: a page load step under
// way on the loading thread is stopped and has ended before the view lets go
// of the book, so that the step never reads a book that is gone.
TEST_F(FlipviewTest, TakingTheBookOffEndsAPageLoadUnderWayFirst) {
  CCustomOpf* book = MakeBook(4);
  StallingPageType stall;
  lt::test::ImageBook& images = w->books.back();
  images.provider.items[0] = {"stall", "cover.stall", "image/x-stall"};
  images.provider.factories.AddTail(&stall);
  images.provider.factories.AddTail(CPluginPageFactory::PageFactories.GetHead());
  Open(book);
  ASSERT_EQ(view->getRightPageNo(), 0);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return stall.inStep; }, lt::test::kWaitDeadline,
                                  [&] {
                                    app.getIdlingServer()->Dispatcher(nullptr, true);
                                    lt::test::ThreadTurn();
                                    Turn();
                                  }));
  view->SetOpf(nullptr);
  EXPECT_TRUE(stall.stopAsked);
  EXPECT_FALSE(stall.inStep) << "the step still runs after the book went";
  EXPECT_TRUE(app.getLoadScheduler()->getLoadThread()->Suspended());
}

TEST_F(FlipviewTest, ResizingKeepsTheContentOfTheLeftPage) {
  // The book's second content flows: a smaller window gives it more pages,
  // so every later content moves to a later page.
  CCustomOpf* book = MakeBook(16);
  FlowPageType flow;
  lt::test::ImageBook& images = w->books.back();
  images.provider.items[1] = {"flow", "text.flow", "text/x-flow"};
  images.provider.factories.AddTail(&flow);
  images.provider.factories.AddTail(CPluginPageFactory::PageFactories.GetHead());
  Open(book);
  ASSERT_EQ(view->getNumberOfPages(), 16);
  flow.fullHeight = view->GetFlipdoc()->getGeometry()->m_ContentHeight;
  for (bool post : {false, true}) {
    SCOPED_TRACE(post);
    view->ResetToPage(5);
    IContent* left = ContentAt(view->getLeftPageNo());
    ASSERT_NE(left, nullptr);
    const int spineBefore = view->getGeometry().spineX;
    view->SetFrame(CGRectMake(0, 0, post ? 640 : 720, post ? 420 : 460));
    view->Resize(post);
    if (post) Turn(10);  // the reset goes through the view's own event
    EXPECT_NE(view->getGeometry().spineX, spineBefore);
    const int first = view->GetFlipdoc()->GetPageNoOfContent(left);
    // The content has left the spread 5/6; the view followed it.
    EXPECT_GT(first, 6);
    EXPECT_TRUE(first == view->getLeftPageNo() || first == view->getRightPageNo())
        << "content on page " << first << ", spread " << view->getLeftPageNo() << "/"
        << view->getRightPageNo();
  }
  view->SetOpf(nullptr);
}

// A new window size is laid out in a turn of its own: the frame that shows
// the window at its new size and the frame after it are painted before the
// layout runs, so neither waits for it. Once it has run, the shown spread's
// pages are made at the new size.
TEST_F(FlipviewTest, ANewSizeIsLaidOutAfterTheNextFrameAndTheShownSpreadFollows) {
  Open(MakeBook(8));
  ASSERT_TRUE(w->TurnUntil([&] { return !view->SizeChangedSinceLayout(); }));
  view->ResetToPage(2);  // a spread of two pages
  LoadShownPages();
  auto shownSizes = [&] {
    std::vector<std::pair<int, int>> sizes;
    for (int n : {view->getLeftPageNo(), view->getRightPageNo()}) {
      CPage* page = view->InPageRange(n) ? view->GetPage(n) : nullptr;
      CImage* image = page ? page->getImage() : nullptr;
      Rect b{};
      if (image) image->GetBounds(b);
      sizes.emplace_back(b.right - b.left, b.bottom - b.top);
    }
    return sizes;
  };
  auto expected = [&] {
    const CCustomFlipview::Geometry& g = view->getGeometry();
    return std::vector<std::pair<int, int>>(2, {g.pageWidth, g.pageHeight});
  };
  ASSERT_EQ(shownSizes(), expected()) << "the pages are made at the size of the layout";
  const int oldWidth = view->getGeometry().pageWidth;

  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  ASSERT_NE(clock, nullptr);
  struct Watch {
    CCustomFlipview* view;
    GdkFrameClock* clock;
    gint64 sizedFrame = -1;
    int passes = 0;
    std::vector<std::pair<gint64, int>> painted;  // frame, layout passes then
  } watch{view, clock, -1, view->getLayoutPasses(), {}};
  GtkWidget* root = gtk_bin_get_child(GTK_BIN(window));
  const gulong sized = g_signal_connect_after(
      root, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer p) {
        auto* watch = static_cast<Watch*>(p);
        if (watch->sizedFrame < 0 && watch->view->SizeChangedSinceLayout())
          watch->sizedFrame = gdk_frame_clock_get_frame_counter(watch->clock);
      }),
      &watch);
  const gulong painted = g_signal_connect_after(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer p) {
        auto* watch = static_cast<Watch*>(p);
        watch->painted.emplace_back(gdk_frame_clock_get_frame_counter(clock),
                                    watch->view->getLayoutPasses());
      }),
      &watch);
  const int before = watch.passes;
  gtk_window_resize(window, 900, 580);
  ASSERT_TRUE(w->TurnUntil(
      [&] { return view->getLayoutPasses() > before && !view->SizeChangedSinceLayout(); }));
  g_signal_handler_disconnect(root, sized);
  g_signal_handler_disconnect(clock, painted);
  EXPECT_EQ(view->getLayoutPasses(), before + 1);
  ASSERT_GE(watch.sizedFrame, 0);
  for (gint64 frame : {watch.sizedFrame, watch.sizedFrame + 1}) {
    auto at = std::find_if(watch.painted.begin(), watch.painted.end(),
                           [&](const auto& p) { return p.first == frame; });
    ASSERT_NE(at, watch.painted.end()) << "frame " << frame << " painted";
    EXPECT_EQ(at->second, before) << "frame " << frame << " waited for the layout";
  }

  LoadShownPages();
  EXPECT_NE(view->getGeometry().pageWidth, oldWidth);
  EXPECT_EQ(shownSizes(), expected());
  view->SetOpf(nullptr);
}

TEST_F(FlipviewTest, KeepAspectCentresTheBookInTheSpareSpace) {
  Open(MakeBook(4));
  CFlipdoc* doc = view->GetFlipdoc();
  // Another view is the document's activating view: this one keeps the
  // book's proportions inside its own frame.
  struct Other : ICustomOpfListener {
    void OL_ReleaseContents(CCustomOpf*) override {}
    void OL_NewContents(CCustomOpf*) override {}
    void OL_ResetContents(CCustomOpf*) override {}
    void OL_ViewdocChanged(CViewdoc*) override {}
    Rect GetClientRectangle() override { return Rect{0, 0, 400, 800}; }
  } other;
  doc->SetActivatingView(&other);
  view->SetFrame(CGRectMake(0, 0, 1000, 400));  // wider than 2:1
  view->Resize(false);
  EXPECT_EQ(view->getBookOffset().h, (1000 - 800) / 2);
  EXPECT_EQ(view->getBookOffset().v, 0);
  EXPECT_FALSE(view->getActivatable());
  view->SetFrame(CGRectMake(0, 0, 800, 600));  // taller
  view->Resize(false);
  EXPECT_EQ(view->getBookOffset().h, 0);
  EXPECT_EQ(view->getBookOffset().v, (600 - 400) / 2);
  doc->SetActivatingView(view);
}

TEST_F(FlipviewTest, FirstAndLastSpreadRecords) {
  // 5 contents: the last one (the back cover) goes on a left page, so the
  // pages are 0 to 3, a blank right page 4, and 5.
  Open(MakeBook(5));
  ASSERT_EQ(view->getNumberOfPages(), 6);
  ASSERT_EQ(view->GetPage(4), nullptr);

  // Beyond the last page: the left side of the spread after it shows the
  // default left background, its right side is empty; a blank page inside
  // the book shows the default background of its side. A page with its image
  // is drawn from that image, with no snapshot of it.
  struct Case {
    int pageNo;
    bool page, image, own, draw;
  } cases[] = {{-1, false, false, false, false},
               {0, true, true, false, true},
               {6, false, false, false, false},
               {7, false, false, true, true},
               {4, false, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageNo);
    PageParameters record;
    view->PreparePageParam(&record, c.pageNo, eUsageNormal, false);
    EXPECT_EQ(record.pageNo, c.pageNo);
    EXPECT_EQ(record.page != nullptr, c.page);
    EXPECT_EQ(record.pageImage != nullptr, c.image);
    EXPECT_EQ(record.ownImage != nullptr, c.own);
    EXPECT_EQ(record.drawFlag, c.draw);
    EXPECT_EQ(record.widget, nullptr);
    EXPECT_FALSE(record.centerfold);
    EXPECT_FALSE(record.coverFlag);
    if (c.own && !c.page) {
      const ESide side = c.pageNo % 2 ? eLeftSide : eRightSide;
      CImage* background = view->GetFlipdoc()->getPageBgdMgr()->DefaultImage(false, side);
      ASSERT_NE(background, nullptr);
      Rect b{}, o{};
      background->GetBounds(b);
      record.ownImage->GetBounds(o);
      EXPECT_TRUE(Near(PixelOf(record.ownImage, o.right / 2, o.bottom / 2),
                       PixelOf(background, b.right / 2, b.bottom / 2)));
    }
    if (record.pageImage) record.page->ReleaseImage();
    DestroyImage(&record);
  }
}

TEST_F(FlipviewTest, PostedResetIgnoresAContentOfAnotherBook) {
  CCustomOpf* first = MakeBook(8);
  Open(first);
  view->ResetToPage(5);
  IContent* stale = ContentAt(5);
  PPx::SysCarbonEvent reset(kEventClassFlipview, kFlipviewResetToContent);
  CCustomFlipview::SetContentParameter(reset, stale);
  reset.SetParameter(kEventParamPostTarget, typeEventTargetRef, view->GetRef());
  lt::event::PostEvent(reset);

  // Another book replaces the first, which goes away, before the event runs.
  Open(MakeBook(4));
  w->books.pop_front();
  Turn(10);
  EXPECT_EQ(view->getRightPageNo(), 0);
  EXPECT_EQ(view->getNumberOfPages(), 4);

  // The same request with a content of the open book is carried out.
  PPx::SysCarbonEvent again(kEventClassFlipview, kFlipviewResetToContent);
  CCustomFlipview::SetContentParameter(again, ContentAt(3));
  EXPECT_EQ(view->SendEvent(again), noErr);
  EXPECT_EQ(view->getLeftPageNo(), 3);
}

// ---- the flip observer ----------------------------------------------------

// A flip from the spread (1, 2) to (3, 4): its faces are pages 2 and 3.
TEST_F(FlipviewTest, ObserverMovesPagesAsAFlipLiftsAndLands) {
  Open(MakeBook(10));
  view->ResetToPage(2);
  CFlipObserver* observer = view->getObserver();
  observer->OnBeforeUnPresenting(eCausedByBeforeNavigation, view->getActivatable());
  EXPECT_EQ(observer->getRWidget(), nullptr);

  PageParameters leftFace, rightFace;
  view->PreparePageParam(&leftFace, 2, eUsageFlipping, true);
  view->PreparePageParam(&rightFace, 3, eUsageFlipping, true);
  ASSERT_NE(rightFace.widget, nullptr);
  EXPECT_FALSE(leftFace.drawFlag);
  EXPECT_EQ(leftFace.snapAge, -1) << "a face is copied when its page lifts";

  observer->FlipLifting(nullptr, &leftFace, &rightFace, eRightSide);
  EXPECT_EQ(view->getRightPageNo(), 4) << "the page under the lifted leaf";
  EXPECT_EQ(view->getLeftPageNo(), 1);

  CPageWidget* landed = rightFace.widget;
  const int holds = landed->HoldCount();
  observer->FlipLanding(nullptr, &leftFace, &rightFace, eLeftSide);
  EXPECT_EQ(view->getLPageNo(), 3);
  EXPECT_EQ(view->getLeftPageNo(), 3);
  EXPECT_EQ(observer->getLLandedWidget(), landed);
  EXPECT_EQ(rightFace.widget, nullptr) << "the observer took the widget over";
  EXPECT_EQ(observer->getLandingSide(), eLeftSide);
  EXPECT_EQ(observer->getLListenedPage(), rightFace.page);
  EXPECT_EQ(landed->HoldCount(), holds);

  // Read-ahead after a turn onward: beyond the right page, forwards.
  view->setRPageNo(4);
  int a = 0, b = 0, step = 0;
  observer->PrestreamFrontiers(a, b, step);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(step, 1);

  // After the run the landed widget becomes the presented left widget, with
  // the hold it brought.
  view->SetCurrentPage(4);
  observer->OnBeforePresenting(eCausedByNavigation, view->getActivatable());
  EXPECT_EQ(observer->getLWidget(), landed);
  EXPECT_EQ(landed->HoldCount(), holds);
  EXPECT_EQ(observer->getLLandedWidget(), nullptr);

  for (PageParameters* face : {&leftFace, &rightFace}) {
    ReleaseWidget(face->widget);
    DestroyImage(face);
    if (face->pageImage) face->page->ReleaseImage();
  }
}

TEST_F(FlipviewTest, ShowingTheSameSpreadAgainKeepsTheHoldsBalanced) {
  Open(MakeBook(8));
  view->ResetToPage(4);
  CFlipObserver* observer = view->getObserver();
  CPageWidget* left = observer->getLWidget();
  CPageWidget* right = observer->getRWidget();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const int leftHolds = left->HoldCount(), rightHolds = right->HoldCount();
  const int cached = observer->getWidgetCache()->GetCount();  // page 0's, shown before
  view->ResetToPage(4);
  view->RefreshPage(4);
  EXPECT_EQ(observer->getLWidget(), left);
  EXPECT_EQ(observer->getRWidget(), right);
  EXPECT_EQ(left->HoldCount(), leftHolds);
  EXPECT_EQ(right->HoldCount(), rightHolds);
  EXPECT_EQ(observer->getWidgetCache()->GetCount(), cached);

  // Another spread: the old widgets go to the widget cache, one hold each.
  view->ResetToPage(6);
  EXPECT_EQ(observer->getWidgetCache()->GetCount(), cached + 2);
  EXPECT_TRUE(observer->getWidgetCache()->Exists(left->getPage()));
  EXPECT_EQ(left->HoldCount(), leftHolds);

  view->ClearAllCache();
  EXPECT_EQ(observer->getWidgetCache()->GetCount(), 0);
  EXPECT_EQ(observer->getLWidget(), nullptr);
  EXPECT_EQ(view->getImageCache()->GetCount(), 0);
}

TEST_F(FlipviewTest, ScreenshotsOfTheFirstTwoSpreads) {
  Open(MakeBook(6, 240, 300));
  const std::string out = std::string(LT_BINARY_DIR) + "/flipview_shots";
  std::filesystem::create_directories(out);
  const bool update = std::getenv("LT_UPDATE_FLIPVIEW_GOLDEN") != nullptr;

  struct Shot {
    int resetTo;  // -1: as opened
    const char* name;
    int left, right;
  } shots[] = {{-1, "spread_0.png", -1, 0}, {2, "spread_1_2.png", 1, 2}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    if (s.resetTo >= 0) view->ResetToPage(s.resetTo);
    EXPECT_EQ(view->getLeftPageNo(), s.left);
    EXPECT_EQ(view->getRightPageNo(), s.right);
    // The picture of each shown page sits in the middle of its page once the
    // pages are loaded (a late layout pass of the window loads them again).
    const CCustomFlipview::Geometry& g = view->getGeometry();
    GrafPtr port = lt::gfx::GetWindowPort(window);
    ASSERT_NE(port, nullptr);
    auto portPixel = [&](int x, int y) {
      cairo_surface_flush(port->surface);
      return reinterpret_cast<const std::uint32_t*>(
                 cairo_image_surface_get_data(port->surface) +
                 size_t(y) * cairo_image_surface_get_stride(port->surface))[x] &
             0xFFFFFF;
    };
    const int midY = (g.rightPage.top + g.rightPage.bottom) / 2;
    lt::test::WaitUntil(
        [&] {
          return ShownPagesLoaded() &&
                 Near(portPixel((g.rightPage.left + g.rightPage.right) / 2, midY),
                      lt::test::ImageBookColour(s.right));
        },
        lt::test::kWaitDeadline, [&] { LoadShownPages(); });
    ASSERT_TRUE(ShownPagesLoaded());
    EXPECT_TRUE(Near(portPixel((g.rightPage.left + g.rightPage.right) / 2, midY),
                     lt::test::ImageBookColour(s.right)));
    if (s.left >= 0)
      EXPECT_TRUE(Near(portPixel((g.leftPage.left + g.leftPage.right) / 2, midY),
                       lt::test::ImageBookColour(s.left)));
    else
      EXPECT_FALSE(Near(portPixel((g.leftPage.left + g.leftPage.right) / 2, midY),
                        lt::test::ImageBookColour(0)));

    // The window shows the spread once GTK has laid it out and painted it
    // (and the pages are drawn with their final images).
    const std::string shot = out + "/" + s.name;
    const std::string reference = std::string(LT_TEST_DATA) + "/flipview/" + s.name;
    const int cx = (g.rightPage.left + g.rightPage.right) / 2;
    bool shown = false;
    double d = -1;
    lt::test::WaitUntil([&] {
      gtk_widget_queue_draw(GTK_WIDGET(window));
      Turn(3);
      if (!lt::test::Screenshot(window, shot)) return false;
      cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
      if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(png) + size_t(midY) * cairo_image_surface_get_stride(png));
        shown = Near(row[cx] & 0xFFFFFF, lt::test::ImageBookColour(s.right));
      }
      cairo_surface_destroy(png);
      return shown &&
             (update || ((d = lt::test::PngDifference(shot, reference)) >= 0 && d <= 0.01));
    });
    EXPECT_TRUE(shown) << "the window never showed the spread";
    if (update) {
      std::filesystem::create_directories(std::string(LT_TEST_DATA) + "/flipview");
      std::filesystem::copy_file(shot, reference,
                                 std::filesystem::copy_options::overwrite_existing);
      d = lt::test::PngDifference(shot, reference);
    }
    EXPECT_GE(d, 0.0) << "reference missing or of another size";
    EXPECT_LE(d, 0.01) << s.name << " differs from its reference in " << d * 100
                       << "% of the pixels";
  }
  // Loaded pages were drawn straight from their page images: no page-sized
  // snapshot was made for them.
  EXPECT_EQ(view->GetSpareSnapshotCount(), 0);
}

}  // namespace
