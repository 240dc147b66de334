// Sorting and laying out an index of 10,000 entries: the index content's own
// path (names from the entries' addresses, the sort, the layout records) and
// the sort order and layout alone, against std::stable_sort of the same
// names, upper-cased beforehand, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "viewer/pages/ContentUrl.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/pfIndex.h"

namespace {

constexpr int kEntries = 10000;

// Shuffled names of mixed case, some sharing an upper-case form.
std::vector<std::string> Names() {
  static const char* const kWords[] = {"apple", "Banana", "cherry", "Date", "elder",
                                       "Fig",   "grape",  "Hazel",  "iris", "Juniper"};
  std::vector<std::string> names;
  for (int i = 0; i < kEntries; ++i)
    names.push_back(std::string(kWords[i % 10]) + std::to_string(i / 10 % 500) +
                    (i % 3 ? "" : "x"));
  std::mt19937 random(42);
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

void BM_IndexContentSortAndLayout(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  CpfIndex type;
  std::vector<IContent*> entries;
  for (const std::string& n : names)
    entries.push_back(new CContentUrl("", "/b/", ("pages/" + n + ".flp").c_str(), "", "", nullptr));
  for (auto _ : state) {
    state.PauseTiming();
    auto* content = static_cast<CIndexContent*>(
        type.CreateContent("i", "/b/", "i.idx", "application/x-idx", "", &type));
    for (IContent* e : entries) content->getContentList()->AddTail(e);
    state.ResumeTiming();
    benchmark::DoNotOptimize(content->GetNumPages(400, 600));
    state.PauseTiming();
    content->_Release();
    state.ResumeTiming();
  }
  for (IContent* e : entries) e->_Release();
}

void BM_IndexOrderAndLayout(benchmark::State& state) {
  std::vector<lt::idx::IndexEntry> entries;
  for (const std::string& n : Names())
    entries.push_back({true, std::u16string(n.begin(), n.end())});
  for (auto _ : state) {
    const std::vector<int> order = lt::idx::IndexSortOrder(entries);
    std::vector<lt::idx::IndexEntry> sorted;
    sorted.reserve(entries.size());
    for (int i : order) sorted.push_back(entries[size_t(i)]);
    benchmark::DoNotOptimize(lt::idx::LayoutIndex(sorted, 15, 600).pageCount);
  }
}

// The baseline: the same names, upper-cased beforehand, copied and sorted.
void BM_StableSortUpperNames(benchmark::State& state) {
  std::vector<std::u16string> upper;
  for (const std::string& n : Names())
    upper.push_back(lt::idx::UpperName(std::u16string(n.begin(), n.end())));
  for (auto _ : state) {
    std::vector<std::u16string> names = upper;
    std::stable_sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names.data());
  }
}

}  // namespace

BENCHMARK(BM_IndexContentSortAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOrderAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortUpperNames)->Unit(benchmark::kMillisecond);
