// The tables of an RTF header: colours, fonts and style entries, read and
// written back.
#include <gtest/gtest.h>

#include <string>

#include "viewer/markup/RtfColor.h"
#include "viewer/markup/RtfFont.h"
#include "viewer/markup/RtfStyleSheet.h"

namespace {

std::string Utf8(const CFAString& s) { return s.GetUtf8(); }

// A semicolon ends an entry. The closing brace adds one more only if components are pending or the
// table is still empty, which is why "}" gives a single black while the first row, ending in ";}",
// gives three entries and not four. Words are matched without regard to case.
TEST(RtfColor, ReadsEntriesAndStopsOnTheClosingBrace) {
  struct Case {
    const char* text;  // after "\colortbl "
    // Components are stored as the byte times 256: 255 becomes 65280 and 1 becomes 256.
    std::vector<RGBColor> colors;
  };
  const Case cases[] = {
      {";\\red255\\green0\\blue0;\\red0\\green0\\blue255;}",
       {{0, 0, 0}, {65280, 0, 0}, {0, 0, 65280}}},
      // A component the next entry does not give again reads 0 there.
      {"\\red255;\\green255;}", {{65280, 0, 0}, {0, 65280, 0}}},
      {"}", {{0, 0, 0}}},
      // Components given after the last ";" make one more entry.
      {";\\red1\\green2\\blue3}", {{0, 0, 0}, {256, 512, 768}}},
      // A nested group is skipped whole, and so are line ends and text.
      {"{\\*\\x;;};\r\nab\\RED2;}", {{0, 0, 0}, {512, 0, 0}}},
  };
  for (const Case& c : cases) {
    CFAString text(c.text);
    RtfColor table;
    int pos = 0;
    EXPECT_TRUE(table.parse(text, pos));
    // This has to stop the test on a mismatch, because the loop below runs to the table's count
    // and would otherwise index past the expected colours.
    ASSERT_EQ(table.GetCount(), int(c.colors.size())) << c.text;
    for (int i = 0; i < table.GetCount(); ++i) EXPECT_EQ(table.getColor(i), c.colors[i]) << c.text;
    EXPECT_EQ(pos, int(text.GetLength()) - 1) << c.text;  // on the closing brace
  }
}

// An index outside the table gives black, and a colour that is not in it gives the id -1. Writing
// back divides by 256, so 65280 and 256 return as 255 and 1.
TEST(RtfColor, LookupsAndWritingBack) {
  RtfColor table;
  table.addColor({0, 0, 0});
  table.addColor({65280, 256, 0});
  EXPECT_EQ(table.getColor(5), (RGBColor{0, 0, 0}));
  EXPECT_EQ(table.getColor(-1), (RGBColor{0, 0, 0}));
  EXPECT_EQ(table.getId({65280, 256, 0}), 1);
  EXPECT_EQ(table.getId({1, 2, 3}), -1);
  EXPECT_EQ(Utf8(table.getString()), "{\\colortbl\\red0\\green0\\blue0;\\red255\\green1\\blue0;}");
}

// Parsing starts just after the "fonttbl" word. The nested "panose" group must not leak into the
// name, and the line end between the two groups is ignored. A number the table lacks gives
// "System" with character set 0.
TEST(RtfFont, ReadsFontGroupsAndFlatTables) {
  CFAString grouped(
      "{\\f0\\fswiss\\fcharset0 Helvetica{\\*\\panose 020b0604};}\r\n"
      "{\\f1\\fnil\\fcharset128 Osaka;}}after");
  RtfFont fonts;
  int pos = 0;
  ASSERT_TRUE(fonts.parse(grouped, pos));
  // The position stays on the brace that closes the table, so the caller can end the group itself.
  EXPECT_EQ(pos, grouped.Find("}after"));
  EXPECT_EQ(fonts.GetCount(), 2);
  EXPECT_EQ(Utf8(fonts.getFont(0)), "Helvetica");
  EXPECT_EQ(Utf8(fonts.getFont(1)), "Osaka");
  EXPECT_EQ(fonts.getCharset(0), 0);
  EXPECT_EQ(fonts.getCharset(1), 128);
  EXPECT_EQ(Utf8(fonts.getFont(7)), "System");
  EXPECT_EQ(fonts.getCharset(7), 0);

  // Fonts listed directly in the table; a font without "fcharset" reports -1.
  CFAString flat("\\f0\\froman Times;\\f2 Courier;}");
  RtfFont flatFonts;
  pos = 0;
  ASSERT_TRUE(flatFonts.parse(flat, pos));
  EXPECT_EQ(Utf8(flatFonts.getFont(0)), "Times");
  // Fonts are looked up by the number after "f", not by their place in the table: 2 is the second
  // of two entries here.
  EXPECT_EQ(Utf8(flatFonts.getFont(2)), "Courier");
  EXPECT_EQ(flatFonts.getCharset(2), -1);
}

// Unlike a line end, a space between two groups counts as label text and replaces the name of the
// font just read; the font after it is not affected.
TEST(RtfFont, SpaceBetweenGroupsEmptiesTheNameAndAnEndInsideFails) {
  CFAString spaced("{\\f0 Helvetica;} {\\f1 Osaka;}}");
  RtfFont fonts;
  int pos = 0;
  ASSERT_TRUE(fonts.parse(spaced, pos));
  EXPECT_EQ(Utf8(fonts.getFont(0)), "");
  EXPECT_EQ(Utf8(fonts.getFont(1)), "Osaka");

  // The first font with a number wins.
  CFAString twice("{\\f3 First;}{\\f3 Second;}}");
  RtfFont dup;
  pos = 0;
  ASSERT_TRUE(dup.parse(twice, pos));
  EXPECT_EQ(Utf8(dup.getFont(3)), "First");

  // The text ends inside the second font. parse reports this by returning false with the position
  // at the end, and the parser then drops the whole table.
  CFAString cut("{\\f0 Helvetica;}{\\f1 Osa");
  RtfFont truncated;
  pos = 0;
  EXPECT_FALSE(truncated.parse(cut, pos));
  EXPECT_EQ(pos, int(cut.GetLength()));
}

// A name over the limit is shortened and the table still parses. The leading space uses up one
// place, hence the limit less one. The 5000 letters must stay above kMaxNameLength for this to
// test anything.
TEST(RtfFont, LongNamesAreCut) {
  std::string name(5000, 'N');
  CFAString text(("{\\f0 " + name + ";}}").c_str());
  RtfFont fonts;
  int pos = 0;
  ASSERT_TRUE(fonts.parse(text, pos));
  // The label keeps its leading space until it is trimmed.
  EXPECT_EQ(fonts.getFont(0).GetUtf8(), std::string(RtfFont::kMaxNameLength - 1, 'N'));
}

// The family and character set come from a known name found within the font's name, and the first
// match in the list decides, so "HelveticaNeue-Bold" is treated as Helvetica. A name without a
// match gets "fnil" and 0. Numbers are given out from 1.
TEST(RtfFont, AddFontChoosesFamilyAndCharsetFromTheName) {
  struct Case {
    const char* name;
    const char* family;
    int charset;
  };
  const Case cases[] = {
      {"HelveticaNeue-Bold", "fswiss", 77},  // "Helvetica" comes first
      {"Georgia", "fnil", 77},
      {"Osaka-Mono", "fnil", 78},
      {"LiSungLight", "fnil", 79},
      {"AppleGothic", "fnil", 80},
      {"STHeiti", "fnil", 102},
      {"BrushScriptMT", "fscript", 77},
      {"CourierNewPSMT", "fmodern", 77},
      {"Symbol", "ftech", 2},
      {"Times-Roman", "froman", 77},
      {"Unknown", "fnil", 0},
  };
  for (const Case& c : cases) {
    RtfFont fonts;
    fonts.addFont(c.name);
    EXPECT_EQ(Utf8(fonts.getString()), std::string("{\\fonttbl{\\f1\\fcharset") +
                                           std::to_string(c.charset) + "\\" + c.family + " " +
                                           c.name + ";}}");
    EXPECT_EQ(fonts.getId(c.name), 1);
  }
  RtfFont fonts;
  fonts.addFont("Arial");
  fonts.addFont("Times");
  EXPECT_EQ(fonts.getId("Times"), 2);
  // Names are compared with their case, and -1 means not found.
  EXPECT_EQ(fonts.getId("times"), -1);
}

// The text starts inside the entry's group. "s", "sbasedon" and "snext" fill fields of their own;
// other words are kept in order, with their parameters at the same index in a second list, so that
// the parser can carry them out when the style is used. What remains before the semicolon is the
// name, without its leading space.
TEST(RtfStyleSheet, ReadsNumberBaseNextWordsAndName) {
  CFAString text("\\s2\\sbasedon0\\snext0 \\b\\fs28 Heading 2;}\\after");
  RtfStyleSheet entry;
  int pos = 0;
  entry.parse(text, pos);
  // The entry consumes its own closing brace, unlike the colour and font tables, which stop on
  // theirs.
  EXPECT_EQ(pos, text.Find("\\after"));
  EXPECT_EQ(entry.m_Number, 2);
  EXPECT_EQ(entry.m_Base, 0);
  EXPECT_EQ(entry.m_Next, 0);
  ASSERT_EQ(entry.m_Words.size(), 2u);
  EXPECT_EQ(Utf8(entry.m_Words[0]), "b");
  EXPECT_EQ(Utf8(entry.m_Words[1]), "fs");
  EXPECT_EQ(entry.m_Parameters[0], 1);
  EXPECT_EQ(entry.m_Parameters[1], 28);
  EXPECT_EQ(Utf8(entry.m_Name), "Heading 2");
}

// The words inside the skipped group must not reach m_Words, where they would be carried out as
// formatting.
TEST(RtfStyleSheet, DefaultsCaseAndIgnorableGroups) {
  // Without "s" or "sbasedon": 222; words keep their case and "S" is not the
  // number; an ignorable group is skipped.
  CFAString text("\\I\\S5{\\*\\keycode \\shift}Normal;}");
  RtfStyleSheet entry;
  int pos = 0;
  entry.parse(text, pos);
  EXPECT_EQ(pos, int(text.GetLength()));
  EXPECT_EQ(entry.m_Number, RtfStyleSheet::kNoStyle);
  EXPECT_EQ(entry.m_Base, RtfStyleSheet::kNoStyle);
  // A missing "snext" is marked by -1, not by kNoStyle as for the number and the base, so the two
  // defaults must not be tested alike.
  EXPECT_EQ(entry.m_Next, -1);
  ASSERT_EQ(entry.m_Words.size(), 2u);
  EXPECT_EQ(Utf8(entry.m_Words[0]), "I");
  EXPECT_EQ(Utf8(entry.m_Words[1]), "S");
  EXPECT_EQ(Utf8(entry.m_Name), "Normal");
}

}  // namespace
