// The application base: idle pass and pending main-thread calls, the event
// pumps, worker threads with their message queues and Synchonize.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "tests/support/AppWorker.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/Application.h"
#include "viewer/core/TimeSlice.h"
#include "viewer/pages/App.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

using Worker = lt::test::AppWorker;

// An object whose member function the main thread runs.
class Target : public CObject {
 public:
  // May stay empty, in which case Call just checks that it is on the main thread.
  std::function<void()> body;
  void Call(void*) {
    EXPECT_TRUE(LThread::InMainThread());
    if (body) body();
  }
};
// Posters hand over a CObject member pointer, so Target's function is cast to the base type. The
// call is valid only on an object that really is a Target, as in the tests below.
const auto kCall = static_cast<void (CObject::*)(void*)>(&Target::Call);

class AppTest : public ::testing::Test {
 protected:
  // A fresh application for each fixture test. Workers are locals of the test bodies, so they are
  // gone before TearDown destroys the application they ran under.
  void SetUp() override { app = std::make_unique<DocumentApp>(); }
  void TearDown() override { app.reset(); }

  // Runs the modal loop until pred holds (or a few seconds pass).
  template <class P>
  void PumpUntil(P pred, double limit = 5.0) {
    // The condition is polled by a timer every 5 ms from inside the modal loop, so workers and
    // posted calls progress meanwhile. Reaching the limit also sets the flag, which keeps a hung
    // test from blocking forever. The condition is then evaluated once more to tell success from
    // timeout, so it must still hold after the loop and stand being called repeatedly.
    auto t0 = Clock::now();
    bool done = false;
    PPx::FunctionTimer check([&] { done = pred() || Seconds(t0) > limit; });
    check.Install(0, 0.005);
    app->ProcessDialogEvents(&done);
    EXPECT_TRUE(pred());
  }

  std::unique_ptr<DocumentApp> app;
};

// Uses plain TEST because the fixture would already have created an application, and the first
// expectation needs none to exist. The inner block ends the object's life before the last check.
TEST(ApplicationStatic, GetAppIsNullWithoutTheObjectAndAfterIt) {
  EXPECT_EQ(CApplication::getApp(), nullptr);
  {
    DocumentApp app;
    EXPECT_EQ(CApplication::getApp(), &app);
    EXPECT_EQ(CApp::getApp(), &app);
  }
  EXPECT_EQ(CApplication::getApp(), nullptr);
}

TEST(ApplicationStatic, AppFolderIsCutBeforeTheLastBundleName) {
  // In the second path "my.apps" also contains ".app", so cutting at the first match would give
  // "/Users/x/". The cut has to go by the later bundle name and yield "/Users/x/my.apps/". The
  // third path has no bundle, and the result is simply the folder that holds the program.
  struct Case {
    const char* program;
    const char* folder;
  } cases[] = {
      {"/Applications/Mac Leafturner.app/Contents/MacOS/Mac Leafturner", "/Applications/"},
      {"/Users/x/my.apps/Mac Leafturner.app/Contents/MacOS/run", "/Users/x/my.apps/"},
      {"/opt/lt/bin/leafturner", "/opt/lt/bin/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CApplication::AppFolderFromProgramPath(c.program).GetUtf8(), c.folder) << c.program;
}

TEST(ApplicationStatic, DataFoldersAreMadeAndExistingOnesKept) {
  const char* old = std::getenv("XDG_DOCUMENTS_DIR");
  std::string saved = old ? old : "";
  fs::path docs = lt::test::MakeTempDir("docs");
  // The variable must be set before a DocumentApp is constructed, since the constructor is what
  // creates the folders. The first run finds the overview folder with a file in it and must leave
  // that file alone; the second starts from an empty directory and must build the whole chain.
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  fs::create_directories(docs / ".tmp/QuillMark/overview");
  std::ofstream(docs / ".tmp/QuillMark/overview/keep.png") << "x";
  {
    DocumentApp app;
    EXPECT_EQ(app.getOverviewPath().GetUtf8(), (docs / ".tmp/QuillMark/overview/").string());
    std::string appPath = app.getAppPath().GetUtf8();
    EXPECT_FALSE(appPath.empty());
    EXPECT_EQ(appPath.back(), '/');
  }
  EXPECT_TRUE(fs::exists(docs / ".tmp/QuillMark/overview/keep.png"));
  fs::path fresh = lt::test::MakeTempDir("docs2");
  setenv("XDG_DOCUMENTS_DIR", fresh.c_str(), 1);
  { DocumentApp app; }
  EXPECT_TRUE(fs::is_directory(fresh / ".tmp/QuillMark/overview"));
  setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
}

TEST_F(AppTest, SynchonizeRunsCallsInPostingOrderAndWakesEachPosterAfterItsOwn) {
  std::vector<std::string> log;
  Target ta, tb;
  ta.body = [&] { log.push_back("call A"); };
  tb.body = [&] { log.push_back("call B"); };
  Worker a([&](Worker& self) {
    log.push_back("A posts");
    EXPECT_EQ(self.Synchonize(&ta, kCall), 0);
    log.push_back("A resumed");
  });
  Worker b([&](Worker& self) {
    log.push_back("B posts");
    self.Synchonize(&tb, kCall);
    log.push_back("B resumed");
  });
  a.Resume();
  b.Resume();
  PumpUntil([&] { return a.IsDone() && b.IsDone(); });
  // One possible order, used below just for its length. Whether "A resumed" comes before or after
  // "call B" is left open, so the order is checked pair by pair instead of comparing the vectors.
  std::vector<std::string> want = {"A posts",   "B posts", "call A",
                                   "A resumed", "call B",  "B resumed"};
  // A resumes after call A; B only after call B, which runs after call A.
  auto at = [&](const char* s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  EXPECT_LT(at("A posts"), at("call A"));
  EXPECT_LT(at("B posts"), at("call A"));
  EXPECT_LT(at("call A"), at("call B"));
  EXPECT_LT(at("call A"), at("A resumed"));
  EXPECT_LT(at("call B"), at("B resumed"));
  // A missing entry makes at() return the log's size, which would let some comparisons pass:
  // without "B resumed" the log has five entries, and "call B" at 4 is still less than 5. The
  // length check catches that, as well as entries logged twice.
  EXPECT_EQ(log.size(), want.size());
}

TEST_F(AppTest, SecondSynchonizeIsQueuedOnlyAfterTheFirstRan) {
  int calls = 0;
  std::vector<int> pendingWhenWoken;
  Target t;
  t.body = [&] { ++calls; };
  Worker w([&](Worker& self) {
    self.Synchonize(&t, kCall);
    // Read by the worker right after it wakes. Zero shows that its entry left the list before it
    // was woken, so the second call cannot meet a leftover of the first. Each Lock needs its
    // Unlock, or the main thread could not take the list for the next call.
    pendingWhenWoken.push_back(CApplication::SynObList.Lock()->GetCount());
    CApplication::SynObList.Unlock();
    self.Synchonize(&t, kCall);
  });
  w.Resume();
  PumpUntil([&] { return w.IsDone(); });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(pendingWhenWoken, std::vector<int>{0});
}

TEST_F(AppTest, EntryWithoutTargetOrFunctionWakesItsPoster) {
  // Neither entry has anything to run, but the poster is blocked until its entry is handled. If
  // such an entry were dropped without waking it, the worker would hang and the pump would run
  // into its limit.
  Worker w([&](Worker& self) {
    self.Synchonize(nullptr, kCall);
    Target t;
    self.Synchonize(&t, nullptr);
  });
  w.Resume();
  PumpUntil([&] { return w.IsDone(); });
}

TEST_F(AppTest, ThrowingCallLeavesTheListUnlockedAndWakesItsPoster) {
  Target bad, good;
  // The exception is thrown on the main thread while it serves the list. It must not escape the
  // loop, keep A asleep or stop B's entry from being served.
  bad.body = [] { throw std::runtime_error("call failed"); };
  bool goodRan = false;
  good.body = [&] { goodRan = true; };
  Worker a([&](Worker& self) { self.Synchonize(&bad, kCall); });
  Worker b([&](Worker& self) { self.Synchonize(&good, kCall); });
  a.Resume();
  b.Resume();
  PumpUntil([&] { return a.IsDone() && b.IsDone(); });
  EXPECT_TRUE(goodRan);
  // The list's lock is free for another thread.
  Worker c([&](Worker&) {
    CApplication::SynObList.Lock();
    CApplication::SynObList.Unlock();
  });
  c.Resume();
  PumpUntil([&] { return c.IsDone(); });
}

TEST_F(AppTest, TwoThreadsNeedingAModalDialogAreServedOneAfterTheOther) {
  std::vector<std::string> log;
  Target ta, tb;
  // Stands in for a dialog: a nested modal loop that a timer closes after a quarter of a second.
  // Both posts are made before the first call runs, so B's entry is already waiting while A's loop
  // turns. If that inner loop served it, the log would read "A shown", "B shown".
  auto modal = [&](const char* name) {
    log.push_back(std::string(name) + " shown");
    bool closed = false;
    PPx::FunctionTimer closer([&] { closed = true; });
    closer.Install(0.25, 0);
    app->ProcessDialogEvents(&closed);  // the idle timer keeps firing in here
    log.push_back(std::string(name) + " closed");
  };
  ta.body = [&] { modal("A"); };
  tb.body = [&] { modal("B"); };
  Worker a([&](Worker& self) { self.Synchonize(&ta, kCall); });
  Worker b([&](Worker& self) { self.Synchonize(&tb, kCall); });
  a.Resume();
  b.Resume();
  PumpUntil([&] { return a.IsDone() && b.IsDone(); });
  EXPECT_EQ(log, (std::vector<std::string>{"A shown", "A closed", "B shown", "B closed"}));
}

TEST_F(AppTest, AtRestTheIdleTimerStopsAndAPostedCallRunsEvenDuringInput) {
  // With the idle timer stopped, no periodic tick is left to find the entry, so posting the call
  // has to get it run by itself.
  PumpUntil([&] { return !app->IsIdleTimerRunning(); }, 30);
  Target t;
  bool ran = false;
  t.body = [&] { ran = true; };
  Worker w([&](Worker& self) { self.Synchonize(&t, kCall); });
  w.Resume();
  // The user keeps moving the pointer, which holds back every idle tick:
  // the call runs all the same, and its poster goes on.
  PumpUntil(
      [&] {
        lt::event::NoteUserActivity();
        return ran && w.IsDone();
      },
      10);
}

TEST_F(AppTest, SynchonizeOnTheMainThreadRunsTheCallAtOnce) {
  // This worker is not resumed; it just supplies the object to call through. The call has to run
  // directly, because a queued entry would wait for the main thread, which is the one blocked
  // here. That is why the flag is checked without pumping.
  Worker unused([](Worker&) {});
  Target t;
  bool ran = false;
  t.body = [&] { ran = true; };
  EXPECT_EQ(unused.Synchonize(&t, kCall), 0);
  EXPECT_TRUE(ran);
}

TEST_F(AppTest, DeletedWaitingThreadLeavesNoPendingCall) {
  Target t;
  bool ran = false;
  t.body = [&] { ran = true; };
  auto* w = new Worker([&](Worker& self) { self.Synchonize(&t, kCall); });
  w->Resume();
  // Lets the worker run until it blocks inside Synchonize, which leaves exactly one entry in the
  // list. Deleting the worker must take that entry out, otherwise the idle pass below would run a
  // call whose poster no longer exists.
  LThread::Yield();
  EXPECT_EQ(CApplication::SynObList.Lock()->GetCount(), 1);
  CApplication::SynObList.Unlock();
  delete w;
  EXPECT_EQ(CApplication::SynObList.Lock()->GetCount(), 0);
  CApplication::SynObList.Unlock();
  app->SpendIdleTime();
  EXPECT_FALSE(ran);
}

TEST(AppThread, PeekMessageLooksAtTheHeadOnly) {
  Worker w([](Worker&) {});
  CMsg out;
  out.m_id = 77;
  EXPECT_FALSE(w.PeekMessage(out, 0, 300, true));
  EXPECT_EQ(out.m_id, 77) << "out unchanged on an empty queue";
  // The test does not delete these messages after posting them. The first carries id 5 and
  // parameter 10, the second id 400 and parameter 800, so the checks below can tell whose fields
  // were copied out.
  for (long id : {5L, 400L}) {
    auto* m = new CMsg;
    m->m_id = id;
    m->m_param1 = id * 2;
    m->m_time = 1.5;
    w.PostThreadEvent(m);
  }
  EXPECT_TRUE(w.PeekMessage(out, 0, 300, false));
  EXPECT_TRUE(w.PeekMessage(out, 0, 300, true)) << "not removed: the same message again";
  EXPECT_EQ(out.m_id, 5);
  EXPECT_EQ(out.m_param1, 10);
  EXPECT_EQ(out.m_time, 1.5);
  EXPECT_FALSE(w.PeekMessage(out, 0, 300, true)) << "400 at the head hides the rest";
  EXPECT_EQ(out.m_id, 5);
  // Both ends of the range are inclusive, so 400 to 400 matches id 400. This peek removes the
  // message, and the wide range in the last peek then finds an empty queue.
  EXPECT_TRUE(w.PeekMessage(out, 400, 400, true));
  EXPECT_EQ(out.m_id, 400);
  EXPECT_FALSE(w.PeekMessage(out, 0, 1000, true));
}

TEST(AppThread, DeletingASuspendedWorkerUnwindsWhileItsQueueLives) {
  bool unwound = false;
  auto* w = new Worker([&](Worker& self) {
    // The guard sits on the worker's own stack, so its destructor runs when deleting the thread
    // unwinds that stack. The thread therefore has to be ended before its message queue is
    // destroyed; in the opposite order this peek would touch freed memory.
    struct Guard {
      Worker* t;
      bool* flag;
      ~Guard() {
        CMsg m;
        t->PeekMessage(m, 0, 0, false);  // the queue must still exist
        *flag = true;
      }
    } g{&self, &unwound};
    self.Suspend();
  });
  w->Resume();
  LThread::Yield();
  ASSERT_TRUE(w->Suspended());
  delete w;
  EXPECT_TRUE(unwound);
}

TEST_F(AppTest, TerminateAndPreemptionBalance) {
  int turns = 0;
  // The count goes 0, 1 on _RESUME, 0 on _SUSPEND, 1 on the second _RESUME and 0 again on
  // _TERMINATED. Terminate sets the flag while the worker is suspended, so after the second resume
  // the loop condition fails at once and turns stays at 1.
  Worker w([&](Worker& self) {
    while (!self.Terminated()) {
      ++turns;
      self._SUSPEND();
    }
    self._TERMINATED();
  });
  EXPECT_FALSE(w.Terminated());
  EXPECT_EQ(app->GetPreemptCount(), 0);
  w._RESUME();
  EXPECT_EQ(app->GetPreemptCount(), 1);
  LThread::Yield();
  EXPECT_TRUE(w.Suspended());
  EXPECT_EQ(app->GetPreemptCount(), 0);
  w.Terminate();
  EXPECT_TRUE(w.Terminated()) << "true at once, while the thread still lives";
  EXPECT_FALSE(w.IsDone());
  w._RESUME();
  PumpUntil([&] { return w.IsDone(); });
  EXPECT_EQ(app->GetPreemptCount(), 0);
  EXPECT_EQ(turns, 1);
}

TEST_F(AppTest, DialogLoopEndsOnQLDBKindOneWithoutDispatchingIt) {
  int seen1 = 0, seen2 = 0;
  PPx::EventTarget dialog;
  dialog.InstallHandler({{kEventClassQLDB, 1}, {kEventClassQLDB, 2}},
                        [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                          (e.GetKind() == 1 ? seen1 : seen2)++;
                          return noErr;
                        });
  // The event names its target in a parameter, which is how it reaches this dialog's handler when
  // the loop dispatches it.
  auto post = [&](std::uint32_t kind) {
    PPx::SysCarbonEvent e(kEventClassQLDB, kind);
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, dialog.GetRef());
    lt::event::PostEvent(e);
  };
  post(2);
  post(1);
  // Nothing sets this flag, so the loop can end only through the kind 1 event. Kind 2 was posted
  // first and is handled on the way. The empty queue afterwards shows that kind 1 was taken out
  // even though no handler saw it.
  bool done = false;
  app->ProcessDialogEvents(&done);
  EXPECT_EQ(seen2, 1) << "another kind is dispatched and does not end the loop";
  EXPECT_EQ(seen1, 0);
  EXPECT_EQ(lt::event::PendingEvents(), 0u);
}

TEST_F(AppTest, DialogLoopWithFlagAlreadySetTakesOneTurn) {
  // Two events waiting: the one turn dispatches the first and leaves the
  // second; the flag is read only at the turn's end.
  int seen = 0;
  PPx::EventTarget dialog;
  dialog.InstallHandler({{kEventClassQLDB, 2}}, [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
    ++seen;
    return noErr;
  });
  for (int i = 0; i < 2; ++i) {
    PPx::SysCarbonEvent e(kEventClassQLDB, 2);
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, dialog.GetRef());
    lt::event::PostEvent(e);
  }
  bool done = true;
  app->ProcessDialogEvents(&done);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(lt::event::PendingEvents(), 1u);
  app->ProcessDialogEvents(&done);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(lt::event::PendingEvents(), 0u);

  // Nothing ready: the one turn waits up to 0.1 s (the idle timer may end it sooner).
  auto t0 = Clock::now();
  app->ProcessDialogEvents(&done);
  EXPECT_LT(Seconds(t0), 0.5);

  // A ready worker: turns do not wait.
  Worker spinner([](Worker& self) {
    while (!self.Terminated()) LThread::Yield();
  });
  spinner.Resume();
  t0 = Clock::now();
  // Ten turns that each waited the full 0.1 s would take a whole second. Finishing all ten within
  // 0.1 s shows that a ready worker keeps the turns from blocking.
  for (int i = 0; i < 10; ++i) app->ProcessDialogEvents(&done);
  EXPECT_LT(Seconds(t0), 0.1);
  spinner.Terminate();
  PumpUntil([&] { return spinner.IsDone(); });
}

TEST_F(AppTest, ProcessEventsLastsAboutOneTickAndRunsWorkers) {
  int turns = 0;
  Worker w([&](Worker& self) {
    while (!self.Terminated()) {
      ++turns;
      LThread::Yield();
    }
  });
  w.Resume();
  auto t0 = Clock::now();
  app->ProcessEvents();
  EXPECT_LE(Seconds(t0), 0.2);
  // The worker was resumed but has had no chance to run before ProcessEvents, so a count above
  // zero must come from turns given inside it.
  EXPECT_GT(turns, 0);
  w.Terminate();
  PumpUntil([&] { return w.IsDone(); });
}

TEST_F(AppTest, AWindowTurnServesWhatIsReadyWithoutWaitingForTimers) {
  // Three sources of input's priority are ready and a worker keeps
  // yielding: the turn serves them all, and returns long before a timer
  // due in a second, which then starts a new slice.
  int ready = 0;
  for (int i = 0; i < 3; ++i)
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer n) {
          ++*static_cast<int*>(n);
          return gboolean(G_SOURCE_REMOVE);
        },
        &ready, nullptr);
  bool late = false;
  const guint timer = g_timeout_add(
      1000,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &late);
  int turns = 0;
  Worker w([&](Worker& self) {
    while (!self.Terminated()) {
      ++turns;
      LThread::Yield();
    }
  });
  w.Resume();
  CTimeSlice::GiveWindowTurn();
  EXPECT_EQ(ready, 3);
  EXPECT_GT(turns, 0);
  EXPECT_FALSE(late);
  EXPECT_FALSE(CTimeSlice::Due());
  // A source that has fired and returned G_SOURCE_REMOVE is already gone, and GLib complains when
  // its id is removed again. If it is still pending it must go, because it points at a local
  // variable.
  if (!late) g_source_remove(timer);

  // Work of input's priority that never runs out ends the turn at its limit.
  int spins = 0;
  const guint busy = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer n) {
        ++*static_cast<int*>(n);
        return gboolean(G_SOURCE_CONTINUE);
      },
      &spins, nullptr);
  auto t0 = Clock::now();
  CTimeSlice::GiveWindowTurn();
  // The source keeps asking to run again, so the turn can end only at its time limit, which gives
  // the lower bound. The upper bound of 2 s is loose to allow for a slow machine.
  EXPECT_GE(Seconds(t0), CTimeSlice::kMaxTurnMs / 1000.0);
  EXPECT_LE(Seconds(t0), 2.0);
  EXPECT_GT(spins, 1);
  g_source_remove(busy);
  w.Terminate();
  PumpUntil([&] { return w.IsDone(); });
}

TEST_F(AppTest, RunEndsOnQuit) {
  // Installed before Run because Run does not return until something inside the loop calls Quit.
  PPx::FunctionTimer quit([&] { app->Quit(); });
  quit.Install(0.05, 0);
  auto t0 = Clock::now();
  app->Run();
  EXPECT_LT(Seconds(t0), 2.0);
}

TEST_F(AppTest, IdleProgramUsesAlmostNoProcessorTime) {
  // User plus system time of the whole process, so work done on any of its threads counts. Over
  // the 3 s window the 3 percent limit leaves about 0.09 s.
  auto cpu = [] {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  };
  // The start's own work (the flip sound opened on a worker) is over first.
  PumpUntil([&] { return !app->FlipSoundPending(); }, 30);
  // A worker that sleeps most of the time, as the loading thread does.
  Worker w([](Worker& self) {
    while (!self.Terminated()) self.Sleep(200);
  });
  w.Resume();
  bool done = false;
  PPx::FunctionTimer stop([&] { done = true; });
  stop.Install(3.0, 0);
  double c0 = cpu();
  auto t0 = Clock::now();
  app->ProcessDialogEvents(&done);
  double wall = Seconds(t0), used = cpu() - c0;
  EXPECT_GE(wall, 2.9);
  EXPECT_LT(used / wall, 0.03) << "processor time " << used << " s in " << wall << " s";
  // The flag comes first and the wake second: the worker then leaves its sleep early and finds the
  // loop condition false. Woken before the flag was set, it could go back to sleep.
  w.Terminate();
  w.Wake();
  PumpUntil([&] { return w.IsDone(); });
}

TEST_F(AppTest, IdleWorkSkippedWhilePreemptedOrSkipped) {
  struct Counting : DocumentApp {
    int own = 0;
    void DocumentIdle() override { ++own; }
  };
  // The fixture's application goes first so that Counting is the one application object while it
  // lives.
  app.reset();
  Counting c;
  c.OnIdle();
  EXPECT_EQ(c.own, 1);
  c.SetSkipOnIdle(true);
  c.OnIdle();
  EXPECT_EQ(c.own, 1);
  c.SetSkipOnIdle(false);
  EXPECT_EQ(c.Preempt(), 1);
  EXPECT_EQ(c.UnPreempt(), 0);
  // The interlocked calls return the value after the change: own is 1 from the single idle pass
  // that was not skipped, so the results are 2 and then 1.
  EXPECT_EQ(InterlockedIncrement(c.own), 2);
  EXPECT_EQ(InterlockedDecrement(c.own), 1);
}

}  // namespace
