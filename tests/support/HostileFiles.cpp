#include "tests/support/HostileFiles.h"

#include <cstdint>

namespace lt::test {
namespace {

// Writes value big-endian in bytes bytes.
void put(std::string& out, std::uint64_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out += char((value >> (8 * k)) & 0xFF);
}

// A binary list's objects, then its offset table and trailer: 4-byte
// offsets and references, object 0 the root.
std::string WithTrailer(std::string out, const std::string& offsets, std::uint64_t count) {
  const std::uint64_t table = out.size();
  out += offsets;
  out.append(6, '\0');
  out += char(4);  // offset size
  out += char(4);  // reference size
  put(out, count, 8);
  put(out, 0, 8);  // the root
  put(out, table, 8);
  return out;
}

}  // namespace

std::string DeepXmlPlist(int depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  text.reserve(text.size() + std::size_t(depth) * 15 + 16);
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>\n";
}

std::string DeepBinaryPlist(int depth) {
  // Object i is a one-member array of object i + 1; the last is empty.
  const std::uint64_t count = std::uint64_t(depth);
  std::string out = "bplist00";
  std::string offsets;
  for (std::uint64_t i = 0; i < count; ++i) {
    put(offsets, out.size(), 4);
    if (i + 1 < count) {
      out += char(0xA1);
      put(out, i + 1, 4);
    } else {
      out += char(0xA0);
    }
  }
  return WithTrailer(out, offsets, count);
}

std::string SharingBinaryPlist(int depth, int fan) {
  // Object 0 is the root, 1 its key, 2 + i the array of level i.
  const std::uint64_t count = 2 + std::uint64_t(depth) + 1;
  std::string out = "bplist00";
  std::string offsets;
  put(offsets, out.size(), 4);
  out += char(0xD1);
  put(out, 1, 4);
  put(out, 2, 4);
  put(offsets, out.size(), 4);
  out += char(0x54);
  out += "name";
  for (int i = 0; i < depth; ++i) {
    put(offsets, out.size(), 4);
    out += char(0xAF);
    out += char(0x12);  // the member count, a 4-byte integer
    put(out, std::uint64_t(fan), 4);
    for (int k = 0; k < fan; ++k) put(out, std::uint64_t(3 + i), 4);
  }
  put(offsets, out.size(), 4);
  out += char(0xA0);
  return WithTrailer(out, offsets, count);
}

}  // namespace lt::test
