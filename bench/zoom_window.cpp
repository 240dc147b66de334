// The zoom window's two pictures against their floors, in the same run:
// BM_ZoomLevel3Paint paints a 600 x 800 image page at level 3 on the whole
// screen (a new picture twice the view's width, as tall as the page needs),
// against BM_CairoLevel3Scale, cairo alone scaling the same picture into a
// new surface of that size; BM_PdfPreviewImage is the PDF drawer's preview
// of a page of text into a picture of the view's size, against
// BM_PopplerPreviewRender, poppler rendering the same page at the same
// scale. Needs a display (the zoom window is a GTK window).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/PageBench.h"
#include "bench/PopplerFloor.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/tools/PDFPreviewDrawer.h"
#include "viewer/tools/ZoomWindow.h"

namespace {

constexpr int kPictureW = 600, kPictureH = 800;
constexpr double kPointsW = lt::bench::kTextPageW, kPointsH = lt::bench::kTextPageH;

// A book view with a 600 x 800 image page on its left, and the zoom window
// showing that page at level 3.
struct Level3Zoom : lt::bench::LoadedPage {
  CZoomWindow* zoom = nullptr;
  CImage* picture = nullptr;
  // The level-3 picture's size, and where the page's picture lies in it.
  int width = 0, height = 0;
  Rect page{};

  bool Open() {
    if (!Load(w.MakeBook(6, kPictureW, kPictureH), 3)) return false;
    zoom = CZoomWindow::GetZoomWindow();
    zoom->OpenWidget(widget, true, nullptr);
    zoom->DoZooming(3);
    picture = zoom->GetLevelImage(3);
    if (!picture) return false;
    Rect b{};
    picture->GetBounds(b);
    width = b.right, height = b.bottom;
    // The page's picture is one colour: the one in the middle.
    const RGBColor ground = picture->GetPixel(width / 2, height / 2);
    page = Rect{32767, 32767, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const RGBColor c = picture->GetPixel(x, y);
        if (c.red != ground.red || c.green != ground.green || c.blue != ground.blue) continue;
        page.left = std::min<short>(page.left, x), page.top = std::min<short>(page.top, y);
        page.right = std::max<short>(page.right, x + 1);
        page.bottom = std::max<short>(page.bottom, y + 1);
      }
    return page.right > page.left && page.bottom > page.top;
  }
  ~Level3Zoom() { CZoomWindow::ResetZoomWindow(); }
};

constexpr const char* kNeverShown = "the page never showed at level 3";

void BM_ZoomLevel3Paint(benchmark::State& state) {
  auto z = lt::bench::OpenOnDisplay<Level3Zoom>(state, kNeverShown);
  if (!z) return;
  for (auto _ : state) {
    // Unpainted again: the next paint makes the picture anew, as a first
    // zoom to level 3 does.
    z->picture->ResizeToRedraw(Rect{0, 0, 1, 1});
    z->zoom->PaintPageImg();
    cairo_surface_flush(z->picture->GetMacGWorld()->surface);
  }
  state.counters["width"] = z->width;
  state.counters["height"] = z->height;
}
BENCHMARK(BM_ZoomLevel3Paint)->Unit(benchmark::kMillisecond);

// A new surface of the level-3 picture's size, and the page's picture
// scaled into the same place.
void BM_CairoLevel3Scale(benchmark::State& state) {
  int w = 0, h = 0;
  Rect place{};
  {
    auto z = lt::bench::OpenOnDisplay<Level3Zoom>(state, kNeverShown);
    if (!z) return;
    w = z->width, h = z->height, place = z->page;
  }
  cairo_surface_t* page =
      lt::bench::SolidSurface(kPictureW, kPictureH, lt::test::ImageBookColour(3));
  for (auto _ : state)
    lt::bench::ScaleIntoNewSurface(page, w, h, place.left, place.top,
                                   double(place.right - place.left) / kPictureW,
                                   double(place.bottom - place.top) / kPictureH);
  cairo_surface_destroy(page);
}
BENCHMARK(BM_CairoLevel3Scale)->Unit(benchmark::kMillisecond);

// A portrait page of 30 lines of text over a tinted fill.
std::string WriteDocument() {
  return lt::bench::WriteTextPage(lt::test::MakeTempDir("zoombench") + "/preview.pdf");
}

// The preview picture: a landscape view of a full-screen window.
constexpr int kViewW = 1280, kViewH = 960;

void BM_PdfPreviewImage(benchmark::State& state) {
  PDFPreviewDrawer drawer;
  if (!drawer.Load(CFAString(WriteDocument().c_str()), 1)) {
    state.SkipWithError("the PDF did not load");
    return;
  }
  CImage image(kViewW, kViewH, 0);
  for (auto _ : state) {
    drawer.GetPreivewImage(&image);
    cairo_surface_flush(image.GetMacGWorld()->surface);
  }
}
BENCHMARK(BM_PdfPreviewImage)->Unit(benchmark::kMillisecond);

void BM_PopplerPreviewRender(benchmark::State& state) {
  // The page fitted to the view's height and centred across, as the drawer
  // places it.
  const double scale = kViewH / kPointsH;
  lt::bench::RenderFirstPage(state, WriteDocument(), kViewW, kViewH, scale,
                             (kViewW - kPointsW * scale) / 2);
}
BENCHMARK(BM_PopplerPreviewRender)->Unit(benchmark::kMillisecond);

}  // namespace
