// A whole redraw of a 2,000-book shelf by the shelf view (background, shelf
// strips, book frames, covers and their edge lines, all laid out), against
// cairo alone painting the same 2,000 decoded covers at the same places.
// Both paint into the same image surface; the covers are decoded before
// timing, as the view keeps them decoded after its first redraw.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "library/app/StretchView.h"
#include "tests/support/Screenshot.h"

using lt::library::StretchView;
namespace shelf = lt::library::shelf;

namespace {

constexpr int kBooks = 2000;
constexpr int kWidth = 1600;

// The colour repeats only after 7 * 11 * 13 = 1001 covers, and by then the bar has moved: cover
// 1001 has the colour of cover 0 but its bar at y = 11 instead of 10. No two of the 2,000 covers
// are therefore alike. No colour part reaches 1, so the white bar shows on all of them.
std::shared_ptr<std::string> CoverPng(int i) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 80);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, (i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 8, 10 + i % 40, 44, 6);
  cairo_fill(cr);
  cairo_destroy(cr);
  auto out = std::make_shared<std::string>(lt::test::PngBytes(s));
  cairo_surface_destroy(s);
  return out;
}

// One index serves throughout: covers[i] is decoded from the thumbnail of books[i] and is drawn at
// the view's BookRect(i).
struct Fixture {
  std::unique_ptr<StretchView> view;
  GtkWidget* window = nullptr;
  StretchView::BookList books;
  std::vector<cairo_surface_t*> covers;
  cairo_surface_t* target = nullptr;
  shelf::Rect visible;
};

Fixture* Get() {
  static Fixture* f = [] {
    // The null result is kept in the static like a good one, so later calls return it without
    // trying again, and both benchmarks skip.
    if (!gtk_init_check(nullptr, nullptr)) return static_cast<Fixture*>(nullptr);
    auto* fx = new Fixture;
    fx->view = std::make_unique<StretchView>(StretchView::Host{});
    fx->window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(fx->view->widget(), kWidth, 600);
    gtk_container_add(GTK_CONTAINER(fx->window), fx->view->widget());
    gtk_widget_show_all(fx->window);
    // The requested size is allocated only as the main loop runs. TRUE lets each turn block until
    // there is an event, so the wait does not spin.
    while (gtk_widget_get_allocated_width(fx->view->widget()) < kWidth)
      g_main_context_iteration(nullptr, TRUE);
    fx->view->setMagnification(1.0);
    for (int i = 0; i < kBooks; ++i) {
      auto b = std::make_shared<InfoBook>();
      b->setAll();
      b->setTitle("Book " + std::to_string(i));
      b->setThumbnail(CoverPng(i));
      fx->books.push_back(b);
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      const auto& png = *b->thumbnail();
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr);
      // Closing tells the loader that the data has ended. The pixbuf is complete only after that,
      // so it is fetched below and not before.
      gdk_pixbuf_loader_close(loader, nullptr);
      // Scale 1 keeps one surface unit to one image pixel, which the sizes read in
      // BM_CairoCoversOnly count on. The surface has its own copy of the pixels, so the loader and
      // its pixbuf can go.
      fx->covers.push_back(
          gdk_cairo_surface_create_from_pixbuf(gdk_pixbuf_loader_get_pixbuf(loader), 1, nullptr));
      g_object_unref(loader);
    }
    fx->view->setImageForBooks(fx->books);
    guint w = 0, h = 0;
    // This is the layout's whole scrollable size, not the part allocated on screen, so it is read
    // after the books are set. Both the drawn rectangle and the target surface take it.
    gtk_layout_get_size(GTK_LAYOUT(fx->view->widget()), &w, &h);
    fx->visible = shelf::Rect{0, 0, double(w), double(h)};
    fx->target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w), int(h));
    // The first redraw decodes and keeps every cover.
    cairo_t* cr = cairo_create(fx->target);
    fx->view->Draw(cr, fx->visible);
    cairo_destroy(cr);
    return fx;
  }();
  return f;
}

void BM_CairoCoversOnly(benchmark::State& state) {
  Fixture* f = Get();
  if (!f) return state.SkipWithError("no display");
  for (auto _ : state) {
    cairo_t* cr = cairo_create(f->target);
    for (int i = 0; i < kBooks; ++i) {
      const shelf::Rect c = shelf::CoverRect(f->view->BookRect(std::size_t(i)));
      cairo_surface_t* s = f->covers[std::size_t(i)];
      // Without the save and restore, each cover's shift and scale would add to those of the
      // covers before it.
      cairo_save(cr);
      cairo_translate(cr, c.x, c.y);
      // Follows the shift, so that c.x and c.y are not scaled themselves. A cover 60 pixels wide
      // going into a rectangle 90 wide is scaled by 1.5, and the fill below can then use the
      // image's own pixel size.
      cairo_scale(cr, c.w / cairo_image_surface_get_width(s),
                  c.h / cairo_image_surface_get_height(s));
      cairo_set_source_surface(cr, s, 0, 0);
      // The filter belongs to the source pattern, and setting a source surface makes a new
      // pattern, so it has to be set again for each cover.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(s),
                      cairo_image_surface_get_height(s));
      cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(f->target);
  }
}
BENCHMARK(BM_CairoCoversOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShelfViewRedraw(benchmark::State& state) {
  Fixture* f = Get();
  if (!f) return state.SkipWithError("no display");
  for (auto _ : state) {
    cairo_t* cr = cairo_create(f->target);
    f->view->Draw(cr, f->visible);
    cairo_destroy(cr);
    // Flushed inside the loop, as in the cairo benchmark, so that any pending drawing is timed in
    // both.
    cairo_surface_flush(f->target);
  }
}
BENCHMARK(BM_ShelfViewRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
