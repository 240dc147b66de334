// Fuzz entry point of the markup pages' PDF reading: as a page item loads,
// the input's first page is checked by the helper (which decides too whether
// the file opens), the input is opened as a shared document, and its first
// two pages, each once the helper has passed it, give their boxes and links
// and are drawn into a small image. The helper runs once per page checked:
// once for a document of one page.
#include <cairo.h>
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/PdfFuzzInput.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = lt::fuzz::WritePdfInput("pdfitem-XXXXXX.pdf", data, size);
  const int checksBefore = lt::pdf::CheckSpawnCount();
  const bool firstUsable = lt::pdf::IsUsable(path, 1);
  CObList list;
  PopplerDocument* doc = nullptr;
  CPDFFile::Open(&list, path.c_str(), doc);
  CPDFFile* file = CPDFFile::Find(&list, path.c_str());
  if (!file) std::abort();
  int pagesChecked = 1;
  if (doc) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 24, 24);
    cairo_t* cr = cairo_create(image);
    const int pages = poppler_document_get_n_pages(doc);
    for (int page = 1; page <= 2 && page <= pages; ++page) {
      // As the page items do: a page is read only once its own check passed.
      if (page > 1) ++pagesChecked;
      if (!(page == 1 ? firstUsable : lt::pdf::IsUsable(path, page))) continue;
      lt::pdf::PageGeometry geometry;
      lt::pdf::PageBoxes(file, page, geometry);
      CObList links;
      lt::pdf::ReadLinks(doc, page, geometry, &links);
      CFAString url;
      lt::pdf::FindLink(&links, 100, 10, 10, url);
      lt::pdf::ClearLinks(&links);
      lt::pdf::RenderPage(doc, page, cr, CGRect{{-4, -4}, {40, 40}});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    g_object_unref(doc);
  }
  CPDFFile::Close(&list, path.c_str());
  if (!list.IsEmpty()) std::abort();
  // The helper is slow to start under the sanitizers: no run beyond one per
  // page checked.
  if (lt::pdf::CheckSpawnCount() - checksBefore > pagesChecked) {
    std::fprintf(stderr, "%d checks for %d pages\n", lt::pdf::CheckSpawnCount() - checksBefore,
                 pagesChecked);
    std::abort();
  }
  return 0;
}
