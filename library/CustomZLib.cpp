/*
 * Inflates a compressed entry by pointing the viewer's decompression stream at a reader over the
 * package. Both prepareDecompress forms end in start, which must run before read, because read
 * returns -1 while no stream exists.
 */
#include "library/CustomZLib.h"

#include <cstring>

void CustomZLib::prepareDecompress(std::string_view package, std::int64_t position,
                                   std::int64_t limit) {
  m_Strm.OpenMemory(package.data(), static_cast<std::int64_t>(package.size()));
  start(m_Strm, position, limit);
}

void CustomZLib::prepareDecompress(COpzFork& package, std::int64_t position, std::int64_t limit) {
  start(package, position, limit);
}

void CustomZLib::start(COpzFork& package, std::int64_t position, std::int64_t limit) {
  // In a 100-byte package, limits of -1 and 250 both become 100, while 60 stays 60.
  const std::int64_t size = package.GetLength();
  package.SetLimit(limit < 0 || limit > size ? size : limit);
  package.SetPosition(position);
  if (m_ZRec && m_ZRecFork == &package) {
    m_ZRec->Restart();
  } else {
    m_ZRec = std::make_unique<CDecompressionStream>(&package);
    m_ZRecFork = &package;
  }
}

std::int64_t CustomZLib::read(char* buffer, std::int64_t length) {
  if (!m_ZRec || length < 0) return -1;
  std::int64_t filled = 0;
  return m_ZRec->Inflate(length, [&](const char* data, std::size_t count) {
    std::memcpy(buffer + filled, data, count);
    filled += static_cast<std::int64_t>(count);
    return true;
  });
}
