// Downloads finishing into a large library: 200 books downloaded from a
// local server (four at a time) by the library manager, its window shown
// in the list mode on the default shelf, once with 200,000 books and once
// with 10. Reported: the longest step of the main loop (the checks and
// dispatch of one turn, the wait for events left out) while the downloads
// run and end, by the wall clock and by the thread's processor time; the
// time the queueing itself held the loop; the making of the download queue
// right after the start; and the whole run. The target: at
// most 50 ms in the large library, beside the small one's figure. Needs a
// display.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Wait.h"

namespace {

using lt::library::LibrarySettings;

constexpr int kDownloads = 200;

std::string DataHome(int books) {
  return std::string(g_getenv("HOME")) + "/data-" + std::to_string(books);
}

// The library of that many books on the default shelf, saved once.
bool Setup(int books) {
  static std::map<int, bool> made;
  g_setenv("XDG_DATA_HOME", DataHome(books).c_str(), TRUE);
  if (auto it = made.find(books); it != made.end()) return it->second;
  const bool ok = [books] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", TRUE);
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      g_unsetenv(v);
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    shelf->setIsDefault(true);
    for (int i = 0; i < books; ++i) {
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      shelf->addBook(book);
      book->setTitle("Book " + std::to_string(i));
      // In the download folder, as a subscription's downloads are (the
      // files themselves are not needed).
      book->setPath(DataHome(books) + "/downloads/book" + std::to_string(i) + ".opz");
      book->setUrl("http://example.invalid/books/book" + std::to_string(i) + ".opz");
      book->setIsOnline(lt::library::BoxedFlag::Int(0));
      book->setIsFileFound(lt::library::BoxedFlag::Int(1));
      book->setSize(1000 + i % 977);
      book->setAddDate(lt::library::LibNow());
    }
    return LTLibraryDataManager::saveLibraryData(&lib);
  }();
  made[books] = ok;
  return ok;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The longest turns of the main loop seen.
struct Turns {
  double longestMs = 0, longestCpuMs = 0;
  int count = 0;
};

// One turn of the default main context: prepared, polled (up to 20 ms),
// then checked and dispatched, which alone is timed.
void Turn(Turns& turns) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return;
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  std::vector<GPollFD> fds(16);
  gint timeout = 0;
  gint n = 0;
  while ((n = g_main_context_query(context, priority, &timeout, fds.data(),
                                   static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
    fds.resize(static_cast<std::size_t>(n));
  g_poll(fds.data(), static_cast<guint>(n), timeout < 0 ? 20 : std::min(timeout, 20));
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuMs();
  if (g_main_context_check(context, priority, fds.data(), n)) g_main_context_dispatch(context);
  turns.longestMs = std::max(turns.longestMs, MsSince(start));
  turns.longestCpuMs = std::max(turns.longestCpuMs, ThreadCpuMs() - cpuStart);
  ++turns.count;
  g_main_context_release(context);
}

void BM_DownloadsFinishingIntoLibrary(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  if (!Setup(books)) {
    state.SkipWithError("no display or no library file");
    return;
  }
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, 1);
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "4");
  LibrarySettings::SetBool(lt::library::MLVDownloadNotify, false);
  const std::string folder = DataHome(books) + "/downloads/";
  LibrarySettings::SetText(lt::library::MLVDownloadPath, folder);

  lt::test::HttpTestServer server;
  lt::test::OpzWriter writer;
  writer.Add("book.opf", "<package/>");
  const std::string package = writer.Build();

  Turns turns;
  double queueMs = 0, totalMs = 0, firstQueueMs = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto controller = std::make_unique<AppController>(nullptr);
    controller->setAlertHandler(
        [](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
    controller->awakeFromNib();
    controller->applicationWillBecomeActive();
    // The library read (a large one on a worker), the window drawn and the
    // start's own work done.
    lt::test::Pump([&] { return !controller->libraryLoading(); }, std::chrono::minutes(5));
    controller->showList();
    // The queue made at once, while the start's file checks still run.
    const auto made = std::chrono::steady_clock::now();
    lt::library::DownloadDelegate* queue = controller->downloadQueue();
    firstQueueMs = std::max(firstQueueMs, MsSince(made));
    lt::test::PumpFor(1000);
    std::vector<lt::library::Downloadable> offers;
    for (int i = 0; i < kDownloads; ++i) {
      const std::string path = "/r" + std::to_string(round) + "/" + std::to_string(i) + ".opz";
      server.AddFile(path, package);
      lt::library::Downloadable offer;
      offer.bookURL = server.Url(path);
      offer.bookTitle = "Download " + std::to_string(i);
      offers.push_back(std::move(offer));
    }
    ++round;
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    queue->downloadBooksInBackground(offers);
    queueMs = std::max(queueMs, MsSince(start));
    const auto deadline = start + std::chrono::minutes(10);
    while ((queue->runningCount() || !queue->targetDownloadList().empty()) &&
           std::chrono::steady_clock::now() < deadline)
      Turn(turns);
    // What follows the last end (a refill waiting for its interval).
    const auto settle = std::chrono::steady_clock::now();
    while (MsSince(settle) < 600) Turn(turns);
    totalMs += MsSince(start);
    if (queue->runningCount() || !queue->targetDownloadList().empty())
      state.SkipWithError("the downloads did not end in time");

    state.PauseTiming();
    controller.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
  state.counters["longest_turn_ms"] = turns.longestMs;
  state.counters["longest_turn_cpu_ms"] = turns.longestCpuMs;
  state.counters["queueing_ms"] = queueMs;
  state.counters["first_queue_ms"] = firstQueueMs;
  state.counters["turns"] = turns.count;
  state.counters["run_ms"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DownloadsFinishingIntoLibrary)
    ->Arg(200000)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
