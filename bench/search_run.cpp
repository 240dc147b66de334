// The search run over 300 text pages of a book view, which gives the window
// its turns by time, against its floor: the same page searchers called on
// the same pages in a plain loop that never gives the window a turn.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/SearchBook.h"
#include "viewer/core/ObList.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/tools/SearchText.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

using lt::test::BookViewWindow;
constexpr int kPages = 300;

// Gives pages 0, 3, 6 and so on up to 297, which makes 100 of the 300.
std::vector<int> EveryThird() {
  std::vector<int> pages;
  for (int p = 0; p < kPages; p += 3) pages.push_back(p);
  return pages;
}

struct Scene {
  Scene() {
    gtk_init_check(nullptr, nullptr);
    window = std::make_unique<BookViewWindow>(nullptr, 800, 500);
    book = type.MakeBook();
    window->Open(book);
    BookViewWindow::Turn(5);
  }
  ~Scene() {
    // The window must go while the book it was opened on is still held. Left to the members' own
    // destruction, it would go only after this body, when the book had been released.
    window.reset();
    book->Release();
  }
  CFlipdoc* Doc() { return window->view->GetFlipdoc(); }

  CApp app;
  std::unique_ptr<BookViewWindow> window;
  std::vector<lt::test::SearchPageText> pages = lt::test::PlainSearchPages(kPages, EveryThird());
  lt::test::SearchLog log;
  // Takes the addresses of pages and log, so both must stay declared above it: members are
  // initialised in the order of their declaration.
  lt::test::SearchPageType type{&pages, &log};
  CCustomOpf* book = nullptr;
};

Scene& TheScene() {
  // Built on the first call, ahead of the caller's timed loop, and then shared by both benchmarks.
  static Scene scene;
  return scene;
}

void BM_SearchRun(benchmark::State& state) {
  Scene& s = TheScene();
  CSearchText run;
  CSearchTextResult result;
  run.SetFlipview(s.window->view);
  for (auto _ : state) {
    // Emptied on each pass so that the count below covers one run only.
    result.Empty();
    run.SearchText(s.window->window, &result, "word", false, false, 0, kPages - 1);
    // Two hits are expected on each page from EveryThird: 2 * 100 = 200.
    if (result.GetCount() != 2 * static_cast<int>(EveryThird().size()))
      state.SkipWithError("wrong hit count");
  }
}
BENCHMARK(BM_SearchRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainSearchLoop(benchmark::State& state) {
  Scene& s = TheScene();
  CSearchTextResult result;
  bool stop = false;
  for (auto _ : state) {
    result.Empty();
    for (int p = 0; p < kPages; ++p) {
      CPage* page = s.Doc()->GetPage(p);
      // Each hold is paired with the ReleaseWidget below before the loop goes on to the next page.
      CPageWidget* widget = page->HoldWidget();
      widget->SearchText(&stop, "word", false, false, result.GetResultList());
      page->ReleaseWidget();
    }
  }
}
BENCHMARK(BM_PlainSearchLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
