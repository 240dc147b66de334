// Fuzz entry point of the PDF window's drawing: the input is the document
// the window's setting names, opened from its file and drawn into a small
// view.
#include <cairo.h>
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/PdfFuzzInput.h"
#include "viewer/app/PDFWin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = lt::fuzz::WritePdfInput("pdfwin-XXXXXX.pdf", data, size);
  PopplerDocument* document = CPDFWin::GetPDFDocumentRef(path);
  if (!document) return 0;
  if (poppler_document_get_n_pages(document) < 1) std::abort();
  cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 96);
  cairo_t* cr = cairo_create(view);
  CPDFWin::DrawPages(cr, document, 96);
  cairo_destroy(cr);
  cairo_surface_destroy(view);
  g_object_unref(document);
  return 0;
}
