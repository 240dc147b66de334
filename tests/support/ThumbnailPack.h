// Thumbnail packs for fixtures: records of a 32-bit little-endian signed
// length and that many bytes of picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lt::test {

// The 4-byte length field of a record.
inline std::string PackLength(std::int32_t n) {
  std::string field;
  for (int i = 0; i < 4; ++i) field += char((std::uint32_t(n) >> (8 * i)) & 0xFF);
  return field;
}

// One record holding bytes (an empty record for "").
inline std::string PackRecord(const std::string& bytes) {
  return PackLength(std::int32_t(bytes.size())) + bytes;
}

// Records of the given lengths, each record's data `fill` repeated.
inline std::string PackOfLengths(const std::vector<std::int32_t>& lengths, char fill = 'x') {
  std::string pack;
  for (std::int32_t n : lengths) {
    pack += PackLength(n);
    if (n > 0) pack.append(std::size_t(n), fill);
  }
  return pack;
}

}  // namespace lt::test
