// Page-turn frames: composing one animation frame (restore from the static
// book, warp, shadows, edges, spine) over a full turn of 41 frames, with and
// without copying it to the view, against a plain copy of one whole frame of
// the same size.
#include <benchmark/benchmark.h>

#include <cstring>

#include "tests/support/FlipScene.h"

namespace {

constexpr int kFrames = 40;

void Turn(benchmark::State& state, bool display) {
  int width = int(state.range(0)), height = int(state.range(1)), carried = int(state.range(2));
  lt::test::FlipScene scene(width, height, carried);
  scene.DrawStatic();
  int range = scene.gl->GetRange();
  int frame = 0;
  for (auto _ : state) {
    scene.DrawFrame(range - range * frame / kFrames, display);
    frame = frame == kFrames ? 0 : frame + 1;
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FlipFrame(benchmark::State& state) { Turn(state, false); }
void BM_FlipFrameDisplayed(benchmark::State& state) { Turn(state, true); }

// The baseline: one back buffer copied whole into the other.
void BM_FullFrameCopy(benchmark::State& state) {
  int width = int(state.range(0)), height = int(state.range(1));
  lt::test::FlipScene scene(width, height, 0);
  CImage* from = scene.gl->getBackBuffer(0);
  CImage* to = scene.gl->getBackBuffer(1);
  Rect b;
  from->GetBounds(b);
  size_t bytes =
      size_t(cairo_image_surface_get_stride(from->GetMacGWorld()->surface)) * size_t(b.bottom);
  unsigned char* src = from->ScanLine(0);
  unsigned char* dst = to->ScanLine(0);
  for (auto _ : state) {
    std::memcpy(dst, src, bytes);
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

#define SIZES Args({1024, 768, 0})->Args({1920, 1080, 0})->Args({1920, 1080, 3})
BENCHMARK(BM_FullFrameCopy)
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipFrame)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlipFrameDisplayed)->SIZES->Unit(benchmark::kMicrosecond);

}  // namespace
