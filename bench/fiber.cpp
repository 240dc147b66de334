// Cost of a cooperative thread switch (LThread::Yield between two threads)
// against a bare Boost.Context fiber switch as the baseline.
#include <benchmark/benchmark.h>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdlib>

#include "platform/events/EventQueue.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/AppThread.h"

namespace {

class Yielder : public LThread {
 public:
  Yielder() : LThread(false) {}
  bool stop = false;

 protected:
  void* Run() override {
    while (!stop) Yield();
    return nullptr;
  }
};

// Main yields to one worker, which yields back: two switches per iteration.
void BM_ThreadYieldRoundTrip(benchmark::State& state) {
  Yielder w;
  w.Resume();
  for (auto _ : state) LThread::Yield();
  w.stop = true;
  while (!w.IsDone()) LThread::Yield();
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetLabel("items = switches");
}
BENCHMARK(BM_ThreadYieldRoundTrip);

// Baseline: the same two switches with a bare fiber.
void BM_BareFiberRoundTrip(benchmark::State& state) {
  namespace ctx = boost::context;
  bool stop = false;
  ctx::fiber f(std::allocator_arg, ctx::protected_fixedsize_stack(64 * 1024),
               [&stop](ctx::fiber&& main) {
                 while (!stop) main = std::move(main).resume();
                 return std::move(main);
               });
  for (auto _ : state) f = std::move(f).resume();
  stop = true;
  f = std::move(f).resume();
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetLabel("items = switches");
}
BENCHMARK(BM_BareFiberRoundTrip);

// One Synchonize round trip: the worker posts a call and blocks; the main
// thread's pending-call pass runs it and wakes the worker. The baseline is
// the same handing over done with a bare event semaphore.
class Caller : public CAppThread {
 public:
  Caller() : CAppThread(false, 0, LThread::EThreadOption(4), nullptr) {}
  long calls = 0;
  void Count(void*) { ++calls; }

 protected:
  void* Run() override {
    while (!Terminated()) Synchonize(this, static_cast<void (CObject::*)(void*)>(&Caller::Count));
    return nullptr;
  }
};

void BM_SynchonizeRoundTrip(benchmark::State& state) {
  // The application makes its data folders: keep them out of the user's home.
  static bool freshHome = (lt::test::UseFreshHome(), std::atexit(lt::test::RemoveFreshHome), true);
  (void)freshHome;
  DocumentApp app;
  app.SetSkipOnIdle(true);
  Caller w;
  w.Resume();
  LThread::Yield();  // the first call is queued
  for (auto _ : state) {
    CApplication::RunPendingCalls();  // runs it and wakes the worker
    LThread::Yield();                 // the worker queues the next one
  }
  w.Terminate();
  CApplication::RunPendingCalls();
  while (!w.IsDone()) LThread::Yield();
  state.SetItemsProcessed(w.calls);
}
BENCHMARK(BM_SynchonizeRoundTrip);

class Pinger : public LThread {
 public:
  Pinger() : LThread(false) {}
  LEventSemaphore go, back;
  bool stop = false;

 protected:
  void* Run() override {
    while (!stop) {
      go.Reset();
      back.Signal();
      go.Wait();
    }
    return nullptr;
  }
};

void BM_EventSemaphoreRoundTrip(benchmark::State& state) {
  Pinger p;
  p.Resume();
  for (auto _ : state) {
    p.back.Reset();
    p.go.Signal();
    LThread::Yield();
  }
  p.stop = true;
  p.go.Signal();
  while (!p.IsDone()) LThread::Yield();
}
BENCHMARK(BM_EventSemaphoreRoundTrip);

}  // namespace
