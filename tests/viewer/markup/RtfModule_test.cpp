// The RTF reader's lexical routines: control words, symbols and escapes,
// skipping groups, labels.
#include "viewer/markup/RtfModule.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "viewer/markup/RtfState.h"

namespace {

// A row's pos is an index into text. In "fs-24\par" the word takes 0 and 1 and the number 2 to 4,
// so reading stops at 5, on the backslash that opens the next word.
struct CommandCase {
  const char* text;  // what follows the backslash
  const char* word;
  int param;
  int pos;  // where reading stops
};

// A word may be followed by a number, and the whole number is consumed even where part of it is
// not used: "expnd1.75 " gives 1 but stops at 9, on the space, so ".75" cannot turn up as text. In
// "ab12-x" the minus after the digits is taken too, which is why reading stops at 5 and not at 4.
TEST(RtfModule, ParseCommandReadsWordsSymbolsAndEscapes) {
  const CommandCase cases[] = {
      {"b0 x", "b", 0, 2},
      {"b x", "b", 1, 1},  // no digits: 1, the space is left for the parser
      {"fs-24\\par", "fs", -24, 5},
      {"u-3913?", "u", -3913, 6},
      {"'e9x", "'", 233, 3},
      {"'zzx", "'", 0, 3},  // no hexadecimal digits: 0, still two characters
      {"'4}x", "'", 4, 3},  // the brace goes with the escape
      {"'e", "'", 14, 2},   // cut short by the end: stays at the end
      {"'", "'", 0, 1},
      {"par", "par", 1, 3},  // the end of the text inside the word
      {"expnd1.75 ", "expnd", 1, 9},
      {"ab12-x", "ab", 12, 5},
      {"", "", 1, 0},
  };
  for (const CommandCase& c : cases) {
    CFAString text(c.text);
    CFAString word("x");
    // Neither "x" nor -99 is an expected result, so a row passes only if both outputs are
    // overwritten, even for the empty text.
    int pos = 0, param = -99;
    RtfModule::RtfParseCommand(text, pos, word, param);
    EXPECT_EQ(word.GetUtf8(), c.word) << c.text;
    EXPECT_EQ(param, c.param) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// A symbol takes one character and writes no parameter, whereas a word without digits writes 1. A
// caller must therefore not read param after a symbol as if it had been set.
TEST(RtfModule, ControlSymbolKeepsTheCallersParameter) {
  for (const char* s : {"{", "*", "\\", "~"}) {
    CFAString text(s);
    CFAString word;
    int pos = 0, param = 42;
    RtfModule::RtfParseCommand(text, pos, word, param);
    EXPECT_EQ(word.GetUtf8(), s);
    EXPECT_EQ(param, 42);
    EXPECT_EQ(pos, 1);
  }
}

// Limits on length affect the result but not how far reading goes. A word of 33 letters comes back
// empty with parameter 1, its own "5" being ignored, yet it is consumed like any other word.
TEST(RtfModule, OverlongWordsAreDroppedAndNumbersOfAnyLengthClamped) {
  struct Case {
    std::string text;
    std::string word;
    int param;
  };
  // 32 letters is the longest word kept; the second row adds one more to cross the limit.
  const std::string letters32(32, 'a');
  const Case cases[] = {
      {letters32 + "5 ", letters32, 5},
      {letters32 + "a5 ", "", 1},
      {"fs9999999999 ", "fs", INT_MAX},  // clamped to int
      {"fs-123456789 ", "fs", -123456789},
      {"fs12345678901 ", "fs", INT_MAX},
      {"fs-" + std::string(100000, '9') + " ", "fs", INT_MIN},
      {"fs000000000048 ", "fs", 48},  // leading zeros count for nothing
      {"b" + std::string(100000, '0') + "1 ", "b", 1},
      {"expnd" + std::string(20, '0') + "7.9" + std::string(30, '9') + " ", "expnd", 7},
  };
  for (const Case& c : cases) {
    CFAString text(c.text.c_str());
    CFAString word;
    int pos = 0, param = 0;
    RtfModule::RtfParseCommand(text, pos, word, param);
    EXPECT_EQ(word.GetUtf8(), c.word) << c.text.substr(0, 40);
    EXPECT_EQ(param, c.param) << c.text.substr(0, 40);
    // Each text ends in one space, so its index is the size less one. Stopping earlier, for
    // instance once the value is clamped, would leave the remaining digits to be read as document
    // text.
    EXPECT_EQ(pos, int(c.text.size()) - 1) << c.text.substr(0, 40);  // up to the final space
  }
}

// A position past the end becomes the length, here 2, and yields an empty word. A negative one
// becomes 0, so the second call reads "ab" from the start.
TEST(RtfModule, PositionsOutsideTheTextAreClamped) {
  CFAString text("ab");
  CFAString word;
  int param = 0;
  int pos = 7;
  RtfModule::RtfParseCommand(text, pos, word, param);
  EXPECT_TRUE(word.IsEmpty());
  EXPECT_EQ(pos, 2);
  pos = -3;
  RtfModule::RtfParseCommand(text, pos, word, param);
  EXPECT_EQ(word.GetUtf8(), "ab");
  EXPECT_EQ(pos, 2);
}

// The position is left on the closing brace, not after it, so the caller still sees the end of the
// group. In the first row the nested pair is counted and passed over, and the brace at 23 ends the
// skip. For "pn" it stops on the backslash, at 15, so that the word can still be read. With no end
// in sight it stops at the length of the text.
TEST(RtfModule, IgnoreGroupStopsOnTheClosingBraceOrOnPn) {
  struct Case {
    const char* text;  // starts inside the group
    int pos;
  };
  const Case cases[] = {
      {"\\generator x {nested} y}rest", 23},
      {"\\bin3 }}}}rest", 9},                  // binary data is not counted
      {"\\bin-5 }rest", 7},                    // a negative count skips nothing
      {"\\foo{\\pnlvlblt}\\pn\\pntxtb}", 15},  // "pnlvlblt" is not "pn"
      {"no end {", 8},
  };
  for (const Case& c : cases) {
    CFAString text(c.text);
    int pos = 0;
    RtfModule::RtfIgnoreGroup(text, pos);
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// Unlike the group skip, this one does not count nesting: it passes the opening brace at 1 and
// stops at 3, on the brace that closes the inner group. Without a closing brace it runs to the
// end.
TEST(RtfModule, IgnoreCommandMovesToTheNextBrace) {
  CFAString text("a{b}c}");
  int pos = 0;
  RtfModule::RtfIgnoreCommand(text, pos);
  EXPECT_EQ(pos, 3);
  CFAString none("abc");
  pos = 0;
  RtfModule::RtfIgnoreCommand(none, pos);
  EXPECT_EQ(pos, 3);
}

// The parameter of "pntxtb" decides: given without digits it turns the bullet on, and with 0 it
// turns it off. Reading passes the inner group and stops on the brace that closes the outer one,
// at 22 in the first row.
TEST(RtfModule, BulletGroupSetsTheBulletFromPntxtb) {
  struct Case {
    const char* text;
    bool before;
    bool after;
    int pos;
  };
  const Case cases[] = {
      {"\\pnlvlblt{\\pntxtb\\'b7}}x", false, true, 22},
      {"{\\pntxtb0}}", true, false, 10},
      {"\\pnf3 text}", false, false, 10},
  };
  for (const Case& c : cases) {
    CFAString text(c.text);
    RtfState state;
    // In the first two rows the flag starts opposite to the expected value, so the call has to
    // change it.
    state.m_Bullet = c.before;
    int pos = 0;
    RtfModule::RtfParseBulletCommand(text, pos, &state);
    EXPECT_EQ(state.m_Bullet, c.after) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// Only the semicolon is consumed: " Helvetica;" stops at 11, just after it, while "Times\f1" stops
// at 5, on the backslash, which the caller still needs to read the next word. A lone semicolon
// gives an empty label but still moves the position on.
TEST(RtfModule, LabelEndsAtSemicolonBackslashBraceOrEnd) {
  struct Case {
    const char* text;
    const char* label;
    int pos;
  };
  const Case cases[] = {
      {" Helvetica;x", " Helvetica", 11},
      {"Times\\f1", "Times", 5},
      {"Osaka}", "Osaka", 5},
      {"open", "open", 4},
      {";", "", 1},
  };
  for (const Case& c : cases) {
    CFAString text(c.text);
    int pos = 0;
    EXPECT_EQ(RtfModule::RtfParseLabel(text, pos).GetUtf8(), c.label) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// A minus counts as numeric only in front. The empty string passes all three checks, so a caller
// that needs at least one character must test for that itself.
TEST(RtfModule, CharacterClasses) {
  EXPECT_TRUE(RtfModule::RtfIsAlpha("abcXYZ"));
  EXPECT_FALSE(RtfModule::RtfIsAlpha("ab1"));
  EXPECT_TRUE(RtfModule::RtfIsNumeric("-12.5"));
  EXPECT_FALSE(RtfModule::RtfIsNumeric("1-2"));
  EXPECT_TRUE(RtfModule::RtfHexDigit("09afAF"));
  EXPECT_FALSE(RtfModule::RtfHexDigit("0g"));
  EXPECT_TRUE(RtfModule::RtfIsAlpha(""));
  EXPECT_TRUE(RtfModule::RtfIsNumeric(""));
  EXPECT_TRUE(RtfModule::RtfHexDigit(""));
  EXPECT_EQ(RtfModule::Hex2(-3).GetUtf8(), "-3.000000");
}

}  // namespace
