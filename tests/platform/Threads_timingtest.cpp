// Cooperative threads: switching only at yields, waits, sleeps and
// suspensions; timed waits on the timer heap; unwinding of deleted threads.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FiberHooks.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "tests/support/FnThread.h"
#include "tests/support/Wait.h"
#include "viewer/core/XMutex.h"

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

using lt::test::FnThread;

// Runs the other threads from the main thread until they are done.
void RunUntilDone(std::vector<LThread*> threads) {
  auto allDone = [&] {
    for (auto* t : threads)
      if (!t->IsDone()) return false;
    return true;
  };
  // ASSERT_TRUE needs a function returning void. When the wait fails it leaves only this helper,
  // and the calling test goes on with its next line.
  ASSERT_TRUE(lt::test::WaitUntil(allDone));
}

TEST(Threads, CreatedSuspendedAndRoundRobinAtYields) {
  // Declared before the threads, whose bodies hold references to it, so it is destroyed after
  // them. The other tests keep this order too.
  std::string log;
  FnThread a([&] {
    for (int i = 0; i < 3; ++i) {
      log += 'a';
      LThread::Yield();
    }
  });
  FnThread b([&] {
    for (int i = 0; i < 3; ++i) {
      log += 'b';
      LThread::Yield();
    }
  });
  LThread::Yield();
  EXPECT_EQ(log, "") << "threads run only after Resume";
  EXPECT_TRUE(a.IsSuspended());
  a.Resume();
  b.Resume();
  // Nothing runs until the main thread itself yields.
  EXPECT_EQ(log, "");
  LThread::Yield();  // one round: a, b, then back to main
  EXPECT_EQ(log, "ab");
  // After the first round each thread has two letters left, which gives "ab" + "ab" + "ab". One
  // more turn each lets them leave their loops and end.
  RunUntilDone({&a, &b});
  EXPECT_EQ(log, "ababab");
  EXPECT_EQ(a.died, 1);
}

TEST(Threads, IdentityDiffersPerThreadAndResultIsStored) {
  std::uintptr_t mainId = lt::fiber::CurrentId();
  std::uintptr_t workerId = 0;
  void* result = nullptr;
  LThread* seen = nullptr;
  FnThread t(
      [&] {
        workerId = lt::fiber::CurrentId();
        seen = LThread::GetCurrentThread();
        EXPECT_FALSE(LThread::InMainThread());
      },
      &result);
  t.Resume();
  RunUntilDone({&t});
  EXPECT_NE(mainId, 0u);
  EXPECT_NE(workerId, 0u);
  EXPECT_NE(mainId, workerId);
  EXPECT_EQ(seen, &t);
  // The second constructor argument says where the thread's result goes; the result expected there
  // is the thread's own address.
  EXPECT_EQ(result, static_cast<void*>(&t));
  EXPECT_TRUE(LThread::InMainThread());
}

TEST(Threads, SleepWakesOnTimeWhileOthersRun) {
  double slept = 0;
  long spins = 0, turnsAfterDeadline = 0;
  bool sleeperDone = false;
  FnThread sleeper([&] {
    auto t0 = Clock::now();
    LThread::GetCurrentThread()->Sleep(100);
    slept = MsSince(t0);
    sleeperDone = true;
  });
  FnThread busy([&] {
    // A plain bool is enough between cooperative threads: it can change only while this one is
    // inside Yield.
    while (!sleeperDone) {
      ++spins;
      // A timed wait whose time has come and whose thread has not run yet.
      if (lt::fiber::MsUntilNextTimer() == 0) ++turnsAfterDeadline;
      LThread::Yield();
    }
  });
  sleeper.Resume();
  busy.Resume();
  RunUntilDone({&sleeper, &busy});
  EXPECT_GE(slept, 100.0);
  // The sleeper is woken at the first switch after its time: the other
  // thread starts at most one more turn before it (whatever the machine's load).
  EXPECT_LE(turnsAfterDeadline, 1);
  // A loose upper bound, since a loaded machine may stretch the sleep. The strict check is the
  // count of turns above, which does not depend on speed.
  EXPECT_LT(slept, 1000.0);
  EXPECT_GT(spins, 10) << "the other thread kept running meanwhile";
}

TEST(Threads, MainThreadSleepRunsWorkersWithoutTheLoop) {
  int turns = 0;
  bool stop = false;
  FnThread w([&] {
    while (!stop) {
      ++turns;
      LThread::Yield();
    }
  });
  w.Resume();
  auto t0 = Clock::now();
  UMainThread mainThread;
  // No main loop is pumped here, so the worker gets its turns only from within this Sleep.
  mainThread.Sleep(60);
  double ms = MsSince(t0);
  EXPECT_GE(ms, 60.0);
  EXPECT_GE(turns, 2) << "the worker ran while the main thread slept";
  int before = turns;
  stop = true;
  RunUntilDone({&w});
  // The worker is parked in Yield, past its ++turns. When it next runs it sees stop and leaves the
  // loop, so the count may hardly move.
  EXPECT_LE(turns - before, 1);
}

TEST(Threads, MainThreadSleepsWhenNothingCanRun) {
  FnThread w([&] { LThread::GetCurrentThread()->Sleep(20); });
  w.Resume();
  // Lets the worker begin its 20 ms sleep first, so that no thread is ready when the main thread
  // goes to sleep.
  LThread::Yield();
  UMainThread mainThread;
  auto t0 = Clock::now();
  unsigned long long switches = lt::fiber::SwitchCount();
  mainThread.Sleep(60);
  EXPECT_GE(MsSince(t0), 60.0);
  EXPECT_TRUE(w.IsDone()) << "the sleeping worker woke and ended meanwhile";
  // Waking the worker, letting it end and coming back takes a few switches; a loop that polled for
  // the whole 60 ms would make far more.
  EXPECT_LE(lt::fiber::SwitchCount() - switches, 4u) << "no busy switching while all sleep";
}

TEST(Threads, EventSemaphoreTimeOutSignalAndReset) {
  LEventSemaphore ev;  // not posted
  auto t0 = Clock::now();
  EXPECT_EQ(ev.Wait(30), LSemaphore::kSemaphoreTimedOut);
  EXPECT_GE(MsSince(t0), 30.0);
  EXPECT_EQ(ev.Wait(LSemaphore::semaphore_NoWait), LSemaphore::kSemaphoreTimedOut);

  std::vector<long> results;
  FnThread w1([&] { results.push_back(ev.Wait()); });
  // One waiter has no time limit and the other a long one, so a single Signal has to release both
  // kinds.
  FnThread w2([&] { results.push_back(ev.Wait(5000)); });
  w1.Resume();
  w2.Resume();
  LThread::Yield();  // both now wait
  EXPECT_TRUE(results.empty());
  ev.Signal();  // releases every waiter and stays posted
  RunUntilDone({&w1, &w2});
  EXPECT_EQ(results, (std::vector<long>{0, 0}));
  // Two waiters have already passed, yet the event is still posted: a successful wait does not use
  // it up. Only Reset makes the next wait time out.
  EXPECT_EQ(ev.Wait(0), LSemaphore::kSemaphoreOK);
  ev.Reset();
  EXPECT_EQ(ev.Wait(0), LSemaphore::kSemaphoreTimedOut);
  // Waiting in slices until a worker signals, as a modal flip does.
  FnThread signaller([&] {
    LThread::GetCurrentThread()->Sleep(25);
    ev.Signal();
  });
  signaller.Resume();
  // With 25 ms until the signal and slices of 5 ms, about four or five waits time out. Only one is
  // demanded, because a slice may last longer than asked.
  int slices = 0;
  while (ev.Wait(5) == LSemaphore::kSemaphoreTimedOut) ++slices;
  EXPECT_GE(slices, 1) << "slices end by time-out until the signal";
  RunUntilDone({&signaller});
}

TEST(Threads, CountingSemaphoreReleasesWaitersInOrder) {
  LSemaphore sem(1);
  // Takes the only unit, so the count is 0 and both workers have to block in their Wait.
  EXPECT_EQ(sem.Wait(0), LSemaphore::kSemaphoreOK);
  std::string order;
  FnThread a([&] {
    sem.Wait();
    order += 'a';
  });
  FnThread b([&] {
    sem.Wait();
    order += 'b';
  });
  a.Resume();
  b.Resume();
  LThread::Yield();
  EXPECT_EQ(order, "");
  // One Signal lets one waiter through, and a waited first. b stays blocked through the following
  // Yield.
  sem.Signal();
  LThread::Yield();
  EXPECT_EQ(order, "a");
  sem.Signal();
  RunUntilDone({&a, &b});
  EXPECT_EQ(order, "ab");
  // One unit at the start and two signals, less three waits, leaves 0.
  EXPECT_EQ(sem.GetCount(), 0);
}

TEST(Threads, MainWaitingForeverAloneReportsDeadlockInsteadOfHanging) {
  LEventSemaphore ev;
  // No other thread exists here to post the event and the wait has no time limit, so it could
  // never end; it returns an error code instead.
  EXPECT_EQ(ev.Wait(), LSemaphore::kSemaphoreDeadlock);
}

TEST(Threads, SuspendAndResumeAnotherThread) {
  int steps = 0;
  FnThread w([&] {
    for (int i = 0; i < 5; ++i) {
      ++steps;
      LThread::Yield();
    }
  });
  w.Resume();
  LThread::Yield();
  EXPECT_EQ(steps, 1);
  w.Suspend();
  EXPECT_TRUE(w.IsSuspended());
  // Without the suspension these three turns would bring steps from 1 to 4.
  for (int i = 0; i < 3; ++i) LThread::Yield();
  EXPECT_EQ(steps, 1) << "a suspended thread does not run";
  w.Resume();
  RunUntilDone({&w});
  EXPECT_EQ(steps, 5);
}

TEST(Threads, SelfSuspendedWorkerWaitsForResume) {
  int phase = 0;
  FnThread* self = nullptr;
  FnThread w([&] {
    phase = 1;
    // Suspending itself switches away at once: the next line runs only after the main thread's
    // Resume. self is set before the first Resume, as the body reads it here.
    self->Suspend();
    phase = 2;
  });
  self = &w;
  w.Resume();
  LThread::Yield();
  EXPECT_EQ(phase, 1);
  EXPECT_TRUE(w.IsSuspended());
  LThread::Yield();
  EXPECT_EQ(phase, 1);
  w.Resume();
  RunUntilDone({&w});
  EXPECT_EQ(phase, 2);
}

// Counts its own destruction, which shows whether a thread's stack was unwound. The counter must
// outlive that stack.
struct Sentinel {
  int* count;
  ~Sentinel() { ++*count; }
};

TEST(Threads, DeletingAnUnfinishedThreadUnwindsItsStack) {
  int destroyed = 0;
  LEventSemaphore never;
  auto* waiting = new FnThread([&] {
    Sentinel s{&destroyed};
    never.Wait();
  });
  auto* suspended = new FnThread([&] {
    Sentinel s{&destroyed};
    LThread::GetCurrentThread()->Suspend();
  });
  // Never resumed, so its body does not begin and no Sentinel is built: deleting it adds nothing
  // to the count.
  auto* neverStarted = new FnThread([&] { Sentinel s{&destroyed}; });
  waiting->Resume();
  suspended->Resume();
  // Needed before the deletes: it takes both resumed threads to the point where they block, with
  // their Sentinel already on the stack.
  LThread::Yield();
  delete waiting;
  delete suspended;
  delete neverStarted;
  EXPECT_EQ(destroyed, 2) << "both started threads unwound; the other never ran";
  // The scheduler is still sound afterwards.
  bool ran = false;
  FnThread after([&] { ran = true; });
  after.Resume();
  RunUntilDone({&after});
  EXPECT_TRUE(ran);
}

TEST(Threads, DeleteThreadOnItselfEndsRun) {
  bool reachedEnd = false;
  int destroyed = 0;
  FnThread* self = nullptr;
  FnThread w([&] {
    Sentinel s{&destroyed};
    // Does not return when called by the thread itself: the stack is unwound from here, which
    // destroys s and skips the next line. The object w stays alive, so it can still be asked
    // afterwards.
    self->DeleteThread();
    reachedEnd = true;
  });
  self = &w;
  w.Resume();
  RunUntilDone({&w});
  EXPECT_FALSE(reachedEnd);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(w.died, 1);
}

TEST(Threads, ExceptionLeavingRunEndsOnlyThatThread) {
  // The exception must be stopped at the thread's outermost frame; if it went further,
  // std::terminate would end the whole test program.
  FnThread w([] { throw std::runtime_error("boom"); });
  w.Resume();
  RunUntilDone({&w});
  EXPECT_TRUE(w.IsDone());
}

TEST(Threads, CriticalSectionStopsYieldButNotWaits) {
  int ran = 0;
  FnThread w([&] { ++ran; });
  w.Resume();
  {
    StCritical c;
    // While c lives, Yield comes back without switching, though w is ready. The same call after
    // the block runs it.
    LThread::Yield();
    EXPECT_EQ(ran, 0);
  }
  LThread::Yield();
  EXPECT_EQ(ran, 1);
}

TEST(Threads, ContendedMutexYieldsUntilFree) {
  XMutex m;
  std::string log;
  FnThread holder([&] {
    m.lock();
    log += "h+";
    // Gives up its turn with the mutex held, so that taker meets a locked mutex. Its lock must
    // yield in turn: blocking the one system thread they share would keep holder from ever
    // unlocking.
    LThread::Yield();
    LThread::Yield();
    log += "h-";
    m.unlock();
  });
  FnThread taker([&] {
    m.lock();
    log += "t";
    m.unlock();
  });
  holder.Resume();
  taker.Resume();
  RunUntilDone({&holder, &taker});
  EXPECT_EQ(log, "h+h-t");
}

TEST(Threads, ForeignMainLoopRunsReadyThreads) {
  int count = 0;
  FnThread w([&] {
    for (int i = 0; i < 3; ++i) {
      ++count;
      LThread::Yield();
    }
  });
  w.Resume();
  lt::fiber::AttachToMainContext();
  // The test does not call Yield itself: the last argument runs one non-blocking turn of the GLib
  // main context between checks, and the worker advances from there.
  lt::test::WaitUntil([&] { return w.IsDone(); }, lt::test::kWaitDeadline,
                      [] { g_main_context_iteration(nullptr, FALSE); });
  EXPECT_EQ(count, 3);
}

TEST(ThreadsDeathTest, SwitchingInsideACatchBlockIsRefused) {
  // This style runs the test binary anew for the child process instead of only forking, which
  // suits a process that may already have other system threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FnThread w([] {});
        w.Resume();
        try {
          throw 1;
        } catch (...) {
          // The C++ runtime keeps its record of caught exceptions per system thread, not per
          // cooperative stack. Switching here would let another stack disturb that record, so the
          // program has to stop with the message below.
          LThread::Yield();
        }
      },
      "exception is in flight");
}

}  // namespace
