/*
 * Scans RTF text from a position that is first clamped into the text and then moved past what was
 * read. The group skippers start just inside an opening brace and stop on its closing brace
 * without taking it, so that the caller can count it in its own depth. They pass backslashes to
 * ParseCommand, so an escaped brace such as \} never changes their depth. Some Rtf-prefixed forms
 * only adapt the same work to CFAString.
 */
#include "viewer/markup/RtfModule.h"

#include <glib.h>

#include <climits>
#include <cstdlib>

#include "viewer/markup/RtfState.h"

namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int Clamp(std::u16string_view text, int pos) {
  int len = RtfModule::Length(text);
  return pos < 0 ? 0 : (pos > len ? len : pos);
}

// The value of a parameter run (digits, "." and "-") of any length, as a
// decimal number truncated toward zero and clamped to int: its leading
// "-" and digits, up to the first other character.
class RunValue {
 public:
  void Add(unsigned char c) {
    if (m_Done) return;
    // A minus counts once and only before the first digit: "-12.5" gives -12, "1-2" gives 1 and
    // "--5" gives 0.
    if (c == '-' && m_Count == 0 && !m_Negative) {
      m_Negative = true;
      return;
    }
    if (!IsDigit(c)) {
      m_Done = true;
      return;
    }
    ++m_Count;
    // At most kLimit is multiplied, giving about 2.1e11, so long long can't overflow however long
    // the run is.
    if (m_Magnitude <= kLimit) m_Magnitude = m_Magnitude * 10 + (c - '0');
  }
  int Get() const {
    const long long v = m_Negative ? -m_Magnitude : m_Magnitude;
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
  }

 private:
  // Past this the value is beyond int whatever follows; it stops growing.
  static constexpr long long kLimit = 10LL * INT_MAX;
  long long m_Magnitude = 0;
  long m_Count = 0;
  bool m_Negative = false, m_Done = false;
};

}  // namespace

int RtfModule::Length(std::u16string_view text) {
  return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

// Starts just after the backslash. A blank that ends the word is left unread: "\fs24 Text" gives
// "fs" and 24 with pos on the blank. A symbol such as \{ leaves param as the caller set it.
void RtfModule::ParseCommand(std::u16string_view text, int& pos, std::string& word, int& param) {
  word.clear();
  const int len = Length(text);
  pos = Clamp(text, pos);
  if (pos >= len) {
    param = 1;
    return;
  }
  unsigned char c = Char(text[pos++]);
  if (c == '\'') {
    word.assign(1, '\'');
    char hex[3] = {0, 0, 0};
    // "\'e9" gives 233. Both places are passed even when they hold no hex digits.
    for (int i = 0; i < 2 && pos + i < len; ++i) hex[i] = static_cast<char>(Char(text[pos + i]));
    param = static_cast<int>(std::strtol(hex, nullptr, 16));
    pos = pos + 2 > len ? len : pos + 2;
    return;
  }
  if (!IsLetter(c)) {
    word.push_back(static_cast<char>(c));
    return;
  }
  // Letters, then the number run; both are read through whatever their
  // length. A word too long to be one the reader knows is dropped; a number
  // of any length is read, clamped to int.
  int letters = 0;
  word.push_back(static_cast<char>(c));
  ++letters;
  while (pos < len && IsLetter(Char(text[pos]))) {
    if (++letters <= kMaxWordLetters) word.push_back(static_cast<char>(Char(text[pos])));
    ++pos;
  }
  RunValue value;
  bool any = false;
  while (pos < len) {
    unsigned char d = Char(text[pos]);
    if (!IsDigit(d) && d != '.' && d != '-') break;
    value.Add(d);
    any = true;
    ++pos;
  }
  // Cleared rather than kept cut short, so that its first letters can't match a known word.
  if (letters > kMaxWordLetters) {
    word.clear();
    param = 1;
    return;
  }
  // No number means 1, while a run without digits, such as "-", gives 0.
  param = any ? value.Get() : 1;
}

void RtfModule::RtfParseCommand(const CFAString& text, int& pos, CFAString& word, int& param) {
  std::string w;
  ParseCommand(text.View(), pos, w, param);
  std::u16string units;
  units.reserve(w.size());
  for (char c : w) units.push_back(static_cast<unsigned char>(c));
  word = CFAString(std::move(units));
}

void RtfModule::SkipBinary(std::u16string_view text, int& pos, int count) {
  pos = Clamp(text, pos);
  if (count <= 0) return;
  // Added as long long because pos plus a large count can pass INT_MAX.
  long long to = static_cast<long long>(pos) + count;
  pos = to > Length(text) ? Length(text) : static_cast<int>(to);
}

void RtfModule::IgnoreGroup(std::u16string_view text, int& pos) {
  const int len = Length(text);
  pos = Clamp(text, pos);
  long depth = 1;
  std::string word;
  while (pos < len) {
    unsigned char c = Char(text[pos++]);
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) {
        --pos;
        return;
      }
    } else if (c == '\\') {
      const int start = pos - 1;
      int param = 0;
      ParseCommand(text, pos, word, param);
      if (word == "bin") {
        // This one blank ends the word and isn't counted as data. The data may hold braces, so it
        // is jumped by its count and not scanned.
        if (pos < len && Char(text[pos]) == ' ') ++pos;
        SkipBinary(text, pos, param);
      } else if (word == "pn") {
        // Back to the backslash, so that the caller reads \pn itself; the group is then left
        // partly read, at whatever depth the word stood.
        pos = start;
        return;
      }
    }
  }
}

void RtfModule::RtfIgnoreGroup(const CFAString& text, int& pos) { IgnoreGroup(text.View(), pos); }

void RtfModule::IgnoreCommand(std::u16string_view text, int& pos) {
  const int len = Length(text);
  pos = Clamp(text, pos);
  while (pos < len && Char(text[pos]) != '}') ++pos;
}

void RtfModule::RtfIgnoreCommand(const CFAString& text, int& pos) {
  IgnoreCommand(text.View(), pos);
}

void RtfModule::ParseBulletCommand(std::u16string_view text, int& pos, RtfState* state) {
  const int len = Length(text);
  pos = Clamp(text, pos);
  long depth = 1;
  std::string word;
  while (pos < len) {
    unsigned char c = Char(text[pos++]);
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) {
        --pos;
        return;
      }
    } else if (c == '\\') {
      int param = 1;
      ParseCommand(text, pos, word, param);
      // \pntxtb without a number turns the bullet on and \pntxtb0 turns it off. With a null state
      // the group is only passed over.
      if (word == "pntxtb" && state) state->m_Bullet = param != 0;
    }
  }
}

void RtfModule::RtfParseBulletCommand(const CFAString& text, int& pos, RtfState* state) {
  ParseBulletCommand(text.View(), pos, state);
}

CFAString RtfModule::ParseLabel(std::u16string_view text, int& pos, int maxLength) {
  const int len = Length(text);
  pos = Clamp(text, pos);
  const int start = pos;
  int end = pos;
  while (pos < len) {
    unsigned char c = Char(text[pos]);
    if (c == ';') {
      // For "Arial;" read from 0, end is 5 and pos 6: the semicolon is taken but not returned,
      // whereas a backslash or brace stays unread.
      end = pos++;
      break;
    }
    if (c == '\\' || c == '{' || c == '}') break;
    end = ++pos;
  }
  int count = end - start;
  // Only the result is cut, as pos has passed the whole label. A negative maxLength sets no limit.
  if (maxLength >= 0 && count > maxLength) count = maxLength;
  return CFAString(std::u16string(text.substr(start, count)));
}

CFAString RtfModule::RtfParseLabel(const CFAString& text, int& pos) {
  return ParseLabel(text.View(), pos);
}

// An empty string passes, here and in the two tests that follow.
bool RtfModule::RtfIsAlpha(const CFAString& s) {
  for (char16_t u : s.View())
    if (!IsLetter(Char(u))) return false;
  return true;
}

bool RtfModule::RtfIsNumeric(const CFAString& s) {
  std::u16string_view v = s.View();
  for (size_t i = 0; i < v.size(); ++i) {
    unsigned char c = Char(v[i]);
    if (!IsDigit(c) && c != '.' && !(c == '-' && i == 0)) return false;
  }
  return true;
}

bool RtfModule::RtfHexDigit(const CFAString& s) {
  for (char16_t u : s.View())
    if (!g_ascii_isxdigit(static_cast<char>(Char(u)))) return false;
  return true;
}

CFAString RtfModule::Hex2(int value) {
  char buf[G_ASCII_DTOSTR_BUF_SIZE];
  // Writes decimal with six places, 5 as "5.000000", with a point whatever the locale.
  g_ascii_formatd(buf, sizeof buf, "%f", static_cast<double>(value));
  return CFAString(buf);
}
