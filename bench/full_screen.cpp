// The full-screen window's setContent with a 2000 x 1000 page on a 1440 x 900
// screen picture (shrunk to 1440 x 720 and centred), against one cairo
// scaled paint of the same sizes into a surface of the screen's size. Needs
// a display (the window is a GTK window).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>

#include "viewer/app/FullScreen.h"
#include "viewer/core/Image.h"

namespace {

constexpr int kPageW = 2000, kPageH = 1000, kScreenW = 1440, kScreenH = 900;

// A page with a gradient, so that scaling is not trivial.
void FillPage(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kPageW, kPageH);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 0.2, 0.1);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.3, 0.9);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
}

void BM_SetContent(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CFullScreen screen(Rect{0, 0, kScreenH, kScreenW});
  CImage page(kPageW, kPageH, 32);
  FillPage(page.GetMacGWorld()->surface);
  screen.setContent(&page, nullptr);  // the screen picture takes its size once
  for (auto _ : state) {
    screen.setContent(&page, nullptr);
    cairo_surface_flush(screen.GetScreenPicture()->GetMacGWorld()->surface);
  }
}
BENCHMARK(BM_SetContent)->Unit(benchmark::kMillisecond);

void BM_CairoScaledPaint(benchmark::State& state) {
  cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageW, kPageH);
  FillPage(page);
  cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
  const double scale = double(kScreenW) / kPageW;
  const double top = (kScreenH - kPageH * scale) / 2;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(screen);
    cairo_translate(cr, 0, top);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, page, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, kPageW, kPageH);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(screen);
  }
  cairo_surface_destroy(screen);
  cairo_surface_destroy(page);
}
BENCHMARK(BM_CairoScaledPaint)->Unit(benchmark::kMillisecond);

}  // namespace
