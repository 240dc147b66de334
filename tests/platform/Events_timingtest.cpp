// The loop's waits, timers and the idle timer, measured in wall-clock time;
// user input seen by the idle timer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/Timer.h"
#include "platform/threads/Thread.h"
#include "tests/support/FnThread.h"
#include "tests/support/GdkInput.h"
#include "tests/support/Wait.h"

namespace {
using Clock = std::chrono::steady_clock;

TEST(Events, LoopTurnWaitsOnlyWhileNoThreadIsReady) {
  // What the display connection has queued goes first.
  ASSERT_TRUE(lt::test::WaitUntil([] { return !lt::event::RunLoopTurn(0); },
                                  lt::test::kWaitDeadline, [] {}));
  auto t0 = Clock::now();
  lt::event::RunLoopTurn(100);
  double idleMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // The 5 ms below the limit allow for rounding in the timer.
  EXPECT_GE(idleMs, 95.0);

  bool stop = false;
  lt::test::FnThread spinner([&] {
    while (!stop) LThread::Yield();
  });
  spinner.Resume();
  t0 = Clock::now();
  for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(100);
  double busyMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // Five full waits would take 500 ms, so the bound does not leave room for even one.
  EXPECT_LT(busyMs, 100.0) << "five turns with a ready thread must not wait";
  // The thread refers to this local, so it has to be finished before the test returns.
  stop = true;
  EXPECT_TRUE(lt::test::WaitUntil([&] { return spinner.IsDone(); }));
}

TEST(Events, ATurnWithoutALimitSleepsUntilASourceIsDue) {
  ASSERT_TRUE(lt::test::WaitUntil([] { return !lt::event::RunLoopTurn(0); },
                                  lt::test::kWaitDeadline, [] {}));
  bool fired = false;
  g_timeout_add(
      300,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        // The source fires once and is removed, so it does not keep a pointer to the local flag.
        return gboolean(G_SOURCE_REMOVE);
      },
      &fired);
  // Each turn sleeps until something is due, so none comes back empty-handed.
  int empty = 0;
  const auto t0 = Clock::now();
  // The time limit is checked between turns and cannot end a turn that is still asleep.
  while (!fired && Clock::now() - t0 < std::chrono::seconds(5))
    if (!lt::event::RunLoopTurn(-1)) ++empty;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_TRUE(fired);
  EXPECT_GE(ms, 250.0);
  // A loop that polled instead of sleeping would return empty many times in the 300 ms.
  EXPECT_LE(empty, 1) << "turns that returned with nothing done";
}

TEST(Events, TimersOnceAndRepeating) {
  int once = 0, repeat = 0;
  PPx::FunctionTimer a([&] { ++once; });
  PPx::FunctionTimer b([&] { ++repeat; });
  // The first number is the delay and the second the interval, where 0 means once. The repeating
  // timer is due at 0, 20, 40, 60, 80 and 100 ms, about six times in 110 ms, and the bounds leave
  // room for a slow or early turn.
  a.Install(0.01, 0);
  b.Install(0.0, 0.02);
  lt::test::TurnFor(std::chrono::milliseconds(110), [] { lt::event::RunLoopTurn(5); });
  EXPECT_EQ(once, 1);
  EXPECT_GE(repeat, 3);
  EXPECT_LE(repeat, 7);
  b.Remove();
  int before = repeat;
  // These turns can last 50 ms, enough for two more firings if the timer were still installed.
  for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(10);
  EXPECT_EQ(repeat, before);
}

TEST(Events, IdleTimerFiresOnlyWhileTheUserIsIdle) {
  struct Counter : PPx::IdleTimer {
    std::vector<PPx::IdleMessage> got;
    void DoIdle(PPx::IdleMessage m) override { got.push_back(m); }
  } idle;
  // Starts the idle clock afresh, so that quiet time before this test does not count.
  lt::event::NoteUserActivity();
  idle.Install(0.1, 0.1);
  auto runFor = [](int ms) {
    lt::test::TurnFor(std::chrono::milliseconds(ms), lt::test::LoopTurn);
  };
  // The user keeps typing: no notices at all.
  for (int i = 0; i < 6; ++i) {
    lt::event::NoteUserActivity();
    // 50 ms is half the idle delay, so each note comes before the timer is due.
    runFor(50);
  }
  EXPECT_TRUE(idle.got.empty());
  // Idle: started, then idling every 0.1 s.
  runFor(450);
  ASSERT_GE(idle.got.size(), 2u);
  EXPECT_EQ(idle.got[0], PPx::kIdleStarted);
  EXPECT_EQ(idle.got[1], PPx::kIdleIdling);
  // The last note was 50 ms before the long run, which makes about 500 ms of quiet: started at 100
  // ms, then idling at 200, 300, 400 and 500.
  EXPECT_LE(idle.got.size(), 5u);
  // Activity again: one stopped notice, then silence while it lasts.
  std::size_t n = idle.got.size();
  for (int i = 0; i < 5; ++i) {
    lt::event::NoteUserActivity();
    runFor(50);
  }
  // Five notes give one notice, since only the first of them ends an idle spell.
  ASSERT_EQ(idle.got.size(), n + 1);
  EXPECT_EQ(idle.got.back(), PPx::kIdleStopped);
}

TEST(UserActivity, InputEventsRestartTheIdleClock) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(w);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(w); }));
  lt::event::NoteUserActivity();
  // Sleeps without turning the loop. The turn after it may handle events from showing the window,
  // and these must not count as user input.
  g_usleep(150 * 1000);
  lt::event::RunLoopTurn(0);
  EXPECT_GE(lt::event::SecondsSinceUserActivity(), 0.1);

  lt::test::PutKey(gtk_widget_get_window(w), GDK_KEY_a);
  // The key restarts the clock only when the loop takes it from the queue, hence the wait.
  EXPECT_TRUE(lt::test::WaitUntil([] { return lt::event::SecondsSinceUserActivity() < 0.1; }));
  gtk_widget_destroy(w);
}

}  // namespace
