// Wall-clock behaviour of the flip animator on the real animation thread and
// main loop: a flip of speed 400 takes two thirds of a second whichever way it
// runs, frames come at the display's pace, and a held page costs next to no
// processor time, whether the thread waits for frames or sleeps.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "tests/support/FakeFlipHost.h"
#include "viewer/core/Application.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/pages/App.h"

namespace {

double Now() { return double(g_get_monotonic_time()) / 1e6; }

double Cpu() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Notes when a flip lands.
class Host : public lt::test::FakeFlipHost {
 public:
  using FakeFlipHost::FakeFlipHost;
  void FlipLanding(CFlip* flip, ESide side) override {
    landedAt = Now();
    FakeFlipHost::FlipLanding(flip, side);
  }
  double landedAt = 0;
};

class FlipAnimatorTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<CApp>();
    animator = std::make_unique<CFlipAnimator>();
    // Pages 500 wide: a range of 1000.
    host = std::make_unique<Host>(1024, 768, 500, 600, 700, animator.get());
    stage.CreateCtrl(animator.get(), CGRectMake(0, 0, 1024, 768));
    animator->SetStageCtrl(&stage);
    animator->SetHost(host.get());
    animator->ReSize();
  }
  void TearDown() override {
    animator.reset();
    Pump(0.05, [] { return false; });
    host.reset();
    app.reset();
  }
  // Turns the main loop as the program does until done or the time is up;
  // each turn waits up to wait ms for something to do.
  void Pump(double seconds, const std::function<bool()>& done, int wait = 5) {
    double end = Now() + seconds;
    while (!done() && Now() < end) {
      lt::event::RunLoopTurn(wait);
      CApplication::RunPendingCalls();
    }
  }
  CFlip* Queue(EFlipDir dir, bool held = false) {
    CFlip* f = animator->NewFlip(held, dir, 0, 400);
    host->Face(f->getLeftFace(), 2, true);
    host->Face(f->getRightFace(), 3, true);
    animator->EnqueueNewActor(f);
    return f;
  }

  std::unique_ptr<CApp> app;
  CStageCtrl stage;
  std::unique_ptr<CFlipAnimator> animator;
  std::unique_ptr<Host> host;
};

TEST_F(FlipAnimatorTiming, AFlipOfSpeed400TakesTwoThirdsOfASecondWithinOneFrame) {
  for (bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal" : "interactive");
    host->landedAt = 0;
    size_t frames0 = host->view.flushes.size();
    Queue(modal ? eFlipToRight : eFlipToLeft);
    double t0 = Now();
    if (modal) {
      animator->Run(true);
    } else {
      animator->RunInteractive(0);
      Pump(3, [&] { return host->landedAt > 0 && !animator->IsInteractive(); });
    }
    ASSERT_GT(host->landedAt, 0);
    double took = host->landedAt - t0, frame = animator->getFrameInterval() / 1000;
    EXPECT_NEAR(took, 400.0 / 600.0, frame)
        << "took " << took << " s; a frame is " << frame << " s";
    // One frame per display refresh: about 40 at 60 Hz.
    double frames = double(host->view.flushes.size() - frames0);
    EXPECT_NEAR(frames, took / frame, 6) << frames << " frames";
    Pump(1, [&] { return animator->Suspended() && !animator->IsInteractive(); });
  }
}

TEST_F(FlipAnimatorTiming, AHeldPageCostsNoProcessorTime) {
  // The start's own work (the flip sound opened on a worker) is over first.
  Pump(30, [&] { return !app->FlipSoundPending(); });
  ASSERT_FALSE(app->FlipSoundPending());
  Queue(eFlipToLeft, /*held=*/true);
  animator->RunInteractive(0);
  Pump(0.5, [&] { return animator->Suspended(); });
  ASSERT_TRUE(animator->IsHoldingFlip());
  ASSERT_TRUE(animator->Suspended()) << "the thread sleeps over an idle held page";
  size_t frames = host->view.flushes.size();
  EXPECT_GE(frames, 1u);

  // The program waits as it does between events.
  double c0 = Cpu(), t0 = Now();
  Pump(
      1.0, [] { return false; }, 100);
  double used = Cpu() - c0, wall = Now() - t0;
  EXPECT_LT(used / wall, 0.03) << "processor time " << used << " s in " << wall << " s";
  EXPECT_EQ(host->view.flushes.size(), frames);

  // A mouse move wakes it, the page follows, and the thread sleeps again.
  animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, 12 + 300, 300);
  animator->Resume();
  Pump(0.5, [&] { return host->view.flushes.size() > frames && animator->Suspended(); });
  EXPECT_GT(host->view.flushes.size(), frames);
  EXPECT_TRUE(animator->Suspended());
  CFlipList* list = animator->LockLists();
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->Get(0)->getPosition(), 300);
  animator->UnlockLists();

  // Let go: the leaf turns to the end and the run ends.
  animator->PostInteractiveCommand(CFlipAnimator::kCmdSeparate, 0, 400);
  animator->Resume();
  Pump(3, [&] { return animator->Suspended() && !animator->IsInteractive(); });
  EXPECT_FALSE(animator->IsInteractive());
  EXPECT_FALSE(animator->IsHoldingFlip());
}

}  // namespace
