// The zoom window's level change on a page that is a 10000 x 10000 JPEG,
// against what the same change cost when the page kept its picture at full
// size, in the same run:
// - BM_ZoomLevelChange: DoZooming between levels 2 and 3 on the main thread
//   (the page's picture is held at the screen's size; the level's sharper
//   picture is decoded beside the window: "sharpen_ms" is how long after
//   the change it was drawn in);
// - BM_FullPictureLevelScale: the former level change, cairo scaling the
//   full 10000 x 10000 picture into a new level picture of the same size.
// "peak_MB" is the process's peak resident size when the benchmark ends:
// run each alone (--benchmark_filter) to read it. Needs a display.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PageBench.h"
#include "platform/threads/OffThread.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/tools/ZoomWindow.h"

namespace {

constexpr int kSide = 10000;

double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A book view whose pages are all the same large grey JPEG, the left page
// of the third spread loaded.
struct LargePage : lt::bench::LoadedPage {
  bool Open() {
    CCustomOpf* book = w.MakeBook(6, 30, 40);
    const lt::test::ImageBook& pages = w.books.back();
    const std::string large = pages.provider.base + "large.jpg";
    if (!lt::test::WriteLargeJpeg(large, kSide, kSide, 0x80)) return false;
    for (const auto& item : pages.provider.items)
      std::filesystem::copy_file(large, pages.provider.base + item.href,
                                 std::filesystem::copy_options::overwrite_existing);
    return Load(book, 3);
  }
};

void BM_ZoomLevelChange(benchmark::State& state) {
  auto page = lt::bench::OpenOnDisplay<LargePage>(state, "the page never loaded");
  if (!page) return;
  CZoomWindow* zoom = CZoomWindow::GetZoomWindow();
  zoom->OpenWidget(page->widget, true, nullptr);
  int level = 2;
  double sharpen = 0;
  for (auto _ : state) {
    zoom->DoZooming(level);
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    page->w.TurnUntil([] { return lt::threads::PendingWork() == 0; });
    lt::test::BookViewWindow::Turn(2);
    sharpen +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    level = level == 2 ? 3 : 2;
    state.ResumeTiming();
  }
  state.counters["sharpen_ms"] = sharpen / double(state.iterations());
  state.counters["peak_MB"] = PeakMb();
  CZoomWindow::ResetZoomWindow();
}
BENCHMARK(BM_ZoomLevelChange)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_FullPictureLevelScale(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  // The level-3 picture of a full-screen zoom window: twice the screen.
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  const int w = 2 * screen.width, h = 2 * screen.height;
  cairo_surface_t* full = lt::bench::SolidSurface(kSide, kSide, 0x808080);
  // The page fitted into the level's width, as the former paint did.
  const double scale = double(std::min(w, h)) / kSide;
  for (auto _ : state) lt::bench::ScaleIntoNewSurface(full, w, h, 0, 0, scale, scale);
  cairo_surface_destroy(full);
  state.counters["peak_MB"] = PeakMb();
}
BENCHMARK(BM_FullPictureLevelScale)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
