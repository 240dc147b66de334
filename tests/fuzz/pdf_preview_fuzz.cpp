// Fuzz entry point of the zoom window's PDF preview: the input is loaded as
// the previewed file and, when it loads, drawn fitted into a small image.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PdfFuzzInput.h"
#include "viewer/core/Image.h"
#include "viewer/tools/PDFPreviewDrawer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = lt::fuzz::WritePdfInput("pdfpreview-XXXXXX.pdf", data, size);
  PDFPreviewDrawer drawer;
  const bool loaded = drawer.Load(CFAString(path.c_str()), 1);
  if (loaded != drawer.IsLoaded()) std::abort();
  CImage image(32, 24, 0);
  if (drawer.GetPreivewImage(&image) != loaded) std::abort();
  if (loaded) {
    const CGRect box = drawer.GetPageBox();
    if (!(box.size.width > 0 && box.size.height > 0 &&
          box.size.width <= PDFPreviewDrawer::kMaxPageSide &&
          box.size.height <= PDFPreviewDrawer::kMaxPageSide))
      std::abort();
  }
  return 0;
}
