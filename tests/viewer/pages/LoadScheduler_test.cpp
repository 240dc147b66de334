// The load scheduler and the loading thread: queue order, the wake-up scan,
// each load status, failures, the asynchronous wait, stopping, pausing and
// the round robin of idle handlers. Idle ticks are driven by hand and the
// loading thread is run by yielding to it, so nothing depends on the clock.
#include "viewer/pages/LoadScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "tests/support/FnThread.h"
#include "tests/support/Wait.h"
#include "viewer/core/XMutex.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

namespace {

using Log = std::vector<std::string>;

// An item to load that writes what happens to it into a shared log.
class Agent : public ILoadAgent {
 public:
  Agent(std::string name, Log& log, bool listened = false)
      : m_name(std::move(name)), m_log(log), listened(listened) {}

  ELoadStatus ThreadedLoad(ILoadThread* thread) override {
    ++loads;
    m_log.push_back(m_name + ":load");
    if (step) return step(thread);
    return eLoadLoaded;
  }
  void StopLoading() override { m_log.push_back(m_name + ":stop"); }
  void LoadingInProgress(void*) override {}
  bool NoLongerNeedToLoad() override { return notNeeded; }
  bool IsImageListening() override { return listened; }
  void NotifyQueued() override { m_log.push_back(m_name + ":queued"); }
  void NotifyDequeued() override { m_log.push_back(m_name + ":dequeued"); }
  void NotifyUnloadable() override { m_log.push_back(m_name + ":unloadable"); }
  void NotifyLoadEnded(bool ok, ELoadStatus status) override {
    m_log.push_back(m_name + ":ended(" + (ok ? "true," : "false,") + std::to_string(status) + ")");
  }

  std::string m_name;
  Log& m_log;
  bool LoadsByItself() override { return byItself; }

  bool listened;
  bool notNeeded = false;
  bool byItself = false;
  int loads = 0;
  std::function<ELoadStatus(ILoadThread*)> step;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sched = std::make_unique<CLoadScheduler>(&server);
    Settle();  // the thread's first run suspends it
  }
  void TearDown() override { sched.reset(); }

  CLoadThread* thread() { return sched->getLoadThread(); }

  // Lets the loading thread run until it is suspended again.
  void Settle() {
    ASSERT_TRUE(lt::test::WaitUntil([&] { return thread()->Suspended(); }, lt::test::kWaitDeadline,
                                    lt::test::ThreadTurn));
  }
  // One idle tick as the application gives it, then the thread's turn.
  void Tick() {
    server.Dispatcher(nullptr, true);
    Settle();
  }
  std::vector<std::string> Queue() {
    std::vector<std::string> names;
    CObList* q = sched->getQueue().Lock();
    for (POSITION pos = q->GetHeadPosition(); pos;)
      names.push_back(static_cast<Agent*>(q->GetNext(pos))->m_name);
    sched->getQueue().Unlock();
    return names;
  }
  Agent& Make(const std::string& name, bool listened = false) {
    agents.push_back(std::make_unique<Agent>(name, log, listened));
    return *agents.back();
  }

  CIdlingServer server;
  std::unique_ptr<CLoadScheduler> sched;
  Log log;
  std::vector<std::unique_ptr<Agent>> agents;
};

using V = std::vector<std::string>;

TEST_F(LoaderTest, ListenedItemsGoFirstEachGroupInArrivalOrder) {
  Agent& a = Make("A", true);
  Agent& b = Make("B");
  Agent& c = Make("C");
  sched->Enqueue(&a);
  sched->Enqueue(&b);
  sched->Enqueue(&c);
  Agent& d = Make("D", true);
  sched->Enqueue(&d);
  EXPECT_EQ(Queue(), (V{"A", "D", "B", "C"}));
  Agent& e = Make("E");
  sched->Enqueue(&e);
  EXPECT_EQ(Queue(), (V{"A", "D", "B", "C", "E"}));
  EXPECT_TRUE(sched->HasHighPriorityWaits());
  // Queuing an item again changes nothing and gives no second notice.
  sched->Enqueue(&d);
  EXPECT_EQ(Queue(), (V{"A", "D", "B", "C", "E"}));
  EXPECT_EQ(log, (V{"A:queued", "B:queued", "C:queued", "D:queued", "E:queued"}));
}

TEST_F(LoaderTest, WakeupScanDropsItemsNoLongerNeeded) {
  struct Case {
    const char* what;
    bool headNeeded, tailNeeded;
    V queueAfter;
    const char* loaded;
  } cases[] = {
      {"tail not needed", true, false, {}, "H"},
      {"head not needed", false, true, {}, "T"},
  };
  for (const auto& c : cases) {
    log.clear();
    Agent& h = Make("H");
    Agent& t = Make("T");
    h.notNeeded = !c.headNeeded;
    t.notNeeded = !c.tailNeeded;
    sched->Enqueue(&h);
    sched->Enqueue(&t);
    Tick();
    EXPECT_EQ(Queue(), c.queueAfter) << c.what;
    const Agent& dropped = c.headNeeded ? t : h;
    const Agent& kept = c.headNeeded ? h : t;
    EXPECT_EQ(dropped.loads, 0) << c.what;
    EXPECT_EQ(kept.loads, 1) << c.what;
    EXPECT_EQ(log, (V{"H:queued", "T:queued", dropped.m_name + ":dequeued", kept.m_name + ":load",
                      kept.m_name + ":ended(true,1)", kept.m_name + ":dequeued"}))
        << c.what;
  }
  // A single item that is no longer needed stays and is handed over.
  log.clear();
  Agent& only = Make("O");
  only.notNeeded = true;
  sched->Enqueue(&only);
  Tick();
  EXPECT_EQ(only.loads, 1);
}

TEST_F(LoaderTest, EachStatusGivesItsNotices) {
  // 3: notice, stays queued and current, goes on at the next tick.
  Agent& p = Make("P");
  int steps = 0;
  p.step = [&](ILoadThread* t) {
    EXPECT_TRUE(t->AnyRequestWaiting(0));
    return ++steps < 2 ? eLoadPartial : eLoadLoaded;
  };
  sched->Enqueue(&p);
  Tick();
  EXPECT_EQ(log, (V{"P:queued", "P:load", "P:ended(true,3)"}));
  EXPECT_EQ(Queue(), (V{"P"}));
  EXPECT_EQ(thread()->getAgent(), &p);
  Tick();
  EXPECT_EQ(
      log, (V{"P:queued", "P:load", "P:ended(true,3)", "P:load", "P:ended(true,1)", "P:dequeued"}));
  EXPECT_EQ(Queue(), V{});
  EXPECT_EQ(thread()->getAgent(), nullptr);

  // 0: no notice, stays current and queued, handed over again.
  log.clear();
  Agent& z = Make("Z");
  z.step = [](ILoadThread*) { return eLoadNotLoaded; };
  sched->Enqueue(&z);
  Tick();
  Tick();
  EXPECT_EQ(log, (V{"Z:queued", "Z:load", "Z:load"}));
  EXPECT_EQ(Queue(), (V{"Z"}));
}

TEST_F(LoaderTest, AStepThatThrowsMarksTheItemUnloadableAndTheLoaderGoesOn) {
  Agent& a = Make("A");
  a.step = [](ILoadThread*) -> ELoadStatus { throw std::runtime_error("bad page"); };
  sched->Enqueue(&a);
  Tick();
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:unloadable"}));
  EXPECT_TRUE(thread()->getFailed());
  EXPECT_FALSE(thread()->IsDone());
  // Still needed: handed over again.
  Tick();
  EXPECT_EQ(a.loads, 2);
  // Once nobody needs it, the item behind it is loaded.
  a.notNeeded = true;
  Agent& b = Make("B");
  log.clear();
  sched->Enqueue(&b);
  Tick();
  EXPECT_EQ(log, (V{"B:queued", "A:dequeued", "B:load", "B:ended(true,1)", "B:dequeued"}));
  EXPECT_EQ(Queue(), V{});
}

TEST_F(LoaderTest, AsyncCompletionAfter250msEndsDuringTheThirdWait) {
  // A clock of the test's own: each wait either times out after its slice or
  // ends when the widget completes within it.
  long now = 0, completeAt = 250;
  std::vector<long> waits;
  thread()->setCompletionWait([&](LEventSemaphore& ev, long ms) -> long {
    waits.push_back(ms);
    if (completeAt <= now + ms) {
      now = completeAt;
      thread()->setLoadResult(eLoadLoaded);
      ev.Signal();
      return ev.Wait(0);
    }
    now += ms;
    return LSemaphore::kSemaphoreTimedOut;
  });
  Agent& a = Make("A");
  a.step = [](ILoadThread*) { return eLoadAsync; };
  sched->Enqueue(&a);
  Tick();
  EXPECT_EQ(waits, (std::vector<long>{100, 100, 100}));
  EXPECT_EQ(now, 250);
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:ended(true,1)", "A:dequeued"}));
}

TEST_F(LoaderTest, AsyncCompletionSignalledByAnotherThreadEndsTheWait) {
  // The real event: a second thread completes the load when it runs.
  struct Completer : LThread {
    CLoadThread* loader;
    explicit Completer(CLoadThread* l) : LThread(false), loader(l) {}
    void* Run() override {
      loader->setLoadResult(eLoadPartial);
      loader->getLoadCompletedEvent()->Signal();
      return nullptr;
    }
  } completer(thread());
  Agent& a = Make("A");
  a.step = [&](ILoadThread*) {
    completer.Resume();
    return eLoadAsync;
  };
  sched->Enqueue(&a);
  Tick();
  EXPECT_TRUE(completer.IsDone());
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:ended(true,3)"}));
}

TEST_F(LoaderTest, AnAsyncLoadThatNeverCompletesCountsAsNotLoaded) {
  int waits = 0;
  thread()->setCompletionWait([&](LEventSemaphore&, long) -> long {
    ++waits;
    return LSemaphore::kSemaphoreTimedOut;
  });
  thread()->setAsyncWaitSlices(5);
  Agent& a = Make("A");
  a.step = [](ILoadThread*) { return eLoadAsync; };
  sched->Enqueue(&a);
  Tick();
  EXPECT_EQ(waits, 5);
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:stop"}));
  EXPECT_EQ(thread()->getStatus(), eLoadNotLoaded);
  EXPECT_EQ(Queue(), (V{"A"}));
}

TEST_F(LoaderTest, StopLoadingEndsAWaitForACompletionThatNeverComes) {
  Agent& a = Make("A");
  a.step = [](ILoadThread*) { return eLoadAsync; };
  sched->Enqueue(&a);
  server.Dispatcher(nullptr, true);
  LThread::Yield();  // the thread loads and starts waiting
  ASSERT_EQ(a.loads, 1);
  ASSERT_FALSE(thread()->Suspended());
  thread()->StopLoading();
  EXPECT_TRUE(thread()->Suspended());
  EXPECT_EQ(thread()->getAgent(), nullptr);
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:stop"}));
  // TmpStopLoading empties the queue from the head.
  Agent& b = Make("B");
  sched->Enqueue(&b);
  sched->TmpStopLoading();
  EXPECT_EQ(Queue(), V{});
  EXPECT_EQ(log, (V{"A:queued", "A:load", "A:stop", "B:queued", "A:dequeued", "B:dequeued"}));
}

// StopLoading never waits for good: not for a step that waits for a lock the
// stopper holds (it gives up at once), nor for one that never stops (it gives
// up at its deadline). The step ends by itself later, its item forgotten.
TEST_F(LoaderTest, StopLoadingGivesUpOnAStepThatCannotStop) {
  for (bool lockHeld : {true, false}) {
    SCOPED_TRACE(lockHeld ? "the step waits for the stopper's lock" : "the step never stops");
    log.clear();
    XMutex pageLock;
    bool release = false;
    Agent& a = Make("A");
    a.step = [&](ILoadThread*) {
      if (lockHeld) {
        pageLock.lock();
        pageLock.unlock();
      } else {
        while (!release) LThread::GetCurrentThread()->Sleep(5);
      }
      return eLoadLoaded;
    };
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        lockHeld ? lt::test::kWaitDeadline : std::chrono::milliseconds(200));
    thread()->setStopWaitMs(long(limit.count()));
    if (lockHeld) pageLock.lock();
    sched->Enqueue(&a);
    server.Dispatcher(nullptr, true);
    LThread::Yield();  // the thread starts its step and waits
    ASSERT_EQ(a.loads, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread()->StopLoading());
    if (lockHeld) EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    EXPECT_FALSE(thread()->Suspended());
    // Stopping for good (the book's view goes) keeps the item, and what it
    // holds, until the step that still uses it has ended.
    sched->TmpStopLoading();
    EXPECT_EQ(log, (V{"A:queued", "A:load", "A:stop"}));
    pageLock.unlock();
    release = true;
    Settle();
    EXPECT_EQ(log, (V{"A:queued", "A:load", "A:stop", "A:dequeued"}))
        << "no end notice for a forgotten item";
    thread()->setStopWaitMs(CLoadThread::kStopWaitMs);
    sched->TmpStopLoading();
  }
}

// Page A's wait for its asynchronous load is given up, then page B waits:
// A's late completion must not end B's wait, only B's own does.
TEST_F(LoaderTest, ALateCompletionOfAnAbandonedWaitEndsNoOtherWait) {
  for (bool timedOut : {false, true}) {
    SCOPED_TRACE(timedOut ? "the wait ran out of time" : "loading was stopped");
    CPageWidget widgetA(nullptr, 0), widgetB(nullptr, 0);
    Agent& a = Make("A");
    Agent& b = Make("B");
    a.step = [&](ILoadThread* t) {
      widgetA.setLoadThread(t);
      return eLoadAsync;
    };
    b.step = [&](ILoadThread* t) {
      widgetB.setLoadThread(t);
      return eLoadAsync;
    };
    if (timedOut) {
      thread()->setCompletionWait(
          [](LEventSemaphore&, long) { return LSemaphore::kSemaphoreTimedOut; });
      thread()->setAsyncWaitSlices(2);
    }
    sched->Enqueue(&a);
    server.Dispatcher(nullptr, true);
    LThread::Yield();  // A loads, then waits or gives up
    ASSERT_EQ(a.loads, 1);
    if (timedOut) {
      Settle();
      thread()->setCompletionWait(nullptr);
    } else {
      thread()->StopLoading();
    }
    a.notNeeded = true;
    sched->Enqueue(&b);
    server.Dispatcher(nullptr, true);
    LThread::Yield();  // B loads and waits
    ASSERT_EQ(b.loads, 1);
    ASSERT_EQ(thread()->getAgent(), &b);
    log.clear();
    widgetA.OnAsyncLoadComplete(eLoadLoaded);
    for (int i = 0; i < 10; ++i) LThread::Yield();
    EXPECT_FALSE(thread()->Suspended()) << "B's wait ended by A's answer";
    EXPECT_EQ(log, V{});
    widgetB.OnAsyncLoadComplete(eLoadLoaded);
    Settle();
    EXPECT_EQ(log, (V{"B:ended(true,1)", "B:dequeued"}));
    sched->TmpStopLoading();
  }
}

// An item that answered "partly loaded" and then finishes by itself is asked
// again from the main loop's next turn, with no idle tick: at once when the
// thread is free, also from behind another partly loaded item at the head,
// once the running step ends when it is busy, and only at the next tick
// while idle work is preempted or when its widget was loaded already (a
// page that loads one more resource once it is loaded).
TEST_F(LoaderTest, AnItemLoadedBetweenStepsIsAskedAgainWithoutATick) {
  enum Case { kFree, kBehindHead, kBusy, kPreempted, kLoadedBefore };
  for (Case c : {kFree, kBehindHead, kBusy, kPreempted, kLoadedBefore}) {
    SCOPED_TRACE(c == kFree         ? "thread free"
                 : c == kBehindHead ? "behind the head"
                 : c == kBusy       ? "thread busy"
                 : c == kPreempted  ? "preempted"
                                    : "loaded before");
    CPageWidget widget(nullptr, 0);
    bool loaded = false;
    Agent& a = Make("A");
    a.step = [&](ILoadThread* t) {
      widget.setLoadThread(t);
      return loaded ? eLoadLoaded : eLoadPartial;
    };
    sched->Enqueue(&a);
    Tick();
    ASSERT_EQ(a.loads, 1);
    LEventSemaphore gate;
    Agent& b = Make("B", true);
    b.step = [&](ILoadThread*) {
      gate.Wait();
      return eLoadLoaded;
    };
    if (c == kBusy) {
      sched->Enqueue(&b);  // listened: goes before A
      server.Dispatcher(nullptr, true);
      LThread::Yield();
      ASSERT_EQ(b.loads, 1);
    }
    Agent& head = Make("H", true);
    head.step = [](ILoadThread*) { return eLoadPartial; };
    if (c == kBehindHead) {
      sched->Enqueue(&head);  // listened: goes before A, and stays
      Tick();
      ASSERT_EQ(head.loads, 1);
    }
    if (c == kPreempted) server.Preempt();
    if (c == kLoadedBefore) widget.setLoadStatus(eLoadLoaded);
    log.clear();
    loaded = true;
    widget.OnAsyncLoadComplete(eLoadLoaded);
    if (c != kFree && c != kBehindHead) {
      lt::test::PumpFor(100);
      EXPECT_EQ(a.loads, 1) << "asked again while it may not be";
    }
    if (c == kBusy) gate.Signal();
    if (c == kPreempted) server.UnPreempt();
    if (c == kPreempted || c == kLoadedBefore) Tick();
    EXPECT_TRUE(lt::test::Pump([&] { return a.loads == 2 && thread()->Suspended(); }));
    V expected{"A:load", "A:ended(true,1)", "A:dequeued"};
    if (c == kBusy) expected.insert(expected.begin(), {"B:ended(true,1)", "B:dequeued"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Queue(), c == kBehindHead ? V{"H"} : V{});
    sched->Dequeue(&head);
  }
}

// A widget's page may outlive the loader (the application ends while a
// page still loads): its late completion finds no thread instead of the
// freed one.
TEST(LoaderWidget, ACompletionAfterTheLoaderIsGoneFindsNoThread) {
  CIdlingServer server;
  CPageWidget widget(nullptr, 0);
  auto sched = std::make_unique<CLoadScheduler>(&server);
  widget.setLoadThread(sched->getLoadThread());
  EXPECT_EQ(widget.getLoadThread(), sched->getLoadThread());
  sched.reset();
  EXPECT_EQ(widget.getLoadThread(), nullptr);
  widget.OnAsyncLoadComplete(eLoadLoaded);
}

// With no loader to take it, the completion marks the page unloadable; the
// page's lock, held by another thread at that moment, is waited for outside
// any exception handler (a thread switch inside one aborts the program).
TEST(LoaderWidget, ACompletionNobodyTakesWaitsForThePageLockAndMarksItUnloadable) {
  CPage* page = new CPage(nullptr, nullptr, 1, 0);
  page->HoldThruContent();
  {
    CPageWidget widget(page, 0);
    bool released = false;
    lt::test::FnThread holder([&] {
      page->Lock();
      LThread::Yield();  // the main thread now finds the lock taken
      page->Unlock();
      released = true;
    });
    holder.Resume();
    LThread::Yield();
    ASSERT_FALSE(released);
    widget.OnAsyncLoadComplete(eLoadLoaded);
    EXPECT_TRUE(released);
    EXPECT_TRUE(page->getFlags() & CPage::kUnloadable);
  }
  page->ReleaseThruContent();
}

TEST_F(LoaderTest, AWakeupWhileTheThreadRunsChangesNothing) {
  LEventSemaphore gate;
  Agent& a = Make("A");
  a.step = [&](ILoadThread*) {
    gate.Wait();
    return eLoadLoaded;
  };
  bool called = false;
  struct H : CObject {
    bool* called;
    void Idle(CObject*, unsigned char&) { *called = true; }
  } h;
  h.called = &called;
  unsigned long id = sched->RegisterIdleHandler(
      {&h, static_cast<void (CObject::*)(CObject*, unsigned char&)>(&H::Idle)}, 0);
  sched->ActivateIdleLoad(id, true);
  sched->Enqueue(&a);
  server.Dispatcher(nullptr, true);
  LThread::Yield();
  ASSERT_FALSE(thread()->Suspended());
  Agent& b = Make("B");
  b.notNeeded = true;
  sched->Enqueue(&b);
  int counter = sched->GetRoundRobinCounter();
  server.Dispatcher(nullptr, true);
  EXPECT_EQ(sched->GetRoundRobinCounter(), counter);
  EXPECT_EQ(Queue(), (V{"A", "B"}));
  EXPECT_EQ(thread()->getAgent(), &a);
  EXPECT_FALSE(called);
  gate.Signal();
  Settle();
  EXPECT_EQ(Queue(), (V{"B"}));
}

TEST_F(LoaderTest, WhilePausedNoNewItemIsHandedOver) {
  Agent& a = Make("A");
  sched->Pause();
  sched->Enqueue(&a);
  server.Dispatcher(nullptr, true);
  EXPECT_FALSE(thread()->Suspended()) << "resumed in any case";
  Settle();
  EXPECT_EQ(a.loads, 0);
  EXPECT_EQ(thread()->getAgent(), nullptr);
  sched->Resume();
  Tick();
  EXPECT_EQ(a.loads, 1);
  EXPECT_EQ(Queue(), V{});

  // An item still held from a partly loaded step goes on while paused.
  Agent& p = Make("P");
  int steps = 0;
  p.step = [&](ILoadThread*) { return ++steps < 2 ? eLoadPartial : eLoadLoaded; };
  sched->Enqueue(&p);
  Tick();
  sched->Pause();
  Tick();
  EXPECT_EQ(p.loads, 2);
  EXPECT_EQ(Queue(), V{});
}

// Idle handlers that count their calls.
struct Handlers : CObject {
  int calls[3] = {0, 0, 0};
  bool didWork = false;
  void H0(CObject*, unsigned char& did) { ++calls[0], did = didWork; }
  void H1(CObject*, unsigned char& did) { ++calls[1], did = didWork; }
  void H2(CObject*, unsigned char& did) { ++calls[2], did = didWork; }
};
using HFn = void (CObject::*)(CObject*, unsigned char&);

TEST_F(LoaderTest, IdleHandlersTakeTurnsWhenTheQueueIsEmpty) {
  Handlers h;
  unsigned long ids[3] = {sched->RegisterIdleHandler({&h, static_cast<HFn>(&Handlers::H0)}, 7),
                          sched->RegisterIdleHandler({&h, static_cast<HFn>(&Handlers::H1)}, 0),
                          sched->RegisterIdleHandler({&h, static_cast<HFn>(&Handlers::H2)}, 0)};
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[2], 3u);
  // Registered inactive: nothing runs.
  Tick();
  EXPECT_EQ(h.calls[0] + h.calls[1] + h.calls[2], 0);
  EXPECT_EQ(sched->GetRoundRobinCounter(), 1);

  sched->ActivateIdleLoad(ids[1], true);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(h.calls[1], 10);
  EXPECT_EQ(h.calls[0] + h.calls[2], 0);

  sched->ActivateIdleLoad(ids[0], true);
  sched->ActivateIdleLoad(ids[2], true);
  while (sched->GetRoundRobinCounter() != 255) Tick();
  h = Handlers();
  Tick();
  EXPECT_EQ(sched->GetRoundRobinCounter(), 0);
  EXPECT_EQ(h.calls[0], 1);
  Tick();
  Tick();
  EXPECT_EQ(h.calls[1], 1);
  EXPECT_EQ(h.calls[2], 1);

  // A queued item takes the tick instead.
  Agent& a = Make("A");
  sched->Enqueue(&a);
  Tick();
  EXPECT_EQ(h.calls[0] + h.calls[1] + h.calls[2], 3);
  EXPECT_EQ(a.loads, 1);

  sched->UnregisterIdleHandler(ids[0]);
  sched->UnregisterIdleHandler(ids[2]);
  sched->UnregisterIdleHandler(99);
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(h.calls[1], 5);
  EXPECT_EQ(h.calls[0], 1);
}

// An item whose load goes on by itself is not stepped again: the item
// behind it goes first, as the head would (a read-ahead item nobody listens
// to yet included), and with only such items queued the idle handlers run.
// Once it no longer loads by itself it is stepped again.
TEST_F(LoaderTest, AnItemLoadingByItselfHoldsUpNeitherOthersNorIdleWork) {
  Handlers h;
  const unsigned long id = sched->RegisterIdleHandler({&h, static_cast<HFn>(&Handlers::H0)}, 0);
  sched->ActivateIdleLoad(id, true);
  Agent& a = Make("A", true);
  a.step = [&](ILoadThread*) {
    a.byItself = true;
    return eLoadPartial;
  };
  sched->Enqueue(&a);
  Tick();
  ASSERT_EQ(a.loads, 1);
  Agent& b = Make("B");
  b.notNeeded = true;
  sched->Enqueue(&b);
  Tick();
  EXPECT_EQ(b.loads, 1) << "the item behind went next";
  EXPECT_EQ(a.loads, 1);
  EXPECT_EQ(Queue(), V{"A"});
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(h.calls[0], 3) << "the idle work ran";
  EXPECT_EQ(a.loads, 1);

  a.byItself = false;
  a.step = nullptr;
  Tick();
  EXPECT_EQ(a.loads, 2);
  EXPECT_EQ(Queue(), V{});
  sched->UnregisterIdleHandler(id);
}

TEST_F(LoaderTest, AnIdleHandlerThatThrowsIsDropped) {
  struct Bad : CObject {
    int calls = 0;
    void Idle(CObject*, unsigned char&) {
      ++calls;
      throw std::runtime_error("handler fault");
    }
  } bad;
  unsigned long id = sched->RegisterIdleHandler({&bad, static_cast<HFn>(&Bad::Idle)}, 0);
  sched->ActivateIdleLoad(id, true);
  Tick();
  Tick();
  EXPECT_EQ(bad.calls, 2);
}

}  // namespace
