// Fuzz entry point of the markup pages' PDF reading: the input is opened as
// a shared document once the checking helper has passed it, and its first
// two pages, each once the helper has passed it, give their boxes and links
// and are drawn into a small image.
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
  CObList list;
  PopplerDocument* doc = nullptr;
  CPDFFile::Open(&list, path.c_str(), doc);
  CPDFFile* file = CPDFFile::Find(&list, path.c_str());
  if (!file) std::abort();
  if (doc) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 24, 24);
    cairo_t* cr = cairo_create(image);
    for (int page = 1; page <= 2; ++page) {
      // As the page items do: a page is read only once its own check passed.
      if (!lt::pdf::IsUsable(path, page)) continue;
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
  return 0;
}
