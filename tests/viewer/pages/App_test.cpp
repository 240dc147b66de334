// The application object: idle dispatch and preemption, cache owners, the
// flip sound, and StopLoading with pending main-thread calls.
#include "viewer/pages/App.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads/Thread.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/AppThread.h"
#include "viewer/pages/IdlingClient.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"

namespace fs = std::filesystem;

namespace {

// Points the resource folder somewhere else for one test.
class ResourceDir {
 public:
  explicit ResourceDir(const fs::path& dir) {
    const char* old = std::getenv("LT_RESOURCE_DIR");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("LT_RESOURCE_DIR", dir.c_str(), 1);
  }
  ~ResourceDir() {
    if (m_had)
      setenv("LT_RESOURCE_DIR", m_old.c_str(), 1);
    else
      unsetenv("LT_RESOURCE_DIR");
  }

 private:
  bool m_had = false;
  std::string m_old;
};

class Client : public CIdlingClient {
 public:
  using CIdlingClient::CIdlingClient;
  void Wakeup() override {
    ++wakeups;
    if (onWake) onWake();
  }
  int wakeups = 0;
  std::function<void()> onWake;
};

TEST(IdlingServer, PreemptedIdleTicksWakeNoClient) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  CApp app;
  Client c(app.getIdlingServer());
  EXPECT_EQ(app.getIdlingServer()->GetClientCount(), 2) << "the load scheduler and c";
  app.OnIdle();
  EXPECT_EQ(c.wakeups, 1);
  EXPECT_EQ(app.Preempt(), 1);
  app.OnIdle();
  EXPECT_EQ(c.wakeups, 1);
  EXPECT_EQ(app.UnPreempt(), 0);
  app.OnIdle();
  EXPECT_EQ(c.wakeups, 2);
}

TEST(IdlingServer, ClientsAreListedOnceAndMayLeaveWhileWoken) {
  CIdlingServer server;
  Client a(&server), b(&server);
  server.AddClient(&a);
  EXPECT_EQ(server.GetClientCount(), 2);
  a.onWake = [&] { server.RemoveClient(&b); };
  server.Dispatcher(nullptr, false);
  EXPECT_EQ(a.wakeups, 1);
  EXPECT_EQ(b.wakeups, 0);
  {
    Client gone(&server);
    EXPECT_EQ(server.GetClientCount(), 2);
  }
  EXPECT_EQ(server.GetClientCount(), 1);
  server.RemoveClient(&b);
  server.AddClient(nullptr);
  EXPECT_EQ(server.GetClientCount(), 1);
}

TEST(App, OwnsItsPartsAndCacheOwnerLists) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  CApp app;
  EXPECT_EQ(CApp::getApp(), &app);
  ASSERT_NE(app.getIdlingServer(), nullptr);
  ASSERT_NE(app.getLoadScheduler(), nullptr);
  ASSERT_NE(app.getImageListeningMgr(), nullptr);
  EXPECT_NE(app.getLoadScheduler()->getLoadThread(), nullptr);

  CObList* one = app.RegisterCacheOwner();
  CObList* two = app.RegisterCacheOwner();
  EXPECT_EQ(app.GetCacheOwnerCount(), 2);
  EXPECT_EQ(one->GetCount(), 0);
  CObList stranger(10);
  app.UnregisterCacheOwner(&stranger);
  app.UnregisterCacheOwner(nullptr);
  EXPECT_EQ(app.GetCacheOwnerCount(), 2);
  app.UnregisterCacheOwner(one);
  EXPECT_EQ(app.GetCacheOwnerCount(), 1);
  (void)two;  // deleted with the application
}

// Turns the main loop until the flip sound is no longer being opened.
bool WaitForFlipSound(CApp& app) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The hand-over wakes the loop; the application's idle timer does too.
  while (app.FlipSoundPending() && std::chrono::steady_clock::now() < end)
    g_main_context_iteration(nullptr, TRUE);
  return !app.FlipSoundPending();
}

TEST(App, WithoutTheSoundFileThereIsNoFlipSound) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  CApp app;
  app.EndStartupHold();
  app.StartFlipSound();
  ASSERT_TRUE(WaitForFlipSound(app));
  EXPECT_EQ(app.getMovie(), nullptr);
  app.PlayFlipSound();
  EXPECT_EQ(app.getFlipSoundPath(), "flipsnd.wav");
}

TEST(App, TheFlipSoundComesFromTheResourceFolder) {
  fs::path dir = lt::test::MakeTempDir("res");
  std::ofstream(dir / "AlbumBackground.jpg") << "x";
  fs::copy_file(fs::path(LT_SOURCE_RESOURCES) / "flipsnd.wav", dir / "flipsnd.wav");
  ResourceDir res(dir);
  CApp app;
  EXPECT_EQ(app.getFlipSoundPath(), (dir / "flipsnd.wav").string());
  // Nothing is opened until a view asks, then once however often it asks.
  EXPECT_FALSE(app.FlipSoundPending());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(app.getMovie(), nullptr);
  app.PlayFlipSound();  // before the sound is open: plays none, asks for it
  EXPECT_TRUE(app.FlipSoundPending());
  app.StartFlipSound();
  // It waits for the start-up hold: the loop turns and the opening does not
  // even begin.
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::ContextTurn);
  EXPECT_TRUE(app.InStartupHold());
  EXPECT_TRUE(app.FlipSoundHeld());
  EXPECT_EQ(app.getMovie(), nullptr);
  app.EndStartupHold();
  EXPECT_FALSE(app.FlipSoundHeld());
  ASSERT_TRUE(WaitForFlipSound(app));
  Movie sound = app.getMovie();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetVolume(), 256);
  EXPECT_FALSE(sound->IsPlaying());
  app.PlayFlipSound();
  EXPECT_TRUE(sound->IsPlaying());
  app.PlayFlipSound();
  EXPECT_TRUE(sound->IsPlaying());
}

// Work held for the start-up runs in the order given, once the hold ends;
// after that at once, a task added by a running task after the others. A
// hold that nothing ends is over after its limit.
TEST(App, StartupHoldRunsItsTasksInOrderWhenItEnds) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  std::vector<int> ran;
  {
    CApp app;
    EXPECT_TRUE(app.InStartupHold());
    app.AfterStartupHold([&] { ran.push_back(1); });
    app.AfterStartupHold([&] {
      ran.push_back(2);
      app.AfterStartupHold([&] { ran.push_back(4); });
    });
    app.AfterStartupHold([&] { ran.push_back(3); });
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_TRUE(ran.empty());
    app.EndStartupHoldSoon();
    EXPECT_TRUE(ran.empty()) << "ended from the loop's next turn";
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !app.InStartupHold(); }, lt::test::kWaitDeadline,
                                    lt::test::ContextTurn));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    app.AfterStartupHold([&] { ran.push_back(5); });
    EXPECT_EQ(ran.back(), 5);
    app.EndStartupHold();
    EXPECT_EQ(ran.size(), 5u) << "each task runs once";
  }
  CApp app;
  auto start = std::chrono::steady_clock::now();
  app.AfterStartupHold([&] { ran.push_back(6); });
  ASSERT_TRUE(lt::test::WaitUntil([&] { return ran.back() == 6; }, lt::test::kWaitDeadline,
                                  lt::test::ContextTurn));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(CApp::kStartupHoldLimitMs));
}

// The sound is opened on a worker; an application that ends first waits for
// it and leaves no sound and no hand-over behind.
TEST(App, EndingWhileTheFlipSoundOpensLeavesNothingBehind) {
  fs::path dir = lt::test::MakeTempDir("res");
  fs::copy_file(fs::path(LT_SOURCE_RESOURCES) / "flipsnd.wav", dir / "flipsnd.wav");
  ResourceDir res(dir);
  int before = MediaPlayer::LiveCount();
  for (int i = 0; i < 3; ++i) {
    auto app = std::make_unique<CApp>();
    app->EndStartupHold();
    app->StartFlipSound();
    // Ended before the worker starts, then while it opens the sound.
    if (i > 0) g_main_context_iteration(nullptr, FALSE);
    app.reset();
    // A hand-over left in the loop would reach the deleted application.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(MediaPlayer::LiveCount(), before);
  }
}

// A worker that asks the main thread for one call.
class Asker : public CAppThread {
 public:
  Asker(CObject* target, void (CObject::*fn)(void*))
      : CAppThread(false, 0, LThread::threadOption_Default, nullptr), m_target(target), m_fn(fn) {}

 protected:
  void* Run() override {
    Synchonize(m_target, m_fn);
    return nullptr;
  }

 private:
  CObject* m_target;
  void (CObject::*m_fn)(void*);
};

struct Calls : CObject {
  std::vector<std::string>* log;
  void First(void*) { log->push_back("call1"); }
  void Second(void*) { log->push_back("call2"); }
};

class Stopped : public ILoadAgent {
 public:
  explicit Stopped(std::vector<std::string>& log, Calls& calls) : m_log(log), m_calls(calls) {}
  ELoadStatus ThreadedLoad(ILoadThread* thread) override {
    // The step asks the main thread for a call and waits for it.
    static_cast<CLoadThread*>(thread)->Synchonize(
        &m_calls, static_cast<void (CObject::*)(void*)>(&Calls::Second));
    return eLoadNotLoaded;
  }
  void StopLoading() override { m_log.push_back("stop"); }
  void LoadingInProgress(void*) override {}
  bool NoLongerNeedToLoad() override { return false; }
  bool IsImageListening() override { return true; }
  void NotifyQueued() override {}
  void NotifyDequeued() override { m_log.push_back("dequeued"); }
  void NotifyUnloadable() override {}
  void NotifyLoadEnded(bool, ELoadStatus) override { m_log.push_back("ended"); }

  std::vector<std::string>& m_log;
  Calls& m_calls;
};

TEST(App, StopLoadingRunsPendingCallsFirst) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  CApp app;
  CLoadThread* loader = app.getLoadScheduler()->getLoadThread();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return loader->Suspended(); }, lt::test::kWaitDeadline,
                                  lt::test::ThreadTurn));

  std::vector<std::string> log;
  Calls calls;
  calls.log = &log;
  Asker asker(&calls, static_cast<void (CObject::*)(void*)>(&Calls::First));
  asker.Resume();
  LThread::Yield();  // the worker queues its call

  Stopped page(log, calls);
  app.getLoadScheduler()->Enqueue(&page);
  app.OnIdle();      // hands the page over
  LThread::Yield();  // the loading thread queues its call and waits
  ASSERT_FALSE(loader->Suspended());

  app.StopLoading();
  EXPECT_TRUE(loader->Suspended());
  EXPECT_EQ(log, (std::vector<std::string>{"call1", "call2", "stop"}));
  EXPECT_EQ(loader->getAgent(), nullptr);
  app.getLoadScheduler()->TmpStopLoading();
  EXPECT_EQ(log.back(), "dequeued");
}

// A page to load that counts its loads.
class Counted : public ILoadAgent {
 public:
  ELoadStatus ThreadedLoad(ILoadThread*) override {
    ++loads;
    return eLoadLoaded;
  }
  void StopLoading() override {}
  void LoadingInProgress(void*) override {}
  bool NoLongerNeedToLoad() override { return false; }
  bool IsImageListening() override { return true; }
  void NotifyQueued() override {}
  void NotifyDequeued() override {}
  void NotifyUnloadable() override {}
  void NotifyLoadEnded(bool, ELoadStatus) override {}
  int loads = 0;
};

TEST(App, IdleTicksStopWithNothingToLoadAndAQueuedPageStartsThemAgain) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  CApp app;
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !app.IsIdleTimerRunning(); }));
  Counted page;
  app.getLoadScheduler()->Enqueue(&page);
  // Loaded from the loop's own turns, with no input.
  EXPECT_TRUE(lt::test::WaitUntil(
      [&] { return page.loads == 1 && app.getLoadScheduler()->getLoadThread()->Suspended(); }));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !app.IsIdleTimerRunning(); }));
  app.getLoadScheduler()->Dequeue(&page);
}

// A worker that, each time it is resumed, waits until the test lets it go
// on, then sleeps again, or ends once told to.
class Sleeper : public CAppThread {
 public:
  Sleeper() : CAppThread(false, 0, LThread::threadOption_Default, nullptr) {}
  LEventSemaphore go;

 protected:
  void* Run() override {
    for (;;) {
      go.Wait(long(lt::test::kWaitDeadline.count()));
      if (Terminated()) {
        _TERMINATED();
        return nullptr;
      }
      _SUSPEND();
    }
  }
};

// A worker resumed under one application that sleeps or ends only under the
// next one (a book window closed just before its application went) holds
// none of the next one's idle work back; under one application the count
// still goes up and down with the worker.
TEST(App, AThreadGivesItsPreemptionBackOnlyToTheApplicationItTookItFrom) {
  fs::path empty = lt::test::MakeTempDir("res");
  ResourceDir res(empty);
  for (bool ends : {false, true}) {
    SCOPED_TRACE(ends ? "it ends" : "it sleeps");
    Sleeper worker;
    auto first = std::make_unique<CApp>();
    worker._RESUME();
    EXPECT_EQ(first->GetPreemptCount(), 1);
    LThread::Yield();  // the worker waits to be let go on
    if (ends) worker.Terminate();
    first.reset();
    CApp second;
    Client c(second.getIdlingServer());
    worker.go.Signal();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return worker.Suspended() || worker.IsDone(); },
                                    lt::test::kWaitDeadline, lt::test::ThreadTurn));
    EXPECT_EQ(second.GetPreemptCount(), 0);
    second.OnIdle();
    EXPECT_EQ(c.wakeups, 1) << "the idle work stays stopped";
    if (ends) continue;
    worker._RESUME();
    EXPECT_EQ(second.GetPreemptCount(), 1);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return worker.Suspended(); }, lt::test::kWaitDeadline,
                                    lt::test::ThreadTurn));
    EXPECT_EQ(second.GetPreemptCount(), 0);
    worker.Terminate();
    worker._RESUME();
    ASSERT_TRUE(lt::test::WaitUntil([&] { return worker.IsDone(); }, lt::test::kWaitDeadline,
                                    lt::test::ThreadTurn));
    EXPECT_EQ(second.GetPreemptCount(), 0);
  }
}

}  // namespace
