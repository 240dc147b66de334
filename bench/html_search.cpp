// Searching 50 HTML pages that are not loaded (each read off-screen by its
// widget's loader) against the floor: the same 50 files loaded one after the
// other into one bare web view, with their text read by the same script.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/ObList.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/SearchItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::BookViewWindow;
constexpr int kPages = 50;

// Each page's text holds "word" exactly twice, which the hit check in the search benchmark counts
// on. Page 7, for example, is p7.html with "page 7 with a word and another word". The second
// benchmark rebuilds the same file names, so the two patterns must stay in step.
std::vector<std::pair<std::string, std::string>> Pages() {
  std::vector<std::pair<std::string, std::string>> pages;
  for (int p = 0; p < kPages; ++p)
    pages.emplace_back("p" + std::to_string(p) + ".html",
                       lt::test::ColouredPage("#ffffff", "page " + std::to_string(p) +
                                                             " with a word and another word"));
  return pages;
}

struct Scene {
  Scene() {
    gtk_init_check(nullptr, nullptr);
    window = std::make_unique<BookViewWindow>(nullptr, 800, 500);
    HtmlInitialization();
    book = std::make_unique<lt::test::HtmlBook>(lt::test::MakeTempDir("htmlsearch"), Pages());
    window->view->SetOpf(book->book);
    book->Announce();
    // The book's own loads start the web engine's processes; both
    // benchmarks begin once they are over, so neither pays that start nor
    // shares the machine with those loads.
    BookViewWindow::SettleLoads(std::chrono::minutes(2));
  }
  // The view is given a null book and destroyed in this body, while the book still exists. The
  // book member goes afterwards, and app, declared first, is destroyed last.
  ~Scene() {
    window->view->SetOpf(nullptr);
    window.reset();
  }
  CFlipdoc* Doc() { return window->view->GetFlipdoc(); }

  CApp app;
  std::unique_ptr<BookViewWindow> window;
  std::unique_ptr<lt::test::HtmlBook> book;
};

Scene& TheScene() {
  // Built on the first call, which both benchmarks make ahead of their timed loops, so the setup
  // is not measured.
  static Scene scene;
  return scene;
}

void BM_SearchHtmlPagesNotLoaded(benchmark::State& state) {
  Scene& s = TheScene();
  bool stop = false;
  for (auto _ : state) {
    int hits = 0;
    // Pages run from 49 down to 0, the same order as in the web view loop below.
    for (int p = kPages - 1; p >= 0; --p) {
      CPage* page = s.Doc()->GetPage(p);
      // A widget of its own each time: nothing of an earlier reading stays.
      CPageWidget* widget = page->HoldWidget();
      CObList results(10);
      widget->SearchText(&stop, "word", false, false, results);
      // The caller owns the result items, so each is deleted as it leaves the list. One item can
      // stand for several hits, hence the sum of GetCount rather than a count of items.
      while (!results.IsEmpty()) {
        auto* item = static_cast<CSearchItem*>(results.RemoveHead());
        hits += item->GetCount();
        delete item;
      }
      page->ReleaseWidget();
    }
    // 50 pages with two hits each must give 100; a page whose text was not read would lower the
    // sum.
    if (hits != 2 * kPages) state.SkipWithError("wrong hit count");
  }
}
// One iteration is a pass over all 50 pages, so the reported time is for 50 searches, not one.
BENCHMARK(BM_SearchHtmlPagesNotLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneWebViewLoadsAndReads(benchmark::State& state) {
  Scene& s = TheScene();
  GtkWidget* window = gtk_offscreen_window_new();
  auto* web = reinterpret_cast<WebKitWebView*>(webkit_web_view_new());
  gtk_widget_set_size_request(GTK_WIDGET(web), 100, 100);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gtk_widget_show_all(window);
  bool loaded = false;
  // The handler keeps the address of loaded and sets it during the main loop turns made by
  // TurnUntil. Earlier load events, such as started and committed, leave it alone.
  g_signal_connect(web, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  for (auto _ : state) {
    int read = 0;
    for (int p = kPages - 1; p >= 0; --p) {
      // Still true from the previous page; without this reset the wait would end at once and the
      // script could read the old document.
      loaded = false;
      const std::string path = s.book->folder + "p" + std::to_string(p) + ".html";
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      webkit_web_view_load_uri(web, uri);
      g_free(uri);
      BookViewWindow::TurnUntil([&] { return loaded; });
      bool done = false;
      // The call returns at once and the reply comes in a later loop turn, so done is waited for
      // before the next page. The text is released unused, since only the cost of fetching it
      // matters here.
      webkit_web_view_evaluate_javascript(
          web, "document.body.innerText", -1, "bench", nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                reinterpret_cast<WebKitWebView*>(source), result, nullptr);
            if (value) g_object_unref(value);
            *static_cast<bool*>(data) = true;
          },
          &done);
      BookViewWindow::TurnUntil([&] { return done; });
      ++read;
    }
    benchmark::DoNotOptimize(read);
  }
  // Destroying the window also destroys the web view inside it.
  gtk_widget_destroy(window);
}
BENCHMARK(BM_OneWebViewLoadsAndReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
