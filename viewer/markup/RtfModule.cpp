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

// A parameter run (digits, "." and "-") as a decimal number truncated toward
// zero and kept within int.
int RunValue(const char* run, int n) {
  bool plain = true;
  for (int i = 0; i < n; ++i)
    if (!IsDigit(run[i]) && !(i == 0 && run[i] == '-' && n > 1)) plain = false;
  double v;
  if (plain) {
    long long x = 0;
    for (int i = run[0] == '-' ? 1 : 0; i < n; ++i) x = x * 10 + (run[i] - '0');
    v = static_cast<double>(run[0] == '-' ? -x : x);
  } else {
    char buf[RtfModule::kMaxNumberChars + 1];
    for (int i = 0; i < n; ++i) buf[i] = run[i];
    buf[n] = 0;
    v = g_ascii_strtod(buf, nullptr);
  }
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

int RtfModule::Length(std::u16string_view text) {
  return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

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
  // length, and a word or number too long to be one the reader knows is
  // dropped.
  int letters = 0;
  word.push_back(static_cast<char>(c));
  ++letters;
  while (pos < len && IsLetter(Char(text[pos]))) {
    if (++letters <= kMaxWordLetters) word.push_back(static_cast<char>(Char(text[pos])));
    ++pos;
  }
  char run[kMaxNumberChars];
  int n = 0;
  int runLength = 0;
  while (pos < len) {
    unsigned char d = Char(text[pos]);
    if (!IsDigit(d) && d != '.' && d != '-') break;
    if (runLength < kMaxNumberChars) run[n++] = static_cast<char>(d);
    ++runLength;
    ++pos;
  }
  if (letters > kMaxWordLetters || runLength > kMaxNumberChars) {
    word.clear();
    param = 1;
    return;
  }
  param = n == 0 ? 1 : RunValue(run, n);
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
        if (pos < len && Char(text[pos]) == ' ') ++pos;
        SkipBinary(text, pos, param);
      } else if (word == "pn") {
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
      end = pos++;
      break;
    }
    if (c == '\\' || c == '{' || c == '}') break;
    end = ++pos;
  }
  int count = end - start;
  if (maxLength >= 0 && count > maxLength) count = maxLength;
  return CFAString(std::u16string(text.substr(start, count)));
}

CFAString RtfModule::RtfParseLabel(const CFAString& text, int& pos) {
  return ParseLabel(text.View(), pos);
}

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
  g_ascii_formatd(buf, sizeof buf, "%f", static_cast<double>(value));
  return CFAString(buf);
}
