// An overview page shown live in a book view in a window: a cell's tooltip
// waits for the tooltip delay and then stays where it opened, a click on a
// cell's picture loads that page at once and shows it enlarged with the
// book's audio paused around the zoom window, and a click on a cell's title
// turns the book to that page. While the page loads, its view shows each
// newly loaded picture in its place.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/HelpTag.h"
#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "platform/events/WindowEvents.h"
#include "tests/support/BookStandins.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/IndexedBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ToolTip.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/ZoomRequests.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/pagetypes/overview/Thumbnail.h"
#include "viewer/pagetypes/overview/pfOverview.h"

namespace {

// Records what the zoom window was asked to show and in what state.
struct ZoomRecorder : IZoomRequests {
  std::vector<std::string>* log = nullptr;
  CPageWidget* widget = nullptr;
  ELoadStatus status = eLoadNotLoaded;
  unsigned char style = 0;
  // What the zoom window does while it is up (it turns the main loop).
  std::function<void()> up;
  void ZoomWidget(WindowRef, CPageWidget* w, bool wholePage, CGPoint*) override {
    log->push_back(wholePage ? "zoom page" : "zoom picture");
    widget = w;
    status = w->getLoadStatus();
    style = w->getWidgetStyle();
    if (up) up();
  }
  void PreviewPDFLink(WindowRef, const PPx::CFString&, const PPx::CFString&) override {
    log->push_back("pdf");
  }
  void PreviewWebPage(WindowRef, const PPx::CFString&, const PPx::CFString&,
                      const PPx::CFString&) override {
    log->push_back("web");
  }
};

CGPoint At(CThumbnail* cell, double fx, double y) {
  CGRect f{};
  cell->GetFrame(f);
  return CGPoint{f.origin.x + f.size.width * fx, f.origin.y + y};
}

class OverviewHover : public testing::Test {
 protected:
  void SetUp() override {
    OverviewInitialization();
    ASSERT_TRUE(shown.Show(w.view, folder, {"ov", "", "application/x-tmb"}));
    view = shown.view;
    book = shown.book;
    overview = dynamic_cast<CwOverview*>(shown.FirstWidget());
    ASSERT_NE(overview, nullptr) << "page 0 is the overview";
    ASSERT_EQ(overview->getItems()->GetCount(), 6);
  }
  void TearDown() override {
    lt::gfx::HideHelpTag();
    CToolTip::SetDelay(savedDelay);
  }
  CThumbnail* Cell(int i) {
    return static_cast<CThumbnail*>(
        overview->getItems()->GetAt(overview->getItems()->FindIndex(i)));
  }

  CApp app;
  lt::test::BookViewWindow w{nullptr, 900, 600};
  std::string folder = lt::test::MakeTempDir("ovhover");
  lt::test::IndexedBookView shown;
  const lt::test::FakeProvider& provider = shown.provider;
  CCustomOpf* book = nullptr;
  CCustomFlipview* view = nullptr;
  CwOverview* overview = nullptr;
  double savedDelay = CToolTip::GetDelay();
};

}  // namespace

TEST_F(OverviewHover, TooltipWaitsForTheDelayThenStaysWhereItOpened) {
  CToolTip::SetDelay(0.3);
  CThumbnail* cell = Cell(1);
  const int T = cell->getTitleHeight();
  const auto start = std::chrono::steady_clock::now();
  overview->SetWidgetCursor(At(cell, 0.25, T + 10));
  ASSERT_EQ(overview->getHovered(), cell);
  EXPECT_FALSE(cell->getToolTipShown());
  EXPECT_FALSE(lt::gfx::HelpTagVisible());
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    overview->SetWidgetCursor(At(cell, 0.25, T + 10));
    return cell->getToolTipShown();
  }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(lt::gfx::HelpTagVisible());
  EXPECT_EQ(cell->getToolTip()->getContent(),
            FormFullPath(PPx::CFString(provider.base.c_str()), PPx::CFString("p2.jpg")));
  EXPECT_EQ(CThumbnail::curSide, 1);
  const Rect opened = cell->getToolTip()->getHotRect();

  // Across to the cell's right half and into its title: the tag stays put.
  overview->SetWidgetCursor(At(cell, 0.75, 3));
  EXPECT_EQ(CThumbnail::curSide, 1);
  const Rect now = cell->getToolTip()->getHotRect();
  EXPECT_TRUE(now.top == opened.top && now.left == opened.left);
  EXPECT_EQ(LastIdxCursor(), kIdxLineCursor);

  // Onto the next cell: the old tag goes and the delay starts again.
  overview->SetWidgetCursor(At(Cell(2), 0.75, T + 10));
  EXPECT_FALSE(cell->getToolTipShown());
  EXPECT_FALSE(Cell(2)->getToolTipShown());
  EXPECT_EQ(LastIdxCursor(), kIdxZoomCursor);
}

TEST_F(OverviewHover, PictureClickLoadsThePageAndZoomsItWithTheAudioPaused) {
  std::vector<std::string> log;
  ZoomRecorder zoom;
  zoom.log = &log;
  IZoomRequests* before = IZoomRequests::Get();
  IZoomRequests::Set(&zoom);
  PPx::EventTarget* events = lt::gfx::GetWindowEventTarget(view->GetOwnerWindow());
  ASSERT_NE(events, nullptr);
  auto id = events->InstallHandler(
      {{kEventClassMainframe, kMainframeResumeAudio}, {kEventClassMainframe, kMainframePauseAudio}},
      [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
        log.push_back("audio " + std::to_string(e.GetKind()));
        return OSStatus(noErr);
      });

  CThumbnail* cell = Cell(5);  // the page farthest from the spread shown
  CFlipdoc* doc = book->getFlipdoc();
  CPage* target = doc->GetPage(doc->GetPageNoOfContent(cell->getContent()));
  ASSERT_NE(target, nullptr);
  CPageWidget* widget = target->HoldWidget();  // kept to look at it after the zoom
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->getLoadStatus(), eLoadLoaded) << "the page is not loaded yet";
  const unsigned char style = widget->getWidgetStyle();
  ASSERT_NE(style, 1);
  const int holds = widget->HoldCount();

  CGPoint onPicture = At(cell, 0.5, cell->getTitleHeight() + 20);
  overview->SetWidgetCursor(onPicture);
  ASSERT_EQ(overview->getHovered(), cell);
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  overview->MouseClick(click, onPicture);

  EXPECT_EQ(log, (std::vector<std::string>{"audio 43", "zoom page", "audio 42"}));
  EXPECT_EQ(zoom.widget, widget);
  EXPECT_EQ(zoom.status, eLoadLoaded) << "loaded before the zoom window opened";
  EXPECT_EQ(zoom.style, 1);
  EXPECT_EQ(widget->getWidgetStyle(), style);
  EXPECT_EQ(widget->HoldCount(), holds) << "the zoom's hold was given back";
  EXPECT_EQ(overview->getHovered(), nullptr);
  EXPECT_FALSE(cell->getHiLight());

  target->ReleaseWidget();
  events->RemoveHandler(id);
  IZoomRequests::Set(before);
}

// The zoom window turns the main loop while the zoom holds the page: a
// window's close that comes meanwhile (it would delete the book under the
// zoom) is carried out once the zoom is over, and only once.
TEST_F(OverviewHover, AWindowsCloseDuringTheZoomIsCarriedOutAfterIt) {
  std::vector<std::string> log;
  ZoomRecorder zoom;
  zoom.log = &log;
  IZoomRequests* before = IZoomRequests::Get();
  IZoomRequests::Set(&zoom);
  int closes = 0;
  bool zooming = false, closedInZoom = false;
  const auto id = PPx::GetApplicationEventTarget().InstallHandler(
      {{kEventClassWindow, kEventWindowClose}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
        closedInZoom = closedInZoom || zooming;
        ++closes;
        return OSStatus(noErr);
      });
  zoom.up = [&] {
    zooming = true;
    lt::event::PostEvent(PPx::SysCarbonEvent(kEventClassWindow, kEventWindowClose));
    EXPECT_TRUE(lt::test::WaitUntil([] { return lt::event::PendingEvents() == 0; }));
    zooming = false;
  };

  CThumbnail* cell = Cell(4);
  CGPoint onPicture = At(cell, 0.5, cell->getTitleHeight() + 20);
  overview->SetWidgetCursor(onPicture);
  ASSERT_EQ(overview->getHovered(), cell);
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  overview->MouseClick(click, onPicture);
  EXPECT_EQ(log, (std::vector<std::string>{"zoom page"}));
  EXPECT_FALSE(closedInZoom) << "the close ran inside the zoom window's loop";
  EXPECT_TRUE(lt::test::BookViewWindow::TurnUntil([&] { return closes > 0; }))
      << "the close was lost";
  EXPECT_TRUE(lt::test::BookViewWindow::TurnUntil([] { return lt::event::PendingEvents() == 0; }));
  EXPECT_EQ(closes, 1);

  PPx::GetApplicationEventTarget().RemoveHandler(id);
  IZoomRequests::Set(before);
}

TEST_F(OverviewHover, TitleClickTurnsToTheCellsPage) {
  CThumbnail* cell = Cell(3);
  const int wanted = cell->getContent()->getAuxData();
  CGPoint onTitle = At(cell, 0.5, 3);
  overview->SetWidgetCursor(onTitle);
  EXPECT_EQ(LastIdxCursor(), kIdxLineCursor);
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  CPage* page = overview->getPage();
  page->HoldWidget();  // the turn must not take the widget away under the test
  overview->MouseClick(click, onTitle);
  EXPECT_EQ(overview->getHovered(), nullptr);
  ASSERT_TRUE(w.Settle());
  EXPECT_TRUE(view->getLeftPageNo() == wanted || view->getRightPageNo() == wanted)
      << "shown " << view->getLeftPageNo() << "/" << view->getRightPageNo() << ", wanted "
      << wanted;
  page->ReleaseWidget();
}

TEST_F(OverviewHover, WhileLoadingTheViewShowsEachNewPictureInPlace) {
  // The loading thread is held off: the test makes the passes and ends each
  // as the loader does.
  CLoadScheduler* scheduler = app.getLoadScheduler();
  scheduler->Pause();
  GtkWidget* page = overview->GetSysView();
  ASSERT_TRUE(lt::test::Pump([&] {
    GtkAllocation a{};
    gtk_widget_get_allocation(page, &a);
    return scheduler->getLoadThread()->getAgent() == nullptr && a.width > 1;
  }));

  int ox = 0, oy = 0;
  shown.PortOrigin(overview, ox, oy);
  CGRect frame{};
  overview->GetFrame(frame);
  ASSERT_GT(frame.origin.x, 0) << "the right-hand page";
  auto pixel = [&](double x, double y) { return shown.PortPixel(ox + int(x), oy + int(y)); };
  auto blank = [&] { shown.BlankPort(); };
  // A cell on the window: its outline's corner where the cell sits on the
  // page, and its page's green picture in the middle of its picture area.
  auto shown = [&](CThumbnail* cell) {
    CGRect f{};
    cell->GetFrame(f);
    const CGRect a = cell->ImageRect();
    const std::uint32_t mid = pixel(f.origin.x + a.origin.x + a.size.width / 2,
                                    f.origin.y + a.origin.y + a.size.height / 2);
    const bool green = (mid >> 8 & 0xFF) > 0x60 && (mid >> 16) < 0x50 && (mid & 0xFF) < 0x60;
    return pixel(f.origin.x, f.origin.y) == 0 && green;
  };
  auto untouched = [&](CThumbnail* cell) {
    CGRect f{};
    cell->GetFrame(f);
    for (int y = 0; y < int(f.size.height); ++y)
      for (int x = 0; x < int(f.size.width); ++x)
        if (pixel(f.origin.x + x, f.origin.y + y) != 0xFFFFFF) return false;
    return true;
  };

  struct AlwaysWaiting : ILoadThread {
    bool AnyRequestWaiting(int) override { return true; }
  } thread;
  CThumbnail* previous = nullptr;
  int passes = 0;
  for (;; ++passes) {
    ASSERT_LT(passes, 10);
    blank();
    const ELoadStatus status = overview->ThreadedLoad(&thread);
    overview->getPage()->NotifyLoadEnded(true, status);
    if (status == eLoadLoaded) break;
    ASSERT_EQ(status, eLoadPartial);
    CThumbnail* newest = Cell(overview->getLastLoaded());
    EXPECT_TRUE(shown(newest)) << "pass " << passes;
    // What the page's own view adds when redrawn at the end of the pass:
    // the new picture alone, in its place.
    blank();
    overview->Update();
    EXPECT_TRUE(shown(newest)) << "own view, pass " << passes;
    if (previous) {
      EXPECT_TRUE(untouched(previous)) << "only the newest picture, pass " << passes;
    }
    previous = newest;
  }
  EXPECT_GE(passes, 2) << "the test wants a load under way";
  // Loaded: the view draws the whole grid.
  blank();
  overview->Update();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(shown(Cell(i))) << "cell " << i;
  scheduler->Resume();
}
