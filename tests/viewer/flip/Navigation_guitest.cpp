// The book view's navigation in a real window with its flip animator: the
// flips a turn is made of and their faces, the bounds of FlipToPage, a run
// of flips to its landing, the history, and 'QLLT' requests while flips run.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Application.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

struct Faces {
  int left, right, carried;
  friend bool operator==(const Faces&, const Faces&) = default;
};
std::ostream& operator<<(std::ostream& os, const Faces& f) {
  return os << "(" << f.left << ", " << f.right << " +" << f.carried << ")";
}

class NavigationTest : public testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<lt::test::BookViewWindow>();
    window = w->window;
    view = w->view;
    animator = w->animator;
  }
  void TearDown() override {
    Settle();
    w.reset();
  }

  void Turn(int times = 1) { w->Turn(times); }
  // Runs the loop until the flips have landed and the run has ended.
  void Settle() { ASSERT_TRUE(w->Settle()); }
  // Turns the loop until no posted event waits.
  void DrainEvents() {
    ASSERT_TRUE(w->TurnUntil([] { return lt::event::PendingEvents() == 0; }));
  }
  // A book of `contents` image contents.
  CCustomOpf* Open(int contents) { return w->Open(contents); }

  // The flips waiting for the animation thread: their faces and leaves.
  std::vector<Faces> Queued() {
    std::vector<Faces> out;
    CObList* list = animator->getNewActors().Lock();
    for (POSITION p = list->GetHeadPosition(); p;) {
      auto* flip = static_cast<CFlip*>(list->GetNext(p));
      out.push_back(
          {flip->getLeftFace().pageNo, flip->getRightFace().pageNo, flip->getPagesCarried()});
    }
    animator->getNewActors().Unlock();
    return out;
  }
  // Takes the queued flips back before the animation thread sees them.
  void Unqueue() {
    CObList* list = animator->getNewActors().Lock();
    while (!list->IsEmpty()) delete static_cast<CFlip*>(list->RemoveHead());
    animator->getNewActors().Unlock();
    // A held turn left the holding flag set: with no flip left it clears.
    if (animator->IsHoldingFlip()) animator->MoveFlipsTo(0);
    animator->Resume();
    Settle();
  }
  OSStatus Send(std::uint32_t kind, int page = -1) {
    PPx::SysCarbonEvent e(kEventClassFlipview, kind);
    if (page >= 0) e.SetParameter(kEventParamPageNumber, typeSInt32, std::int32_t(page));
    return view->SendEvent(e);
  }

  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
  CFlipAnimator* animator = nullptr;
};

TEST_F(NavigationTest, ATurnIsMadeOfSingleFlipsOrOneThickFlip) {
  Open(24);
  ASSERT_GE(view->getNumberOfPages(), 24);
  struct Case {
    int from, to;
    bool held;
    std::vector<Faces> flips;
  } cases[] = {
      {1,
       9,
       false,
       {{2, 3, 0}, {4, 5, 0}, {6, 7, 0}, {8, 9, 0}}},  // 3 leaves between: single flips
      {1, 13, false, {{2, 13, 5}}},                    // 5 leaves between: one thick flip
      {1, 3, false, {{2, 3, 0}}},
      {1, 6, true, {{2, 5, 1}}},  // a held turn is always one flip
      {9, 2, false, {{8, 9, 0}, {6, 7, 0}, {4, 5, 0}, {2, 3, 0}}},
      {9, 0, false, {{0, 9, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    view->ResetToPage(c.from);
    const int left = view->getLPageNo(), right = view->getRPageNo();
    ASSERT_TRUE(view->FlipToPage(c.to, -1, c.held, false));
    EXPECT_EQ(Queued(), c.flips);
    // The side the turn uncovers takes the target at once.
    const int n = c.to + c.to % 2;
    if (c.to > c.from) {
      EXPECT_EQ(view->getRPageNo(), n);
      EXPECT_EQ(view->getLPageNo(), left);
    } else {
      EXPECT_EQ(view->getLPageNo(), n - 1);
      EXPECT_EQ(view->getRPageNo(), right);
    }
    Unqueue();
  }
}

TEST_F(NavigationTest, TargetsOutsideTheBookAndTheShownSpreadStartNoFlip) {
  Open(10);
  const int pages = view->getNumberOfPages();
  view->ResetToPage(3);
  EXPECT_FALSE(view->FlipToPage(pages + 1, -1, false, false));
  EXPECT_FALSE(view->FlipToPage(-2, -1, false, false));
  EXPECT_FALSE(view->FlipToPage(4, -1, false, false)) << "the shown spread";
  EXPECT_FALSE(view->FlipToPage(3, -1, false, false)) << "the shown spread";
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(animator->Suspended());
  // The spread after the last page is a place to go; -1 stands for 0.
  EXPECT_TRUE(view->FlipToPage(pages, -1, false, false));
  Unqueue();
  view->ResetToPage(3);
  EXPECT_TRUE(view->FlipToPage(-1, -1, false, false));
  EXPECT_EQ(Queued(), (std::vector<Faces>{{2, 3, 0}, {0, 1, 0}}));
  Unqueue();
}

TEST_F(NavigationTest, ARunOfFlipsLandsOnTheTargetAndIsRemembered) {
  Open(24);
  view->ResetToPage(1);
  ASSERT_TRUE(view->FlipToPage(9, -1, false, false));
  EXPECT_TRUE(view->IsFlipping());
  EXPECT_TRUE(view->GetFlipForm()->IsVisible()) << "the flips are drawn in the flip window";
  Settle();
  EXPECT_EQ(view->getLeftPageNo(), 9);
  EXPECT_EQ(view->getRightPageNo(), 10);
  EXPECT_EQ(view->getLPageNo(), 9);
  EXPECT_EQ(view->getRPageNo(), 10);
  EXPECT_FALSE(view->GetFlipForm()->IsVisible());
  ASSERT_GE(view->getHistory()->GetCount(), 2);
  EXPECT_EQ(view->getHistory()->GetHead(), view->GetFlipdoc()->GetContent(10));
  EXPECT_TRUE(view->CanBackStep());
  // Back: to the content shown before.
  IContent* before =
      static_cast<IContent*>(view->getHistory()->GetAt(view->getHistory()->FindIndex(1)));
  EXPECT_EQ(Send(kFlipviewBack), noErr);
  Settle();
  EXPECT_EQ(view->getHistory()->GetHead(), before);
}

TEST_F(NavigationTest, HistoryKeepsElevenEntriesOfTheOpenBookOnly) {
  Open(40);
  for (int spread = 0; spread < 15; ++spread) {
    view->ResetToPage(2 * spread);
    view->HandleAfterNavigation();
    EXPECT_LE(view->getHistory()->GetCount(), 11);
  }
  Turn(5);
  EXPECT_EQ(view->getHistory()->GetCount(), 11);
  EXPECT_EQ(view->getHistory()->GetHead(), view->GetFlipdoc()->GetContent(28));

  // Another book in the same window: nothing of the first one is left.
  Open(12);
  CPtrList* history = view->getHistory();
  EXPECT_EQ(history->GetCount(), 1);
  for (POSITION p = history->GetHeadPosition(); p;)
    EXPECT_TRUE(view->BelongsToBook(static_cast<IContent*>(history->GetNext(p))));
  // With one entry there is no step back.
  EXPECT_FALSE(view->CanBackStep());
  EXPECT_EQ(Send(kFlipviewBack), noErr);
  EXPECT_TRUE(animator->Suspended());
  EXPECT_TRUE(Queued().empty());
}

TEST_F(NavigationTest, WhileFlipsRunOnlyPageTurnsAct) {
  Open(24);
  view->ResetToPage(5);
  ASSERT_TRUE(view->FlipToPage(7, -1, false, false));
  Turn(3);
  ASSERT_FALSE(animator->Suspended());
  const int right = view->getRPageNo();
  const std::vector<Faces> queued = Queued();
  for (std::uint32_t kind : {3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 20u, 24u}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Send(kind, 20), noErr) << "dropped, reported handled";
    EXPECT_EQ(Queued(), queued);
    EXPECT_EQ(view->getRPageNo(), right);
  }
  // Turning the right page once more joins the run.
  EXPECT_EQ(Send(kFlipviewTurnRight), noErr);
  EXPECT_EQ(view->getRPageNo(), right + 2);
  Settle();
  EXPECT_EQ(view->getRightPageNo(), right + 2);
  // Idle again, the same requests act.
  EXPECT_EQ(Send(kFlipviewGoToPage, 15), noErr);
  EXPECT_EQ(view->getRPageNo(), 16);
  Settle();
  EXPECT_EQ(view->getLeftPageNo(), 15);
}

TEST_F(NavigationTest, AutomaticFlippingAsksForTheNextTurnAfterItsPause) {
  Open(12);
  std::vector<int> pauses;
  lt::gfx::GetWindowEventTarget(window)->InstallHandler(
      {{FourCC("QLMF"), 45}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
        std::int32_t pause = -1;
        e.GetParameter(FourCC("AFIT"), typeSInt32, pause);
        pauses.push_back(pause);
        return noErr;
      });
  CAutoflip* setting = view->GetFlipdoc()->getBookAttribute()->m_pAutoflip;
  struct Case {
    bool enabled;
    const char* interval;
    int left, right;  // the pages' own values, -1 for none
    int pause;        // -1: nothing posted
  } cases[] = {
      {true, "1500", -1, -1, 1500},     {true, "0", -1, -1, 3000},    {false, "1500", -1, -1, 3000},
      {true, "1500", 2000, 1000, 3000}, {true, "1500", -1, 700, 700}, {true, "1500", 400, -1, 400},
      {true, "1500", 0, 900, 0},        {true, "1500", -5, 900, -1},
  };
  view->ResetToPage(3);
  DrainEvents();
  IContent* left = view->GetFlipdoc()->GetContent(3);
  IContent* right = view->GetFlipdoc()->GetContent(4);
  ASSERT_NE(left, right);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.left << " " << c.right);
    setting->setEnabled(c.enabled);
    setting->setFlipInterval(PPx::CFString(c.interval));
    left->Attribute()->setAutoflipType(c.left);
    right->Attribute()->setAutoflipType(c.right);
    pauses.clear();
    view->m_bAutoFlipRunning = true;
    view->HandleAfterNavigation();
    DrainEvents();
    EXPECT_EQ(pauses, c.pause < 0 ? std::vector<int>{} : std::vector<int>{c.pause});
  }
  // Not flipping automatically: nothing asked.
  view->m_bAutoFlipRunning = false;
  pauses.clear();
  view->HandleAfterNavigation();
  DrainEvents();
  EXPECT_TRUE(pauses.empty());
}

TEST_F(NavigationTest, OneSideCenterfoldOnlyInsideTheBook) {
  CCustomOpf* book = Open(12);
  CFlipdoc* doc = view->GetFlipdoc();
  auto flags = [&] {
    std::vector<bool> out;
    IContent* main = book->getMainContent();
    for (int i = 0; i < main->GetContentCount(); ++i)
      out.push_back(main->GetContent(i)->Attribute()->getCenterfold());
    return out;
  };
  const std::vector<bool> before = flags();
  // The first and the last spread keep their pages as they are.
  for (int page : {0, view->getNumberOfPages() - 1}) {
    SCOPED_TRACE(page);
    view->ResetToPage(page);
    view->setLCenterfold();
    view->setRCenterfold();
    EXPECT_EQ(flags(), before);
  }
  // Inside the book the left page's content switches, and the view stays on it.
  view->ResetToPage(5);
  ASSERT_NE(view->getObserver()->getLWidget(), nullptr);
  IContent* content = doc->GetContent(5);
  view->setLCenterfold();
  EXPECT_NE(flags(), before);
  EXPECT_TRUE(content->Attribute()->getCenterfold());
  const int first = doc->GetPageNoOfContent(content);
  EXPECT_TRUE(view->getLeftPageNo() == first || view->getRightPageNo() == first);
}

// The opening turn is modal: nothing loads while it runs. The page it
// uncovers at once is read before it starts, though the book was opened
// just now and nothing had time to read ahead.
TEST_F(NavigationTest, AModalTurnUncoversALoadedPage) {
  Open(12);
  ASSERT_EQ(view->getRPageNo(), 0);
  ASSERT_TRUE(view->FlipToPage(1, -1, false, true));
  EXPECT_EQ(view->getLPageNo(), 1);
  EXPECT_EQ(view->getRPageNo(), 2);
  CPageImage* image = view->GetFlipdoc()->GetPage(2)->getImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getLoadStatus(), eLoadLoaded);
}

}  // namespace

// Page turns asked for faster than the flips land: beyond a few flips under
// way, the turns wait and go as one once the run ends, so that the pages
// they pass are never taken up; none is lost, one the other way takes a
// waiting one back, and the book stops at its end.
TEST_F(NavigationTest, TurnsAskedFasterThanFlipsLandWaitAndGoAsOne) {
  Open(200);
  const int pages = view->getNumberOfPages();
  ASSERT_GE(pages, 200);
  view->ResetToPage(0);
  Settle();
  const int front = view->getRightPageNo();
  // Rights come first, then lefts.
  struct Case {
    int from, rights, lefts;
  } cases[] = {{1, 30, 0}, {1, 30, 3}, {1, 120, 0}, {101, 30, 40}, {101, 0, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + ", " + std::to_string(c.rights) + " right, " +
                 std::to_string(c.lefts) + " left");
    view->ResetToPage(c.from);
    Settle();
    const int start = view->getRightPageNo();
    const int end = std::clamp(start + 2 * (c.rights - c.lefts), front, pages + pages % 2);
    int most = 0;
    for (int i = 0; i < c.rights + c.lefts; ++i) {
      EXPECT_EQ(Send(i < c.rights ? kFlipviewTurnRight : kFlipviewTurnLeft), noErr);
      most = std::max(most, view->FlipsUnderWay());
      Turn();
    }
    EXPECT_LE(most, CCustomFlipview::kMaxFlipsUnderWay);
    EXPECT_TRUE(w->TurnUntil([&] {
      return animator->Suspended() && view->getRightPageNo() == end &&
             lt::event::PendingEvents() == 0;
    })) << "the book stopped at "
        << view->getRightPageNo() << ", not " << end;
    Settle();
  }
}
