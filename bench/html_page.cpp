// An HTML page of 20 local resources: from the widget's ThreadedLoad to load
// stage 4 plus one picture of the page, against a bare web view loading the
// same page to its finished event plus one snapshot, in the same run. Also
// the snapshot alone of a page just loaded (cold) and of one shown before
// (warm). Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::BookViewWindow;
constexpr int kWidth = 300, kHeight = 400;

struct Scene {
  Scene() {
    gtk_init_check(nullptr, nullptr);
    window = std::make_unique<BookViewWindow>(nullptr, 800, 500);
    HtmlInitialization();
    std::string images;
    for (int i = 0; i < 20; ++i) images += "<img src='r" + std::to_string(i) + ".png'>";
    book = std::make_unique<lt::test::HtmlBook>(
        lt::test::MakeTempDir("htmlbench"),
        std::vector<std::pair<std::string, std::string>>{
            {"p0.html", lt::test::ColouredPage("#ff0000", "Twenty pictures", images)},
            {"p1.html", lt::test::ColouredPage("#0000ff", "Plain")}});
    for (int i = 0; i < 20; ++i)
      lt::test::WriteSolidPng(book->folder + "r" + std::to_string(i) + ".png", 40, 40,
                              0x010101u * unsigned(i * 12));
    window->view->SetOpf(book->book);
    book->Announce();
    window->view->ResetToPage(0);
    CFlipObserver* o = window->view->getObserver();
    CPageWidget* shown = o->getRWidget() ? o->getRWidget() : o->getLWidget();
    page = shown ? shown->getPage() : nullptr;
    // The book's own loads start the web engine's processes; both
    // benchmarks begin once they are over, so neither pays that start nor
    // shares the machine with those loads.
    BookViewWindow::SettleLoads(std::chrono::minutes(2));
    gchar* uri = g_filename_to_uri((book->folder + "p0.html").c_str(), nullptr, nullptr);
    url = uri;
    g_free(uri);
  }
  ~Scene() {
    window->view->SetOpf(nullptr);
    window.reset();
    book.reset();
  }
  CApp app;
  std::unique_ptr<BookViewWindow> window;
  std::unique_ptr<lt::test::HtmlBook> book;
  CPage* page = nullptr;
  std::string url;
};

Scene& TheScene() {
  static Scene* scene = new Scene;  // kept to the end: the web engine stays up
  return *scene;
}

// Waits for a snapshot of view; null when none comes in time.
cairo_surface_t* Snapshot(WebKitWebView* view) {
  cairo_surface_t* picture = nullptr;
  bool done = false;
  struct Reply {
    cairo_surface_t** picture;
    bool* done;
  } reply{&picture, &done};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reply*>(data);
        *r->picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        *r->done = true;
      },
      &reply);
  BookViewWindow::TurnUntil([&] { return done; });
  return picture;
}

void BM_HtmlPageLoadAndCapture(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.page) {
    state.SkipWithError("no HTML page shown");
    return;
  }
  CImage picture(kWidth, kHeight, 32);
  using Clock = std::chrono::steady_clock;
  double loading = 0, capturing = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    CwHtml widget(scene.page);
    widget.Initialize(nullptr, CGRectMake(0, 0, kWidth, kHeight), false, true, 0);
    widget.ThreadedLoad(nullptr);
    if (!BookViewWindow::TurnUntil([&] { return widget.GetLoadingStage() == 4; })) {
      state.SkipWithError("page never loaded");
      return;
    }
    const auto loaded = Clock::now();
    widget.DrawOnto(picture.Canvas(), Point{0, 0});
    loading += std::chrono::duration<double, std::milli>(loaded - start).count();
    capturing += std::chrono::duration<double, std::milli>(Clock::now() - loaded).count();
  }
  state.counters["load_ms"] = benchmark::Counter(loading / double(state.iterations()));
  state.counters["capture_ms"] = benchmark::Counter(capturing / double(state.iterations()));
}
BENCHMARK(BM_HtmlPageLoadAndCapture)->Unit(benchmark::kMillisecond)->Iterations(10);

// A bare web view in an off-screen window of the page's size.
struct BareView {
  BareView() {
    window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
  }
  ~BareView() { gtk_widget_destroy(window); }
  bool Load(const std::string& url) {
    finished = false;
    webkit_web_view_load_uri(view, url.c_str());
    return BookViewWindow::TurnUntil([&] { return finished; });
  }
  GtkWidget* window;
  WebKitWebView* view;
  bool finished = false;
};

void BM_BareWebViewLoadAndSnapshot(benchmark::State& state) {
  Scene& scene = TheScene();
  using Clock = std::chrono::steady_clock;
  double loading = 0, capturing = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    BareView bare;
    if (!bare.Load(scene.url)) {
      state.SkipWithError("page never loaded");
      return;
    }
    const auto loaded = Clock::now();
    cairo_surface_t* picture = Snapshot(bare.view);
    if (picture) cairo_surface_destroy(picture);
    loading += std::chrono::duration<double, std::milli>(loaded - start).count();
    capturing += std::chrono::duration<double, std::milli>(Clock::now() - loaded).count();
  }
  state.counters["load_ms"] = benchmark::Counter(loading / double(state.iterations()));
  state.counters["capture_ms"] = benchmark::Counter(capturing / double(state.iterations()));
}
BENCHMARK(BM_BareWebViewLoadAndSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

// One snapshot: the first of a freshly loaded view (cold) or a later one
// (warm).
void BM_Snapshot(benchmark::State& state) {
  const bool cold = state.range(0) == 0;
  Scene& scene = TheScene();
  std::unique_ptr<BareView> bare;
  for (auto _ : state) {
    if (cold || !bare) {
      state.PauseTiming();
      bare = std::make_unique<BareView>();
      bare->Load(scene.url);
      if (!cold) cairo_surface_destroy(Snapshot(bare->view));
      state.ResumeTiming();
    }
    cairo_surface_t* picture = Snapshot(bare->view);
    if (picture) cairo_surface_destroy(picture);
    if (cold) {
      state.PauseTiming();
      bare.reset();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Snapshot)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("warm")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
