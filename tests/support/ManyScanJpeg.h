#pragma once
#include <cstddef>
#include <vector>

namespace lt::test {

// A progressive grey w x h JPEG of the given number of DC scans, each with
// no data: a few bytes a scan, yet each is a pass over the whole picture.
inline std::vector<unsigned char> ManyScanJpeg(int w, int h, int scans) {
  std::vector<unsigned char> out{0xFF, 0xD8};
  auto segment = [&](unsigned char marker, std::vector<unsigned char> body) {
    const std::size_t length = body.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<unsigned char>(length >> 8),
                           static_cast<unsigned char>(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
  };
  std::vector<unsigned char> quant(65, 1);
  quant[0] = 0;
  segment(0xDB, quant);
  segment(0xC2, {8, static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h & 0xFF),
                 static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w & 0xFF), 1, 1,
                 0x11, 0});
  // DC table 0: one code, of length 1, for a difference of 0.
  std::vector<unsigned char> table(18, 0);
  table[1] = 1;
  segment(0xC4, table);
  for (int i = 0; i < scans; ++i) {
    segment(0xDA, {1, 1, 0x00, 0, 0, 0});
    out.push_back(0);
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace lt::test
