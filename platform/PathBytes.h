// File paths as the program passes them around: Linux names are bytes and
// need not be UTF-8. A path goes into a PPx::CFString without loss and comes
// back as the same bytes for open(); only its display (GetUtf8) is text.
#pragma once
#include <string>
#include <string_view>

#include "platform/CFString.h"

namespace lt::text {

// Valid UTF-8 is decoded; each other byte b becomes the unpaired surrogate
// U+DC00 + b (valid UTF-8 never gives one), which EncodePath turns back into
// b. Shown as text (EncodeUtf8) such a byte reads U+FFFD.
std::u16string DecodePath(std::string_view bytes);
std::string EncodePath(std::u16string_view text);

}  // namespace lt::text

namespace lt::fs {

// A path's bytes as a string, and the string's path bytes.
inline PPx::CFString PathString(std::string_view bytes) {
  return PPx::CFString(lt::text::DecodePath(bytes));
}
inline std::string PathBytes(const PPx::CFString& path) {
  return lt::text::EncodePath(path.View());
}

}  // namespace lt::fs
