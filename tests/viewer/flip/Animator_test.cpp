// The stage and animator base: modal and interactive runs on the animation
// thread, the interactive command queue, handler diversion, drawing while
// animating and preemption of idle work. The test drives the threads by
// yielding and by running the main thread's pending calls by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads/Thread.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/flip/AnimationThread.h"
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/StageCtrl.h"
#include "viewer/pages/App.h"
#include "viewer/pages/IdlingClient.h"
#include "viewer/pages/IdlingServer.h"

namespace {

using Log = std::vector<std::string>;

class Stage : public CStageCtrl {
 public:
  explicit Stage(Log& log) : m_log(log) {}
  void OnBeforeNavigation(CObject*) override { m_log.push_back("before"); }
  void OnAfterNavigation(CObject*) override { m_log.push_back("after"); }
  void OnEndNavigation(CObject*) override { m_log.push_back("endnav"); }
  void Paint() override { ++paints; }
  void ActivateClick(PPx::SysCarbonEvent&, CGPoint&) override { ++activeClicks; }
  void InactivateClick(PPx::SysCarbonEvent&, CGPoint&) override { ++inactiveClicks; }
  void ActivateMouseMove(CGPoint&) override { ++activeMoves; }
  void InactivateMouseMove(CGPoint&) override { ++inactiveMoves; }

  Log& m_log;
  int paints = 0, activeClicks = 0, inactiveClicks = 0, activeMoves = 0, inactiveMoves = 0;
};

// An actor that lasts a number of frames.
struct Actor : CObject {
  explicit Actor(int f) : frames(f) {}
  int frames;
};

class Animator : public CCustomAnimator {
 public:
  explicit Animator(Log& log) : m_log(log) {}
  ~Animator() override {
    for (Actor* a : active) delete a;
  }
  void ActivateNewActors(CObList* list) override {
    while (!list->IsEmpty()) active.push_back(static_cast<Actor*>(list->RemoveHead()));
  }
  bool FrameAdvanced() override {
    bool any = false;
    for (Actor* a : active)
      if (a->frames > 0) --a->frames, any = true;
    return any;
  }
  void PaintFrameChanged() override {
    EXPECT_EQ(LThread::GetCurrentThread(), getThread())
        << "frames are painted on the animation thread";
    ++frames;
    m_log.push_back("frame");
  }
  bool SuspendAnimation() override { return sleepy; }
  void PaintEnd(CObject* a) override {
    EXPECT_EQ(a, this);
    m_log.push_back("paintend");
  }
  void InteractiveListener(int command, long p1, long p2) override {
    m_log.push_back("cmd" + std::to_string(command) + "(" + std::to_string(p1) + "," +
                    std::to_string(p2) + ")");
  }
  void BeginNavigation(unsigned char interactive) override {
    ++begins;
    CCustomAnimator::BeginNavigation(interactive);
  }

  Log& m_log;
  std::vector<Actor*> active;
  int frames = 0;
  int begins = 0;
  bool sleepy = false;
};

class Client : public CIdlingClient {
 public:
  using CIdlingClient::CIdlingClient;
  void Wakeup() override { ++wakeups; }
  int wakeups = 0;
};

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<CApp>();
    stage = std::make_unique<Stage>(log);
    animator = std::make_unique<Animator>(log);
    animator->SetStageCtrl(stage.get());
    stage->CreateCtrl(animator.get(), CGRectMake(0, 0, 100, 80));
  }
  void TearDown() override {
    animator.reset();
    for (int i = 0; i < 10; ++i) LThread::Yield();  // the thread ends
    EXPECT_EQ(app->GetPreemptCount(), 0);
    stage.reset();
    app.reset();
  }
  // Runs the animation thread and the calls it asks of the main thread until
  // it is suspended.
  void Settle() {
    ASSERT_TRUE(lt::test::WaitUntil([&] { return animator->Suspended(); }, lt::test::kWaitDeadline,
                                    [] {
                                      lt::test::ThreadTurn();
                                      CApplication::RunPendingCalls();
                                    }));
  }

  Log log;
  std::unique_ptr<CApp> app;
  std::unique_ptr<Stage> stage;
  std::unique_ptr<Animator> animator;
};

TEST_F(AnimatorTest, ModalRunBlocksTheCallerUntilTheAnimationEnds) {
  EXPECT_TRUE(animator->Suspended());
  EXPECT_EQ(animator->getThread(), nullptr);
  animator->EnqueueNewActor(new Actor(3));
  animator->EnqueueNewActor(nullptr);
  animator->Run(true);
  EXPECT_EQ(log, (Log{"before", "frame", "frame", "frame", "paintend", "after", "endnav"}));
  EXPECT_TRUE(animator->Suspended());
  EXPECT_TRUE(animator->getDoneEvent().IsPosted());
  EXPECT_EQ(app->GetPreemptCount(), 0);

  // The thread is kept for the next run.
  CAnimationThread* thread = animator->getThread();
  log.clear();
  animator->EnqueueNewActor(new Actor(1));
  animator->Run(true);
  EXPECT_EQ(animator->getThread(), thread);
  EXPECT_EQ(log, (Log{"before", "frame", "paintend", "after", "endnav"}));
}

TEST_F(AnimatorTest, ModalRunWithoutWaitEndsNavigationAtOnceAndPlaysOn) {
  animator->EnqueueNewActor(new Actor(2));
  animator->Run(false);
  EXPECT_EQ(log, (Log{"before", "after", "endnav"}));
  EXPECT_FALSE(animator->Suspended());
  EXPECT_EQ(app->GetPreemptCount(), 1);
  Settle();
  EXPECT_EQ(log, (Log{"before", "after", "endnav", "frame", "frame", "paintend"}));
  EXPECT_EQ(app->GetPreemptCount(), 0);
}

TEST_F(AnimatorTest, InteractiveRunYieldsOncePerFrameAndTakesCommands) {
  Client client(app->getIdlingServer());
  animator->EnqueueNewActor(new Actor(3));
  animator->RunInteractive(0);
  EXPECT_TRUE(animator->IsInteractive());
  EXPECT_EQ(log, (Log{"before"}));
  EXPECT_EQ(app->GetPreemptCount(), 1);
  double started = animator->getThread()->getInteractiveTime();

  // Each turn of the main thread lets the animation thread do one pass.
  std::vector<int> framesPerTurn;
  for (int turn = 0; turn < 4; ++turn) {
    LThread::Yield();
    framesPerTurn.push_back(animator->frames);
    if (turn == 1) {
      animator->PostInteractiveCommand(5, 10, 20);
      animator->PostInteractiveCommand(301, 0, 0);  // out of range: dropped
      animator->PostInteractiveCommand(-1, 0, 0);
      animator->PostInteractiveCommand(300, 1, 2);
      // A second call only makes sure the thread is awake.
      animator->RunInteractive(1);
      EXPECT_EQ(animator->begins, 1);
      EXPECT_EQ(animator->getThread()->getInteractiveTime(), started);
      // No idle work while the animation runs.
      app->OnIdle();
      EXPECT_EQ(client.wakeups, 0);
    }
  }
  EXPECT_EQ(framesPerTurn, (std::vector<int>{0, 1, 2, 3}));
  // The end comes back to the main thread as a pending call.
  LThread::Yield();
  EXPECT_TRUE(animator->IsInteractive());
  Settle();
  EXPECT_FALSE(animator->IsInteractive());
  EXPECT_EQ(log, (Log{"before", "frame", "cmd5(10,20)", "cmd300(1,2)", "frame", "frame", "paintend",
                      "after", "endnav"}));
  EXPECT_EQ(app->GetPreemptCount(), 0);
  app->OnIdle();
  EXPECT_EQ(client.wakeups, 1);
}

TEST_F(AnimatorTest, ACommandPostedBeforeANewRunBeganIsIgnored) {
  animator->PostInteractiveCommand(1, 0, 0);  // no thread yet: dropped
  animator->RunInteractive(0);
  Settle();
  log.clear();

  animator->PostInteractiveCommand(7, 0, 0);
  animator->EnqueueNewActor(new Actor(1));
  animator->RunInteractive(0);
  animator->PostInteractiveCommand(8, 0, 0);
  Settle();
  EXPECT_EQ(log, (Log{"before", "cmd8(0,0)", "frame", "paintend", "after", "endnav"}));
}

// A turn asked while the thread ends its interactive run (it waits for the
// main thread to end the navigation, and is not yet suspended) is played,
// whether the end has run by then or still waits; never left queued behind a
// sleeping thread with the view believing it turns.
TEST_F(AnimatorTest, ARunAskedWhileThePreviousOneEndsIsPlayed) {
  struct Case {
    const char* name;
    bool endRanFirst;
    Log log;
  } cases[] = {
      {"after the end ran",
       true,
       {"before", "frame", "paintend", "after", "endnav", "before", "frame", "frame", "paintend",
        "after", "endnav"}},
      {"before the end ran",
       false,
       {"before", "frame", "paintend", "frame", "frame", "paintend", "after", "endnav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    animator->EnqueueNewActor(new Actor(1));
    animator->RunInteractive(0);
    // The thread plays its frame and asks the main thread to end the run.
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !log.empty() && log.back() == "paintend"; },
                                    lt::test::kWaitDeadline, lt::test::ThreadTurn));
    ASSERT_FALSE(animator->Suspended());
    if (c.endRanFirst) {
      CApplication::RunPendingCalls();
      ASSERT_FALSE(animator->IsInteractive());
      ASSERT_FALSE(animator->Suspended()) << "woken, not yet run";
    }
    animator->EnqueueNewActor(new Actor(2));
    animator->RunInteractive(0);
    ASSERT_TRUE(
        lt::test::WaitUntil([&] { return animator->Suspended() && !animator->IsInteractive(); },
                            lt::test::kWaitDeadline,
                            [] {
                              lt::test::ThreadTurn();
                              CApplication::RunPendingCalls();
                            }))
        << "the second run never ended";
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(animator->active.back()->frames, 0) << "the second actor was played";
    EXPECT_EQ(app->GetPreemptCount(), 0);
  }
}

// Closing the window destroys the animator while its thread waits for the
// main thread to end the run: before that call ran, or after it ran but
// before the thread woke. The thread must end without touching the animator
// (the sanitizer run sees a touch of freed memory).
TEST_F(AnimatorTest, TheAnimatorMayGoWhileItsThreadWaitsForTheRunsEnd) {
  for (bool endRanFirst : {false, true}) {
    SCOPED_TRACE(endRanFirst ? "after the end ran" : "before the end ran");
    if (!animator) animator = std::make_unique<Animator>(log);
    animator->SetStageCtrl(stage.get());
    log.clear();
    animator->EnqueueNewActor(new Actor(1));
    animator->RunInteractive(0);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !log.empty() && log.back() == "paintend"; },
                                    lt::test::kWaitDeadline, lt::test::ThreadTurn));
    if (endRanFirst) CApplication::RunPendingCalls();
    animator.reset();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return app->GetPreemptCount() == 0; },
                                    lt::test::kWaitDeadline,
                                    [] {
                                      lt::test::ThreadTurn();
                                      CApplication::RunPendingCalls();
                                    }))
        << "the thread never ended";
  }
}

TEST_F(AnimatorTest, ClicksAndMovesReachTheInteractiveHandlersWhileARunIsUnderWay) {
  PPx::SysCarbonEvent click(FourCC("cntl"), 13);
  CGPoint pt{3, 4};
  stage->MouseClick(click, pt);
  stage->MouseMove(pt);
  EXPECT_EQ(stage->activeClicks, 1);
  EXPECT_EQ(stage->activeMoves, 1);

  animator->EnqueueNewActor(new Actor(2));
  animator->RunInteractive(0);
  stage->MouseClick(click, pt);
  stage->MouseMove(pt);
  EXPECT_EQ(stage->inactiveClicks, 1);
  EXPECT_EQ(stage->inactiveMoves, 1);
  EXPECT_EQ(stage->activeClicks, 1);

  Settle();
  stage->MouseClick(click, pt);
  stage->MouseMove(pt);
  EXPECT_EQ(stage->activeClicks, 2);
  EXPECT_EQ(stage->activeMoves, 2);
  EXPECT_EQ(stage->inactiveClicks, 1);
}

TEST_F(AnimatorTest, TheStageDrawsOnlyWhileTheThreadIsSuspended) {
  Rect r{0, 0, 80, 100};
  stage->DrawSelf(nullptr, r);
  EXPECT_EQ(stage->paints, 1);
  animator->EnqueueNewActor(new Actor(2));
  animator->RunInteractive(0);
  LThread::Yield();
  stage->DrawSelf(nullptr, r);
  EXPECT_EQ(stage->paints, 1);
  Settle();
  stage->DrawSelf(nullptr, r);
  EXPECT_EQ(stage->paints, 2);
}

TEST_F(AnimatorTest, AThreadThatAsksToSleepWaitsForResume) {
  animator->sleepy = true;
  animator->EnqueueNewActor(new Actor(2));
  animator->Run(false);
  Settle();
  EXPECT_EQ(animator->frames, 0);
  EXPECT_EQ(animator->active.size(), 1u) << "the actor was taken before the thread slept";
  animator->sleepy = false;
  animator->Resume();
  Settle();
  EXPECT_EQ(animator->frames, 2);
  EXPECT_EQ(log.back(), "paintend");
}

TEST_F(AnimatorTest, DestroyingAnIdleAnimatorEndsItsThread) {
  animator->EnqueueNewActor(new Actor(1));
  animator->Run(true);
  ASSERT_TRUE(animator->Suspended());
  animator.reset();
  EXPECT_EQ(app->GetPreemptCount(), 1) << "woken to end";
  LThread::Yield();
  EXPECT_EQ(app->GetPreemptCount(), 0);
  EXPECT_FALSE(LThread::AnyThreadReady());
}

}  // namespace
