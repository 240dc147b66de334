// Thumbnail packs as a book supplies them: the first byte picks the overview
// page (0 or 1, six cells each), the rest is the pack. The walk must stay
// inside the buffer for any lengths; the page's pictures are extracted into
// the overview cache, read back (damaged or oversized BMPs included) and
// drawn and printed. Each input starts from an empty cache folder: what an
// input left there must not be read, nor slow, for the next one. The run's
// fresh home goes when it ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/pages/App.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/overview/OvLayout.h"
#include "viewer/pagetypes/overview/pfOverview.h"

namespace {

struct Overview {
  CpfOverview type;
  IContent* content;
  Overview() {
    lt::test::UseFreshHome();
    if (std::atexit(lt::test::RemoveFreshHome) != 0) std::abort();
    new CApp;  // the overview cache folder; the application object lives for the run
    content = type.CreateContent("o", "/b/", "t.tmb", "application/x-tmb", "", &type);
    for (int i = 0; i < 12; ++i) {
      const std::string url = "p" + std::to_string(i) + ".jpg";
      IContent* entry = new CContentUrl("", "/b/", url.c_str(), "image/jpeg", "", nullptr);
      static_cast<COvContent*>(content)->getContentList()->AddTail(entry);
    }
    // Three columns and two rows of 78 x 94 cells at most.
    content->GetNumPages(3 * 78, 2 * 94 + 20);
    folder = CApplication::getApp()->getOverviewPath().GetUtf8();
  }
  // The number of entries of the cache folder; with empty, they are removed.
  int CacheEntries(bool empty) const {
    int held = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (empty) std::filesystem::remove_all(entry.path(), ec);
      ++held;
    }
    return held;
  }
  std::string folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Overview overview;
  overview.CacheEntries(/*empty=*/true);
  if (size < 1) return 0;
  const int rel = data[0] & 1;
  ++data;
  --size;

  std::size_t handed = 0;
  lt::ov::WalkPack(data, size, 6 * rel, 6, [&](int cell, const unsigned char* p, std::size_t n) {
    if (cell < 0 || cell >= 6 || p < data || p + n > data + size) __builtin_trap();
    ++handed;
  });
  if (handed > 6) __builtin_trap();

  CPage* page = overview.content->GetPage(nullptr, rel + 1, rel);
  CwOverview widget(page, rel);
  widget.Initialize(nullptr, CGRectMake(0, 0, 3 * 78, 2 * 94), false, true, 0);
  widget.ExtractTmbFromBuffer(data, size);
  CImage picture(240, 200, 32);
  widget.ThreadedLoad(nullptr);
  widget.DrawOnto(picture.Canvas(), Point{0, 0});
  widget.PrintOnto(picture.Canvas(), Point{0, 0}, 120, 100);
  // The cache holds this input's pictures only: one file per cell handed.
  if (overview.CacheEntries(/*empty=*/false) > int(handed)) __builtin_trap();
  return 0;
}
