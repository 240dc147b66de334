// The flip animator's frame arithmetic on a book of range 1000 (pages 500
// wide): activation and the gap rule, steps, landing, merging, crossing the
// spine, dragging, splitting, letting go of a leaf, sleeping, and runs on the
// real animation thread that compose frames with the renderer.
#include "viewer/flip/FlipAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads/Thread.h"
#include "tests/support/FakeFlipHost.h"
#include "tests/support/Wait.h"
#include "viewer/core/Application.h"
#include "viewer/flip/AnimationThread.h"
#include "viewer/pages/App.h"

namespace {

using Log = std::vector<std::string>;

// The frame clock advances only when the test says so.
class TestAnimator : public CFlipAnimator {
 public:
  std::int64_t now = 1000;

 protected:
  std::int64_t FrameClock() override { return now; }
};

class FlipAnimatorTest : public ::testing::Test {
 protected:
  FlipAnimatorTest() : host(1024, 768, 500, 600, 700, &animator) {
    animator.SetHost(&host);
    animator.ReSize();
  }
  ~FlipAnimatorTest() override {
    // Flips queued or in flight go before the host does.
    CObList* queued = animator.getNewActors().Lock();
    while (!queued->IsEmpty()) delete queued->RemoveHead();
    animator.getNewActors().Unlock();
    CFlipList* list = animator.LockLists();
    while (list->GetCount() > 0) {
      CFlip* f = list->Get(0);
      list->Delete(0);
      delete f;
    }
    animator.UnlockLists();
  }
  // Sets the holding flag as a held flip does.
  void Hold() {
    delete animator.NewFlip(1, eFlipToLeft, 0, 400);
    host.log.clear();
  }

  // A flip with faces left/right, queued.
  CFlip* Queue(EFlipDir dir, int left, int right, bool held = false, int carried = 0,
               int speed = 400) {
    CFlip* f = animator.NewFlip(held, dir, carried, speed);
    host.Face(f->getLeftFace(), left);
    host.Face(f->getRightFace(), right);
    animator.EnqueueNewActor(f);
    return f;
  }
  // A flip put straight into a side list at its head (outer edge).
  CFlip* Place(int position, EFlipDir dir, int left, int right, bool held = false, int carried = 0,
               int speed = 400) {
    auto* f = new CFlip(&host, held, dir, position, carried, speed);
    host.Face(f->getLeftFace(), left);
    host.Face(f->getRightFace(), right);
    CThreadObList& list =
        f->CurrentSide() == eRightSide ? animator.getRightList() : animator.getLeftList();
    list.Lock()->AddHead(f);
    list.Unlock();
    return f;
  }
  // One pass of the run loop without the thread: activation, then a frame
  // ticks later.
  bool Pass(int ticks = 10) {
    animator.ActivateNewActorsIfAny();
    animator.now += ticks;
    return animator.FrameAdvanced();
  }
  std::vector<int> Positions() {
    std::vector<int> p;
    CFlipList* list = animator.LockLists();
    for (int i = 0; i < list->GetCount(); ++i) p.push_back(list->Get(i)->getPosition());
    animator.UnlockLists();
    return p;
  }
  int Count(CThreadObList& list) {
    int n = list.Lock()->GetCount();
    list.Unlock();
    return n;
  }
  int QueuedCount() { return Count(animator.getNewActors()); }

  TestAnimator animator;
  lt::test::FakeFlipHost host;
};

TEST_F(FlipAnimatorTest, GeometryAndStartPositions) {
  EXPECT_EQ(animator.getRange(), 1000);
  EXPECT_EQ(animator.getGap(), 62);
  std::unique_ptr<CFlip> right(animator.NewFlip(0, eFlipToRight, 0, 400));
  std::unique_ptr<CFlip> left(animator.NewFlip(0, eFlipToLeft, 12, -1));
  EXPECT_EQ(right->getPosition(), 11);
  EXPECT_EQ(left->getPosition(), 988);
  EXPECT_EQ(left->getPagesCarried(), 8);
  EXPECT_EQ(left->getSpeed(), 1840);
  EXPECT_EQ(right->CurrentSide(), eLeftSide);
  EXPECT_EQ(left->CurrentSide(), eRightSide);
  EXPECT_FALSE(animator.IsHoldingFlip());
  std::unique_ptr<CFlip> held(animator.NewFlip(1, eFlipToLeft, 0, 400));
  EXPECT_TRUE(animator.IsHoldingFlip()) << "set at once, before the flip is queued";
  right->setDirection(eFlipToRight);
}

TEST_F(FlipAnimatorTest, TheFirstFrameCoversTheTimeSinceTheRunBeganOrTwentyTicks) {
  // Without a recorded start: 20 ticks, range x 20 / speed.
  Queue(eFlipToLeft, 2, 3);
  animator.ActivateNewActorsIfAny();
  animator.FrameAdvanced();
  EXPECT_EQ(Positions(), std::vector<int>{988 - 50});
  EXPECT_EQ(animator.getElapsed(), 20);
  // A slow speed still moves one unit per frame.
  CFlipList* list = animator.LockLists();
  list->Get(0)->setSpeed(1000000);
  animator.UnlockLists();
  EXPECT_TRUE(Pass(0));
  EXPECT_EQ(Positions(), std::vector<int>{937});
}

TEST_F(FlipAnimatorTest, ARunStartedEarlierCountsFromItsStart) {
  TestAnimator other;
  lt::test::FakeFlipHost h(1024, 768, 500, 600, 700, &other);
  other.SetHost(&h);
  other.ReSize();
  other.BeginNavigation(false);  // at tick 1000
  CFlip* f = other.NewFlip(0, eFlipToLeft, 0, 400);
  other.EnqueueNewActor(f);
  other.ActivateNewActorsIfAny();
  other.now += 4;
  other.FrameAdvanced();
  EXPECT_EQ(other.getElapsed(), 4);
  EXPECT_EQ(f->getPosition(), 988 - 10);
  other.PaintEnd(&other);
  CFlipList* list = other.LockLists();
  list->Delete(0);
  other.UnlockLists();
  delete f;
}

TEST_F(FlipAnimatorTest, StepsCarryTheirRemainderSoAFlipKeepsItsSpeed) {
  // 1000 x 7 / 400 = 17.5: alternating steps of 17 and 18.
  Queue(eFlipToLeft, 2, 3);
  animator.ActivateNewActorsIfAny();
  animator.FrameAdvanced();  // 50
  std::vector<int> steps;
  int last = Positions()[0];
  for (int i = 0; i < 4; ++i) {
    Pass(7);
    steps.push_back(last - Positions()[0]);
    last = Positions()[0];
  }
  EXPECT_EQ(steps, (std::vector<int>{17, 18, 17, 18}));
}

TEST_F(FlipAnimatorTest, TheGapRuleStartsQueuedFlipsOneAfterTheOther) {
  Queue(eFlipToLeft, 2, 3);
  Queue(eFlipToLeft, 4, 5);
  Queue(eFlipToLeft, 6, 7);
  // Pass 1 lifts the first flip; it moves 50 (first frame), then 25 a frame.
  animator.ActivateNewActorsIfAny();
  animator.FrameAdvanced();
  EXPECT_EQ(QueuedCount(), 2);
  Pass();  // 50 from 988 at the test: not more than 62, stays queued
  EXPECT_EQ(QueuedCount(), 2);
  EXPECT_EQ(Positions(), std::vector<int>{913});
  Pass();  // 75 away: lifted, then both move
  EXPECT_EQ(QueuedCount(), 1);
  EXPECT_EQ(Positions(), (std::vector<int>{888, 963}));
  EXPECT_EQ(host.log, (Log{"lift R 2/3", "lift R 4/5"}));
  Pass();
  Pass();
  EXPECT_EQ(QueuedCount(), 1) << "the third waits on the second";
  Pass();
  EXPECT_EQ(QueuedCount(), 0);
  EXPECT_EQ(Positions(), (std::vector<int>{813, 888, 963}));
}

TEST_F(FlipAnimatorTest, WhileAFlipIsHeldAQueuedFlipStartsAtOnce) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  Queue(eFlipToLeft, 4, 5);
  animator.ActivateNewActorsIfAny();
  animator.ActivateNewActorsIfAny();
  EXPECT_EQ(QueuedCount(), 0);
  EXPECT_EQ(Count(animator.getRightList()), 2);
  EXPECT_TRUE(animator.IsHoldingFlip());
}

TEST_F(FlipAnimatorTest, FlipsLandAtTheOuterEdgesAndAreHandedToTheObserver) {
  struct Case {
    EFlipDir dir;
    const char* landing;
    int lastPosition;
  };
  for (Case c : {Case{eFlipToRight, "land R 8/9", 999}, Case{eFlipToLeft, "land L 8/9", 0}}) {
    SCOPED_TRACE(c.landing);
    host.log.clear();
    Queue(c.dir, 8, 9);
    animator.ActivateNewActorsIfAny();
    int frames = 0, last = -1;
    while (Pass()) {
      last = Positions()[0];
      ++frames;
      ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 38) << "a first step of 50, then 25 a frame, and the landing frame";
    EXPECT_TRUE(c.dir == eFlipToRight ? last < c.lastPosition : last > c.lastPosition);
    EXPECT_EQ(host.log, (Log{c.dir == eFlipToRight ? "lift L 8/9" : "lift R 8/9", c.landing,
                             "release 9", "release 8", "base"}));
    animator.PaintEnd(&animator);
  }
}

TEST_F(FlipAnimatorTest, AFlipMovingLeftChangesListsWhenItsTipCrossesTheSpine) {
  CFlip* f = Place(988, eFlipToLeft, 2, 3);
  int crossedAt = -1;
  while (Count(animator.getRightList()) == 1) {
    ASSERT_TRUE(Pass());
    crossedAt = f->getPosition();
  }
  EXPECT_EQ(Count(animator.getLeftList()), 1);
  EXPECT_LE(crossedAt, 500);
  EXPECT_GT(crossedAt, 450);
  EXPECT_EQ(f->CurrentSide(), eLeftSide);
  EXPECT_EQ(f->getDirection(), eFlipToLeft);
}

TEST_F(FlipAnimatorTest, TwoFlipsAtOnePositionMerge) {
  struct Case {
    int carriedA, carriedB, speedA, speedB, merged, speed;
  };
  for (Case c :
       {Case{0, 0, 400, 400, 1, 400}, Case{3, 4, 400, 600, 8, 500}, Case{6, 5, 401, 400, 8, 400}}) {
    SCOPED_TRACE(c.carriedA * 10 + c.carriedB);
    host.log.clear();
    // a is nearer the left edge; b, behind it, catches up.
    CFlip* a = Place(300, eFlipToLeft, 2, 3, false, c.carriedA, c.speedA);
    CFlip* b = Place(300, eFlipToLeft, 4, 5, false, c.carriedB, c.speedB);
    // Place adds at the head: put b behind a (towards the spine).
    CObList* left = animator.getLeftList().Lock();
    left->RemoveAll();
    left->AddTail(a);
    left->AddTail(b);
    animator.getLeftList().Unlock();
    a->setPosition(300);
    b->setPosition(300);
    CFlipList* list = animator.LockLists();
    animator.CheckForCrossedFlips(list);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->Get(0), a);
    animator.UnlockLists();
    EXPECT_EQ(a->getPagesCarried(), c.merged);
    EXPECT_EQ(a->getSpeed(), c.speed);
    EXPECT_EQ(a->getPosition(), 300);
    EXPECT_EQ(a->getLeftFace().pageNo, 2);
    EXPECT_EQ(a->getRightFace().pageNo, 5) << "the outer faces of the two";
    EXPECT_EQ(host.log, (Log{"unlisten 3", "unlisten 4", "release 3", "release 4"}));
    left = animator.getLeftList().Lock();
    left->RemoveAll();
    animator.getLeftList().Unlock();
    delete a;
  }
}

TEST_F(FlipAnimatorTest, CrossingFlipsMergeAtTheirMeanOrAtTheHeldOne) {
  // Free: b overtook a; they meet at the mean, moving left as the left list's.
  CFlip* a = Place(400, eFlipToRight, 2, 3);
  CFlip* b = Place(300, eFlipToLeft, 4, 5);
  // Head to tail: b (300) then a (400) would be in order; put a first.
  CObList* left = animator.getLeftList().Lock();
  left->RemoveAll();
  left->AddTail(a);
  left->AddTail(b);
  animator.getLeftList().Unlock();
  CFlipList* list = animator.LockLists();
  animator.CheckForCrossedFlips(list);
  animator.UnlockLists();
  EXPECT_EQ(a->getPosition(), 350);
  EXPECT_EQ(a->getDirection(), eFlipToLeft);
  EXPECT_FALSE(a->IsHeld());

  // Held: the merged flip stays held where the reader holds it.
  CFlip* c = Place(200, eFlipToLeft, 6, 7, /*held=*/false);
  left = animator.getLeftList().Lock();
  left->RemoveAll();
  left->AddTail(a);
  left->AddTail(c);
  animator.getLeftList().Unlock();
  c->setHeld(true);
  list = animator.LockLists();
  animator.CheckForCrossedFlips(list);
  animator.UnlockLists();
  EXPECT_EQ(Positions(), std::vector<int>{200});
  EXPECT_TRUE(a->IsHeld());
}

TEST_F(FlipAnimatorTest, DraggingTheHeldFlipAndLandingItAtAnOuterEdge) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  animator.ActivateNewActorsIfAny();
  Pass();
  EXPECT_EQ(Positions(), std::vector<int>{988}) << "a held flip does not move by itself";
  // Book coordinates: the book's left edge is at 12.
  animator.MouseMove(Point{300, 12 + 600});
  EXPECT_EQ(Positions(), std::vector<int>{600});
  animator.InteractiveListener(CFlipAnimator::kCmdMouseMoved, 12 + 200, 300);
  EXPECT_EQ(Positions(), std::vector<int>{200});
  EXPECT_EQ(Count(animator.getLeftList()), 1) << "crossed the spine with the mouse";
  host.log.clear();
  EXPECT_TRUE(animator.MoveFlipsTo(-40));
  EXPECT_EQ(host.log, (Log{"land L 2/3", "release 3", "release 2", "base"}));
  EXPECT_FALSE(animator.IsHoldingFlip());
  // Without a held flip, moves do nothing.
  Queue(eFlipToLeft, 4, 5);
  animator.ActivateNewActorsIfAny();
  animator.MouseMove(Point{300, 100});
  EXPECT_EQ(Positions(), std::vector<int>{988});
}

TEST_F(FlipAnimatorTest, TheHoldingFlagClearsWhenNoHeldFlipIsLeft) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  animator.ActivateNewActorsIfAny();
  Queue(eFlipToRight, 5, 4);
  animator.ActivateNewActorsIfAny();
  ASSERT_TRUE(animator.IsHoldingFlip());
  // The held page is dragged off the right edge while the other flies on.
  EXPECT_FALSE(animator.MoveFlipsTo(1200));
  EXPECT_EQ(Positions(), std::vector<int>{11});
  EXPECT_FALSE(animator.IsHoldingFlip());
}

TEST_F(FlipAnimatorTest, SplittingFlipsAtAClick) {
  // Tips of the flips at 300 and 700 lie left and right of the spine.
  auto tipH = [&](int position) { return host.gl->FlipTipPosition(position).h - host.spine; };
  struct Case {
    EFlipDir a, b;
    int x;
    EFlipDir wantA, wantB;
  };
  const int between = (tipH(300) + tipH(700)) / 2, beyondRight = tipH(700) + 10,
            beyondLeft = tipH(300) - 10;
  for (Case c : {Case{eFlipToLeft, eFlipToLeft, between, eFlipToLeft, eFlipToRight},
                 Case{eFlipToRight, eFlipToRight, beyondRight, eFlipToLeft, eFlipToLeft},
                 Case{eFlipToLeft, eFlipToLeft, beyondLeft, eFlipToRight, eFlipToRight},
                 // Nothing changes at the first rule: the click's side decides.
                 Case{eFlipToLeft, eFlipToRight, between, between < 0 ? eFlipToRight : eFlipToLeft,
                      between < 0 ? eFlipToRight : eFlipToLeft}}) {
    CFlip* a = Place(300, c.a, 2, 3);
    CFlip* b = Place(700, c.b, 4, 5);
    animator.InteractiveListener(CFlipAnimator::kCmdSplit, c.x, 0);
    EXPECT_EQ(a->getDirection(), c.wantA) << c.x;
    EXPECT_EQ(b->getDirection(), c.wantB) << c.x;
    CFlipList* list = animator.LockLists();
    while (list->GetCount()) list->Delete(0);
    animator.UnlockLists();
    delete a;
    delete b;
  }
}

TEST_F(FlipAnimatorTest, LettingGoOfASingleHeldLeaf) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  animator.ActivateNewActorsIfAny();
  animator.InteractiveListener(CFlipAnimator::kCmdSeparate, 1, 300);
  CFlipList* list = animator.LockLists();
  ASSERT_EQ(list->GetCount(), 1);
  CFlip* f = list->Get(0);
  animator.UnlockLists();
  EXPECT_FALSE(f->IsHeld());
  EXPECT_EQ(f->getDirection(), eFlipToRight);
  EXPECT_EQ(f->getSpeed(), 300);
  EXPECT_FALSE(animator.IsHoldingFlip());
  // Without a held flip nothing happens.
  animator.SeparateFlip(0, 400);
  EXPECT_EQ(f->getDirection(), eFlipToRight);
}

TEST_F(FlipAnimatorTest, LettingGoOfOneLeafOfAHeldBundle) {
  struct Case {
    bool standard;
    int direction;
    int position;
    Log log;
    int leafLeft, leafRight, heldLeft, heldRight;
  };
  // Faces (2, 13) carry 5 leaves; one leaves, 4 stay.
  const Case cases[] = {
      {true, 1, 300, {"prepare 12", "prepare 11", "listen 12", "listen 11"}, 12, 13, 2, 11},
      {true, 0, 300, {"prepare 3", "prepare 4", "listen 3", "listen 4"}, 2, 3, 4, 13},
      {true, 1, 700, {"prepare 12", "prepare 11", "listen 12", "listen 11"}, 12, 13, 2, 11},
      {false, 0, 700, {"prepare 1", "prepare 0", "listen 1", "listen 0"}, 2, 1, 0, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " at " + std::to_string(c.position));
    host.standard = c.standard;
    CFlip* held = Place(c.position, eFlipToLeft, 2, 13, false, 5);
    held->setHeld(true);
    Hold();
    animator.SeparateFlip(c.direction, 350);
    EXPECT_EQ(host.log, c.log);
    EXPECT_EQ(held->getPagesCarried(), 4);
    EXPECT_TRUE(held->IsHeld());
    EXPECT_TRUE(animator.IsHoldingFlip());
    EXPECT_EQ(held->getLeftFace().pageNo, c.heldLeft);
    EXPECT_EQ(held->getRightFace().pageNo, c.heldRight);
    CFlipList* list = animator.LockLists();
    ASSERT_EQ(list->GetCount(), 2);
    // The leaf sits beside the held flip in position order.
    CFlip* leaf = list->Get(0) == held ? list->Get(1) : list->Get(0);
    EXPECT_EQ(list->Get(0)->getPosition() < list->Get(1)->getPosition(), true);
    EXPECT_EQ(leaf->getPosition(), c.direction ? c.position + 1 : c.position - 1);
    EXPECT_EQ(leaf->getSpeed(), 350);
    EXPECT_FALSE(leaf->IsHeld());
    EXPECT_EQ(leaf->getLeftFace().pageNo, c.leafLeft);
    EXPECT_EQ(leaf->getRightFace().pageNo, c.leafRight);
    while (list->GetCount()) list->Delete(0);
    animator.UnlockLists();
    delete leaf;
    held->setHeld(false);
    delete held;
    animator.MoveFlipsTo(0);  // no flip left: the flag clears
  }
}

TEST_F(FlipAnimatorTest, AHeldFlipSleepsAfterIdleFramesOrWithThePointerOutside) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  animator.ActivateNewActorsIfAny();
  for (int i = 0; i <= CFlipAnimator::kMaxIdleFrames; ++i) {
    ASSERT_FALSE(animator.SuspendAnimation()) << i;
    Pass();
  }
  EXPECT_TRUE(animator.SuspendAnimation());
  // The reader moves the page: it follows again.
  animator.MoveFlipsTo(700);
  EXPECT_FALSE(animator.SuspendAnimation());
  // A free flip in flight keeps the thread awake.
  Queue(eFlipToRight, 8, 9);
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(animator.SuspendAnimation()) << i;
    Pass();
  }
  // The pointer leaves the flip window: asleep at once.
  host.view.mouse = Point{-50, -50};
  EXPECT_TRUE(animator.SuspendAnimation());
  host.view.mouse = Point{300, 300};
  EXPECT_FALSE(animator.SuspendAnimation());
  // Without a held flip the thread never sleeps this way.
  animator.SeparateFlip(1, 400);
  host.view.mouse = Point{-50, -50};
  EXPECT_FALSE(animator.SuspendAnimation());
}

TEST_F(FlipAnimatorTest, ThreePositionsBoundTheFlips) {
  int none[3];
  animator.GetThreePosition(none);
  EXPECT_EQ(std::vector<int>(none, none + 3), (std::vector<int>{500, 501, 500}))
      << "no flip: the spine";
  Place(250, eFlipToLeft, 2, 3, false, 2);
  Place(700, eFlipToLeft, 4, 5, false, 5);
  Place(900, eFlipToLeft, 6, 7, false, 1);
  int out[3];
  animator.GetThreePosition(out);
  EXPECT_EQ(out[0], 250 - 2);
  EXPECT_EQ(out[1], 900 + 5 + 1);
  // Nearest mid-turn: 700 (offset 200), less the larger bundle (5).
  EXPECT_EQ(out[2], 500 + 200 - 5);
  EXPECT_EQ(animator.DetermineAllFlipDir(), eFlipToLeft);
  CFlipList* list = animator.LockLists();
  list->Get(1)->setDirection(eFlipToRight);
  animator.UnlockLists();
  EXPECT_EQ(animator.DetermineAllFlipDir(), eFlipBothWays);
}

// Runs on the real animation thread, composing frames with the renderer.
class FlipAnimatorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<CApp>();
    animator = std::make_unique<CFlipAnimator>();
    host = std::make_unique<lt::test::FakeFlipHost>(640, 480, 300, 380, 430, animator.get());
    stage.CreateCtrl(animator.get(), CGRectMake(0, 0, 640, 480));
    animator->SetStageCtrl(&stage);
    animator->SetHost(host.get());
    animator->ReSize();
  }
  void TearDown() override {
    animator.reset();
    for (int i = 0; i < 10; ++i) LThread::Yield();
    host.reset();
    app.reset();
  }
  // Lets the threads and the timers run until done() holds or the deadline.
  template <class Done>
  bool SpinUntil(Done done) {
    return lt::test::WaitUntil(done, lt::test::kWaitDeadline, [] {
      lt::test::ThreadTurn();
      CApplication::RunPendingCalls();
    });
  }
  // The held leaf's position, or -1 without exactly one leaf.
  int HeldPosition() {
    CFlipList* list = animator->LockLists();
    int position = list->GetCount() == 1 ? list->Get(0)->getPosition() : -1;
    animator->UnlockLists();
    return position;
  }
  void Settle() {
    ASSERT_TRUE(lt::test::WaitUntil([&] { return animator->Suspended(); }, lt::test::kWaitDeadline,
                                    [] {
                                      lt::test::ThreadTurn();
                                      CApplication::RunPendingCalls();
                                    }));
  }
  CFlip* Queue(EFlipDir dir, int left, int right, bool held = false, int speed = 60) {
    CFlip* f = animator->NewFlip(held, dir, 0, speed);
    host->Face(f->getLeftFace(), left, true);
    host->Face(f->getRightFace(), right, true);
    animator->EnqueueNewActor(f);
    return f;
  }

  std::unique_ptr<CApp> app;
  CStageCtrl stage;
  std::unique_ptr<CFlipAnimator> animator;
  std::unique_ptr<lt::test::FakeFlipHost> host;
};

TEST_F(FlipAnimatorRunTest, AModalRunTurnsTwoLeavesAndPaintsFrames) {
  Queue(eFlipToLeft, 2, 3);
  Queue(eFlipToLeft, 4, 5);
  animator->Run(true);
  EXPECT_TRUE(animator->Suspended());
  // Two landings; or, when a late frame let the second catch up with the
  // first at the edge, one merged landing; or, when a frame came so late that
  // the first leaf landed before the second could start, one after the
  // other. Every face is given back.
  const Log apart{"lift R 2/3", "lift R 4/5", "land L 2/3", "release 3", "release 2",
                  "base",       "land L 4/5", "release 5",  "release 4", "base"};
  const Log merged{"lift R 2/3", "lift R 4/5", "unlisten 3", "unlisten 4", "release 3",
                   "release 4",  "land L 2/5", "release 5",  "release 2",  "base"};
  const Log oneAfterTheOther{"lift R 2/3", "land L 2/3", "release 3", "release 2", "base",
                             "lift R 4/5", "land L 4/5", "release 5", "release 4", "base"};
  EXPECT_TRUE(host->log == apart || host->log == merged || host->log == oneAfterTheOther)
      << testing::PrintToString(host->log);
  // Frames went to the view. How many depends on the machine's load; their
  // pace is measured by the flip animator's timing tests, which run alone.
  EXPECT_GE(host->view.flushes.size(), 1u);
  EXPECT_LE(host->view.flushes.size(), 40u);
  EXPECT_EQ(app->GetPreemptCount(), 0);
}

TEST_F(FlipAnimatorRunTest, AnInteractiveRunFollowsTheMouseAndEndsWhenTheLeafIsLetGo) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true, 400);
  animator->RunInteractive(0);
  ASSERT_TRUE(SpinUntil([&] { return animator->IsHoldingFlip(); }));
  // The view resumes the animator after each command it posts.
  animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, 400, 200);
  animator->Resume();
  EXPECT_TRUE(SpinUntil([&] {
    return HeldPosition() == 400 - (320 - 300) && !host->view.flushes.empty();
  })) << "held leaf at "
      << HeldPosition();
  // Let go towards the left at a quick speed: the leaf lands on the left.
  animator->PostInteractiveCommand(CFlipAnimator::kCmdSeparate, 0, 60);
  animator->Resume();
  Settle();
  EXPECT_FALSE(animator->IsInteractive());
  EXPECT_FALSE(animator->IsHoldingFlip());
  EXPECT_EQ(host->log.back(), "base");
  // The landing is drawn by the run's last paint ("base"); whether frames
  // come between depends on the machine's load.
  EXPECT_NE(std::find(host->log.begin(), host->log.end(), "land L 2/3"), host->log.end());
}

TEST_F(FlipAnimatorRunTest, AModalRunLetsGoOfAHeldPageAndEnds) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  animator->RunInteractive(0);
  ASSERT_TRUE(SpinUntil([&] { return animator->IsHoldingFlip(); }));
  const int before = HeldPosition();
  animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, 20 + 150, 200);
  animator->Resume();
  EXPECT_TRUE(SpinUntil([&] { return HeldPosition() != before; })) << "the leaf followed";
  ASSERT_TRUE(animator->IsHoldingFlip());
  Settle();  // the thread sleeps over the held page
  // A command turns the book while the page is held: the run must end.
  Queue(eFlipToLeft, 4, 5);
  animator->Run(true);
  EXPECT_TRUE(animator->Suspended());
  EXPECT_FALSE(animator->IsHoldingFlip());
  CFlipList* list = animator->LockLists();
  EXPECT_EQ(list->GetCount(), 0);
  animator->UnlockLists();
  Settle();
}

TEST_F(FlipAnimatorRunTest, ReleasingAllFlipsGivesBackTheirFaces) {
  Queue(eFlipToLeft, 2, 3, /*held=*/true);
  Queue(eFlipToLeft, 4, 5);
  animator->ActivateNewActorsIfAny();
  host->log.clear();
  animator->ReleaseAllFlips();
  EXPECT_EQ(host->log, (Log{"release 5", "release 4", "release 3", "release 2"}));
  EXPECT_FALSE(animator->IsHoldingFlip());
}

}  // namespace
