// What the page and zoom benchmarks share: opening their fixture only where
// a display is, a book view with the left page of a spread loaded, and the
// cairo floor the zoom benchmarks measure against (a picture of one colour
// scaled into a new surface, as a level's picture is made).
#pragma once
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "tests/support/BookViewWindow.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PageWidget.h"

namespace lt::bench {

// For a benchmark that needs a display: a new Fixture, made once GTK is up,
// and opened (its Open()); null, with the benchmark skipped, when there is
// no display or it did not open (why says so).
template <typename Fixture>
std::unique_ptr<Fixture> OpenOnDisplay(benchmark::State& state, const char* why) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return nullptr;
  }
  auto fixture = std::make_unique<Fixture>();
  if (!fixture->Open()) {
    state.SkipWithError(why);
    return nullptr;
  }
  return fixture;
}

// A book view of 900 x 600 without the flip animator; Load opens a book and
// waits until the left page of the spread of page n is loaded.
struct LoadedPage {
  CApp app;
  lt::test::BookViewWindow w{nullptr, 900, 600, /*withAnimator=*/false};
  CPageWidget* widget = nullptr;

  bool Load(CCustomOpf* book, int n) {
    w.Open(book);
    w.view->ResetToPage(n);
    return w.TurnUntil([&] {
      CFlipObserver* o = w.view->getObserver();
      widget = o ? o->getLWidget() : nullptr;
      return widget && widget->getLoadStatus() == eLoadLoaded;
    });
  }
};

// A width x height picture of one colour (0xRRGGBB); the caller destroys it.
inline cairo_surface_t* SolidSurface(int width, int height, std::uint32_t rgb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return surface;
}

// cairo alone making a level's picture: a new width x height surface with
// source drawn at (x, y) scaled by sx and sy through the good filter.
inline void ScaleIntoNewSurface(cairo_surface_t* source, int width, int height, double x, double y,
                                double sx, double sy) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, x, y);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace lt::bench
