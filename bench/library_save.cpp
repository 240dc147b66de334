// The periodic save of a 200,000-book library, as the library manager runs
// it: what blocks the main loop (the slices that take the snapshot, making
// the texts of changed books) against the write on a worker, for a save
// after every book changed (the first after the start), for a save after
// one book changed, and for one while the library changes at every turn. Reported: the longest
// single step on the main thread (the target is at most 50 ms), by the wall clock and by the
// thread's processor time (the same on an idle machine, not lengthened by others' load), the number
// of steps, and the worker's write.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

#include "library/LTLibraryDataManager.h"

namespace {

constexpr int kBooks = 200000;
// The controller's slice of one main-loop turn.
constexpr gint64 kSliceUs = 8000;

LibraryData& Library() {
  static LibraryData* data = [] {
    auto* d = new LibraryData;
    d->category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", d->category.get());
    std::shared_ptr<InfoCategory> group;
    for (int i = 0; i < kBooks; ++i) {
      if (i % 1000 == 0)
        group = InfoCategory::initWithName("Shelf " + std::to_string(i), shelf.get());
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      book->setTitle("Book number " + std::to_string(i));
      book->setUrl("http://books.example.com/library/book" + std::to_string(i) + ".opz");
      book->setPath("/home/reader/Documents/Books/book" + std::to_string(i) + ".opz");
      book->setBookID("book" + std::to_string(i));
      book->setOpfName("book.opf");
      book->setPublisher("Some Publisher");
      book->setParamData(
          "SubID\x01"
          "12\x01"
          "DisplayURL\x01http://h/b.opz");
      book->setAddDate(lt::library::LibNow());
      book->setSize(1 << 24);
      shelf->addBook(book);
      group->addBook(book);
    }
    return d;
  }();
  return *data;
}

// This thread's processor time in milliseconds: unlike the wall clock, not
// lengthened by other programs' load.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One periodic save; the longest main-thread step and the write's time.
struct SaveTimes {
  double longestMainMs = 0, longestMainCpuMs = 0, mainTotalMs = 0, writeMs = 0;
  int steps = 0;
  bool ok = false;
};

// One periodic save; with change, a book changes between every two steps
// (covers loading, files checked, a download's progress).
SaveTimes PeriodicSave(LibraryData& data, const std::function<void()>& change = nullptr) {
  SaveTimes t;
  auto step = [&](auto&& fn) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    fn();
    const double ms = MsSince(start);
    t.longestMainMs = std::max(t.longestMainMs, ms);
    t.longestMainCpuMs = std::max(t.longestMainCpuMs, ThreadCpuMs() - cpuStart);
    t.mainTotalMs += ms;
    ++t.steps;
  };
  std::optional<LibrarySnapshotTaker> taker;
  step([&] { taker.emplace(data, false); });
  bool done = false;
  while (!done) {
    step([&] { done = taker->Step(g_get_monotonic_time() + kSliceUs); });
    if (change) change();
  }
  std::shared_ptr<LibrarySnapshot> snapshot = taker->Take();
  if (change) {
    // A library that kept changing is saved later: nothing to write now.
    t.ok = true;
    return t;
  }
  const auto start = std::chrono::steady_clock::now();
  t.ok = snapshot && LTLibraryDataManager::WriteSnapshot(*snapshot);
  t.writeMs = MsSince(start);
  return t;
}

void Report(benchmark::State& state, const std::vector<SaveTimes>& runs) {
  double longest = 0, longestCpu = 0, total = 0, write = 0, steps = 0;
  for (const SaveTimes& t : runs) {
    longest = std::max(longest, t.longestMainMs);
    longestCpu = std::max(longestCpu, t.longestMainCpuMs);
    total += t.mainTotalMs;
    write += t.writeMs;
    steps += t.steps;
  }
  state.counters["main_steps"] = steps / static_cast<double>(runs.size());
  state.counters["longest_main_step_ms"] = longest;
  state.counters["longest_main_step_cpu_ms"] = longestCpu;
  state.counters["main_total_ms"] = total / static_cast<double>(runs.size());
  state.counters["worker_write_ms"] = write / static_cast<double>(runs.size());
}

// The first save after the start: every book's text is made.
void BM_FirstSaveAfterStart(benchmark::State& state) {
  LibraryData& data = Library();
  std::vector<SaveTimes> runs;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every book changed: its text is made again (the old one goes as the
    // new one is made).
    ++round;
    for (const auto& book : data.category->getAllBook()) book->setXPosition(round);
    state.ResumeTiming();
    runs.push_back(PeriodicSave(data));
    if (!runs.back().ok) state.SkipWithError("save failed");
  }
  Report(state, runs);
}
BENCHMARK(BM_FirstSaveAfterStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A save after one book changed.
void BM_SaveAfterOneChange(benchmark::State& state) {
  LibraryData& data = Library();
  PeriodicSave(data);
  std::vector<SaveTimes> runs;
  int i = 0;
  for (auto _ : state) {
    data.category->children()
        .at(0)
        ->books()
        .at(static_cast<std::size_t>(i) * 7919 % kBooks)
        ->setTitle("Changed " + std::to_string(i));
    ++i;
    runs.push_back(PeriodicSave(data));
    if (!runs.back().ok) state.SkipWithError("save failed");
  }
  Report(state, runs);
}
BENCHMARK(BM_SaveAfterOneChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A save while a book changes at every turn of the main loop: the walk
// starts again after each change and, the library never still, gives up,
// each step as short as the others.
void BM_SaveWhileTheLibraryChanges(benchmark::State& state) {
  LibraryData& data = Library();
  PeriodicSave(data);
  std::vector<SaveTimes> runs;
  int i = 0;
  InfoCategory& shelf = *data.category->children().at(0);
  for (auto _ : state) {
    runs.push_back(PeriodicSave(data, [&] {
      shelf.books().at(static_cast<std::size_t>(i) * 7919 % kBooks)->setXPosition(++i);
    }));
  }
  Report(state, runs);
}
BENCHMARK(BM_SaveWhileTheLibraryChanges)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The baseline: the whole library serialised at once on one thread, as
// every save did before.
void BM_WholeSerialisationBaseline(benchmark::State& state) {
  LibraryData& data = Library();
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& book : data.category->getAllBook()) book->savedText() = {};
    state.ResumeTiming();
    benchmark::DoNotOptimize(LTLibraryDataManager::SerializeLibrary(data));
  }
}
BENCHMARK(BM_WholeSerialisationBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
