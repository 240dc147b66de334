// The book view's mouse in a real window with its flip animator: the hold
// triangles at the book's corners, a click that turns the page, a grabbed
// page that follows the mouse and lands, disabled clicks, the grab cursors
// and the contextual-menu id.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/GdkInput.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Application.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/OverShoot.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

// The view with its geometry open to the tests; it records where it would
// move the pointer instead of moving the display's shared pointer.
class TestView : public CCustomFlipview {
 public:
  Geometry& geometry() { return m_Geometry; }
  void WarpMouseCursor(int x, int y) override { warped = Point{short(y), short(x)}; }
  Point warped{-1, -1};
};

class MouseTest : public testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<lt::test::BookViewWindow>(new TestView);
    window = w->window;
    view = static_cast<TestView*>(w->view);
    animator = w->animator;
  }
  void TearDown() override {
    Settle();
    w.reset();
  }

  void Turn(int times = 1) { w->Turn(times); }
  void Settle() { ASSERT_TRUE(w->Settle()); }
  void Open(int contents) { w->Open(contents); }

  // A real GDK button press or motion on the view's window, at view (x, y).
  void SendGdk(GdkEventType type, int x, int y) {
    lt::test::SendPointer(view->GetSysView(), type, x, y);
  }

  // A click at view (x, y) through the stage's click handler (button 1
  // primary, 2 secondary).
  void Click(int x, int y, std::uint16_t button = 1) {
    PPx::SysCarbonEvent e(kEventClassControl, kEventControlClick);
    e.SetParameter(kEventParamMouseButton, typeMouseButton, button);
    CGPoint p{double(x), double(y)};
    view->MouseClick(e, p);
  }

  int HeldPosition() {
    int position = -1;
    CFlipList* list = animator->LockLists();
    for (int i = 0, n = list->GetCount(); i < n; ++i)
      if (list->Get(i)->IsHeld()) position = list->Get(i)->getPosition();
    animator->UnlockLists();
    return position;
  }

  bool ShowsCursor(const char* name) {
    GdkWindow* gw = gtk_widget_get_window(view->GetSysView());
    GdkCursor* shown = gdk_window_get_cursor(gw);
    if (!name) return shown == nullptr;
    GdkCursor* expected = gdk_cursor_new_from_name(gdk_window_get_display(gw), name);
    const bool same = expected && shown == expected;
    if (expected) g_object_unref(expected);
    return same;
  }

  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  GtkWindow* window = nullptr;
  TestView* view = nullptr;
  CFlipAnimator* animator = nullptr;
};

TEST_F(MouseTest, HoldTrianglesSitAtTheFourOuterCorners) {
  const CCustomFlipview::Geometry saved = view->geometry();
  auto& g = view->geometry();
  g.book = Rect{100, 50, 600, 750};  // top, left, bottom, right
  g.pageHeight = 500;
  ASSERT_EQ(view->HoldRegionSize(), 25);
  const int L = 50, T = 100, R = 750, B = 600;
  struct Case {
    int x, y;
    bool held;
  } cases[] = {
      {L, B - 1, true},
      {L + 23, B - 1, true},
      {L + 24, B - 1, false},
      {L + 12, B - 12, true},
      {L + 25, B - 25, false},  // (left + d, bottom - d): outside, the page
                                // turns
      {L, T, true},
      {L + 23, T, true},
      {L + 24, T, false},
      {L, T + 24, false},
      {R - 1, T, true},
      {R - 25, T, false},
      {R - 24, T, true},
      {R, T, false},
      {R - 1, B - 1, true},
      {R - 25, B - 1, false},
      {R - 24, B - 1, true},
      {R - 13, B - 12, true},
      {400, 350, false},
      {L, 350, false},
      {400, B - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(!view->ClickRegion(c.x, c.y), c.held);
    EXPECT_EQ(view->IsInHoldRegion(CGPoint{c.x + 0.9, c.y + 0.9}), c.held);
  }
  EXPECT_TRUE(view->IsLeftHoldRegionForCenterFold(L, B - 1));
  EXPECT_TRUE(view->IsLeftHoldRegionForCenterFold(L, T));
  EXPECT_FALSE(view->IsLeftHoldRegionForCenterFold(R - 1, B - 1));
  // 510 x 0.05 = 25.5 rounds up: a point 25 half-legs in is now held.
  EXPECT_FALSE(view->IsInHoldRegion(CGPoint{double(L + 12), double(B - 13)}));
  g.pageHeight = 510;
  EXPECT_EQ(view->HoldRegionSize(), 26);
  EXPECT_TRUE(view->IsInHoldRegion(CGPoint{double(L + 12), double(B - 13)}));
  view->geometry() = saved;
}

TEST_F(MouseTest, AClickOnTheRightPageTurnsToTheNextSpread) {
  Open(24);
  view->ResetToPage(1);
  ASSERT_EQ(view->getRPageNo(), 2);
  const Rect r = view->getGeometry().rightPage;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // A real button press on the view's window reaches the click handler in
  // view coordinates.
  SendGdk(GDK_BUTTON_PRESS, x, y);
  EXPECT_EQ(view->getMouseDownX(), x);
  EXPECT_FALSE(animator->IsHoldingFlip());
  Settle();
  EXPECT_EQ(view->getRPageNo(), 4);
  EXPECT_EQ(view->getLPageNo(), 3);
  // And back with a click on the left page.
  const Rect l = view->getGeometry().leftPage;
  Click((l.left + l.right) / 2, (l.top + l.bottom) / 2);
  Settle();
  EXPECT_EQ(view->getRPageNo(), 2);
}

TEST_F(MouseTest, AGrabbedCornerFollowsTheMouseAndLandsAcrossTheBook) {
  Open(24);
  view->ResetToPage(1);
  // The flips draw in the view itself: the flip layer would follow the
  // display's shared pointer, which other tests move.
  view->getOvershoot()->setEnabled(false);
  const auto& g = view->getGeometry();
  const int bx = g.book.right - 2, by = g.book.bottom - 2;
  SendGdk(GDK_BUTTON_PRESS, bx, by);
  ASSERT_TRUE(animator->IsHoldingFlip());
  EXPECT_TRUE(view->IsFlipping() || !animator->Suspended());
  // The pointer goes a third of a page towards the spine.
  const Point origin = CFlipForm::ScreenOrigin(view);
  EXPECT_EQ(view->warped.h, origin.h + bx - g.pageWidth / 3);
  EXPECT_EQ(view->warped.v, origin.v + by);
  Turn(10);
  // Moves reach the held page: real motion events on the view's window.
  for (int x : {g.book.right - 60, g.spineX + 40, g.spineX - 30}) {
    SendGdk(GDK_MOTION_NOTIFY, x, by);
    EXPECT_TRUE(w->TurnUntil([&] { return HeldPosition() == x - g.book.left; }))
        << "mouse at " << x << ", held at " << HeldPosition();
    EXPECT_EQ(view->getRPageNo(), 4) << "the page is still held";
  }
  // Carried to the left edge, the page lands on the left.
  SendGdk(GDK_MOTION_NOTIFY, g.book.left - 10, by);
  EXPECT_TRUE(w->TurnUntil([&] { return !animator->IsHoldingFlip(); }));
  Settle();
  EXPECT_FALSE(animator->IsHoldingFlip());
  EXPECT_EQ(view->getLPageNo(), 3);
  EXPECT_EQ(view->getRPageNo(), 4);
}

TEST_F(MouseTest, ClicksWhileFlipsRunAddTurnsOrLetGoOfTheHeldPage) {
  Open(24);
  view->ResetToPage(1);
  view->getOvershoot()->setEnabled(false);
  const auto& g = view->getGeometry();
  const Rect r = g.rightPage;
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  // A click on the right page while a page turns left adds a turn.
  Click(mx, my);
  ASSERT_TRUE(w->TurnUntil([&] { return animator->DetermineAllFlipDir() == eFlipToLeft; }))
      << "the first turn runs";
  Click(mx, my);
  Settle();
  EXPECT_EQ(view->getRPageNo(), 6);

  // Clicks on the right page while a page turns back, before the animation
  // thread has run between them: the first sends that page onward again,
  // each other one adds a turn.
  view->ResetToPage(5);
  Click((g.leftPage.left + g.leftPage.right) / 2, my);
  ASSERT_TRUE(w->TurnUntil([&] { return animator->DetermineAllFlipDir() == eFlipToRight; }));
  for (int i = 0; i < 3; ++i) Click(mx, my);
  Settle();
  EXPECT_EQ(view->getLPageNo(), 9);
  EXPECT_EQ(view->getRPageNo(), 10);

  // A grabbed page let go with the secondary button over the right half
  // falls to the left.
  view->ResetToPage(1);
  Click(g.book.right - 2, g.book.bottom - 2);
  ASSERT_TRUE(animator->IsHoldingFlip());
  Turn(10);
  Click(mx, my, 2);
  Settle();
  EXPECT_FALSE(animator->IsHoldingFlip());
  EXPECT_EQ(view->getLPageNo(), 3);
  EXPECT_EQ(view->getRPageNo(), 4);
}

TEST_F(MouseTest, DisabledClicksDoNothing) {
  Open(24);
  view->ResetToPage(1);
  view->SetMouseClickEnabled(false);
  const auto& g = view->getGeometry();
  const Rect r = g.rightPage;
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Click(g.book.right - 2, g.book.bottom - 2);
  SendGdk(GDK_BUTTON_PRESS, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Turn(5);
  EXPECT_FALSE(view->IsFlipping());
  EXPECT_FALSE(animator->IsHoldingFlip());
  EXPECT_TRUE(animator->Suspended());
  EXPECT_EQ(view->getRPageNo(), 2);
  // A click beside the book does nothing either, enabled or not.
  view->SetMouseClickEnabled(true);
  Click(g.book.right + 5, (r.top + r.bottom) / 2);
  Turn(5);
  EXPECT_FALSE(view->IsFlipping());
  EXPECT_EQ(view->getRPageNo(), 2);
}

TEST_F(MouseTest, GrabCursorsShowOverTheCornersAndTheMenuIdFollowsTheBook) {
  Open(24);
  view->ResetToPage(1);
  const auto& g = view->getGeometry();
  view->UpdateCursor(CGPoint{double(g.book.right - 2), double(g.book.bottom - 2)});
  EXPECT_TRUE(ShowsCursor("se-resize"));
  EXPECT_TRUE(CCustomFlipview::CursorInHoldRegion());
  view->UpdateCursor(CGPoint{double(g.book.left + 1), double(g.book.top + 1)});
  EXPECT_TRUE(ShowsCursor("sw-resize"));
  // Inside a page the page's widget chooses (image pages: their side's
  // cursor); leaving the corner clears the hold state.
  const Rect r = g.rightPage;
  view->UpdateCursor(CGPoint{double(r.left + r.right) / 2, double(r.top + r.bottom) / 2});
  EXPECT_FALSE(CCustomFlipview::CursorInHoldRegion());
  EXPECT_FALSE(ShowsCursor("sw-resize"));
  EXPECT_FALSE(ShowsCursor("se-resize"));
  view->UpdateCursor(CGPoint{double(g.book.right + 5), 5});
  EXPECT_TRUE(ShowsCursor(nullptr)) << "the arrow beside the book";

  // The menu id by where the pointer is.
  const CGPoint mid{double(r.left + r.right) / 2, double(r.top + r.bottom) / 2};
  EXPECT_EQ(view->MenuIDAt(true, mid), 302);
  EXPECT_EQ(view->MenuIDAt(true, CGPoint{double(g.book.right + 2), mid.y}), 300);
  EXPECT_EQ(view->MenuIDAt(false, mid), -1);
  view->ResetToPage(0);  // the front cover: the left side is empty
  EXPECT_EQ(view->MenuIDAt(true, mid), 300);
}

// A page grabbed at the right corner and dragged stays held after the button
// goes up, left of the spine (on its way over) or right of it (on its way
// back). Turn keys and clicks that turn pages let go of it first; the key
// then meets its turn as it meets any running flip. The book ends on a spread
// it has, with nothing held, and each key turns one leaf.
TEST_F(MouseTest, TurnsAskedWhileAPageIsHeldLetGoOfItFirst) {
  Open(24);
  view->getOvershoot()->setEnabled(false);
  // Keys come back to back, before the animation thread has run between
  // them, or each once the animator has taken up the turns asked before it.
  bool spaced = false;
  auto key = [&](std::uint32_t kind) {
    PPx::SysCarbonEvent e(kEventClassFlipview, kind);
    view->SendEvent(e);
    if (!spaced) return;
    ASSERT_TRUE(w->TurnUntil([&] {
      const bool taken = animator->getNewActors().Lock()->IsEmpty();
      animator->getNewActors().Unlock();
      return taken;
    }));
  };
  const auto& g = view->getGeometry();
  const int midY = (g.book.top + g.book.bottom) / 2;
  struct Case {
    const char* what;
    int releaseX;  // from the spine
    std::function<void()> act;
    int left, right;  // the spread expected; -1: any spread the book has
  } cases[] = {
      {"three Right keys, left of the spine", -40,
       [&] {
         for (int i = 0; i < 3; ++i) key(kFlipviewTurnRight);
       },
       9, 10},
      {"three Right keys, just right of the spine", 40,
       [&] {
         for (int i = 0; i < 3; ++i) key(kFlipviewTurnRight);
       },
       7, 8},
      {"three Right keys, far right of the spine", 150,
       [&] {
         for (int i = 0; i < 3; ++i) key(kFlipviewTurnRight);
       },
       7, 8},
      {"a Left key, left of the spine", -40, [&] { key(kFlipviewTurnLeft); }, -1, -1},
      {"a Left key, right of the spine", 40, [&] { key(kFlipviewTurnLeft); }, -1, -1},
      {"a Home key, right of the spine", 40, [&] { key(kFlipviewFrontCover); }, -1, -1},
      {"a click on the left page, left of the spine", -40,
       [&] { Click((g.leftPage.left + g.leftPage.right) / 2, midY); }, 5, 6},
      {"a click on the right page, right of the spine", 40,
       [&] { Click((g.rightPage.left + g.rightPage.right) / 2, midY); }, -1, -1},
  };
  const std::size_t n = std::size(cases);
  for (std::size_t round = 0; round < 2 * n; ++round) {
    const Case& c = cases[round % n];
    spaced = round >= n;
    SCOPED_TRACE(std::string(c.what) + (spaced ? ", keys spaced" : ", keys back to back"));
    view->ResetToPage(1);
    const int by = g.book.bottom - 2;
    Click(g.book.right - 2, by);
    ASSERT_TRUE(animator->IsHoldingFlip());
    Turn(10);
    const int x = g.spineX - 40;
    SendGdk(GDK_MOTION_NOTIFY, x, by);
    ASSERT_TRUE(w->TurnUntil([&] { return HeldPosition() == x - g.book.left; }));
    if (c.releaseX != -40) {
      SendGdk(GDK_MOTION_NOTIFY, g.spineX + c.releaseX, by);
      ASSERT_TRUE(
          w->TurnUntil([&] { return HeldPosition() == g.spineX + c.releaseX - g.book.left; }));
    }
    // The animator sleeps while the held page rests.
    ASSERT_TRUE(w->TurnUntil([&] { return !view->AnimatorRunning(); }));
    c.act();
    EXPECT_FALSE(animator->IsHoldingFlip());
    ASSERT_TRUE(w->Settle());
    const int l = view->getLPageNo(), r = view->getRPageNo();
    EXPECT_TRUE(r == l + 1 && (l == -1 || l % 2 == 1)) << "spread " << l << ", " << r;
    EXPECT_EQ(view->getLeftPageNo(), l);
    EXPECT_EQ(view->getRightPageNo(), r);
    if (c.left != -1) {
      EXPECT_EQ(l, c.left);
      EXPECT_EQ(r, c.right);
    }
  }
}

}  // namespace
