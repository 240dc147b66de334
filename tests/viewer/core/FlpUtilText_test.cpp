// Annotation texts: RTF control words, the last letter, dragged annotations.
#include <gtest/gtest.h>

#include "viewer/core/FlpUtil.h"

namespace {

CFAString S(const char* utf8) { return CFAString(PPx::CFString::FromUtf8(utf8)); }

TEST(FlpUtilText, RTFReplaceRemovesTheWordAndBlanksTheNumberAfterIt) {
  struct Case {
    const char* text;
    const char* word;
    const char* result;
  } cases[] = {
      {"\\fs24 big \\fs8.5x", "\\fs", "   big    x"},
      {"a\\FS2", "\\fs", "a\\FS2"},  // case-sensitive
      {"\\b12", "\\b", "  "},        // the end of the text ends the run
      {"abc", "", "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFlpUtil::RTFReplace(S(c.text), S(c.word)).GetUtf8(), c.result) << c.text;
}

TEST(FlpUtilText, CheckEmptyAnnoTellsWhetherAnythingShows) {
  struct Case {
    const char* rtf;
    bool keepText;
    const char* result;
  } cases[] = {
      // Only control words, numbers and white space: nothing shows.
      {"\\rtf1\\ansi\\deff0 \\par \\fs20 ", false, ""},
      {"\\pard', '\\tab}', '{\\pntext', '\\par'#$D#$A'\\par'#$D', '#$A'", true, ""},
      // A control word with a double quote after its backslash.
      {"\\\"quoted12", false, ""},
      // Text remains: as given with keepText, else without the control words.
      {"\\b1 Hi\\b0", true, "\\b1 Hi\\b0"},
      {"\\b1 Hi\\b0", false, "  Hi "},
      // A short word does not eat the start of a longer one.
      {"\\bullet x", false, " x"},
      // Two backslashes in a row: the text comes back as it is.
      {"\\\\par", false, "\\\\par"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    CFAString rtf = S(c.rtf);
    EXPECT_EQ(CFlpUtil::CheckEmptyAnno(rtf, c.keepText).GetUtf8(), c.result) << c.rtf;
  }
}

TEST(FlpUtilText, AnsiLastCharIsTheLastAsciiLetter) {
  struct Case {
    const char* text;
    char last;
  } cases[] = {{"abc", 'c'}, {"aB12.", 'B'}, {"12 é", 0}, {"", 0}};
  for (const Case& c : cases) {
    CFAString t = S(c.text);
    EXPECT_EQ(CFlpUtil::AnsiLastChar(t), c.last) << c.text;
  }
}

TEST(FlpUtilText, DragAnnoTextSplitsDescriptionAndBody) {
  CFAString text = S("Width=120; HEIGHT=40;Color=#FF0000;transparent=FALSE\t\rHello\tthere");
  Rect bounds{1, 1, 1, 1};
  CFAString colour = S("keep");
  bool transparent = true;
  CFAString body;
  ASSERT_TRUE(CFlpUtil::GetDragAnnoText(text, bounds, colour, transparent, body));
  EXPECT_EQ(bounds, (Rect{0, 0, 40, 120}));
  EXPECT_EQ(colour.GetUtf8(), "#FF0000");
  EXPECT_FALSE(transparent);
  EXPECT_EQ(body.GetUtf8(), "Hello\tthere");

  // Keys that are absent leave colour and transparent; any value but
  // "false" is true.
  text = S("width=10;transparent=no\t\rx");
  colour = S("keep");
  transparent = false;
  ASSERT_TRUE(CFlpUtil::GetDragAnnoText(text, bounds, colour, transparent, body));
  EXPECT_EQ(bounds, (Rect{0, 0, 0, 10}));
  EXPECT_EQ(colour.GetUtf8(), "keep");
  EXPECT_TRUE(transparent);

  // No tab and CR after the first character, or nothing after them: false,
  // bounds untouched.
  for (const char* bad : {"\t\rwidth=1;body", "width=1;height=2", "width=1\t\r", ""}) {
    text = S(bad);
    bounds = Rect{1, 2, 3, 4};
    EXPECT_FALSE(CFlpUtil::GetDragAnnoText(text, bounds, colour, transparent, body)) << bad;
    EXPECT_EQ(bounds, (Rect{1, 2, 3, 4}));
  }
}

}  // namespace
