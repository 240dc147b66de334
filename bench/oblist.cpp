// Appending 1,000,000 elements and then emptying the list: CObList (nodes
// from blocks of ten, one allocation per ten elements) against std::list
// (one allocation per element) in the same run.
#include "viewer/core/ObList.h"

#include <benchmark/benchmark.h>

#include <list>
#include <vector>

namespace {

constexpr int kCount = 1000000;

std::vector<CObject>& Objects() {
  static std::vector<CObject> objects(kCount);
  return objects;
}

void BM_CObList_AddTailThenRemoveAll(benchmark::State& state) {
  auto& objects = Objects();
  for (auto _ : state) {
    CObList list(10);
    for (auto& o : objects) list.AddTail(&o);
    benchmark::DoNotOptimize(list.GetCount());
    list.RemoveAll();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdList_PushBackThenClear(benchmark::State& state) {
  auto& objects = Objects();
  for (auto _ : state) {
    std::list<CObject*> list;
    for (auto& o : objects) list.push_back(&o);
    benchmark::DoNotOptimize(list.size());
    list.clear();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_CObList_AddTailThenRemoveAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdList_PushBackThenClear)->Unit(benchmark::kMillisecond);

}  // namespace
