// The PDF page type against poppler alone, in the same run:
// BM_PdfPageFirstDraw is a new page widget's first draw at 600 x 800 (its
// load from the book's shared document, fitting and drawing), against
// BM_PopplerPageRender, poppler rendering the same page at the same scale;
// BM_PdfPageSearch is the widget's SearchText on that page (30 hits with
// their places in the text, contexts and rectangles), against
// BM_PopplerFindText, poppler_page_find_text_with_options alone;
// BM_PdfCheck is the file check with and without the page read and drawn.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <memory>
#include <string>

#include "bench/PageBench.h"
#include "bench/PopplerFloor.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/pdf/pfPDF.h"
#include "viewer/pagetypes/pdf/wPDF.h"

namespace {

constexpr int kWidth = 600, kHeight = 800;
constexpr double kPointsW = lt::bench::kTextPageW,
                 kPointsH = lt::bench::kTextPageH;  // drawn at 4/3

// A page of 30 lines of text over a tinted fill.
std::string WriteDocument(const std::string& folder) {
  return lt::bench::WriteTextPage(folder + "/page.pdf");
}

// A book view showing a book whose first page is the PDF page.
struct PdfBook {
  CApp app;
  lt::test::BookViewWindow w{nullptr, 900, 600, /*withAnimator=*/false};
  CPage* page = nullptr;

  bool Open() {
    PDFInitialization();
    const std::string folder = lt::test::MakeTempDir("pdfpagebench");
    WriteDocument(folder);
    lt::test::ImageBook& book = w.books.emplace_back(folder, "bench", 2);
    book.provider.items[0] = {"p", "page.pdf", "application/pdf"};
    w.Open(book.book);
    const bool loaded = w.TurnUntil([&] {
      page = w.view->GetPage(0);
      auto* widget = page ? dynamic_cast<CwPDF*>(page->getWidget()) : nullptr;
      return widget && widget->getLoadStatus() == eLoadLoaded;
    });
    return loaded && w.Settle();
  }
  std::unique_ptr<CwPDF> NewWidget() {
    auto widget = std::make_unique<CwPDF>(page);
    widget->Initialize(nullptr, CGRect{{0, 0}, {double(kWidth), double(kHeight)}}, true, true, 0);
    return widget;
  }
};

constexpr const char* kNeverLoaded = "the PDF page never loaded";

void BM_PdfPageFirstDraw(benchmark::State& state) {
  auto book = lt::bench::OpenOnDisplay<PdfBook>(state, kNeverLoaded);
  if (!book) return;
  CImage canvas(kWidth, kHeight, 0);
  canvas.GetMacGWorld()->Cairo();
  for (auto _ : state) {
    std::unique_ptr<CwPDF> widget = book->NewWidget();
    widget->FastLoad();
    widget->DrawOnto(canvas.Canvas(), Point{0, 0});
    cairo_surface_flush(canvas.GetMacGWorld()->surface);
  }
}

void BM_PdfPageSearch(benchmark::State& state) {
  auto book = lt::bench::OpenOnDisplay<PdfBook>(state, kNeverLoaded);
  if (!book) return;
  std::unique_ptr<CwPDF> widget = book->NewWidget();
  widget->FastLoad();
  int hits = 0;
  for (auto _ : state) {
    CObList results;
    widget->SearchText(nullptr, CFAString("fox"), false, false, results);
    hits = results.IsEmpty() ? 0 : static_cast<CSearchItem*>(results.GetHead())->GetCount();
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
  state.counters["hits"] = hits;
}

PopplerDocument* OpenBaseline(const std::string& prefix) {
  return lt::bench::OpenWithPoppler(WriteDocument(lt::test::MakeTempDir(prefix)));
}

void BM_PopplerPageRender(benchmark::State& state) {
  lt::bench::RenderFirstPage(state, WriteDocument(lt::test::MakeTempDir("pdfpagebase")), kWidth,
                             kHeight, kWidth / kPointsW);
}

void BM_PopplerFindText(benchmark::State& state) {
  PopplerDocument* doc = OpenBaseline("pdffindbase");
  if (!doc) {
    state.SkipWithError("no document");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    PopplerPage* page = poppler_document_get_page(doc, 0);
    GList* found = poppler_page_find_text_with_options(page, "fox", POPPLER_FIND_DEFAULT);
    hits = static_cast<int>(g_list_length(found));
    g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
    g_object_unref(page);
  }
  g_object_unref(doc);
  state.counters["hits"] = hits;
}

// The check a PDF file passes before a page of it is shown, helper process
// included: opening the file (Arg 0), and that with the first page's links,
// annotations and text read and the page drawn on the helper's small stack
// (Arg 1), the check that a page to be shown passes.
void BM_PdfCheck(benchmark::State& state) {
  const std::string path = WriteDocument(lt::test::MakeTempDir("pdfcheckbench"));
  const int page = static_cast<int>(state.range(0));
  for (auto _ : state) {
    lt::pdf::ForgetCheckVerdicts();
    if (!lt::pdf::IsUsable(path, page)) {
      state.SkipWithError("the file was refused");
      break;
    }
  }
}

BENCHMARK(BM_PdfCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopplerPageRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPageFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopplerFindText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPageSearch)->Unit(benchmark::kMillisecond);

}  // namespace
