/*
 * Keeps the formatting of one group and turns escaped bytes into text. SetEncoding picks an
 * encoding identifier from a control word, ConverterName gives the converter for it, and Decode
 * sends a pair of bytes through DecodeBytes, which uses a converter kept open for each encoding
 * and thread. A lone byte does not go through a converter. Words that choose the encoding affect
 * only the escapes decoded after them.
 */
#include "viewer/markup/RtfState.h"

#include <glib.h>

#include <map>
#include <string>

#include "viewer/markup/RtfModule.h"

namespace {

// Code pages of "ansicpg" and the encodings they select.
struct CodePage {
  int number;
  unsigned long encoding;
};
constexpr CodePage kCodePages[] = {
    {860, RtfState::kDOSPortuguese},
    {862, RtfState::kDOSHebrew},
    {863, RtfState::kDOSCanadianFrench},
    {864, RtfState::kDOSArabic},
    {865, RtfState::kDOSNordic},
    {866, RtfState::kDOSRussian},
    {874, RtfState::kDOSThai},
    {932, RtfState::kShiftJIS},
    {936, RtfState::kDOSChineseSimplif},
    {949, RtfState::kDOSKorean},
    {950, RtfState::kDOSChineseTrad},
    {1250, RtfState::kWindowsLatin2},
    {1251, RtfState::kWindowsCyrillic},
    {1252, RtfState::kWindowsLatin1},
    {1253, RtfState::kWindowsGreek},
    {1254, RtfState::kWindowsLatin5},
    {1255, RtfState::kWindowsHebrew},
    {1256, RtfState::kWindowsArabic},
    {1257, RtfState::kWindowsBalticRim},
    {1258, RtfState::kWindowsVietnamese},
    {1361, RtfState::kWindowsKoreanJohab},
};

// One open converter per encoding and thread, to UTF-8: opening one costs
// far more than converting two bytes.
GIConv Converter(unsigned long encoding) {
  struct Cache {
    std::map<unsigned long, GIConv> open;
    ~Cache() {
      for (auto& [id, cd] : open)
        if (cd != reinterpret_cast<GIConv>(-1)) g_iconv_close(cd);
    }
  };
  thread_local Cache cache;
  auto it = cache.open.find(encoding);
  if (it != cache.open.end()) return it->second;
  const char* name = RtfState::ConverterName(encoding);
  GIConv cd = name ? g_iconv_open("UTF-8", name) : reinterpret_cast<GIConv>(-1);
  if (cd == reinterpret_cast<GIConv>(-1))
    g_warning("RTF: no converter for text encoding 0x%lx", encoding);
  // A failed handle is stored too, so a missing converter is looked for and warned about once per
  // thread and encoding, not for every pair of bytes.
  cache.open.emplace(encoding, cd);
  return cd;
}

// The bytes decoded in the encoding; "" when any of them cannot be.
CFAString DecodeBytes(const char* bytes, gssize length, unsigned long encoding) {
  GIConv cd = Converter(encoding);
  if (cd == reinterpret_cast<GIConv>(-1)) return CFAString();
  // The converter is shared between calls, and an earlier failed conversion could have left it in
  // the middle of a sequence.
  g_iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  gsize read = 0, written = 0;
  gchar* utf8 = g_convert_with_iconv(bytes, length, cd, &read, &written, nullptr);
  if (!utf8) return CFAString();
  CFAString text = CFAString(lt::text::DecodeUtf8(std::string_view(utf8, written)));
  g_free(utf8);
  return text;
}

}  // namespace

// An identifier added to the class needs a case here; without one Converter has nothing to open
// and DecodeBytes gives "".
const char* RtfState::ConverterName(unsigned long encoding) {
  switch (encoding) {
    case kMacRoman:
      return "MACINTOSH";
    case kDOSPortuguese:
      return "CP860";
    case kDOSHebrew:
      return "CP862";
    case kDOSCanadianFrench:
      return "CP863";
    case kDOSArabic:
      return "CP864";
    case kDOSNordic:
      return "CP865";
    case kDOSRussian:
      return "CP866";
    case kDOSThai:
      return "CP874";
    case kShiftJIS:
      return "CP932";
    case kDOSChineseSimplif:
      return "CP936";
    case kDOSKorean:
      return "CP949";
    case kDOSChineseTrad:
    case kBig5:
      return "CP950";
    case kWindowsLatin1:
      return "CP1252";
    case kWindowsLatin2:
      return "CP1250";
    case kWindowsCyrillic:
      return "CP1251";
    case kWindowsGreek:
      return "CP1253";
    case kWindowsLatin5:
      return "CP1254";
    case kWindowsHebrew:
      return "CP1255";
    case kWindowsArabic:
      return "CP1256";
    case kWindowsBalticRim:
      return "CP1257";
    case kWindowsVietnamese:
      return "CP1258";
    case kWindowsKoreanJohab:
      return "JOHAB";
    default:
      return nullptr;
  }
}

// The encoding is left alone, so bytes escaped after "plain" are decoded as before.
void RtfState::setPlain() {
  m_Bold = m_Italic = m_Underline = m_Outline = m_Shadow = m_Caps = m_SmallCaps = false;
  m_Expansion = 0;
  m_ForeColor = RGBColor{0, 0, 0};
}

// Uses the implicit copy constructor, so a newly added field is copied without a change here.
RtfState* RtfState::Clone() const { return new RtfState(*this); }

// Records that differ only in, say, encoding or bullet count as equal; a null argument gives
// false.
bool RtfState::isEqual(const RtfState* other) const {
  if (!other) return false;
  return m_FontName == other->m_FontName && m_FontSize == other->m_FontSize &&
         m_ForeColor == other->m_ForeColor && m_Bold == other->m_Bold &&
         m_Italic == other->m_Italic && m_Underline == other->m_Underline &&
         m_Alignment == other->m_Alignment;
}

void RtfState::setEncoding(const CFAString& word, int value) {
  std::string w;
  for (char16_t u : word.View())
    w.push_back(static_cast<char>(g_ascii_tolower(RtfModule::Char(u))));
  SetEncoding(w, value);
}

// The last word read wins: "\ansi\ansicpg1251" selects kWindowsLatin1 and then kWindowsCyrillic. A
// code page that is not in kCodePages leaves the encoding as it was.
void RtfState::SetEncoding(std::string_view word, int value) {
  if (word == "mac" || word == "ansi" || word == "pc" || word == "pca") {
    m_Encoding = kWindowsLatin1;
  } else if (word == "ansicpg") {
    for (const CodePage& cp : kCodePages)
      if (cp.number == value) m_Encoding = cp.encoding;
  } else if (word == "fcharset") {
    if (value == 0)
      m_Encoding = kWindowsLatin1;
    else if (value == 128)
      m_Encoding = kShiftJIS;
    else if (value == 136)
      m_Encoding = kBig5;
  }
}

CFAString RtfState::Decode(const CFAString& text, int& pos, int value) const {
  std::u16string_view t = text.View();
  const int len = RtfModule::Length(t);
  const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  // Only the first byte is tested for 0x80 or more, because the second byte of a Shift-JIS
  // character may lie in the ASCII range, as in 0x83 0x5C. With kShiftJIS, "\'82\'a0" arrives with
  // value 0x82 and pos on the second backslash; the pair 0x82 0xA0 gives the single character
  // U+3042. With kWindowsLatin1 a pair such as "\'e9\'e8" gives two characters.
  if (byte >= 0x80 && pos + 1 < len && RtfModule::Char(t[pos]) == '\\' &&
      RtfModule::Char(t[pos + 1]) == '\'') {
    // ParseCommand expects the position after the backslash.
    ++pos;
    std::string word;
    int second = 0;
    RtfModule::ParseCommand(t, pos, word, second);
    const char pair[2] = {static_cast<char>(byte), static_cast<char>(second & 0xFF)};
    return DecodeBytes(pair, 2, m_Encoding);
  }
  if (m_Encoding != kWindowsLatin1 || byte == 0) return CFAString();
  if (byte < 0x80) return CFAString(static_cast<char>(byte));
  // Not ASCII: the byte as a C string in the system encoding.
  return CFAString(&byte, 1);
}

// Negative numbers wrap: -3913 becomes 65536 - 3913 = 61623, or 0xF0B7. A character beyond 0xFFFF
// takes two calls, one for each surrogate.
CFAString RtfState::DecodeUnicode(int value) {
  return CFAString(std::u16string(1, static_cast<char16_t>(static_cast<unsigned>(value) & 0xFFFF)));
}
