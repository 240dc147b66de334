// Fuzz entry point of the PDF page type's reading: the input is opened as a
// document, its first page is placed on a book page, and its text is
// searched under each pair of flags, each hit mapped into the frame.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/PdfFuzzInput.h"
#include "viewer/markup/PDF.h"
#include "viewer/pagetypes/pdf/PDFPageLayout.h"
#include "viewer/pagetypes/pdf/PDFPageSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = lt::fuzz::WritePdfInput("pdfpage-XXXXXX.pdf", data, size);
  auto* file = new CPDFFile(path.c_str(), PPx::CFString());
  PopplerDocument* doc = file->GetDocumentRef();
  if (doc && poppler_document_get_n_pages(doc) >= 1) {
    if (PopplerPage* page = poppler_document_get_page(doc, 0)) {
      double pw = 0, ph = 0;
      poppler_page_get_size(page, &pw, &ph);
      const CGRect placed =
          lt::pdfpage::PlacePage(pw * 96 / 72, ph * 96 / 72, CGRect{{0, 0}, {600, 800}});
      lt::pdfpage::PageText text;
      for (const char* wanted : {"e", "words", "Page text"})
        for (int flags = 0; flags < 4; ++flags)
          for (const lt::pdfpage::TextHit& hit : lt::pdfpage::FindText(
                   page, text, CFAString(wanted), flags & 1, flags & 2, nullptr)) {
            if (hit.location < 0 || hit.length < 0 ||
                hit.location + hit.length > int(hit.context.GetUnits().size()))
              std::abort();
            lt::pdfpage::HitInFrame(hit.bound, pw, ph, placed, 800);
          }
      g_object_unref(page);
    }
  }
  file->Release();
  return 0;
}
