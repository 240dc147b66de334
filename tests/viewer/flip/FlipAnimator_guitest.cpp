// The flip animator hosted by a real book view in a window: a held turn that
// follows the mouse, sleeps while the page rests and lands when it is let go;
// and a view that goes away, as its window deletes it, with a page still held.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Application.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

class FlipAnimatorViewTest : public testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<lt::test::BookViewWindow>();
    window = w->window;
    view = w->view;
    animator = w->animator;
  }
  void TearDown() override { w.reset(); }
  void Turn(int times = 1) { w->Turn(times); }
  template <typename Done>
  bool TurnUntil(Done done) {
    return w->TurnUntil(done);
  }
  void Open(int contents) { w->Open(contents); }
  // The position of the one flip in flight, -1 without one.
  int Position() {
    CFlipList* list = animator->LockLists();
    int p = list->GetCount() == 1 ? list->Get(0)->getPosition() : -1;
    animator->UnlockLists();
    return p;
  }
  // What the view does with the reader's moves and clicks.
  void Post(int command, long p1, long p2) {
    animator->PostInteractiveCommand(command, p1, p2);
    animator->Resume();
  }

  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
  CFlipAnimator* animator = nullptr;
};

TEST_F(FlipAnimatorViewTest, AHeldTurnFollowsTheMouseRestsAndLandsWhenLetGo) {
  Open(24);
  view->ResetToPage(1);
  const CCustomFlipview::Geometry& g = view->getGeometry();
  ASSERT_EQ(animator->getRange(), 2 * g.pageWidth);
  ASSERT_TRUE(view->FlipToPage(4, -1, /*held=*/true, false));
  ASSERT_TRUE(animator->IsHoldingFlip());
  // Lifted from the right page and resting: the thread sleeps.
  ASSERT_TRUE(TurnUntil([&] { return Position() >= 0 && animator->Suspended(); }));
  EXPECT_EQ(Position(), animator->getRange() - 12);
  EXPECT_EQ(view->getRightPageNo(), 4) << "the lifted leaf uncovers page 4";

  // The page follows the mouse (view coordinates), then rests again.
  Post(CFlipAnimator::kCmdMouseMoved, g.book.left + g.pageWidth / 2, g.pageBottom - 50);
  ASSERT_TRUE(TurnUntil([&] { return Position() == g.pageWidth / 2 && animator->Suspended(); }));
  EXPECT_TRUE(view->IsFlipping());

  // Let go towards the left: the leaf lands there and the run ends.
  Post(CFlipAnimator::kCmdSeparate, 0, 400);
  ASSERT_TRUE(TurnUntil([&] { return !view->IsFlipping() && animator->Suspended(); }));
  EXPECT_FALSE(animator->IsHoldingFlip());
  EXPECT_EQ(view->getLeftPageNo(), 3);
  EXPECT_EQ(view->getRightPageNo(), 4);
}

TEST_F(FlipAnimatorViewTest, AModalTurnIsPaintedWhileTheCallerWaits) {
  Open(12);
  view->ResetToPage(1);
  Turn(20);
  int paints = 0;
  gulong id = g_signal_connect_after(GTK_WIDGET(window), "draw",
                                     G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                                       ++*static_cast<int*>(n);
                                       return FALSE;
                                     }),
                                     &paints);
  ASSERT_TRUE(view->FlipToPage(4, -1, false, /*wait=*/true));
  g_signal_handler_disconnect(window, id);
  // About 40 frames at 60 Hz; a starved processor (sanitizers, a loaded
  // machine) drops all but a few, since the turn keeps to its time. Every
  // paint counted here happened inside the wait, with no main loop running:
  // one is the proof that frames reach the window.
  EXPECT_GE(paints, 1) << "frames of a 2/3 s turn reach the window without the main loop";
  EXPECT_TRUE(animator->Suspended());
  EXPECT_EQ(view->getLeftPageNo(), 3);
}

TEST_F(FlipAnimatorViewTest, AFlipReleasedInTheAirStopsListeningToItsLiftedFace) {
  Open(12);
  view->ResetToPage(1);
  ASSERT_TRUE(view->FlipToPage(4, -1, /*held=*/true, false));
  ASSERT_TRUE(TurnUntil([&] { return Position() >= 0 && animator->Suspended(); }));
  CFlipList* list = animator->LockLists();
  CPage* lifted = list->GetCount() == 1 ? list->Get(0)->getRightFace().page : nullptr;
  animator->UnlockLists();
  ASSERT_NE(lifted, nullptr);
  lifted->HoldContainer();  // keeps the page to look at once the flip is gone
  const unsigned long bit = view->ImageListenerHandle();
  EXPECT_NE(lifted->getListenerMask() & bit, 0ul) << "lifting listens to the face";
  animator->ReleaseAllFlips();
  EXPECT_EQ(lifted->getListenerMask() & bit, 0ul)
      << "released before landing, the face is no longer listened to";
  lifted->ReleaseContainer();
}

TEST_F(FlipAnimatorViewTest, TheViewGoesFirstWithAPageStillHeld) {
  Open(12);
  view->ResetToPage(1);
  ASSERT_TRUE(view->FlipToPage(4, -1, /*held=*/true, false));
  ASSERT_TRUE(TurnUntil([&] { return Position() >= 0 && animator->Suspended(); }));
  // TearDown deletes the view, then the animator: the flip's pages go back
  // through the view while it still exists.
}

}  // namespace
