// Cost of a cooperative thread switch (LThread::Yield between two threads)
// against a bare Boost.Context fiber switch as the baseline.
#include <benchmark/benchmark.h>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include "platform/threads/Thread.h"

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

}  // namespace

BENCHMARK_MAIN();
