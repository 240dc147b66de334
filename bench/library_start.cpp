// The library manager's start with a library of 5,000 books, from nothing to
// the library window's first frame showing the library (controller, window,
// settings, library file, repair of the books' states, outline), against
// the baseline of loading the same library file alone. Reports the median
// of each and their ratio; and the start with 200,000 books, whose file is
// read on a worker: the time to the window's first frame (the target: well
// under a second), to the frame that shows the library, to the book
// table's last row (filled a slice a turn), and the main loop's longest
// step from the first frame to that row. Needs a display.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "tests/support/Wait.h"

namespace {

constexpr int kBooks = 5000;

// The data folder of each library size, made once.
std::string DataHome(int books) {
  return std::string(g_getenv("HOME")) + "/data-" + std::to_string(books);
}

bool Setup(int books = kBooks) {
  static std::map<int, bool> made;
  if (auto it = made.find(books); it != made.end()) {
    g_setenv("XDG_DATA_HOME", DataHome(books).c_str(), TRUE);
    return it->second;
  }
  const bool ok = [books] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", TRUE);
    g_setenv("XDG_DATA_HOME", DataHome(books).c_str(), TRUE);
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    shelf->setIsDefault(true);
    for (int i = 0; i < 20; ++i)
      InfoCategory::initWithName("Shelf " + std::to_string(i), shelf.get());
    for (int i = 0; i < books; ++i) {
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
  made[books] = ok;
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

// The start's times; -1 when a frame did not come.
struct StartTimes {
  double windowMs = -1;      // to the window's first frame
  double libraryMs = -1;     // to the first frame after the library was read and shown
  double filledMs = -1;      // to the book table's last row
  double longestStepMs = 0;  // the main loop's longest step from the first frame to that row
};

// The start to the window's first frame and to the library shown. The
// controller and its window go after the clock stops.
StartTimes TimedStart() {
  StartTimes times;
  struct Watch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last;
    AppController* controller = nullptr;
    double window = -1, library = -1, filled = -1, longest = 0;
  } watch;
  auto controller = std::make_unique<AppController>(nullptr);
  watch.controller = controller.get();
  controller->awakeFromNib();
  g_signal_connect_after(controller->firstWin(), "draw",
                         G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
                           auto* w = static_cast<Watch*>(d);
                           const double ms = MsSince(w->start);
                           if (w->window < 0) w->window = ms;
                           if (w->library < 0 && !w->controller->libraryLoading()) w->library = ms;
                           return FALSE;
                         }),
                         &watch);
  // A tick every millisecond: the longest gap between two is the main
  // loop's longest step.
  const guint ticker = g_timeout_add(
      1,
      +[](gpointer d) -> gboolean {
        auto* w = static_cast<Watch*>(d);
        const auto now = std::chrono::steady_clock::now();
        if (w->window >= 0 && w->filled < 0 && w->last.time_since_epoch().count() != 0)
          w->longest = std::max(w->longest,
                                std::chrono::duration<double, std::milli>(now - w->last).count());
        w->last = now;
        if (w->library >= 0 && w->filled < 0) {
          GtkTreeModel* rows = gtk_tree_view_get_model(GTK_TREE_VIEW(w->controller->bookTable()));
          if (static_cast<std::size_t>(gtk_tree_model_iter_n_children(rows, nullptr)) ==
              w->controller->booksInView().size())
            w->filled = MsSince(w->start);
        }
        if (w->library < 0 && !w->controller->libraryLoading())
          gtk_widget_queue_draw(w->controller->firstWin());
        return G_SOURCE_CONTINUE;
      },
      &watch);
  controller->applicationWillBecomeActive();
  lt::test::Pump([&] { return watch.filled >= 0; }, std::chrono::minutes(5));
  g_source_remove(ticker);
  g_signal_handlers_disconnect_by_data(controller->firstWin(), &watch);
  controller.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  times.windowMs = watch.window;
  times.libraryMs = watch.library;
  times.filledMs = watch.filled;
  times.longestStepMs = watch.longest;
  return times;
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
      s = TimedStart().libraryMs;
      l = TimedLoad();
    } else {
      l = TimedLoad();
      s = TimedStart().libraryMs;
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

// A library of 200,000 books: the start to the first frame and the load alone.
void BM_StartWith200000Books(benchmark::State& state) {
  if (!Setup(200000)) {
    state.SkipWithError("no display or no library file");
    return;
  }
  // The default shelf shown, as the user left it: every book is listed.
  lt::library::LibrarySettings::SetInteger(lt::library::MLVLastShelf, 1);
  std::vector<double> windows, shown, filled, steps, loads;
  for (auto _ : state) {
    const StartTimes s = TimedStart();
    const double l = TimedLoad();
    if (s.windowMs < 0 || s.libraryMs < 0 || l < 0) {
      state.SkipWithError(l >= 0 ? "the window was not drawn" : "the library did not load");
      return;
    }
    windows.push_back(s.windowMs);
    shown.push_back(s.libraryMs);
    filled.push_back(s.filledMs);
    steps.push_back(s.longestStepMs);
    loads.push_back(l);
  }
  lt::library::LibrarySettings::SetInteger(lt::library::MLVLastShelf, -1);
  state.counters["window_ms"] = Median(windows);
  state.counters["library_shown_ms"] = Median(shown);
  state.counters["table_filled_ms"] = Median(filled);
  state.counters["longest_main_step_ms"] = Median(steps);
  state.counters["load_ms"] = Median(loads);
}
BENCHMARK(BM_StartWith200000Books)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
