// PPx::CFString: a mutable string of UTF-16 code units, the text value that
// the program's interfaces pass around. C strings given to it are read in the
// system encoding (platform/Encoding.h); indexes count UTF-16 units.
#pragma once
#include <compare>
#include <string>
#include <string_view>

#include "platform/Encoding.h"

namespace PPx {

inline constexpr unsigned long encoding_MacRoman = lt::text::kMacRoman;
inline constexpr unsigned long encoding_Unicode = lt::text::kUTF16;
inline constexpr unsigned long encoding_ISOLatin1 = lt::text::kISOLatin1;
inline constexpr unsigned long encoding_WindowsLatin1 = lt::text::kWindowsLatin1;
inline constexpr unsigned long encoding_ASCII = lt::text::kASCII;
inline constexpr unsigned long encoding_UTF8 = lt::text::kUTF8;
inline constexpr unsigned long encoding_System = lt::text::kSystem;

class CFString {
 public:
  CFString() = default;
  // A NUL-terminated C string in the system encoding; null gives "".
  CFString(const char* cstr);  // NOLINT(google-explicit-constructor)
  // A NUL-terminated C string in the given encoding; bytes that are not
  // valid there give "".
  CFString(const char* cstr, unsigned long encoding);
  // length bytes in the given encoding (no NUL needed).
  CFString(const unsigned char* bytes, long length, unsigned long encoding);
  CFString(const char16_t* units, long count);
  explicit CFString(std::u16string units) : m_text(std::move(units)) {}
  CFString(const CFString&) = default;
  CFString(CFString&&) noexcept = default;
  CFString& operator=(const CFString&) = default;
  CFString& operator=(CFString&&) noexcept = default;
  virtual ~CFString() = default;

  static CFString FromUtf8(std::string_view utf8);

  long GetLength() const { return static_cast<long>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  // The unit at index; throws PPx::Exception outside 0 .. length-1.
  char16_t GetCharAt(long index) const;
  const std::u16string& GetUnits() const { return m_text; }
  std::u16string_view View() const { return m_text; }

  // The text as UTF-8 (the system encoding's output form).
  std::string GetUtf8() const { return lt::text::EncodeUtf8(m_text); }
  // The text in an encoding; characters it cannot express become '?'.
  std::string GetBytes(unsigned long encoding) const;

  CFString& AppendString(const CFString& other) {
    m_text += other.m_text;
    return *this;
  }
  virtual CFString MutableCopy() const { return CFString(m_text); }

  // Exact comparison of the UTF-16 units.
  friend bool operator==(const CFString& a, const CFString& b) { return a.m_text == b.m_text; }
  friend std::strong_ordering operator<=>(const CFString& a, const CFString& b) {
    return a.m_text <=> b.m_text;
  }
  friend bool operator==(const CFString& a, const char* b) { return a == CFString(b); }
  friend std::strong_ordering operator<=>(const CFString& a, const char* b) {
    return a <=> CFString(b);
  }

 protected:
  std::u16string m_text;
};

}  // namespace PPx

// The platform's string references: a string passed by address, read-only or
// to be changed in place.
using CFStringRef = const PPx::CFString*;
using CFMutableStringRef = PPx::CFString*;
