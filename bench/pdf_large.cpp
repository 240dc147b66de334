// The first page of a large PDF file, from nothing known to drawn, against
// the PDF library alone: BM_PdfFirstPageShown is the viewer's way (the
// file's and the page's check in the waiting helper process, the shared
// document, the page's boxes and links, the page drawn at 96 dpi) and
// BM_PopplerFirstPage is poppler opening the file and drawing the same page
// at the same size. Arg: the file's number of pages (about 200 bytes each);
// a 30,000-page file should cost about what a 10-page one does.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poppler.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/PopplerFloor.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/ObList.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"

namespace {

constexpr double kScale = 96.0 / 72;
constexpr int kWidth = 400, kHeight = 534;  // a 300 x 400 point page at 96 dpi

// One file per page count, written once.
const std::string& FileOf(int pages) {
  static std::map<int, std::string> files;
  std::string& path = files[pages];
  if (path.empty()) {
    path = lt::test::MakeTempDir("pdflarge") + "/pages.pdf";
    lt::test::WriteManyPagePdf(path, pages);
  }
  return path;
}

void BM_PdfFirstPageShown(benchmark::State& state) {
  const std::string& path = FileOf(int(state.range(0)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    // The checking helper is started when a PDF file comes in sight, before
    // its first page is asked for: the clock waits for it.
    state.PauseTiming();
    lt::pdf::ForgetCheckVerdicts();
    lt::pdf::PrepareChecker();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lt::pdf::IdleCheckerPid() && std::chrono::steady_clock::now() < deadline)
      g_usleep(1000);
    state.ResumeTiming();
    if (!lt::pdf::IsUsable(path, 1)) {
      state.SkipWithError("the page was refused");
      break;
    }
    CObList files, links;
    PopplerDocument* doc = nullptr;
    CPDFFile::Open(&files, path.c_str(), doc);
    lt::pdf::PageGeometry geometry;
    if (!doc || !lt::pdf::PageBoxes(CPDFFile::Find(&files, path.c_str()), 1, geometry)) {
      state.SkipWithError("the file did not open");
      break;
    }
    lt::pdf::ReadLinks(doc, 1, geometry, &links);
    lt::pdf::RenderPage(doc, 1, cr, CGRect{{0, 0}, {double(kWidth), double(kHeight)}});
    cairo_surface_flush(surface);
    lt::pdf::ClearLinks(&links);
    g_object_unref(doc);
    CPDFFile::Close(&files, path.c_str());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_PopplerFirstPage(benchmark::State& state) {
  const std::string& path = FileOf(int(state.range(0)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    PopplerDocument* doc = lt::bench::OpenWithPoppler(path);
    PopplerPage* page = doc ? poppler_document_get_page(doc, 0) : nullptr;
    if (!page) {
      state.SkipWithError("no page");
      if (doc) g_object_unref(doc);
      break;
    }
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kScale, kScale);
    poppler_page_render(page, cr);
    cairo_restore(cr);
    cairo_surface_flush(surface);
    g_object_unref(page);
    g_object_unref(doc);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_PopplerFirstPage)->Arg(10)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfFirstPageShown)->Arg(10)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
