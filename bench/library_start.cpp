// The library manager's start with a library of 5,000 books, from nothing to
// the library window's first frame (controller, window, settings, library
// file, repair of the books' states, outline), against the baseline of
// loading the same library file alone. Needs a display.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>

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

void BM_LoadLibraryFile(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no display or no library file");
    return;
  }
  for (auto _ : state) {
    auto data = LTLibraryDataManager::loadLibraryData();
    if (!data || !data->category) {
      state.SkipWithError("the library did not load");
      break;
    }
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_LoadLibraryFile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_StartToWindowShown(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no display or no library file");
    return;
  }
  for (auto _ : state) {
    bool drawn = false;
    auto controller = std::make_unique<AppController>(nullptr);
    controller->awakeFromNib();
    g_signal_connect_after(controller->firstWin(), "draw",
                           G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
                             *static_cast<bool*>(d) = true;
                             return FALSE;
                           }),
                           &drawn);
    controller->applicationWillBecomeActive();
    if (!lt::test::Pump([&] { return drawn; })) {
      state.SkipWithError("the window was not drawn");
      break;
    }
    state.PauseTiming();
    g_signal_handlers_disconnect_by_data(controller->firstWin(), &drawn);
    controller.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToWindowShown)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
