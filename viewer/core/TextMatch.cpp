#include "viewer/core/TextMatch.h"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

namespace lt::search {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character starting at unit i (a lone surrogate stands for itself);
// width receives its length in units.
char32_t CharAt(const std::u16string& text, size_t i, size_t& width) {
  width = 1;
  const char16_t c = text[i];
  if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
    width = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
  }
  return c;
}

// The character ending just before unit i.
char32_t CharBefore(const std::u16string& text, size_t i) {
  const char16_t c = text[i - 1];
  if (IsLow(c) && i >= 2 && IsHigh(text[i - 2]))
    return 0x10000 + ((char32_t(text[i - 2]) - 0xD800) << 10) + (char32_t(c) - 0xDC00);
  return c;
}

bool IsSpace(char32_t c) { return c < 0x110000 && g_unichar_isspace(c); }

// Invisible format characters a text may hold inside its words: a soft
// hyphen, a zero width space, a word joiner, a byte order mark.
bool IsIgnorable(char32_t c) { return c == 0xAD || c == 0x200B || c == 0x2060 || c == 0xFEFF; }

bool IsMark(char32_t c) { return c >= 0x300 && c < 0x110000 && g_unichar_ismark(c); }

// Scripts whose words stand without spaces between them.
bool IsUnspacedScript(char32_t c) {
  if (c < 0x0E00 || c >= 0x110000) return false;
  switch (g_unichar_get_script(c)) {
    case G_UNICODE_SCRIPT_HAN:
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_KATAKANA:
    case G_UNICODE_SCRIPT_THAI:
    case G_UNICODE_SCRIPT_LAO:
    case G_UNICODE_SCRIPT_KHMER:
    case G_UNICODE_SCRIPT_MYANMAR:
    case G_UNICODE_SCRIPT_TIBETAN:
      return true;
    default:
      return false;
  }
}

// The most characters whose folding is remembered; past it the memory is
// cleared (a text of every character costs time, not memory).
constexpr size_t kFoldCacheSize = 1 << 16;

std::u32string Utf8ToChars(const char* s) {
  std::u32string out;
  for (const char* p = s; p && *p; p = g_utf8_next_char(p)) out += char32_t(g_utf8_get_char(p));
  return out;
}

// The folded form of one character beyond ASCII.
std::u32string FoldChar(char32_t c, bool matchCase) {
  if (c >= 0xD800 && (c <= 0xDFFF || c >= 0x110000)) return std::u32string(1, c);
  thread_local std::unordered_map<char32_t, std::u32string> cache[2];
  auto& known = cache[matchCase ? 1 : 0];
  if (auto it = known.find(c); it != known.end()) return it->second;
  char buffer[8] = {};
  g_unichar_to_utf8(c, buffer);
  gchar* text = g_strdup(buffer);
  auto replace = [&text](gchar* next) {
    if (!next) return;
    g_free(text);
    text = next;
  };
  if (c >= 0xFB00 && c <= 0xFB06) replace(g_utf8_normalize(text, -1, G_NORMALIZE_NFKD));
  if (!matchCase) replace(g_utf8_casefold(text, -1));
  replace(g_utf8_normalize(text, -1, G_NORMALIZE_NFD));
  std::u32string folded = Utf8ToChars(text);
  g_free(text);
  if (folded.empty()) folded.assign(1, c);
  if (known.size() >= kFoldCacheSize) known.clear();
  known.emplace(c, folded);
  return folded;
}

// A text in folded form: per folded character, the units of the character
// of the original text it comes from.
struct Folded {
  std::u32string chars;
  std::vector<int> from, to;

  void Push(char32_t c, size_t start, size_t end) {
    chars += c;
    from.push_back(int(start));
    to.push_back(int(end));
  }
};

void Fold(const std::u16string& text, bool matchCase, Folded& out) {
  out.chars.reserve(text.size());
  out.from.reserve(text.size());
  out.to.reserve(text.size());
  bool inSpace = false;
  for (size_t i = 0; i < text.size();) {
    size_t width = 1;
    const char32_t c = CharAt(text, i, width);
    const size_t end = i + width;
    const bool space = c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : IsSpace(c);
    if (space) {
      if (inSpace) {
        out.to.back() = int(end);
      } else {
        out.Push(U' ', i, end);
        inSpace = true;
      }
    } else if (c < 0x80) {
      out.Push(!matchCase && c >= 'A' && c <= 'Z' ? c + 32 : c, i, end);
      inSpace = false;
    } else if (IsIgnorable(c)) {
      // Not read: a match takes it in when it stands inside.
    } else {
      for (char32_t f : FoldChar(c, matchCase)) out.Push(f, i, end);
      inSpace = false;
    }
    i = end;
  }
  // Canonical order: a run of combining marks is sorted by combining class
  // (stable), as decomposition orders them, whichever characters they came
  // from (a precomposed letter and a mark written after it).
  std::vector<size_t> order;
  for (size_t i = 0; i < out.chars.size(); ++i) {
    if (!IsMark(out.chars[i])) continue;
    size_t end = i;
    while (end < out.chars.size() && g_unichar_combining_class(out.chars[end]) > 0) ++end;
    if (end - i > 1) {
      order.resize(end - i);
      for (size_t k = 0; k < order.size(); ++k) order[k] = i + k;
      std::stable_sort(order.begin(), order.end(), [&out](size_t a, size_t b) {
        return g_unichar_combining_class(out.chars[a]) < g_unichar_combining_class(out.chars[b]);
      });
      const Folded run{out.chars.substr(i, end - i),
                       {out.from.begin() + long(i), out.from.begin() + long(end)},
                       {out.to.begin() + long(i), out.to.begin() + long(end)}};
      for (size_t k = 0; k < order.size(); ++k) {
        out.chars[i + k] = run.chars[order[k] - i];
        out.from[i + k] = run.from[order[k] - i];
        out.to[i + k] = run.to[order[k] - i];
      }
    }
    i = std::max(i, end);
  }
}

}  // namespace

Matcher::Matcher(const std::u16string& query, bool matchCase, bool wholeWord)
    : m_MatchCase(matchCase), m_WholeWord(wholeWord) {
  m_Empty = IsBlank(query);
  if (m_Empty) return;
  Folded folded;
  Fold(query, matchCase, folded);
  m_Query = std::move(folded.chars);
  m_Empty = m_Query.empty();
}

bool Matcher::IsBlank(const std::u16string& query) {
  for (size_t i = 0; i < query.size();) {
    size_t width = 1;
    if (!IsSpace(CharAt(query, i, width))) return false;
    i += width;
  }
  return true;
}

bool Matcher::IsWordCharacter(char32_t c) {
  if (c < 0x80) return g_ascii_isalnum(char(c)) || c == '_';
  if (c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) return false;
  if (c == 0xAD) return true;  // a soft hyphen stands inside its word
  return g_unichar_isalnum(c) || g_unichar_ismark(c) ||
         g_unichar_type(c) == G_UNICODE_CONNECT_PUNCTUATION;
}

bool Matcher::IsWholeWord(const std::u16string& text, Match m) {
  if (m.start < 0 || m.end <= m.start || size_t(m.end) > text.size()) return false;
  // A side passes unless a word character of a spaced script stands on
  // both sides of it.
  auto boundary = [](char32_t inside, char32_t outside) {
    return !IsWordCharacter(inside) || !IsWordCharacter(outside) || IsUnspacedScript(inside) ||
           IsUnspacedScript(outside);
  };
  const size_t start = size_t(m.start), end = size_t(m.end);
  size_t width = 1;
  if (start > 0 && !boundary(CharAt(text, start, width), CharBefore(text, start))) return false;
  return end == text.size() || boundary(CharBefore(text, end), CharAt(text, end, width));
}

std::vector<Match> Matcher::FindAll(const std::u16string& text, size_t limit) const {
  std::vector<Match> found;
  if (m_Empty || text.empty() || limit == 0) return found;
  Folded folded;
  Fold(text, m_MatchCase, folded);
  const std::u32string& chars = folded.chars;
  const size_t n = chars.size(), m = m_Query.size();
  for (size_t at = chars.find(m_Query); at != std::u32string::npos; at = chars.find(m_Query, at)) {
    const size_t end = at + m;
    const bool whole =
        (at == 0 || folded.from[at - 1] != folded.from[at]) &&
        (end == n || (folded.from[end] != folded.from[end - 1] && !IsMark(chars[end])));
    // Marks put in canonical order may end the match with a character
    // that is not the last one.
    Match match{folded.from[at], folded.to[end - 1]};
    for (size_t k = at; k < end; ++k) {
      match.start = std::min(match.start, folded.from[k]);
      match.end = std::max(match.end, folded.to[k]);
    }
    if (!whole || (m_WholeWord && !IsWholeWord(text, match))) {
      ++at;
      continue;
    }
    found.push_back(match);
    if (found.size() >= limit) break;
    at = end;
  }
  return found;
}

}  // namespace lt::search
