// The reader's state record: plain text, clones, the choice of text
// encoding and the decoding of escaped bytes and Unicode units.
#include "viewer/markup/RtfState.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The order matters: the fields are filled, the clone is taken, and only then is the original
// reset, so that the clone can show at the end that it did not follow the change.
TEST(RtfState, DefaultsPlainAndClone) {
  RtfState s;
  EXPECT_EQ(s.m_Alignment, 1);
  EXPECT_EQ(s.m_BackColor, (RGBColor{65535, 65535, 65535}));
  EXPECT_EQ(s.m_Encoding, RtfState::kMacRoman);
  EXPECT_EQ(s.m_FontName.GetUtf8(), "Lucida Grande");
  EXPECT_EQ(s.m_FontSize, 12.0);

  // The values set from here on differ from the defaults checked above, so a field that Clone left
  // out would not match the original.
  s.m_Bold = s.m_Italic = s.m_Underline = s.m_Outline = s.m_Shadow = s.m_Caps = s.m_SmallCaps =
      true;
  s.m_Expansion = 2;
  s.m_ForeColor = {1, 2, 3};
  s.m_BackColor = {4, 5, 6};
  s.m_FontSize = 20;
  s.m_Alignment = 3;
  s.m_Bullet = true;
  s.m_Encoding = RtfState::kShiftJIS;
  s.m_FontName = "Osaka";
  std::unique_ptr<RtfState> copy(s.Clone());
  EXPECT_TRUE(copy->isEqual(&s));
  // A null argument compares as unequal.
  EXPECT_FALSE(copy->isEqual(nullptr));

  // Only the character attributes, the expansion and the text colour are reset. The encoding has
  // to survive, since bytes that follow in the same group are still decoded with it.
  s.setPlain();
  EXPECT_FALSE(s.m_Bold || s.m_Italic || s.m_Underline || s.m_Outline || s.m_Shadow || s.m_Caps ||
               s.m_SmallCaps);
  EXPECT_EQ(s.m_Expansion, 0);
  EXPECT_EQ(s.m_ForeColor, (RGBColor{0, 0, 0}));
  // Kept by setPlain.
  EXPECT_EQ(s.m_BackColor, (RGBColor{4, 5, 6}));
  EXPECT_EQ(s.m_FontSize, 20);
  EXPECT_EQ(s.m_Alignment, 3);
  EXPECT_TRUE(s.m_Bullet);
  EXPECT_EQ(s.m_Encoding, RtfState::kShiftJIS);
  EXPECT_EQ(s.m_FontName.GetUtf8(), "Osaka");
  // The clone is independent.
  EXPECT_TRUE(copy->m_Bold);
  EXPECT_FALSE(copy->isEqual(&s));
}

// The first four words choose Windows Latin 1 whatever their value, and case is ignored, as "MAC"
// shows. "ansicpg" takes a code page and "fcharset" a character set number, so 932 and 128 both
// lead to Shift JIS. Unknown numbers change nothing.
TEST(RtfState, SetEncodingFromWordsCodePagesAndCharsets) {
  struct Case {
    const char* word;
    int value;
    unsigned long encoding;  // from kMacRoman
  };
  // Each row starts from a new state, which is Mac Roman, so this value stands for "left alone".
  // These rows cannot tell that from a reset to the default; the parser test that gives 866 and
  // then 850 does.
  const unsigned long kSame = RtfState::kMacRoman;
  const Case cases[] = {
      {"ansi", 0, RtfState::kWindowsLatin1},
      {"MAC", 0, RtfState::kWindowsLatin1},
      {"pc", 0, RtfState::kWindowsLatin1},
      {"pca", 0, RtfState::kWindowsLatin1},
      {"ansicpg", 866, RtfState::kDOSRussian},
      {"ansicpg", 874, RtfState::kDOSThai},
      {"ansicpg", 1251, RtfState::kWindowsCyrillic},
      {"ansicpg", 932, RtfState::kShiftJIS},
      {"ansicpg", 950, RtfState::kDOSChineseTrad},
      {"ansicpg", 1361, RtfState::kWindowsKoreanJohab},
      {"ansicpg", 850, kSame},
      {"ansicpg", 437, kSame},
      {"fcharset", 0, RtfState::kWindowsLatin1},
      {"fcharset", 128, RtfState::kShiftJIS},
      {"fcharset", 136, RtfState::kBig5},
      {"fcharset", 134, kSame},
      {"fcharset", -1, kSame},
      {"deflang", 1033, kSame},
  };
  for (const Case& c : cases) {
    RtfState s;
    s.setEncoding(c.word, c.value);
    EXPECT_EQ(s.m_Encoding, c.encoding) << c.word << " " << c.value;
  }
}

// A code page added to setEncoding also needs a name in ConverterName that iconv accepts; this
// test ties the two together. It depends on the iconv of the platform it runs on.
TEST(RtfState, EveryCodePageHasAConverter) {
  for (int cp : {860,  862,  863,  864,  865,  866,  874,  932,  936,  949, 950,
                 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361}) {
    RtfState s;
    s.setEncoding("ansicpg", cp);
    // Mac Roman has a converter of its own, so without this check a code page that was not
    // recognised would pass the rest of the loop.
    ASSERT_NE(s.m_Encoding, RtfState::kMacRoman) << cp;
    const char* name = RtfState::ConverterName(s.m_Encoding);
    ASSERT_NE(name, nullptr) << cp;
    GIConv cd = g_iconv_open("UTF-8", name);
    EXPECT_NE(cd, reinterpret_cast<GIConv>(-1)) << name;
    // g_iconv_open reports failure as -1 cast to the handle type, not as null, and such a handle
    // must not be closed.
    if (cd != reinterpret_cast<GIConv>(-1)) g_iconv_close(cd);
  }
  // The loop never reaches Mac Roman, the default, or Big5, which comes from character set 136;
  // code page 950 selects a different constant.
  for (unsigned long e : {RtfState::kMacRoman, RtfState::kShiftJIS, RtfState::kBig5})
    EXPECT_NE(RtfState::ConverterName(e), nullptr);
}

// The value is the first byte, already read. If it is 0x80 or more and another escape follows,
// both bytes are decoded together: 0x82 with "\'a0" gives one kana under Shift JIS, while 0xE9
// with "\'e8" gives two letters under Windows-1252. The second escape is consumed even when the
// pair decodes to nothing.
TEST(RtfState, DecodeEscapedBytes) {
  struct Case {
    unsigned long encoding;
    const char* text;  // what follows the first escape
    int value;
    const char* result;
    int pos;  // where decoding stops
  };
  const Case cases[] = {
      // A pair of escapes is decoded together; the second is consumed.
      {RtfState::kWindowsLatin1, "\\'e8x", 0xE9, "éè", 4},
      {RtfState::kShiftJIS, "\\'a0x", 0x82, "あ", 4},
      {RtfState::kDOSRussian, "\\'a0", 0x80, "Аа", 4},
      {RtfState::kMacRoman, "\\'8e", 0x8E, "éé", 4},
      {RtfState::kBig5, "\\'40", 0xA4, "一", 4},
      {RtfState::kWindowsKoreanJohab, "\\'61", 0x88, "가", 4},
      // Bytes the encoding cannot decode give nothing.
      {RtfState::kShiftJIS, "\\'20", 0x82, "", 4},
      {RtfState::kWindowsLatin1, "\\'81", 0x81, "", 4},
      // A lone byte: decoded under Windows-1252 only.
      {RtfState::kWindowsLatin1, "x", 0x80, "€", 0},
      {RtfState::kWindowsLatin1, "", 0x41, "A", 0},
      {RtfState::kWindowsLatin1, "\\'42", 0x41, "A", 0},  // below 0x80: no pair
      {RtfState::kWindowsLatin1, "", 0, "", 0},
      {RtfState::kShiftJIS, "", 0x41, "", 0},
      {RtfState::kShiftJIS, "", 0x82, "", 0},
      {RtfState::kMacRoman, "", 0xE9, "", 0},
      // A backslash alone is no second escape.
      {RtfState::kWindowsLatin1, "\\", 0xE9, "é", 0},
  };
  for (const Case& c : cases) {
    RtfState s;
    s.m_Encoding = c.encoding;
    CFAString text = CFAString::FromUtf8(c.text);
    // An escape is four characters long, so a final position of 4 means that the second one was
    // taken and 0 that it was left for the parser.
    int pos = 0;
    EXPECT_EQ(s.Decode(text, pos, c.value).GetUtf8(), c.result) << c.text << " " << c.value;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

// Units are taken modulo 65536, because RTF writes those above 32767 as negative numbers: -3913 +
// 65536 = 61623, which is 0xF0B7. A value beyond the range wraps the same way, 65536 + 65 giving
// 65, "A".
TEST(RtfState, DecodeUnicodeWrapsNegativeUnits) {
  EXPECT_EQ(RtfState::DecodeUnicode(-3913).GetUnits(), std::u16string(1, char16_t(0xF0B7)));
  EXPECT_EQ(RtfState::DecodeUnicode(8212).GetUnits(), u"\u2014");
  EXPECT_EQ(RtfState::DecodeUnicode(65536 + 65).GetUnits(), u"A");
}

}  // namespace
