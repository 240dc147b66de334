// Fuzz entry for markup pages: the bytes are a ".flp" file read by the
// shared widget (every item at once) and by a page-less widget that is then
// resized, rebuilt from its lines, searched for text boxes and drawn into a
// small image. Pictures are not decoded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/core/Image.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/wFlp.h"

namespace {

bool NoPicture(CImage&, PPx::CFString&, bool*, const lt::gfx::PictureFit&) { return true; }

const std::string& PagePath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-flp-" + std::to_string(getpid()) +
           ".flp";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (2u << 20)) return 0;
  CImageItem::SetPictureLoader(&NoPicture);
  const std::string& path = PagePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CFAString page(path.c_str());

  CpwFlp shared(nullptr);
  shared.OpenFlpFile(page, true);

  CpwFlp widget(nullptr);
  widget.Initialize(nullptr, CGRectMake(0, 0, 300, 200), false, true, 0);
  widget.OpenFlpFile(page, true);
  widget.setLoadStatus(eLoadLoaded);
  widget.SetFrame(CGRectMake(0, 0, 120, 90));
  CImage image(64, 48, 0);
  widget.DrawOnto(image.Canvas(), Point{3, 2});
  widget.UseOriginalSize(true);
  widget.DrawOnto(image.Canvas(), Point{0, 0});

  CpwFlp search(nullptr);
  search.OpenFlpFile(page, false);
  search.LoadAnnotationOnly();
  std::remove(path.c_str());
  return shared.GetObjList()->GetCount() + widget.GetObjList()->GetCount() < 0;
}
