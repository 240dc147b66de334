/*
 * Turns bytes into UTF-16 units on construction and back into bytes on request, leaving the
 * conversion itself to lt::text. Input that is null, or that does not decode, leaves the text
 * empty instead of throwing.
 */
#include "platform/CFString.h"

#include <cstring>

#include "platform/PPxException.h"

namespace PPx {

CFString::CFString(const char* cstr) {
  if (cstr) m_text = lt::text::DecodeSystem(cstr);
}

CFString::CFString(const char* cstr, unsigned long encoding) {
  if (cstr) m_text = lt::text::Decode(cstr, encoding);
}

CFString::CFString(const unsigned char* bytes, long length, unsigned long encoding) {
  if (bytes && length > 0)
    m_text = lt::text::Decode(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
        encoding);
}

CFString::CFString(const char16_t* units, long count) {
  if (units && count > 0) m_text.assign(units, static_cast<size_t>(count));
}

CFString CFString::FromUtf8(std::string_view utf8) { return CFString(lt::text::DecodeUtf8(utf8)); }

char16_t CFString::GetCharAt(long index) const {
  // The sign is tested before the cast to size_t below, which would turn -1 into a huge position.
  if (index < 0 || index >= GetLength()) throw Exception("string index out of range");
  return m_text[static_cast<size_t>(index)];
}

std::string CFString::GetBytes(unsigned long encoding) const {
  std::string out;
  // The result is not looked at: an encoding that Encode does not know leaves out empty.
  lt::text::Encode(m_text, encoding, out, true);
  return out;
}

}  // namespace PPx
