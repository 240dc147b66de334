// Case and character classes for protocol words, XML names, URL schemes and
// file extensions: ASCII letters and digits only, the same in every locale.
// The C library's tolower, isalnum and strcasecmp follow the desktop's
// locale (under a Turkish one 'I' is not the capital of 'i'), so a file or a
// server's reply would mean something else there. Text the reader searches
// keeps its own Unicode rule (viewer/core/TextMatch).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace lt::ascii {

constexpr char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
constexpr bool IsXDigit(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

// text with its ASCII capitals made small; other bytes as they are.
inline std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && EqualsIgnoringCase(text.substr(0, head.size()), head);
}

constexpr bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

// First position of key in text[from, to) ignoring ASCII case; npos when
// there is none or key is empty.
constexpr std::size_t FindIgnoringCase(std::string_view text, std::string_view key,
                                       std::size_t from = 0,
                                       std::size_t to = std::string_view::npos) {
  if (to > text.size()) to = text.size();
  if (key.empty() || from > to || to - from < key.size()) return std::string_view::npos;
  for (std::size_t i = from; i + key.size() <= to; ++i)
    if (EqualsIgnoringCase(text.substr(i, key.size()), key)) return i;
  return std::string_view::npos;
}

}  // namespace lt::ascii
