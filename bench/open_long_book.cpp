// Opening a very long book of picture pages in a book window: a folder book
// (package document and pictures, no archive) of 1,000, 10,000 and 100,000
// pages, from the open request to the first spread shown with its final page
// images. The time per page must stay flat: 100,000 pages take at most 12
// times as long as 10,000 (see the ratio counter of the 100,000 run). Every
// page is its own file: hard links to seven small pictures of distinct
// colours. The same with a bookmark on every tenth page (the reader's
// bookmarks come from the book's bookmark file, matched to pages by their
// file names). Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/events/EventQueue.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/ContentProvider.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

// Writes a bookmark file for the package with a bookmark on every tenth
// page, in page order.
bool WriteBookmarks(const std::string& package, int pages) {
  CBookmarkItem style(eNo);
  CObList marks(64);
  for (int i = 1; i < pages; i += 10) {
    auto* mark = new CPageBookmark();
    mark->setId(PPx::CFString::FromUtf8("images/p" + std::to_string(i) + ".bmp"));
    mark->setText("mark");
    marks.AddTail(mark);
  }
  const PPx::CFString path = PPx::CFString::FromUtf8(package);
  const bool ok = LocalPropertyIO().writeBookmarktoFile(
      &style, &marks, CContentProvider::BookmarkFileName(path, path));
  while (marks.GetCount() > 0) delete static_cast<CPageBookmark*>(marks.RemoveHead());
  return ok;
}

// The package document of a folder book of `pages` picture pages, with
// bookmarks when marked; empty when it cannot be written.
std::string LongBook(int pages, bool marked) {
  static std::map<std::pair<int, bool>, std::string> books;
  if (auto it = books.find({pages, marked}); it != books.end()) return it->second;
  const std::string folder =
      lt::test::MakeTempDir("bench-long") + "/Long" + std::to_string(pages) + (marked ? "m" : "");
  const std::string images = folder + "/images";
  if (::mkdir(folder.c_str(), 0755) != 0 || ::mkdir(images.c_str(), 0755) != 0) return "";
  std::string manifest, spine;
  for (int i = 0; i < pages; ++i) {
    const std::string id = "p" + std::to_string(i), href = "images/" + id + ".bmp";
    const std::string path = folder + "/" + href;
    const bool ok =
        i < 7 ? lt::test::WriteSolidPicture(path, 300, 400, lt::test::ImageBookColour(i))
              : ::link((images + "/p" + std::to_string(i % 7) + ".bmp").c_str(), path.c_str()) == 0;
    if (!ok) return "";
    manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"image/bmp\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  const std::string package = folder + "/Long.opf";
  std::ofstream(package) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata>"
                            "<title>Long</title><x-metadata><meta name=\"page_content_size\" "
                            "content=\"300 400\"/></x-metadata></metadata>\n<manifest>\n"
                         << manifest << "</manifest>\n<spine>\n"
                         << spine << "</spine>\n</package>\n";
  if (marked && !WriteBookmarks(package, pages)) return "";
  return books.emplace(std::make_pair(pages, marked), package).first->second;
}

bool Loaded(CCustomFlipview* view, int pageNo) {
  if (!view->InPageRange(pageNo)) return true;
  CPage* page = view->GetPage(pageNo);
  return !page || (page->getImage() && page->getImage()->getLoadStatus() == eLoadLoaded);
}

// Milliseconds per open by number of pages and bookmarks, for the ratio
// counter.
std::map<std::pair<int, bool>, double> g_millis;

void OpenToFirstSpread(benchmark::State& state, bool marked) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  const int pages = static_cast<int>(state.range(0));
  const std::string book = LongBook(pages, marked);
  if (book.empty()) {
    state.SkipWithError("the book cannot be written");
    return;
  }
  CPluginPageFactory::PageFactories.RemoveAll();
  ImageInitialization();
  DocumentApp app;
  // Opens the book in a new window and waits for its first spread; whether
  // it was shown within the deadline and the milliseconds taken. The window
  // is made and closed outside that time.
  auto open = [&](benchmark::State* timed, const std::string& path) {
    if (timed) timed->PauseTiming();
    MyDocument* document = app.DoNewCommand();
    CMainframe* window = document->GetMainframe();
    for (int i = 0; i < 50; ++i) lt::event::RunLoopTurn(2);
    if (timed) timed->ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    window->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    CCustomFlipview* view = window->GetFlipView();
    const auto end = start + std::chrono::minutes(10);
    bool shown = false;
    while (!(shown = window->GetCurrentBookUrl().GetUtf8() == path &&
                     Loaded(view, view->getLeftPageNo()) && Loaded(view, view->getRightPageNo())) &&
           std::chrono::steady_clock::now() < end)
      lt::event::RunLoopTurn(1);
    const double millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (timed) timed->PauseTiming();
    window->StopTimer();  // no turn to page 1 in the way of the close
    document->CloseDocument();
    for (int i = 0; i < 20; ++i) lt::event::RunLoopTurn(2);
    if (timed) timed->ResumeTiming();
    return std::make_pair(shown, millis);
  };
  // What only the first open of a process does (the flip sound's media
  // framework, fonts) stays out of the figures.
  static const bool warm = open(nullptr, LongBook(10, false)).first;
  if (!warm) {
    state.SkipWithError("the warm-up book did not open");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto [shown, millis] = open(&state, book);
    total += millis;
    if (!shown) {
      state.SkipWithError("the first spread was not shown within 10 minutes");
      break;
    }
  }
  state.SetComplexityN(pages);
  const double millis = total / static_cast<double>(state.iterations());
  g_millis[{pages, marked}] = millis;
  state.counters["us_per_page"] = 1000 * millis / pages;
  if (auto tenth = g_millis.find({pages / 10, marked}); tenth != g_millis.end())
    state.counters["x_tenth"] = millis / tenth->second;
}

void BM_OpenToFirstSpread(benchmark::State& state) { OpenToFirstSpread(state, false); }
void BM_OpenToFirstSpreadBookmarked(benchmark::State& state) { OpenToFirstSpread(state, true); }

}  // namespace

BENCHMARK(BM_OpenToFirstSpread)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
BENCHMARK(BM_OpenToFirstSpreadBookmarked)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
