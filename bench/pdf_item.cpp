// A PDF item on a markup page: its first draw at 800 pixels wide (a new
// item on the shown page: loading its page's boxes and links from the
// shared document, fitting and drawing it; BM_PdfItemFirstDraw), against
// poppler rendering the same page at the same scale alone
// (BM_PopplerRenderBaseline). The first also reports how many documents
// the book's list holds for its page of three items naming two files.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <poppler.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/PopplerFloor.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"

namespace {

constexpr int kWidth = 800;

// A 300 x 400 point page of 30 lines of text over a tinted fill.
std::string WriteDocuments(const std::string& folder) {
  lt::test::PdfPageLook page;
  page.fill = 0xF0F0E0;
  for (int i = 0; i < 30; ++i)
    page.texts.push_back(
        {15, 380.0 - i * 12.5, 10,
         "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog."});
  lt::test::WritePdf(folder + "/a.pdf", {page});
  lt::test::WritePdf(folder + "/b.pdf", {page});
  return folder + "/a.pdf";
}

void BM_PdfItemFirstDraw(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CApp app;
  lt::test::BookViewWindow w(nullptr, 900, 600, /*withAnimator=*/false);
  FlpInitialization();
  const std::string folder = lt::test::MakeTempDir("pdfbench");
  const std::string path = WriteDocuments(folder);
  std::ofstream(folder + "/p.flp")
      << "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"a.pdf\">\n<IMG SRC=\"a.pdf\">\n"
         "<IMG SRC=\"b.pdf\">\n";
  lt::test::ImageBook& book = w.books.emplace_back(folder, "bench", 1);
  book.provider.items = {{"p", "p.flp", "application/x-flp"}, {"q", "p.flp", "application/x-flp"}};
  w.Open(book.book);
  CPage* page = nullptr;
  CpwFlp* widget = nullptr;
  const bool loaded = w.TurnUntil([&] {
    page = w.view->GetPage(0);
    widget = page ? dynamic_cast<CpwFlp*>(page->getWidget()) : nullptr;
    return widget && widget->GetObjList() && widget->GetObjList()->GetCount() == 3;
  });
  if (!loaded || !w.Settle()) {
    state.SkipWithError("the markup page never loaded");
    return;
  }
  const int documents = w.view->GetPDFDocuments()->GetCount();
  page->HoldWidget();
  CImage canvas(kWidth, kWidth * 4 / 3, 0);
  canvas.GetMacGWorld()->Cairo();
  for (auto _ : state) {
    Rect bounds{0, 0, kWidth * 4 / 3, kWidth};
    CPDFItem item(path.c_str(), 1, bounds, widget);
    item.Load();
    item.HandleObjResize(0, 0, 0, 0);
    item.Draw(canvas.Canvas(), Point{0, 0}, CGRect{{0, 0}, {double(kWidth), kWidth * 4 / 3.0}},
              false);
    cairo_surface_flush(canvas.GetMacGWorld()->surface);
  }
  page->ReleaseWidget();
  state.counters["documents"] = documents;
  state.counters["paths"] = 2;
}

void BM_PopplerRenderBaseline(benchmark::State& state) {
  lt::bench::RenderFirstPage(state, WriteDocuments(lt::test::MakeTempDir("pdfbase")), kWidth,
                             kWidth * 4 / 3, kWidth / 300.0);
}

BENCHMARK(BM_PopplerRenderBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfItemFirstDraw)->Unit(benchmark::kMillisecond);

}  // namespace
