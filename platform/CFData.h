// PPx::CFData: an immutable block of bytes passed between readers, such as a
// document downloaded into memory.
#pragma once
#include <cstddef>
#include <string>

namespace PPx {

class CFData {
 public:
  CFData() = default;
  explicit CFData(std::string bytes) : m_bytes(std::move(bytes)) {}
  CFData(const void* bytes, std::size_t length)
      : m_bytes(static_cast<const char*>(bytes), length) {}

  const unsigned char* GetBytePtr() const {
    return reinterpret_cast<const unsigned char*>(m_bytes.data());
  }
  long GetLength() const { return static_cast<long>(m_bytes.size()); }
  const std::string& GetBytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

}  // namespace PPx
