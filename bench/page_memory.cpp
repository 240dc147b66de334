// Page images: the memory one held page image takes (pixels and record)
// against a bare off-screen image of the same size, and how many backgrounds
// a 100-page book with one background setting prepares (the goal: one).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/pages/PageImage.h"

namespace {

std::size_t PixelBytes(CImage* image) {
  cairo_surface_t* s = image->GetMacGWorld()->surface;
  return s ? std::size_t(cairo_image_surface_get_stride(s)) *
                 std::size_t(cairo_image_surface_get_height(s))
           : 0;
}

// Holding and releasing the image of one page of a book shown at width x height.
void BM_PageImageHold(benchmark::State& state) {
  lt::test::PageBook book(4, int(state.range(0)), int(state.range(1)));
  CPage* page = book.page(1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    CPageImage* image = page->HoldImage(eUsageNormal, 0);
    bytes = PixelBytes(image) + sizeof(CPageImage);
    page->ReleaseImage();
  }
  state.counters["bytes/image"] = double(bytes);
}

// Baseline: a bare image of the page's size, made and freed.
void BM_BareImage(benchmark::State& state) {
  lt::test::PageBook book(4, int(state.range(0)), int(state.range(1)));
  const int w = book.geometry()->m_PageWidth, h = book.geometry()->m_PageHeight;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CImage image(w, h, 0);
    bytes = PixelBytes(&image) + sizeof(CImage);
    benchmark::DoNotOptimize(image.ScanLine(0));
  }
  state.counters["bytes/image"] = double(bytes);
}

// Every page of a 100-page book with one (colour) background setting holds
// its image; counts the page backgrounds made and the times they were drawn.
void BM_BackgroundsFor100Pages(benchmark::State& state) {
  int made = 0, drawn = 0;
  for (auto _ : state) {
    lt::test::PageBook book(100);
    CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
    const int defaults = mgr->GetCount();
    for (int n = 0; n < 100; ++n) book.page(n)->HoldImage(eUsageNormal, 0);
    made = mgr->GetCount() - defaults;
    drawn = 0;
    for (int i = 0; i < mgr->GetCount(); ++i) {
      auto* bg = static_cast<CPageBackground*>(mgr->GetAt(i));
      if (!mgr->IsDefault(bg)) drawn += bg->getPrepareCount();
    }
    for (int n = 0; n < 100; ++n) book.page(n)->ReleaseImage();
  }
  state.counters["backgrounds"] = made;
  state.counters["prepared"] = drawn;
}

BENCHMARK(BM_PageImageHold)->Args({760, 400})->Args({1600, 1000});
BENCHMARK(BM_BareImage)->Args({760, 400})->Args({1600, 1000});
BENCHMARK(BM_BackgroundsFor100Pages)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
