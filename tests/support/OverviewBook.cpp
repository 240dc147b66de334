/*
 * Builds a test book whose page and thumbnail colours come from two formulas, so a colour on
 * screen can be traced to its number.
 */
#include "tests/support/OverviewBook.h"

#include "tests/support/IndexedBook.h"
#include "tests/support/SolidBmp.h"
#include "tests/support/ThumbnailPack.h"

namespace lt::test {

std::uint32_t OverviewPageColour(int n) {
  // Only green varies: page 1 gives 0x4011A0 and page 12 gives 0x40CCA0.
  return 0x400000u + std::uint32_t((n * 17) & 0xFF) * 0x100u + 0xA0u;
}

std::uint32_t OverviewPackColour(int n) {
  // Entry 1 gives 0xD81410 and entry 12 gives 0x80F010; from 13 on, green would carry into red.
  return 0xE00000u - std::uint32_t(n) * 0x100000u / 2 + std::uint32_t(n * 20) * 0x100u + 0x10u;
}

std::string OverviewPack() {
  std::string pack;
  for (int i = 1; i <= kOverviewBookPictures; ++i) {
    const std::string bmp = SolidBmp(OverviewPackColour(i), 72, 70);
    // One failed picture empties the whole pack, which the archive writer takes as failure.
    if (bmp.empty()) return "";
    pack += PackRecord(bmp);
  }
  return pack;
}

bool WriteOverviewBookArchive(const std::string& path, const std::string& folder) {
  const std::string pack = OverviewPack();
  if (pack.empty()) return false;
  std::vector<std::uint32_t> colours;
  for (int i = 1; i <= kOverviewBookPictures; ++i) colours.push_back(OverviewPageColour(i));
  return WriteIndexedBookArchive(path, folder, "Overview",
                                 {{"ov", "thumbs.tmb", "application/x-tmb", pack}}, colours);
}

}  // namespace lt::test
