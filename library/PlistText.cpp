/*
 * Appends property-list elements as XML lines to one growing string, each indented by the current
 * depth. Begin calls write their tag and then raise the depth, End calls lower it first, so the
 * caller must pair them and put a key before each dictionary value; nothing here checks that.
 */
#include "library/PlistText.h"

#include <glib.h>

#include <charconv>
#include <ctime>

namespace lt::library {

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr std::int64_t kPlistEpoch = 978307200;

// Copies unescaped runs whole: start marks the first byte not yet written, so "a<b" goes out as
// "a", "&lt;" and finally the tail "b".
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      default:
        continue;
    }
    out.append(text.substr(start, i - start));
    out.append(entity);
    start = i + 1;
  }
  out.append(text.substr(start));
}

}  // namespace

void PlistText::Key(std::string_view key) {
  Indent();
  m_out.append("<key>");
  AppendEscaped(m_out, key);
  m_out.append("</key>\n");
}

void PlistText::String(std::string_view text) {
  Indent();
  m_out.append("<string>");
  AppendEscaped(m_out, text);
  m_out.append("</string>\n");
}

void PlistText::Data(std::string_view bytes) {
  Line("<data>");
  // The property-list library's line length: fewer bytes a line the deeper
  // the element, at least one group of three.
  const int groups = (76 - (m_depth << 3)) >> 2;
  // At depth 2 there are (76 - 16) / 4 = 15 groups, so 45 bytes or 60 characters a line; at depth
  // 10 the result is negative and one group is used.
  const std::size_t perLine = static_cast<std::size_t>(groups > 0 ? groups : 1) * 3;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  const std::string_view text(encoded);
  const std::size_t charsPerLine = perLine / 3 * 4;
  for (std::size_t at = 0; at < text.size(); at += charsPerLine) {
    Indent();
    m_out.append(text.substr(at, charsPerLine));
    m_out.push_back('\n');
  }
  g_free(encoded);
  Line("</data>");
}

void PlistText::Integer(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Indent();
  m_out.append("<integer>");
  m_out.append(digits, end);
  m_out.append("</integer>\n");
}

void PlistText::Real(double value) {
  char digits[40];
  // Seventeen significant digits are enough for a double to be read back as the same value.
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17).ptr;
  Indent();
  m_out.append("<real>");
  m_out.append(digits, end);
  m_out.append("</real>\n");
}

void PlistText::Date(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds + kPlistEpoch);
  std::tm tm{};
  char text[64] = "";
  // A time that cannot be converted leaves text empty, which gives an empty date element.
  if (gmtime_r(&t, &tm)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  Indent();
  m_out.append("<date>");
  m_out.append(text);
  m_out.append("</date>\n");
}

void PlistText::IntegerArray(const std::vector<std::int32_t>& values) {
  if (values.empty()) {
    EmptyArray();
    return;
  }
  BeginArray();
  for (std::int32_t v : values) Integer(v);
  EndArray();
}

}  // namespace lt::library
