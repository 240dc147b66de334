// The loader: pages loaded per second through the load scheduler and its
// loading thread with a trivial page type, against calling the same load
// steps directly; and the cost of one idle tick with nothing to do, against
// a bare virtual call.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/threads/Thread.h"
#include "viewer/pages/IdlingClient.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"

namespace {

// A page type whose load step does nothing.
class TrivialPage : public ILoadAgent {
 public:
  ELoadStatus ThreadedLoad(ILoadThread*) override {
    ++loads;
    return eLoadLoaded;
  }
  void StopLoading() override {}
  void LoadingInProgress(void*) override {}
  bool NoLongerNeedToLoad() override { return false; }
  bool IsImageListening() override { return listened; }
  void NotifyQueued() override { queued = true; }
  void NotifyDequeued() override { queued = false; }
  void NotifyUnloadable() override {}
  void NotifyLoadEnded(bool, ELoadStatus) override { ++ended; }
  int loads = 0, ended = 0;
  bool queued = false, listened = false;
};

constexpr int kPages = 1000;

void BM_LoaderPages(benchmark::State& state) {
  CIdlingServer server;
  CLoadScheduler sched(&server);
  CLoadThread* thread = sched.getLoadThread();
  std::vector<TrivialPage> pages(kPages);
  for (size_t i = 0; i < pages.size(); ++i) pages[i].listened = i % 3 == 0;
  for (auto _ : state) {
    for (auto& p : pages) sched.Enqueue(&p);
    // One idle tick per page, then the thread's turn.
    for (int i = 0; i < kPages; ++i) {
      server.Dispatcher(nullptr, true);
      while (!thread->Suspended()) LThread::Yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  if (pages[0].ended != int(state.iterations())) state.SkipWithError("pages were not all loaded");
}
BENCHMARK(BM_LoaderPages)->Unit(benchmark::kMillisecond);

// Baseline: the same steps and notices called in a plain loop.
void BM_LoaderPagesDirect(benchmark::State& state) {
  std::vector<TrivialPage> pages(kPages);
  for (auto _ : state) {
    for (auto& p : pages) {
      p.NotifyQueued();
      ELoadStatus s = p.ThreadedLoad(nullptr);
      p.NotifyLoadEnded(true, s);
      p.NotifyDequeued();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_LoaderPagesDirect)->Unit(benchmark::kMillisecond);

// An idle tick with an empty queue and one active idle handler.
struct Handler : CObject {
  long calls = 0;
  void Idle(CObject*, unsigned char&) { ++calls; }
};

void BM_IdleTick(benchmark::State& state) {
  CIdlingServer server;
  CLoadScheduler sched(&server);
  while (!sched.getLoadThread()->Suspended()) LThread::Yield();
  Handler h;
  unsigned long id = sched.RegisterIdleHandler(
      {&h, static_cast<void (CObject::*)(CObject*, unsigned char&)>(&Handler::Idle)}, 0);
  sched.ActivateIdleLoad(id, true);
  for (auto _ : state) server.Dispatcher(nullptr, true);
  if (h.calls != long(state.iterations())) state.SkipWithError("handler not called every tick");
}
BENCHMARK(BM_IdleTick);

// Baseline: calling the handler through a virtual client directly.
class DirectClient : public CIdlingClient {
 public:
  DirectClient(Handler& h) : CIdlingClient(nullptr), m_h(h) {}
  void Wakeup() override {
    unsigned char did = 0;
    m_h.Idle(nullptr, did);
  }
  Handler& m_h;
};

void BM_IdleTickDirect(benchmark::State& state) {
  Handler h;
  std::unique_ptr<CIdlingClient> c = std::make_unique<DirectClient>(h);
  for (auto _ : state) {
    c->Wakeup();
    benchmark::DoNotOptimize(h.calls);
  }
}
BENCHMARK(BM_IdleTickDirect);

}  // namespace
