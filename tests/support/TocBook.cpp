/*
 * Derives the picture colours in page order and passes them to the indexed-book writer, with the
 * contents item and the index item in separate lists.
 */
#include "tests/support/TocBook.h"

#include "tests/support/IndexedBook.h"

namespace lt::test {

std::uint32_t TocBookColour(int n) {
  static constexpr std::uint32_t kColours[] = {0xC03030, 0x30A040, 0xE08000,
                                               0xC0A020, 0x9030A0, 0x20A0A0};
  // Adding the count before the second modulo keeps a negative remainder in range: n = 0 gives -1,
  // then 5; n = 7 wraps to 0.
  return kColours[((n - 1) % kTocBookPictures + kTocBookPictures) % kTocBookPictures];
}

bool WriteTocBookArchive(const std::string& path, const std::string& folder) {
  std::vector<std::uint32_t> colours;
  for (int i = 1; i <= kTocBookPictures; ++i) colours.push_back(TocBookColour(i));
  return WriteIndexedBookArchive(path, folder, "Contents",
                                 {{"toc", "contents.toc", "application/x-toc", ""}}, colours,
                                 {{"idx", "index.idx", "application/x-idx", ""}});
}

}  // namespace lt::test
