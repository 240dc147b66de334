// The RTF parser: groups and states, the control words it carries out and
// what it hands to its target.
#include "viewer/markup/RtfParser.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/RtfRecorder.h"

namespace {

using lt::test::RtfRecorder;

// Parses text (UTF-8 source, read as the reader reads it) into a recorder.
struct Parsed {
  RtfParser parser;
  RtfRecorder recorder;
  explicit Parsed(const std::string& text, int start = 0) {
    parser.parse(CFAString::FromUtf8(text), start, &recorder);
  }
  const RtfState& Last() const { return *recorder.LastState(); }
};

TEST(RtfParser, SmallDocumentTrace) {
  Parsed p("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Hi}");
  // After rtf, ansi, fonttbl, the font table's group end, f and fs; the
  // final brace changes nothing.
  EXPECT_EQ(p.recorder.Trace(), "P S S S S S S W(H) W(i) E");
  const RtfState& s = p.Last();
  EXPECT_EQ(s.m_FontName.GetUtf8(), "Helvetica");
  EXPECT_EQ(s.m_FontSize, 12.0);
  EXPECT_EQ(s.m_Encoding, RtfState::kWindowsLatin1);
  EXPECT_EQ(p.parser.GetVersion(), 1);
  EXPECT_EQ(p.parser.GetStackDepth(), 1);
}

TEST(RtfParser, FormattingWords) {
  struct Case {
    const char* words;
    std::function<bool(const RtfState&)> check;
  };
  const Case cases[] = {
      {"\\b", [](const RtfState& s) { return s.m_Bold; }},
      {"\\b\\b0", [](const RtfState& s) { return !s.m_Bold; }},
      {"\\b\\b2", [](const RtfState& s) { return !s.m_Bold; }},
      {"\\I\\UL\\caps\\smcaps\\outl\\shad",
       [](const RtfState& s) {
         return s.m_Italic && s.m_Underline && s.m_Caps && s.m_SmallCaps && s.m_Outline &&
                s.m_Shadow;
       }},
      {"\\uld5", [](const RtfState& s) { return s.m_Underline; }},
      {"\\ulw\\ulnone", [](const RtfState& s) { return !s.m_Underline; }},
      {"\\fs23", [](const RtfState& s) { return s.m_FontSize == 11.5; }},
      {"\\expnd7", [](const RtfState& s) { return s.m_Expansion == 1; }},
      {"\\expnd-7", [](const RtfState& s) { return s.m_Expansion == -1; }},
      {"\\qr", [](const RtfState& s) { return s.m_Alignment == 2; }},
      {"\\qc", [](const RtfState& s) { return s.m_Alignment == 3; }},
      {"\\qj\\pard", [](const RtfState& s) { return s.m_Alignment == 1; }},
      {"\\b\\i\\expnd8\\plain",
       [](const RtfState& s) { return !s.m_Bold && !s.m_Italic && s.m_Expansion == 0; }},
      {"\\ansicpg1251",
       [](const RtfState& s) { return s.m_Encoding == RtfState::kWindowsCyrillic; }},
      {"\\ansicpg437", [](const RtfState& s) { return s.m_Encoding == RtfState::kMacRoman; }},
      {"\\ansicpg866\\ansicpg850",
       [](const RtfState& s) { return s.m_Encoding == RtfState::kDOSRussian; }},
      // Without a colour table "cf" and "cb" give black.
      {"\\cf2\\cb1",
       [](const RtfState& s) {
         return s.m_ForeColor == RGBColor{0, 0, 0} && s.m_BackColor == RGBColor{0, 0, 0};
       }},
      {"{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\cb7",
       [](const RtfState& s) {
         return s.m_ForeColor == RGBColor{65280, 0, 0} && s.m_BackColor == RGBColor{0, 0, 0};
       }},
      // "f" with a font the table lacks: "System" and Windows-1252.
      {"{\\fonttbl{\\f0\\fcharset128 Osaka;}}\\f0\\f3",
       [](const RtfState& s) {
         return s.m_FontName == "System" && s.m_Encoding == RtfState::kWindowsLatin1;
       }},
      {"{\\fonttbl{\\f0 Times;}{\\f1\\fcharset128 Osaka;}}\\f1",
       [](const RtfState& s) {
         return s.m_FontName == "Osaka" && s.m_Encoding == RtfState::kShiftJIS;
       }},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("{") + c.words + " x}");
    ASSERT_NE(p.recorder.LastState(), nullptr) << c.words;
    EXPECT_TRUE(c.check(p.Last())) << c.words;
  }
  // The default font names the state after the table.
  Parsed deff("{\\deff1\\fonttbl{\\f0 Times;}{\\f1 Courier;}}");
  EXPECT_EQ(deff.Last().m_FontName.GetUtf8(), "Courier");
}

TEST(RtfParser, OnlyWordsThatChangeTheStateTellTheTarget) {
  struct Case {
    const char* words;
    int states;
  };
  const Case cases[] = {
      {"\\b", 1},
      {"\\unknownword5", 0},
      {"\\f1", 0},  // no font table
      {"\\'41", 0},
      {"\\u65?", 0},
      {"\\pntext x}", 0},
      {"{\\*\\generator x}", 1},  // only the group end
      {"{\\field{\\fldinst x}{\\fldrslt y}}", 1},
      {"\\par", 1},
      {"\\deflang1033", 1},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("{") + c.words + "}");
    EXPECT_EQ(p.recorder.Count(RtfRecorder::Kind::State), c.states) << c.words;
  }
}

TEST(RtfParser, TextOfWordsEscapesAndSpaces) {
  struct Case {
    const char* body;
    std::u16string text;
  };
  const Case cases[] = {
      {"a\\par b\\line c\\tab d", u"a\r\nb\u2028c\td"},
      {"\\emdash\\endash\\bullet", u"\u2014\u2013\u2022"},
      {"\\lquote\\rquote\\ldblquote\\rdblquote", u"''\"\""},
      {"\\{\\}\\\\", u"{}\\"},
      {"a\\\nb\\\rc", u"a\r\nb\r\nc"},
      {"a\r\nb\x03"
       "c",
       u"abc"},
      // One space after a word, a symbol or an escape is skipped.
      {"\\b  x", u" x"},
      {"\\'e9 t", u"\u00e9t"},
      {"\\{ x", u"{x"},
      {"\\u8212\\'97x", u"\u2014x"},
      {"\\u8212?x", u"\u2014x"},
      {"\\u8212 ?x", u"\u2014x"},
      {"\\u-3913?", std::u16string(1, char16_t(0xF0B7))},
      {"\\u8212\\emdash x", u"\u2014 x"},
      {"\\'e9\\'e8", u"\u00e9\u00e8"},
      {"\\bin4 {}\\zrest", u"rest"},
      {"{\\info{\\title T}}x", u"x"},
      {"{\\header H}x", u"x"},
      {"{\\*\\shppict x}{\\pict y}", u"y"},  // pictures are not skipped
      {"\\uc1 a", u"a"},
  };
  for (const Case& c : cases) {
    Parsed p(std::string("{\\ansi ") + c.body + "}");
    EXPECT_EQ(p.recorder.Text(), c.text) << c.body;
  }
}

TEST(RtfParser, RawBytesAboveAsciiAreEscapes) {
  // The reader sees the low eight bits of each unit: "é" is the byte 0xE9.
  Parsed ansi("{\\ansi caf\u00e9}");
  EXPECT_EQ(ansi.recorder.Utf8(), "café");
  Parsed mac("{caf\u00e9}");  // Mac Roman: a lone byte gives nothing
  EXPECT_EQ(mac.recorder.Utf8(), "caf");
}

TEST(RtfParser, ShiftJisPairsAndLoneBytes) {
  Parsed p("{\\ansicpg932 \\'82\\'a0|\\'41|\\'82}");
  EXPECT_EQ(p.recorder.Utf8(), "あ||");
}

TEST(RtfParser, UnicodeFallbackTakesAClosingBrace) {
  // The brace that would close the inner group is the fallback: the group
  // stays open and the bold of the inner group reaches "b".
  Parsed p("{{\\b a\\u8212}b}c}");
  auto runs = p.recorder.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, u"a\u2014b");
  EXPECT_TRUE(runs[0].state.m_Bold);
  EXPECT_EQ(runs[1].text, u"c");
  EXPECT_FALSE(runs[1].state.m_Bold);
}

TEST(RtfParser, GroupsRestoreStatesAndCarryTheBullet) {
  Parsed p("{a{\\b b}c{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}d\\pard e}");
  auto runs = p.recorder.Runs();
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, u"a");
  EXPECT_FALSE(runs[0].state.m_Bold);
  EXPECT_EQ(runs[1].text, u"b");
  EXPECT_TRUE(runs[1].state.m_Bold);
  EXPECT_EQ(runs[2].text, u"c");
  EXPECT_FALSE(runs[2].state.m_Bold);
  // The bullet set inside the ignorable destination outlives its group.
  EXPECT_EQ(runs[3].text, u"d");
  EXPECT_TRUE(runs[3].state.m_Bullet);
  EXPECT_EQ(runs[4].text, u"e");
  EXPECT_FALSE(runs[4].state.m_Bullet);
}

TEST(RtfParser, StylesApplyTheirBaseFirst) {
  const std::string sheet =
      "{\\stylesheet{\\s0\\fs20\\i Normal;}{\\s1\\sbasedon0\\fs28\\b Heading;}"
      "{\\s5\\sbasedon5\\ul Self;}{\\s6\\sbasedon9\\caps Orphan;}}";
  struct Case {
    const char* use;
    std::function<bool(const RtfState&)> check;
  };
  const Case cases[] = {
      {"\\s1", [](const RtfState& s) { return s.m_FontSize == 14 && s.m_Bold && s.m_Italic; }},
      {"\\s0", [](const RtfState& s) { return s.m_FontSize == 10 && !s.m_Bold; }},
      {"\\s5", [](const RtfState& s) { return s.m_Underline && s.m_FontSize == 12; }},
      {"\\s6", [](const RtfState& s) { return s.m_Caps; }},
      {"\\s9", [](const RtfState& s) { return s.m_FontSize == 12 && !s.m_Bold; }},
  };
  for (const Case& c : cases) {
    Parsed p("{" + sheet + c.use + " x}");
    EXPECT_TRUE(c.check(p.Last())) << c.use;
  }
  // The style sheet word and its group end, each word of the two styles,
  // then "s" itself.
  Parsed p("{" + sheet + "\\s1 x}");
  EXPECT_EQ(p.recorder.Count(RtfRecorder::Kind::State), 2 + 4 + 1);
  EXPECT_EQ(p.parser.GetStyleCount(), 4);
}

TEST(RtfParser, StyleNumberDefinedTwiceUsesTheFirst) {
  Parsed p("{{\\stylesheet{\\s3\\b First;}{\\s3\\i Second;}}\\s3 x}");
  EXPECT_TRUE(p.Last().m_Bold);
  EXPECT_FALSE(p.Last().m_Italic);
}

TEST(RtfParser, BinarySkipsItsCountWhateverItHolds) {
  Parsed p("{\\bin4 }}}}ok}");
  EXPECT_EQ(p.recorder.Text(), u"ok");
  EXPECT_EQ(p.recorder.Trace(), "P W(o) W(k) E");
}

TEST(RtfParser, TextOutsideGroupsIsWrittenAndWordsDoNothing) {
  Parsed p("ab\\b c\\par d");
  EXPECT_EQ(p.recorder.Trace(), "P W(a) W(b) W(c) W(d) E");
}

TEST(RtfParser, PreProcessFalseStopsAtOnce) {
  RtfParser parser;
  RtfRecorder recorder(false);
  parser.parse(CFAString("{\\b x}"), 0, &recorder);
  EXPECT_EQ(recorder.Trace(), "P");
}

TEST(RtfParser, ClosingBraceWithoutGroupEndsWithoutPostProcess) {
  Parsed p("a}b");
  EXPECT_EQ(p.recorder.Trace(), "P W(a)");
}

TEST(RtfParser, StartPositionAndNullTarget) {
  Parsed p("{\\b x}{y}", 6);
  EXPECT_EQ(p.recorder.Trace(), "P W(y) E");
  Parsed outside("{x}", 99);
  EXPECT_EQ(outside.recorder.Trace(), "P E");
  RtfParser parser;
  parser.parse(CFAString("{\\b{\\fonttbl\\f0 A;} x\\par}"), 0, nullptr);
  EXPECT_TRUE(parser.GetState()->m_Bold);
}

TEST(RtfParser, FontTableCutShortIsDropped) {
  Parsed p("{{\\fonttbl{\\f0 Helvetica;}");
  EXPECT_EQ(p.parser.GetFontTable(), nullptr);
  EXPECT_EQ(p.Last().m_FontName.GetUtf8(), "Lucida Grande");
}

TEST(RtfParser, DateAndTimeAreToday) {
  GDateTime* now = g_date_time_new_now_local();
  Parsed p("{\\chdate|\\chtime}");
  const std::string text = p.recorder.Utf8();
  int month = 0, day = 0, year = 0, hour = -1, minute = -1, second = -1;
  ASSERT_EQ(
      std::sscanf(text.c_str(), "%d/%d/%d|%d:%d:%d", &month, &day, &year, &hour, &minute, &second),
      6)
      << text;
  // No leading zeros.
  EXPECT_EQ(text, std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) +
                      "|" + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                      std::to_string(second));
  // Read within a second of now (a midnight in between is not worth a test).
  EXPECT_EQ(year, g_date_time_get_year(now));
  EXPECT_EQ(month, g_date_time_get_month(now));
  EXPECT_EQ(day, g_date_time_get_day_of_month(now));
  EXPECT_EQ(hour, g_date_time_get_hour(now));
  g_date_time_unref(now);
}

}  // namespace
