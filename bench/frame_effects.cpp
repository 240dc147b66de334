// Drawing a markup page of 20 pictures at 1024 x 768, each with a frame (all
// six styles) and a drop shadow or a 3-D edge: the first draw, which builds
// the effect composites, and later draws, which reuse them; against the
// same 20 pictures drawn plain.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "viewer/core/Image.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/wFlp.h"

namespace {

constexpr int kPictures = 20;

// A 160 x 120 picture with a colour gradient, so copies are not trivial.
CImage& Picture() {
  static CImage* picture = [] {
    auto* p = new CImage(160, 120, 0);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        p->SetPixel(x, y,
                    RGBColor{static_cast<unsigned short>(x * 400),
                             static_cast<unsigned short>(y * 500), 0x8000});
    return p;
  }();
  return *picture;
}

// The 20 pictures in a 5 x 4 grid over the page, decorated or plain.
std::unique_ptr<CpwFlp> MakePage(bool decorated) {
  auto page = std::make_unique<CpwFlp>(nullptr);
  for (int i = 0; i < kPictures; ++i) {
    const int left = 20 + (i % 5) * 200, top = 20 + (i / 5) * 185;
    Rect bound{short(top), short(left), short(top + 120), short(left + 160)};
    RGBColor key{};
    _EImgFrame frame = OriginFrame;
    if (decorated) {
      frame.frmStyle = 1 + i % 6;
      frame.frmCorner = 1 + i % 2;
      frame.frmWidth = 8;
      frame.frmRadius = 10;
      std::snprintf(frame.frmColor, sizeof frame.frmColor, "402010");
      std::snprintf(frame.shwColor, sizeof frame.shwColor, "A0A0A0");
      std::snprintf(frame.topsColor, sizeof frame.topsColor, "F0E8E0");
      std::snprintf(frame.bottomsColor, sizeof frame.bottomsColor, "806040");
    }
    const bool shadow = decorated && i % 2 == 0, threeD = decorated && i % 2 == 1;
    auto* item = new CImageItem("", key, frame, threeD, shadow, bound, false, "", page.get());
    item->setImage(&Picture());
    if (shadow) item->setShadowWidth(8);
    if (threeD) item->set3DEffectWidth(5);
    page->GetObjList()->AddTail(item);
  }
  return page;
}

void BM_DrawPlain(benchmark::State& state) {
  auto page = MakePage(false);
  CImage canvas(1024, 768, 0);
  for (auto _ : state) page->DrawOnto(canvas.Canvas(), Point{0, 0});
}

void BM_DrawDecoratedCached(benchmark::State& state) {
  auto page = MakePage(true);
  CImage canvas(1024, 768, 0);
  page->DrawOnto(canvas.Canvas(), Point{0, 0});  // builds the composites
  for (auto _ : state) page->DrawOnto(canvas.Canvas(), Point{0, 0});
}

void BM_DrawDecoratedFirst(benchmark::State& state) {
  CImage canvas(1024, 768, 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto page = MakePage(true);
    state.ResumeTiming();
    page->DrawOnto(canvas.Canvas(), Point{0, 0});
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_DrawPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawDecoratedCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawDecoratedFirst)->Unit(benchmark::kMicrosecond);
