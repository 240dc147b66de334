// Fuzz entry for markup pages: the bytes are a ".flp" file read by the
// shared widget (every item at once) and by a page-less widget that is then
// resized, rebuilt from its lines, searched for text boxes and drawn into a
// small image. Pictures are not decoded. The page lies in a folder of its
// own beside a two-page PDF document, "d.pdf", which its PDF items may name:
// they are checked by the build's checking helper as the viewer's are.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fuzz/PdfFuzzInput.h"
#include "tests/support/PdfWriter.h"
#include "viewer/core/Image.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/wFlp.h"

namespace {

bool NoPicture(CImage&, PPx::CFString&, bool*, const lt::gfx::PictureFit&) { return true; }

// The page's path in its folder, made once with the document beside it;
// the folder goes when the run ends. Aborts when the document cannot be
// written or the checking helper does not pass it: its PDF items would
// then all be refused unread.
const std::string& PagePath() {
  // Made once and never freed: the removal at exit still needs it.
  static const std::string* folder = [] {
    gchar* made = g_dir_make_tmp("fuzz-flp-XXXXXX", nullptr);
    if (!made) std::abort();
    auto* path = new std::string(made);
    g_free(made);
    return path;
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(*folder, ignored);
                                    }) == 0;
  static const std::string page = [] {
    lt::fuzz::UseBuiltPdfChecker();
    const std::string document = *folder + "/d.pdf";
    lt::test::PdfPageLook first, second;
    first.texts = {{20, 300, 14, "Page text"}};
    first.links = {{20, 20, 80, 60, "http://example.com/"}};
    second.rotate = 90;
    if (!removedAtExit || !lt::test::WritePdf(document, {first, second}) ||
        !lt::pdf::IsUsable(document, 1)) {
      std::fprintf(stderr, "the PDF document %s does not pass its check\n", document.c_str());
      std::abort();
    }
    return *folder + "/page.flp";
  }();
  return page;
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
