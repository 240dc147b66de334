// Text layout helper: the halving fit forwards and backwards, cutting a text
// into lines with the highlight range moved into each piece, and the pango
// measurer itself.
#include "viewer/tools/TextManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Every character is 10 wide and the ink 12 high; counts the measurements.
// Characters listed in `wide` are 100 wide.
class FixedMeasurer : public ITextMeasurer {
 public:
  FixedMeasurer(int* calls, std::u16string wide = u"") : m_Calls(calls), m_Wide(std::move(wide)) {}
  CGRect MeasureInk(const std::u16string& text, int start, int length, float) override {
    ++*m_Calls;
    double w = 0;
    for (int i = start; i < start + length; ++i)
      w += m_Wide.find(text[static_cast<size_t>(i)]) != std::u16string::npos ? 100 : 10;
    return CGRectMake(0, -10, w, 12);
  }

 private:
  int* m_Calls;
  std::u16string m_Wide;
};

struct Fixture {
  explicit Fixture(std::u16string wide = u"")
      : tm(std::make_unique<FixedMeasurer>(&calls, std::move(wide))) {}
  int calls = 0;
  TextManager tm;
};

CFAString Text(const char* s) { return CFAString(s); }

TEST(TextManager, FitsByHalvingForwardsAndBackwards) {
  struct Case {
    const char* text;
    float width;
    int from, max;
    int forward, backward;  // GetMaxLength from `from`, GetMaxLengthRev ending at `from`
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrst", 75, 0, 100, 7, 1},   // 7 of 20 fit; only "a" ends at 0
      {"abcdefghijklmnopqrst", 75, 19, 100, 1, 7},  // one left forward; 7 end at 19
      {"abcdefghijklmnopqrst", 80, 5, 3, 3, 3},     // maxCount limits
      {"abcdefghijklmnopqrst", 5, 0, 100, 0, 0},    // no character fits
      {"abcdefghijklmnopqrst", 1000, 4, 100, 16, 5},
      {"abc", 30, 0, 3, 3, 1},  // exactly the width
      {"", 100, 0, 10, 0, 0},
      {"abc", 0, 0, 10, 0, 0},
      {"abc", 100, -1, 10, 0, 0},
      {"abc", 100, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width) + " at " +
                 std::to_string(c.from));
    EXPECT_EQ(f.tm.GetMaxLength(Text(c.text), c.width, c.from, c.max), c.forward);
    EXPECT_EQ(f.tm.GetMaxLengthRev(Text(c.text), c.width, c.from, c.max), c.backward);
  }
  // The backward end is cut to the last character.
  Fixture f;
  EXPECT_EQ(f.tm.GetMaxLengthRev(Text("abcdef"), 25, 99, 10), 2);
}

TEST(TextManager, AFittingTextIsMeasuredOnceAndALongOneAboutLogTimes) {
  Fixture f;
  EXPECT_EQ(f.tm.GetMaxLength(Text("abcdefghij"), 100, 0, 1000), 10);
  EXPECT_EQ(f.calls, 1);
  std::string longText(1000, 'x');
  f.calls = 0;
  EXPECT_EQ(f.tm.GetMaxLength(CFAString(longText.c_str()), 4567, 0, 1000), 456);
  EXPECT_LE(f.calls, 14);
}

TEST(TextManager, CutsIntoLinesAndMovesTheRangeIntoEachPiece) {
  Fixture f;
  const CFAString text = Text("abcdefghijklmnopqrst");  // 8, 8 and 4 characters at width 80
  struct Case {
    int line;
    const char* piece;
    int start, end;
  };
  const Case cases[] = {{1, "abcdefgh", 5, 7},
                        {2, "ijklmnop", 0, 1},
                        {3, "qrst", 0, -1},
                        {4, "", -1, -1},
                        {0, "", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int s = 5, e = 9;
    EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, c.line, &s, &e).GetUtf8(), c.piece);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
  // A range wholly before the piece: -1 at the end, as at the start after it.
  int s = 2, e = 3;
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 2, &s, &e).GetUtf8(), "ijklmnop");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, -1);
  s = 17, e = 18;
  f.tm.GetStringAtWhichLine(text, 80, 1, &s, &e);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, 7);
}

TEST(TextManager, HintsContinueFromTheLastLine) {
  Fixture f;
  const CFAString text = Text("abcdefghijklmnopqrst");
  int lineHint = 0, charHint = 0, s = -1, e = -1;
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 2, &s, &e, &lineHint, &charHint).GetUtf8(),
            "ijklmnop");
  EXPECT_EQ(lineHint, 2);
  EXPECT_EQ(charHint, 16);
  f.calls = 0;
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 3, &s, &e, &lineHint, &charHint).GetUtf8(), "qrst");
  EXPECT_EQ(f.calls, 1);  // only the third line was measured
}

TEST(TextManager, ACharacterWiderThanTheLineGivesEmptyPiecesAndNoEndlessWalk) {
  Fixture f(u"W");
  const CFAString text = Text("abWcd");
  int s = 0, e = 4;
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 1, &s, &e).GetUtf8(), "ab");
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 2, &s, &e).GetUtf8(), "");
  EXPECT_EQ(f.tm.GetStringAtWhichLine(text, 80, 1 << 30, &s, &e).GetUtf8(), "");
  EXPECT_EQ(s, -1);
}

TEST(TextManager, FontSizeZeroOrLessIsIgnored) {
  Fixture f;
  f.tm.SetFontSize(13.5f);
  f.tm.SetFontSize(0);
  f.tm.SetFontSize(-3);
  EXPECT_FLOAT_EQ(f.tm.GetFontSize(), 13.5f);
}

TEST(TextManager, PangoMeasuresInkThatGrowsWithTheTextAndTheSize) {
  TextManager tm;
  tm.SetFontSize(13.5f);
  const CFAString text = Text("Leafturner search");
  const CGSize small = tm.GetTextExtent(text, 0, 4);
  const CGSize all = tm.GetTextExtent(text, 0, 100);
  EXPECT_GT(small.width, 10);
  EXPECT_GT(all.width, small.width * 2);
  EXPECT_GT(small.height, 5);
  EXPECT_EQ(tm.GetTextExtent(text, -1, 3).width, 0);
  tm.SetFontSize(27);
  EXPECT_GT(tm.GetTextExtent(text, 0, 4).width, small.width * 1.5);
  // Characters outside the basic plane and controls measure without harm.
  const CFAString odd(std::u16string(u"a\U0001F600\u0001b"));
  EXPECT_GT(tm.GetTextExtent(odd, 0, 5).width, 0);
  // A NUL does not end the text: what follows it is measured too.
  const CFAString nul(std::u16string(u"ab\0cdefgh", 9));
  EXPECT_GT(tm.GetTextExtent(nul, 0, 9).width, tm.GetTextExtent(nul, 0, 3).width * 2);
  EXPECT_LT(tm.GetMaxLength(nul, static_cast<float>(tm.GetTextExtent(nul, 0, 5).width), 0, 9), 9);
  const int fit = tm.GetMaxLength(text, static_cast<float>(all.width / 2), 0, 100);
  EXPECT_GT(fit, 3);
  EXPECT_LT(fit, 14);
}

}  // namespace
