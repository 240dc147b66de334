// The search run over a book of 2,000 markup pages (LT_BENCH_PAGES sets
// another count) of one text box of one paragraph each, none of them loaded, against two figures of
// the same run: its floor, every page's widget made, its text boxes read and laid out and the
// widget let go without searching (BM_LoadAndLayout); and the same paragraphs searched in memory by
// a plain loop (BM_PlainTextLoop). The search run also reports the longest gap between two frames
// of the window while it runs (max_frame_gap_ms), which is how long the window stops answering,
// also with the window resized during the run (argument 1).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/SearchText.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

using lt::test::BookViewWindow;
const int kPages = [] {
  const char* pages = g_getenv("LT_BENCH_PAGES");
  return pages && std::atoi(pages) > 0 ? std::atoi(pages) : 2000;
}();
constexpr int kWindowWidth = 800, kWindowHeight = 500;
// Every seventh page holds the word twice.
constexpr int kHitEvery = 7;
constexpr const char* kWord = "needle";

std::string Paragraph(int page) {
  std::string text = "Page " + std::to_string(page) +
                     " tells of the river and the mill, of the long road north and the "
                     "inn where travellers wait for the ferry";
  if (page % kHitEvery == 0) text += ", of a needle in the hay and a needle in the thread";
  return text + ".";
}

std::string PageText(int page) {
  return "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n<DIV ID=\"t\" STYLE=\"LEFT: 60; TOP: 150; "
         "WIDTH: 480; HEIGHT: 300\">\n<RTF>{\\rtf1\\ansi\\fs24 " +
         Paragraph(page) + "}</RTF>\n</DIV>\n</BODY>\n";
}

int ExpectedHits() { return 2 * ((kPages + kHitEvery - 1) / kHitEvery); }

struct Scene {
  Scene() {
    gtk_init_check(nullptr, nullptr);
    window = std::make_unique<BookViewWindow>(nullptr, kWindowWidth, kWindowHeight);
    FlpInitialization();
    book = window->MakeBook(kPages, 4, 4);
    lt::test::ImageBook& b = window->books.back();
    for (int p = 0; p < kPages; ++p) {
      const std::string name = "p" + std::to_string(p) + ".flp";
      b.provider.items[static_cast<size_t>(p)] = {"m" + std::to_string(p), name,
                                                  "application/x-flp"};
      std::ofstream(b.provider.base + name) << PageText(p);
    }
    book->getFlipdoc()->setActivatingView(window->view);
    window->Open(book);
    BookViewWindow::SettleLoads(std::chrono::minutes(2));
  }
  CFlipdoc* Doc() { return window->view->GetFlipdoc(); }

  CApp app;
  std::unique_ptr<BookViewWindow> window;
  CCustomOpf* book = nullptr;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The longest time between two frames of a window while it is watched.
class FrameGaps {
 public:
  explicit FrameGaps(GtkWindow* window) : m_Widget(GTK_WIDGET(window)) {
    m_Last = g_get_monotonic_time();
    m_Id = gtk_widget_add_tick_callback(
        m_Widget,
        +[](GtkWidget*, GdkFrameClock*, gpointer self) {
          static_cast<FrameGaps*>(self)->Frame();
          return gboolean(G_SOURCE_CONTINUE);
        },
        this, nullptr);
  }
  ~FrameGaps() { gtk_widget_remove_tick_callback(m_Widget, m_Id); }
  // Counts the time since the last frame up to now as a gap too.
  double LongestMs() {
    Frame();
    return double(m_Longest) / 1000.0;
  }

 private:
  void Frame() {
    const gint64 now = g_get_monotonic_time();
    m_Longest = std::max(m_Longest, now - m_Last);
    m_Last = now;
  }
  GtkWidget* m_Widget;
  guint m_Id = 0;
  gint64 m_Last = 0, m_Longest = 0;
};

// While it lives, gives the window a new size every kEveryMs, as a reader
// dragging its corner does, growing it and shrinking it again; it leaves the
// window at its first size.
// The book view asks for its own size (the main window's scrolled book area
// lets it shrink anyway): it is asked for the new size along with the window.
class Resizer {
 public:
  static constexpr guint kEveryMs = 100;
  explicit Resizer(BookViewWindow& window) : m_Window(window.window), m_View(window.view) {
    m_Id = g_timeout_add(kEveryMs, &Resizer::Tick, this);
  }
  ~Resizer() {
    g_source_remove(m_Id);
    Resize(m_Width, m_Height);
  }
  int count = 0;

 private:
  static gboolean Tick(gpointer self) {
    auto* r = static_cast<Resizer*>(self);
    ++r->count;
    const int grow = r->count % 2 ? 60 : 0;
    r->Resize(r->m_Width + grow, r->m_Height + grow);
    return G_SOURCE_CONTINUE;
  }
  void Resize(int width, int height) {
    gtk_widget_set_size_request(m_View->GetSysView(), width, height);
    gtk_window_resize(m_Window, width, height);
  }
  GtkWindow* m_Window;
  CCustomFlipview* m_View;
  const int m_Width = kWindowWidth, m_Height = kWindowHeight;
  guint m_Id = 0;
};

// Argument 1: the window is resized during the run.
void BM_SearchRun(benchmark::State& state) {
  Scene& s = TheScene();
  CSearchText run;
  CSearchTextResult result;
  run.SetFlipview(s.window->view);
  double longest = 0;
  int resizes = 0;
  for (auto _ : state) {
    result.Empty();
    FrameGaps gaps(s.window->window);
    {
      std::unique_ptr<Resizer> resizer;
      if (state.range(0)) resizer = std::make_unique<Resizer>(*s.window);
      run.SearchText(s.window->window, &result, kWord, false, false, 0, kPages - 1);
      if (resizer) resizes += resizer->count;
    }
    longest = std::max(longest, gaps.LongestMs());
    if (result.GetCount() != ExpectedHits()) {
      static std::string error;
      error = "wrong hit count " + std::to_string(result.GetCount());
      state.SkipWithError(error.c_str());
    }
  }
  state.counters["max_frame_gap_ms"] = longest;
  if (state.range(0)) state.counters["resizes"] = resizes;
}
BENCHMARK(BM_SearchRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the resized run's frame gap: the same resizes with no search,
// the window's loop running for as long.
void BM_ResizeAlone(benchmark::State& state) {
  Scene& s = TheScene();
  double longest = 0;
  for (auto _ : state) {
    FrameGaps gaps(s.window->window);
    Resizer resizer(*s.window);
    lt::test::TurnFor(std::chrono::seconds(3), [] { BookViewWindow::Turn(); });
    longest = std::max(longest, gaps.LongestMs());
  }
  state.counters["max_frame_gap_ms"] = longest;
}
BENCHMARK(BM_ResizeAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadAndLayout(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    for (int p = 0; p < kPages; ++p) {
      CPage* page = s.Doc()->GetPage(p);
      CPageWidget* widget = page->HoldWidget();
      widget->LoadAnnotationOnly(nullptr);
      benchmark::DoNotOptimize(widget->GetObjList());
      page->ReleaseWidget();
    }
  }
}
BENCHMARK(BM_LoadAndLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ASCII letters in lower case: the plain loop's folding.
std::u16string LowerAscii(std::u16string units) {
  for (char16_t& c : units)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return units;
}

void BM_PlainTextLoop(benchmark::State& state) {
  std::vector<std::u16string> paragraphs;
  for (int p = 0; p < kPages; ++p)
    paragraphs.push_back(LowerAscii(CFAString(Paragraph(p).c_str()).GetUnits()));
  const std::u16string word = CFAString(kWord).GetUnits();
  for (auto _ : state) {
    int hits = 0;
    for (const std::u16string& text : paragraphs)
      for (size_t at = text.find(word); at != std::u16string::npos; at = text.find(word, at + 1))
        ++hits;
    if (hits != ExpectedHits()) state.SkipWithError("wrong hit count");
  }
}
BENCHMARK(BM_PlainTextLoop)->Unit(benchmark::kMillisecond);

}  // namespace
