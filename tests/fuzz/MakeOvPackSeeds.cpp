// Writes the seed packs of the thumbnail-pack fuzz entry point into the folder
// named on the command line: packs of small BMP thumbnails (with key-colour
// borders) for the first and the second overview page, with empty records,
// a truncated last record, a length near 2^31 and a picture header that
// claims gigabytes.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/SolidBmp.h"
#include "tests/support/ThumbnailPack.h"

namespace {

using lt::test::PackLength;
using lt::test::PackRecord;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::string page0("\x00", 1), page1("\x01", 1);
  for (int i = 0; i < 8; ++i) {
    const std::string record =
        i == 2 ? PackLength(0) : PackRecord(lt::test::SolidBmp(0x102030u * (i + 1), 12, 10, 2));
    page0 += record;
    page1 += record;
  }
  Write(folder + "/page0.tmb", page0);
  Write(folder + "/page1.tmb", page1);
  Write(folder + "/truncated.tmb", page0 + PackLength(900) + std::string(40, 'x'));
  Write(folder + "/huge_length.tmb", page0.substr(0, 60) + PackLength(0x7FFFFFFF) + "abc");
  // A thumbnail whose BMP header claims an info header of 3 GB.
  Write(folder + "/bmp_header.tmb",
        std::string("\x00", 1) + PackRecord(lt::test::BmpWithHeaderFields(0xBBBBBB28u, 54)));
  Write(folder + "/full_size.tmb",
        std::string("\x00", 1) + PackRecord(lt::test::SolidBmp(0xC02020, 72, 70, 2)));
  return 0;
}
