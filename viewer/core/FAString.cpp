/*
 * Edits, searches and converts the UTF-16 units held in m_text. Char overloads turn their argument
 * into text with CharText and join the string overloads, so a char of 0 acts as an empty text
 * throughout. Searching rests on Search and SearchBack, which share SameAt and Fold; the
 * replace-all and remove-all loops rely on their refusal of an empty needle. Number conversions
 * test the shape of the text first and parse afterwards. Only Ascii() touches m_ascii, so a buffer
 * handed out earlier keeps its old text when the string is edited.
 */
#include "viewer/core/FAString.h"

#include <glib.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/PPxException.h"

namespace {

// The text of one char argument: ASCII as itself, 0 as nothing, a byte of
// 0x80 or more read in the system encoding rather than making a broken string.
std::u16string CharText(char c) {
  if (c == 0) return {};
  char buf[2] = {c, 0};
  return lt::text::DecodeSystem(buf);
}

// Maps one unit to exactly one unit, so indices found while ignoring case fit the original text.
// Surrogate halves stay as they are, which means letters beyond U+FFFF match only exactly.
char16_t Fold(char16_t u) {
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? static_cast<char16_t>(u + 32) : u;
  if (u >= 0xD800 && u <= 0xDFFF) return u;
  gunichar l = g_unichar_tolower(u);
  return l <= 0xFFFF ? static_cast<char16_t>(l) : u;
}

// The caller must ensure that at + needle.size() does not exceed hay.size(); there is no bounds
// check here.
bool SameAt(const std::u16string& hay, size_t at, const std::u16string& needle, bool cs) {
  for (size_t k = 0; k < needle.size(); ++k) {
    char16_t a = hay[at + k], b = needle[k];
    if (a != b && (cs || Fold(a) != Fold(b))) return false;
  }
  return true;
}

// First hit of needle in hay[from, to) (needle wholly inside), or npos.
size_t Search(const std::u16string& hay, const std::u16string& needle, size_t from, size_t to,
              bool cs) {
  // An empty needle must count as not found: it would match at every position, and the replace-all
  // and remove-all loops would never end.
  if (needle.empty() || to > hay.size() || to < needle.size()) return std::u16string::npos;
  for (size_t i = from; i + needle.size() <= to; ++i)
    if (SameAt(hay, i, needle, cs)) return i;
  return std::u16string::npos;
}

// Last hit that ends at or before to. The caller keeps to within hay.size(), as FindRev does by
// clamping.
size_t SearchBack(const std::u16string& hay, const std::u16string& needle, size_t to, bool cs) {
  if (needle.empty() || to < needle.size()) return std::u16string::npos;
  // The decrement happens inside the test, so the unsigned index reaches 0 without wrapping. With
  // to = 5 and a needle of 2 units, i starts at 4 and the positions tried are 3, 2, 1, 0.
  for (size_t i = to - needle.size() + 1; i-- > 0;)
    if (SameAt(hay, i, needle, cs)) return i;
  return std::u16string::npos;
}

bool IsBlankOrTab(char16_t u) { return u == u' ' || u == u'\t'; }
bool IsSpaceForNumbers(char16_t u) {
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// The integer reading of a text: white space skipped, optional sign, decimal
// digits up to the first other character; clamped to the int range.
long long LeadingInteger(const std::u16string& t) {
  size_t i = 0;
  while (i < t.size() && IsSpaceForNumbers(t[i])) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    // Capping at 2147483648 after each digit keeps v * 10 from overflowing however long the text
    // is. The cap is one above INT_MAX so that "-2147483648" still comes out exactly; the positive
    // case is lowered below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  v = neg ? -v : v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return v;
}

int HexValue(char16_t u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

CFAString::CFAString(const char* cstr) : PPx::CFString(cstr) {}

CFAString::CFAString(const unsigned char* bytes, int length)
    : PPx::CFString(bytes, length, PPx::encoding_System) {}

CFAString::CFAString(char c) : PPx::CFString(CharText(c)) {}

CFAString::CFAString(const PPx::CFString& other) : PPx::CFString(other) {}

CFAString::CFAString(const CFAString& other) : PPx::CFString(other) {}

// Only the text moves. A buffer obtained from other.Ascii() stays with other and lives as long as
// other keeps it.
CFAString::CFAString(CFAString&& other) noexcept : PPx::CFString(std::move(other)) {}

// A null pointer or a count of 0 or less gives an empty string.
CFAString::CFAString(const unsigned short* units, int count) {
  if (units && count > 0) m_text.assign(units, units + count);
}

CFAString::~CFAString() = default;

// The text is decoded into a temporary first and m_ascii is left alone, so a string may be
// assigned the result of its own Ascii().
CFAString& CFAString::operator=(const char* cstr) {
  m_text = PPx::CFString(cstr).GetUnits();
  return *this;
}

CFAString& CFAString::operator=(char c) {
  m_text = CharText(c);
  return *this;
}

CFAString& CFAString::operator=(const PPx::CFString& other) {
  if (this != &other) m_text = other.GetUnits();
  return *this;
}

CFAString& CFAString::operator=(const CFAString& other) {
  if (this != &other) m_text = other.m_text;
  return *this;
}

CFAString& CFAString::operator=(CFAString&& other) noexcept {
  if (this != &other) m_text = std::move(other.m_text);
  return *this;
}

CFAString& CFAString::operator+=(const PPx::CFString& other) { return Append(other); }
CFAString& CFAString::operator+=(char c) { return Append(c); }

unsigned short CFAString::At(unsigned int index) const {
  if (index >= m_text.size()) throw PPx::Exception("CFAString::At: index out of range");
  return m_text[index];
}

unsigned short CFAString::operator[](int index) const {
  if (index < 0) throw PPx::Exception("CFAString::operator[]: index out of range");
  return At(static_cast<unsigned int>(index));
}

// Since 0 has an empty text, SetAt(1, 0) on "abc" deletes the unit and leaves "ac"; later indices
// then move down by one.
void CFAString::SetAt(unsigned int index, char c) {
  if (index >= m_text.size()) throw PPx::Exception("CFAString::SetAt: index out of range");
  m_text.replace(index, 1, CharText(c));
}

char* CFAString::Ascii() {
  std::string bytes = lt::text::EncodeSystem(m_text);
  // The new buffer exists before the old one goes, so every call hands out a
  // different address.
  std::unique_ptr<char[]> buf(new char[bytes.size() + 1]);
  std::memcpy(buf.get(), bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  m_ascii = std::move(buf);
  return m_ascii.get();
}

long CFAString::GetStringByteLength(unsigned long encoding) const {
  return static_cast<long>(lt::text::EncodedLength(m_text, encoding));
}

// The result for "no wide unit" lies beyond every valid index: "abc" gives 4. Callers can
// therefore test it with >= length, as CFileInfo::MakeFSRefFromUnicodePath does.
int CFAString::GetUnicodeIndex() const {
  if (m_text.empty()) return -1;
  for (size_t i = 0; i < m_text.size(); ++i)
    if (m_text[i] > 0x00FF) return static_cast<int>(i);
  return static_cast<int>(m_text.size()) + 1;
}

CFAString& CFAString::Append(const PPx::CFString& text) {
  m_text += text.GetUnits();
  return *this;
}

CFAString& CFAString::Append(char c) {
  m_text += CharText(c);
  return *this;
}

// An index equal to the length is allowed and appends, unlike in the ranged Replace and Remove,
// which need an existing unit at index.
CFAString& CFAString::Insert(unsigned int index, const PPx::CFString& text) {
  if (index > m_text.size()) throw PPx::Exception("CFAString::Insert: index out of range");
  m_text.insert(index, text.GetUnits());
  return *this;
}

CFAString& CFAString::Insert(unsigned int index, char c) {
  return Insert(index, PPx::CFString(CharText(c)));
}

// A count of 0 throws, so this cannot serve as an insert. A count past the end is clipped:
// replacing 10 units from index 4 of "abcdef" by "X" gives "abcdX".
CFAString& CFAString::Replace(unsigned int index, unsigned int count, const PPx::CFString& text) {
  if (count == 0 || index >= m_text.size())
    throw PPx::Exception("CFAString::Replace: range out of the string");
  m_text.replace(index, count, text.GetUnits());
  return *this;
}

CFAString& CFAString::Replace(unsigned int index, unsigned int count, char c) {
  return Replace(index, count, PPx::CFString(CharText(c)));
}

CFAString& CFAString::Remove(unsigned int index, unsigned int count) {
  if (count == 0 || index >= m_text.size())
    throw PPx::Exception("CFAString::Remove: range out of the string");
  m_text.erase(index, count);
  return *this;
}

CFAString& CFAString::Replace(const PPx::CFString& oldText, const PPx::CFString& newText) {
  const std::u16string needle = oldText.GetUnits();  // copies: either may be *this
  const std::u16string repl = newText.GetUnits();
  size_t at = 0;
  while (true) {
    size_t hit = Search(m_text, needle, at, m_text.size(), true);
    if (hit == std::u16string::npos) break;
    m_text.replace(hit, needle.size(), repl);
    // Continuing behind the inserted text makes the loop end even when the new text contains the
    // old one. Replacing "a" by "aa" in "aa" hits at 0 and then at 2, and gives "aaaa".
    at = hit + repl.size();
  }
  return *this;
}

CFAString& CFAString::Replace(char oldChar, const PPx::CFString& newText) {
  return Replace(PPx::CFString(CharText(oldChar)), newText);
}

// A newChar of 0 deletes every oldChar; an oldChar of 0 is an empty needle and changes nothing.
CFAString& CFAString::Replace(char oldChar, char newChar) {
  return Replace(PPx::CFString(CharText(oldChar)), PPx::CFString(CharText(newChar)));
}

CFAString& CFAString::Remove(const PPx::CFString& text, bool caseSensitive) {
  const std::u16string needle = text.GetUnits();
  size_t at = 0;
  while (true) {
    size_t hit = Search(m_text, needle, at, m_text.size(), caseSensitive);
    if (hit == std::u16string::npos) break;
    m_text.erase(hit, needle.size());
    // The search does not step back, so a match formed across the gap stays. Removing "ab" from
    // "aabb" erases at 1 and leaves "ab", because the next search starts at the final "b".
    at = hit;
  }
  return *this;
}

CFAString& CFAString::Remove(char c) { return Remove(PPx::CFString(CharText(c)), true); }

// A start below -1, or at or beyond the length, gives -1 instead of throwing. Contains depends on
// this when its last hit is at the end of the text.
int CFAString::Find(const PPx::CFString& text, int start, bool caseSensitive) const {
  if (m_text.empty()) return -1;
  if (start < -1) return -1;
  size_t from = start == -1 ? 0 : static_cast<size_t>(start);
  if (from >= m_text.size()) return -1;
  size_t hit = Search(m_text, text.GetUnits(), from, m_text.size(), caseSensitive);
  return hit == std::u16string::npos ? -1 : static_cast<int>(hit);
}

int CFAString::Find(char c, int start, bool caseSensitive) const {
  return Find(PPx::CFString(CharText(c)), start, caseSensitive);
}

// The hit must end by end, not just start before it: in "a/b/c", looking for "/" with end 3 gives
// 1, since the slash at 3 is outside. An end beyond the length is clamped, and an end of 0 finds
// nothing.
int CFAString::FindRev(const PPx::CFString& text, int end, bool caseSensitive) const {
  if (m_text.empty()) return -1;
  size_t to = end < 0 ? m_text.size() : std::min(static_cast<size_t>(end), m_text.size());
  size_t hit = SearchBack(m_text, text.GetUnits(), to, caseSensitive);
  return hit == std::u16string::npos ? -1 : static_cast<int>(hit);
}

int CFAString::FindRev(char c, int end, bool caseSensitive) const {
  return FindRev(PPx::CFString(CharText(c)), end, caseSensitive);
}

int CFAString::Contains(const PPx::CFString& text, bool caseSensitive) const {
  int n = 0;
  // Advancing by one unit rather than by the needle's length is what counts overlaps: "aaa"
  // contains "aa" twice, at 0 and 1. An empty text counts 0.
  for (int at = Find(text, 0, caseSensitive); at >= 0; at = Find(text, at + 1, caseSensitive)) ++n;
  return n;
}

int CFAString::Contains(char c, bool caseSensitive) const {
  return Contains(PPx::CFString(CharText(c)), caseSensitive);
}

// Never throws: an index past the end gives "", and substr clips a count that is too large.
// Callers wanting "the rest" may simply pass the full length.
CFAString CFAString::Mid(unsigned int index, unsigned int count) const {
  if (count == 0 || index >= m_text.size()) return CFAString();
  return CFAString(m_text.substr(index, count));
}

CFAString CFAString::Left(unsigned int count) const {
  if (count == 0) return CFAString();
  return CFAString(m_text.substr(0, count));
}

CFAString CFAString::Right(unsigned int count) const {
  if (count == 0) return CFAString();
  // This test must come before the subtraction below, which would wrap around for a count larger
  // than the length.
  if (count >= m_text.size()) return *this;
  return CFAString(m_text.substr(m_text.size() - count));
}

CFAString CFAString::Upper() const {
  CFAString r(*this);
  for (auto& u : r.m_text)
    if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - 32);
  return r;
}

CFAString CFAString::Lower() const {
  CFAString r(*this);
  for (auto& u : r.m_text)
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
  return r;
}

CFAString CFAString::StripWhiteSpace() const {
  size_t b = 0, e = m_text.size();
  while (b < e && IsBlankOrTab(m_text[b])) ++b;
  while (e > b && IsBlankOrTab(m_text[e - 1])) --e;
  return CFAString(m_text.substr(b, e - b));
}

// Only blanks are merged; a tab is kept and separates runs, so a blank on each side of it
// survives.
CFAString CFAString::SimplifyWhiteSpace() const {
  CFAString s = StripWhiteSpace();
  std::u16string out;
  out.reserve(s.m_text.size());
  for (char16_t u : s.m_text)
    if (!(u == u' ' && !out.empty() && out.back() == u' ')) out.push_back(u);
  return CFAString(std::move(out));
}

CFAString CFAString::ConvertToInternetUrl() const {
  CFAString s = StripWhiteSpace();
  // Nothing but the blank is escaped. An existing "%" stays, so a URL that already has its escapes
  // is not escaped twice.
  s.Replace(PPx::CFString(u" ", 1), PPx::CFString(u"%20", 3));
  return s;
}

CFAString CFAString::ConvertFromInternetUrl() const {
  CFAString s = StripWhiteSpace();
  const std::u16string& t = s.m_text;
  std::u16string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (t[i] != u'%') {
      out.push_back(t[i++]);
      continue;
    }
    // A run of escapes is one byte sequence, read in the system encoding.
    std::string bytes;
    // Neighbouring escapes are collected before decoding because one character may take several
    // bytes: in UTF-8, "%C3%A9" is a single letter, and decoding each byte alone would break it.
    while (i < t.size() && t[i] == u'%') {
      // One malformed escape cancels the whole decoding: the stripped text is returned with all
      // its escapes, including those already read. "a%20b%4" comes back unchanged.
      if (i + 2 >= t.size()) return s;  // an escape cut short
      int hi = HexValue(t[i + 1]), lo = HexValue(t[i + 2]);
      if (hi < 0 || lo < 0) return s;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
    }
    out += lt::text::DecodeSystem(bytes);
  }
  return CFAString(std::move(out));
}

namespace {
// A sign is accepted only as the first unit. Empty text and a lone sign pass as well, so a true
// result does not promise that there is a digit.
template <typename Pred>
bool NumberShape(const std::u16string& t, Pred ok) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (i == 0 && (t[i] == u'+' || t[i] == u'-')) continue;
    if (!ok(t[i])) return false;
  }
  return true;
}
}  // namespace

bool CFAString::IsDigit() const {
  return NumberShape(StripWhiteSpace().m_text,
                     [](char16_t u) { return (u >= u'0' && u <= u'9') || u == u'.'; });
}

bool CFAString::IsHexNumber() const {
  return NumberShape(StripWhiteSpace().m_text, [](char16_t u) { return HexValue(u) >= 0; });
}

// The decimal test must come first, since decimal digits are hexadecimal digits too: "10" gives
// 10, while "1F" fails the first test and gives 31. Decimal reading stops at a point, so "12.7"
// gives 12. Both branches clamp to the int range, and text of neither shape gives 0.
int CFAString::ToInt() const {
  if (IsDigit()) return static_cast<int>(LeadingInteger(m_text));
  if (IsHexNumber()) {
    long v = std::strtol(GetUtf8().c_str(), nullptr, 16);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
  }
  return 0;
}

// Shares the int range of ToInt: "3000000000" gives 2147483647, and "-1" wraps to the largest
// unsigned value.
unsigned int CFAString::ToUInt() const { return static_cast<unsigned int>(ToInt()); }

// Out-of-range text saturates at the limits of long, as strtol does, not at those of int.
long CFAString::ToLong() const {
  if (IsDigit()) return std::strtol(GetUtf8().c_str(), nullptr, 10);
  if (IsHexNumber()) return std::strtol(GetUtf8().c_str(), nullptr, 16);
  return 0;
}

unsigned long CFAString::ToULong() const {
  if (IsDigit()) return std::strtoul(GetUtf8().c_str(), nullptr, 10);
  if (IsHexNumber()) return std::strtoul(GetUtf8().c_str(), nullptr, 16);
  // Unlike ToInt and ToLong, text of neither shape still yields its leading number: "12px" gives
  // 12 here and 0 there.
  return static_cast<unsigned long>(LeadingInteger(m_text));
}

double CFAString::ToDouble() const {
  // Leading white space, then [sign] digits [. digits] [e [sign] digits].
  const std::u16string& t = m_text;
  size_t i = 0;
  while (i < t.size() && IsSpaceForNumbers(t[i])) ++i;
  std::string num;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    // A leading plus is dropped because from_chars does not accept one; a minus is passed on.
    if (t[i] == u'-') num.push_back('-');
    ++i;
  }
  // Copies a run of digits into num, moves i past it and returns how many there were, so the
  // caller can tell a missing part from a zero.
  auto digits = [&]() {
    size_t n = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++n)
      num.push_back(static_cast<char>(t[i]));
    return n;
  };
  size_t n = digits();
  if (i < t.size() && t[i] == u'.') {
    num.push_back('.');
    ++i;
    n += digits();
  }
  // Digits on either side of the point suffice, so ".5" and "5." are numbers, while "." and "abc"
  // give 0.0.
  if (n == 0) return 0.0;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    size_t save = i;
    std::string saveNum = num;
    num.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) num.push_back(static_cast<char>(t[i++]));
    // An "e" without digits is not an exponent: "2em" falls back to the saved "2".
    if (digits() == 0) {
      i = save;
      num = saveNum;
    }
  }
  // from_chars leaves v untouched when the number is out of range, so "1e999" gives 0.0. It also
  // ignores the locale, so the decimal separator is always a point.
  double v = 0.0;
  std::from_chars(num.data(), num.data() + num.size(), v);
  return v;
}

bool CFAString::IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool CFAString::IsDigit(char c) { return c >= '0' && c <= '9'; }
bool CFAString::IsNumber(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Orders by UTF-16 unit values, not by any language's rules; when one text begins with the other,
// the shorter comes first.
int CFAString::Compare(const PPx::CFString& other, bool caseSensitive) const {
  const std::u16string& a = m_text;
  const std::u16string& b = other.GetUnits();
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = caseSensitive ? a[i] : Fold(a[i]);
    char16_t y = caseSensitive ? b[i] : Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

CFAString operator+(const char* a, const CFAString& b) {
  CFAString r(a);
  r += b;
  return r;
}

CFAString operator+(const CFAString& a, const CFAString& b) {
  CFAString r(a);
  r += b;
  return r;
}

CFAString operator+(const CFAString& a, const char* b) {
  CFAString r(a);
  r += PPx::CFString(b);
  return r;
}
