// The one rule by which every page type's search decides what matches the
// reader's text. Both the text and the query are compared in a folded form:
// - Canonical decomposition (NFD): a letter written with a combining accent
//   matches the precomposed letter.
// - The Latin ligatures U+FB00-U+FB06 stand for their letters (ﬁ is fi).
// - Without "match case", Unicode full case folding (ß and ẞ are ss, final
//   sigma is sigma).
// - A run of white space (spaces, tabs, line and paragraph breaks, no-break
//   spaces) is one space.
// - Soft hyphens, zero width spaces, word joiners and byte order marks are
//   not read (a soft hyphen counts as a letter of its word).
// A match starts and ends on whole characters of the text: it never ends
// before a combining mark (e does not match é) nor takes part of a character
// that folds to several (s does not match inside ß). Matches do not overlap.
// "Whole word": the characters on either side of a match are not word
// characters (letters, marks, digits, connector punctuation). Scripts
// written without spaces between words (Han, Hiragana, Katakana, Thai, Lao,
// Khmer, Myanmar, Tibetan) have no word boundaries to test: next to their
// characters the option finds substrings.
// Every index counts UTF-16 units of the original text.
#pragma once
#include <string>
#include <vector>

namespace lt::search {

// A match: units [start, end) of the searched text.
struct Match {
  int start = 0;
  int end = 0;
  bool operator==(const Match&) const = default;
};

class Matcher {
 public:
  Matcher(const std::u16string& query, bool matchCase, bool wholeWord);

  // Whether the query has nothing to look for: empty, or only white space
  // and characters that are not read.
  bool IsEmpty() const { return m_Empty; }
  // Every match in text, in order; at most limit of them.
  std::vector<Match> FindAll(const std::u16string& text, size_t limit = SIZE_MAX) const;

  // Whether a query is empty or only white space (such a search is ignored).
  static bool IsBlank(const std::u16string& query);
  // Whether c counts as a letter of a word for "whole word".
  static bool IsWordCharacter(char32_t c);
  // Whether units [m.start, m.end) of text stand as a whole word.
  static bool IsWholeWord(const std::u16string& text, Match m);

 private:
  bool m_MatchCase;
  bool m_WholeWord;
  bool m_Empty = true;
  std::u32string m_Query;  // folded
};

}  // namespace lt::search
