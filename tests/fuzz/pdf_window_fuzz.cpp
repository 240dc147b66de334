// Fuzz entry point of the PDF window's drawing: the input is the document
// the window's setting names, opened from its file and drawn into a small
// view.
#include <cairo.h>
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/app/PDFWin.h"
#include "viewer/markup/PDFCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    gchar* name = nullptr;
    int fd = g_file_open_tmp("pdfwin-XXXXXX.pdf", &name, nullptr);
    if (fd >= 0) close(fd);
    std::string p = name ? name : "";
    g_free(name);
    return p;
  }();
  if (path.empty()) std::abort();
  // The checking helper is found in the build folder; every input is a new
  // file to check, whatever its size and time.
  static const bool checker =
      setenv(lt::pdf::kCheckerVariable, LT_BINARY_DIR "/leafturner-pdfcheck", 0) == 0;
  if (!checker) std::abort();
  // Written in place without the safe-save synchronisation of
  // g_file_set_contents: two fsync calls per input made the run wait on the
  // disk for most of its time.
  if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(data), gssize(size),
                                G_FILE_SET_CONTENTS_NONE, 0600, nullptr))
    std::abort();
  lt::pdf::ForgetCheckVerdicts();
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
