// Opening a book of image pages in a book view: the time from attaching the
// book (SetOpf) until the first spread is shown with its final page images
// (pictures loaded on the loading thread, the book redrawn), driving the idle
// ticks directly; against the baseline of decoding that spread's picture and
// drawing the book once with it. Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <list>
#include <string>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/App.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

constexpr int kPages = 40;

struct Scene {
  Scene() {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 1000, 640);
    lt::gfx::GetWindowRootWidget(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
    lt::test::WaitUntil([&] { return gtk_widget_get_allocated_width(root) == 1000; },
                        lt::test::kWaitDeadline, [] { lt::event::RunLoopTurn(2); });
    view = new CCustomFlipview;
    view->AttachToWindow(window);
    view->CreateCtrl(nullptr, CGRectMake(0, 0, 1000, 640));
  }
  ~Scene() {
    delete view;
    gtk_widget_destroy(GTK_WIDGET(window));
    for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(2);
    UnRegisterPageFactory();
  }
  bool Loaded(int pageNo) {
    if (!view->InPageRange(pageNo)) return true;
    CPage* page = view->GetPage(pageNo);
    return !page || (page->getImage() && page->getImage()->getLoadStatus() == eLoadLoaded);
  }
  // Idle ticks until the shown spread has its final images; their count.
  int RunUntilShown(CApp& app) {
    CLoadThread* thread = app.getLoadScheduler()->getLoadThread();
    int ticks = 0;
    lt::test::WaitUntil(
        [&] { return Loaded(view->getLeftPageNo()) && Loaded(view->getRightPageNo()); },
        lt::test::kWaitDeadline,
        [&] {
          app.getIdlingServer()->Dispatcher(nullptr, true);
          lt::test::WaitUntil([&] { return thread->Suspended(); }, lt::test::kWaitDeadline,
                              lt::test::ThreadTurn);
          lt::event::RunLoopTurn(0);
          ++ticks;
        });
    return ticks;
  }

  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
};

void BM_SetOpfToFirstSpread(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CApp app;
  const std::string folder = lt::test::MakeTempDir("bench-flipview");
  Scene scene;
  std::list<lt::test::ImageBook> books;
  int ticks = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lt::test::ImageBook& book =
        books.emplace_back(folder, "b" + std::to_string(n++), kPages, 600, 800);
    state.ResumeTiming();
    scene.view->SetOpf(book.book);
    book.Announce();
    ticks = scene.RunUntilShown(app);
    state.PauseTiming();
    scene.view->SetOpf(nullptr);
    books.clear();
    state.ResumeTiming();
  }
  state.counters["idle_ticks"] = ticks;
}

// Baseline: decode the first spread's picture and draw the book once.
void BM_DecodeAndDrawOnce(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CApp app;
  const std::string folder = lt::test::MakeTempDir("bench-flipview-base");
  Scene scene;
  lt::test::ImageBook book(folder, "base", kPages, 600, 800);
  scene.view->SetOpf(book.book);
  book.Announce();
  scene.RunUntilShown(app);
  PPx::CFString path = PPx::CFString::FromUtf8(folder + "/base_0.bmp");
  for (auto _ : state) {
    CImage picture;
    benchmark::DoNotOptimize(picture.Load(path, nullptr));
    scene.view->DisplayBook();
  }
  scene.view->SetOpf(nullptr);
}

BENCHMARK(BM_SetOpfToFirstSpread)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndDrawOnce)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
