// Fuzz entry point of the zoom window's PDF preview: the input is loaded as
// the previewed file and, when it loads, drawn fitted into a small image.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/core/Image.h"
#include "viewer/tools/PDFPreviewDrawer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    gchar* name = nullptr;
    int fd = g_file_open_tmp("pdfpreview-XXXXXX.pdf", &name, nullptr);
    if (fd >= 0) close(fd);
    std::string p = name ? name : "";
    g_free(name);
    return p;
  }();
  if (path.empty()) std::abort();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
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
