// The search's one matching rule: case folding, normalisation, ligatures,
// white space and whole words over scripts, with matches placed on the
// original text's UTF-16 units.
#include "viewer/core/TextMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CFString.h"

namespace {

using lt::search::Match;
using lt::search::Matcher;

std::u16string U(const char* utf8) { return PPx::CFString::FromUtf8(utf8).GetUnits(); }

// The matched pieces of the original text.
std::vector<std::string> Found(const char* query, const char* text, bool matchCase, bool whole) {
  const std::u16string t = U(text);
  std::vector<std::string> out;
  for (const Match& m : Matcher(U(query), matchCase, whole).FindAll(t))
    out.push_back(PPx::CFString(t.substr(size_t(m.start), size_t(m.end - m.start))).GetUtf8());
  return out;
}

using Pieces = std::vector<std::string>;

TEST(TextMatch, FoldsCaseNormalisationAndLigaturesOnWholeCharacters) {
  struct Case {
    const char *query, *text;
    bool matchCase;
    Pieces found;
  } cases[] = {
      {"CAFÉ", "un café, un CAFÉ", false, {"café", "CAFÉ"}},
      {"σοφια", "ΣΟΦΙΑ σοφιας", false, {"ΣΟΦΙΑ", "σοφια"}},
      {"λογος", "ΛΟΓΟΣ λογος λογοσ", false, {"ΛΟΓΟΣ", "λογος", "λογοσ"}},  // final sigma
      {"straße",
       "STRAẞE Strasse STRASSE straße",
       false,
       {"STRAẞE", "Strasse", "STRASSE", "straße"}},
      {"strasse", "Straße", false, {"Straße"}},
      {"Straße", "STRASSE Straße", true, {"Straße"}},
      {"cafe\xcc\x81", "café", true, {"café"}},  // combining accent = precomposed
      {"café", "cafe\xcc\x81!", true, {"cafe\xcc\x81"}},
      {"cafe", "café cafe\xcc\x81 cafe", false, {"cafe"}},  // never part of an accented letter
      // Marks in either order, on a precomposed letter or apart: one form.
      {"Vi\xe1\xbb\x87t",  // ệ
       "Vie\xcc\x82\xcc\xa3t Vi\xc3\xaa\xcc\xa3t Vie\xcc\xa3\xcc\x82t Vi\xe1\xbb\x87t Vi\xc3\xaat",
       true,
       {"Vie\xcc\x82\xcc\xa3t", "Vi\xc3\xaa\xcc\xa3t", "Vie\xcc\xa3\xcc\x82t", "Vi\xe1\xbb\x87t"}},
      {"\xc3\xaa", "e\xcc\xa3\xcc\x82 \xc3\xaa", false, {"\xc3\xaa"}},  // ê is not ệ
      {"file", "ﬁle ﬂow FILE", false, {"ﬁle", "FILE"}},
      {"flow", "ﬂow", true, {"ﬂow"}},
      {"s", "ß", false, {}},  // never part of a character folded to several
      {"i", "ﬁ", false, {}},
      {"blue heron",
       "blue\u2028heron blue \t\n heron blue\u00a0heron",
       false,
       {"blue\u2028heron", "blue \t\n heron", "blue\u00a0heron"}},
      {"word", "WORD", true, {}},
      // Invisible format characters are not read: a soft hyphen, a zero
      // width space (a word break in Thai), a word joiner, a byte order mark.
      {"heron",
       "her\u00adon he\u2060ron her\ufeffon",
       false,
       {"her\u00adon", "he\u2060ron", "her\ufeffon"}},
      {"ภาษาไทย", "ภาษา\u200bไทย", true, {"ภาษา\u200bไทย"}},
      {"her\u00adon", "heron", true, {"heron"}},
      {"aa", "aaaa", false, {"aa", "aa"}},  // matches do not overlap
      {"𝐀b", "x𝐀b", false, {"𝐀b"}},         // a character beyond the BMP keeps both units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.text);
    EXPECT_EQ(Found(c.query, c.text, c.matchCase, false), c.found);
  }
}

TEST(TextMatch, WholeWordsByUnicodeClassesAndSubstringsInUnspacedScripts) {
  struct Case {
    const char *query, *text;
    Pieces found;
  } cases[] = {
      {"λογο", "λογος λογο", {"λογο"}},
      {"stra", "STRAẞE stra-ße", {"stra"}},
      {"cafe", "caféine cafe\xcc\x81 cafe_x cafe1 (cafe)", {"cafe"}},
      {"née", "innée née", {"née"}},
      {"東京", "東京都", {"東京"}},  // no word boundaries to test: substrings
      {"ไทย", "ภาษาไทยดี", {"ไทย"}},
      {"ab", "東京ab東京 xab", {"ab"}},
      {"서울", "서울시 서울", {"서울"}},    // Hangul is written with spaces
      {"her", "her\u00adon her", {"her"}},  // a soft hyphen stands inside its word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.text);
    EXPECT_EQ(Found(c.query, c.text, false, true), c.found);
  }
}

TEST(TextMatch, RangesCountUtf16UnitsOfTheOriginal) {
  const std::u16string text = U("𝐀 STRAẞE x Straße");
  const std::vector<Match> found = Matcher(U("strasse"), false, false).FindAll(text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (Match{3, 9}));
  EXPECT_EQ(found[1], (Match{12, 18}));
  EXPECT_EQ(Matcher(U("a"), false, false).FindAll(U("aaaa"), 3).size(), 3u);
}

TEST(TextMatch, BlankQueriesFindNothing) {
  for (const char* query : {"", " ", " \t\n", "\u00a0\u2028"}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(Matcher::IsBlank(U(query)));
    EXPECT_TRUE(Matcher(U(query), false, false).FindAll(U("a b\tc")).empty());
  }
  EXPECT_FALSE(Matcher::IsBlank(U(" a ")));
  // Invisible characters alone have nothing to look for.
  EXPECT_TRUE(Matcher(U("\u00ad\u200b"), false, false).IsEmpty());
  EXPECT_TRUE(Matcher(U("\u00ad"), false, true).FindAll(U("a\u00adb")).empty());
}

}  // namespace
