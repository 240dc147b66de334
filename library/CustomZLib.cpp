#include "library/CustomZLib.h"

#include <cstring>

void CustomZLib::prepareDecompress(std::string_view package, std::int64_t position,
                                   std::int64_t limit) {
  const std::int64_t size = static_cast<std::int64_t>(package.size());
  m_Strm.OpenMemory(package.data(), size);
  m_Strm.SetLimit(limit < 0 || limit > size ? size : limit);
  m_Strm.SetPosition(position);
  if (m_ZRec)
    m_ZRec->Restart();
  else
    m_ZRec = std::make_unique<CDecompressionStream>(&m_Strm);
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
