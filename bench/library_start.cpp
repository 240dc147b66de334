// The library manager's start with a library of 5,000 books, from nothing to
// the library window's first frame (controller, window, settings, library
// file, repair of the books' states, outline), against the baseline of
// loading the same library file alone. Reports the median of each and their
// ratio. Needs a display.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/app/AppController.h"
#include "tests/support/Wait.h"

namespace {

constexpr int kBooks = 5000;

bool Setup() {
  static const bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", TRUE);
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    shelf->setIsDefault(true);
    for (int i = 0; i < 20; ++i)
      InfoCategory::initWithName("Shelf " + std::to_string(i), shelf.get());
    for (int i = 0; i < kBooks; ++i) {
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      shelf->addBook(book);
      book->setTitle("Book " + std::to_string(i));
      book->setPath("/nowhere/books/book" + std::to_string(i) + ".opz");
      book->setUrl("http://example.invalid/books/book" + std::to_string(i) + ".opz");
      book->setIsOnline(lt::library::BoxedFlag::Int(0));
      book->setIsFileFound(lt::library::BoxedFlag::Int(1));
      book->setAddDate(lt::library::LibNow());
    }
    return LTLibraryDataManager::saveLibraryData(&lib);
  }();
  return ok;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Loading the library file alone; -1 when it does not load. What was loaded
// is freed after the clock stops.
double TimedLoad() {
  const auto start = std::chrono::steady_clock::now();
  auto data = LTLibraryDataManager::loadLibraryData();
  const double ms = MsSince(start);
  return data && data->category ? ms : -1;
}

// The start to the window's first frame; -1 when no frame came. The
// controller and its window go after the clock stops.
double TimedStart() {
  bool drawn = false;
  const auto start = std::chrono::steady_clock::now();
  auto controller = std::make_unique<AppController>(nullptr);
  controller->awakeFromNib();
  g_signal_connect_after(controller->firstWin(), "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
                           *static_cast<bool*>(d) = true;
                           return FALSE;
                         }),
                         &drawn);
  controller->applicationWillBecomeActive();
  const bool shown = lt::test::Pump([&] { return drawn; });
  const double ms = MsSince(start);
  g_signal_handlers_disconnect_by_data(controller->firstWin(), &drawn);
  controller.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return shown ? ms : -1;
}

// Both, in turns, so that they meet the same machine load; the medians and
// their ratio.
void BM_StartAgainstLoad(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no display or no library file");
    return;
  }
  std::vector<double> starts, loads;
  bool startFirst = true;
  for (auto _ : state) {
    double s = 0, l = 0;
    if (startFirst) {
      s = TimedStart();
      l = TimedLoad();
    } else {
      l = TimedLoad();
      s = TimedStart();
    }
    startFirst = !startFirst;
    if (s < 0 || l < 0) {
      state.SkipWithError(s < 0 ? "the window was not drawn" : "the library did not load");
      return;
    }
    starts.push_back(s);
    loads.push_back(l);
  }
  const double ms = Median(starts), ml = Median(loads);
  state.counters["start_ms"] = ms;
  state.counters["load_ms"] = ml;
  state.counters["ratio"] = ml > 0 ? ms / ml : 0;
}
BENCHMARK(BM_StartAgainstLoad)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
