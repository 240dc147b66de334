// Read-ahead of a 100-page book: how many page images are held at the peak
// while the prestreamer walks out from a spread in the middle, against the
// baseline of holding every page image of the book, and the cost of one idle
// tick (handler call and load) on the way.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "tests/viewer/flip/ReadAheadBook.h"

namespace {

constexpr int kPages = 100;

// The prestreamer after a flip forward to pages 50 and 51, run until it has
// nothing left to do; counts the peak of images held and the idle ticks.
void BM_ReadAheadPeakImages(benchmark::State& state) {
  CApp app;
  int peak = 0, ticks = 0, finalHeld = 0;
  for (auto _ : state) {
    lt::test::InstantBook book(kPages);
    lt::test::ReadAheadView view(book.book);
    view.Land(50, 51, eLeftSide);
    view.getPrestreamer()->ActivateIdleLoad(true);
    peak = 0;
    ticks = lt::test::RunIdle(app, 10000, [&] { peak = std::max(peak, book.ImagesHeld()); });
    finalHeld = book.ImagesHeld();
  }
  state.counters["peak_images"] = peak;
  state.counters["held_at_end"] = finalHeld;
  state.counters["idle_ticks"] = ticks;
}

// Baseline: every page of the book holds its image, loaded.
void BM_HoldEveryPageImage(benchmark::State& state) {
  CApp app;
  int held = 0;
  for (auto _ : state) {
    lt::test::InstantBook book(kPages);
    for (int p = 0; p < kPages; ++p) {
      CPage* page = book.doc->GetPage(p);
      page->HoldImage(eUsageNormal, 0);
    }
    held = book.ImagesHeld();
    for (int p = 0; p < kPages; ++p) book.doc->GetPage(p)->ReleaseImage();
    app.getLoadScheduler()->TmpStopLoading();  // the loads the holds queued
  }
  state.counters["peak_images"] = held;
}

BENCHMARK(BM_ReadAheadPeakImages)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldEveryPageImage)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
