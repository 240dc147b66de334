/*
 * Pins what CFAString gives for small literal inputs: number parsing, searching, editing, case and
 * blanks, URL escapes, encodings, the Ascii buffer and value semantics. Each test builds its own
 * strings, so no state passes between tests and their order does not matter. Offsets and lengths
 * are UTF-16 units, while char literals first pass through the byte decoding that one of the tests
 * checks in its own right. Out-of-range edits are expected to throw, whereas searches and
 * substrings answer with -1 or a clipped result.
 */
#include "viewer/core/FAString.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/PPxException.h"

namespace {

// Takes UTF-16 directly, so an expected value does not depend on the byte decoding under test.
CFAString W(const char16_t* units) { return CFAString(std::u16string(units)); }

// Text that passes the digit test is read as decimal, else text of hex digits alone is read in
// base 16, else the result is 0. So "10" stays 10 although it is also valid hex, "1e3" is 0x1E3 =
// 483 and not 1000, and "0x1F" gives 0 because x is no hex digit. Values out of range stop at the
// int limits instead of wrapping.
TEST(FAString, ToIntFollowsDecimalThenHexRule) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"  12", 12},
      {"12 ", 12},
      {"12.9", 12},
      {"-3", -3},
      {"+7", 7},
      {"-", 0},
      {".", 0},
      {"", 0},
      {"0x1F", 0},
      {"7fffffffff", 2147483647},
      {"abc", 2748},
      {"ff", 255},
      {"1e3", 483},
      {"10", 10},
      {"1-2", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"12abc!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CFAString(c.text).ToInt(), c.value);
  }
  EXPECT_EQ(CFAString("ff").ToLong(), 255);
  EXPECT_EQ(CFAString("12").ToULong(), 12u);
  // ToInt gives 0 for mixed text such as "12abc!", so the two conversions are not interchangeable.
  EXPECT_EQ(CFAString("12xyz").ToULong(), 12u);  // neither test: the leading number
}

TEST(FAString, NumberTests) {
  EXPECT_TRUE(CFAString(" 12").IsDigit());
  EXPECT_TRUE(CFAString("12 ").IsDigit());
  EXPECT_FALSE(CFAString("1-2").IsDigit());
  // Empty text passes because no character fails, which sends ToInt down the decimal path to 0.
  EXPECT_TRUE(CFAString("").IsDigit());
  // Characters are tested, not the shape of the number, so several dots pass.
  EXPECT_TRUE(CFAString("1.2.3").IsDigit());
  EXPECT_TRUE(CFAString("DeadBeef").IsHexNumber());
  EXPECT_FALSE(CFAString("0x1F").IsHexNumber());
  EXPECT_TRUE(CFAString::IsLetter('Z'));
  EXPECT_FALSE(CFAString::IsLetter('1'));
  EXPECT_TRUE(CFAString::IsNumber('f'));
  EXPECT_FALSE(CFAString::IsNumber('g'));
  EXPECT_DOUBLE_EQ(CFAString(" 2.5e2xyz").ToDouble(), 250.0);
  EXPECT_DOUBLE_EQ(CFAString("-.5").ToDouble(), -0.5);
  EXPECT_DOUBLE_EQ(CFAString("3e").ToDouble(), 3.0);
  EXPECT_DOUBLE_EQ(CFAString("abc").ToDouble(), 0.0);
}

TEST(FAString, IndexesCountUtf16Units) {
  // Two bytes decode to one unit, which puts x at index 1 and not 2.
  CFAString s("\xC3\xA9x");  // "é" then "x", UTF-8
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(s.Find('x'), 1);
  EXPECT_EQ(s[0], 0x00E9);
  CFAString astral(u"\U0001F600y");  // a surrogate pair counts two units
  EXPECT_EQ(astral.GetLength(), 3);
  EXPECT_EQ(astral.Find('y'), 2);
  EXPECT_EQ(astral.Mid(2, 1), "y");
}

TEST(FAString, FindAndFindRev) {
  CFAString abc("abc");
  // An empty search text is never found, and a start of -1 searches from the beginning.
  EXPECT_EQ(abc.Find("", -1, true), -1);
  EXPECT_EQ(abc.Find('b', 3, true), -1);
  EXPECT_EQ(abc.Find('B', -1, false), 1);
  EXPECT_EQ(abc.Find('B', -1, true), -1);
  EXPECT_EQ(abc.Find("bc", 1, true), 1);
  EXPECT_EQ(abc.Find("bc", 2, true), -1);
  EXPECT_EQ(CFAString().Find('a'), -1);
  EXPECT_EQ(W(u"Ä").Find(W(u"ä"), -1, false), 0);  // case folding beyond ASCII

  CFAString path("a/b/c");
  // The second argument is an exclusive end, with -1 for the whole text. The slashes stand at 1
  // and 3, so an end of 3 leaves out the second one and gives 1.
  EXPECT_EQ(path.FindRev('/', -1, true), 3);
  EXPECT_EQ(path.FindRev('/', 3, true), 1);
  EXPECT_EQ(path.FindRev('/', 0, true), -1);
  EXPECT_EQ(path.FindRev("b/c", 5, true), 2);
  EXPECT_EQ(path.FindRev("b/c", 4, true), -1);  // must lie wholly before end
  EXPECT_EQ(path.FindRev("A/B", -1, false), 0);
  EXPECT_EQ(CFAString("aaaa").Contains("aa"), 3);  // overlapping hits count
  EXPECT_EQ(CFAString().Contains('a'), 0);
}

TEST(FAString, ReplaceAllAndRemoveAll) {
  // Inserted text is not searched again; otherwise replacing a with aa would never end.
  EXPECT_EQ(CFAString("aXa").Replace('a', "aa"), "aaXaa");
  EXPECT_EQ(CFAString("abc").Replace("", "zz"), "abc");
  EXPECT_EQ(CFAString("a.b.c").Replace('.', '/'), "a/b/c");
  EXPECT_EQ(CFAString("aaa").Remove("a"), "");
  // One pass only: removing the middle "ab" joins the outer letters into a new "ab", which stays.
  EXPECT_EQ(CFAString("aabb").Remove("ab"), "ab");
  EXPECT_EQ(CFAString("#ff0000").Remove('#'), "ff0000");
  EXPECT_EQ(CFAString("xAxa").Remove("a", false), "xx");
  CFAString self("ab");
  self.Replace(self, CFAString("ba"));  // arguments aliasing the target
  EXPECT_EQ(self, "ba");
}

TEST(FAString, EditingInPlace) {
  CFAString s("abcd");
  s.Insert(4, "!").Insert(0, '>');
  EXPECT_EQ(s, ">abcd!");
  s.Replace(1, 2, "XY");
  EXPECT_EQ(s, ">XYcd!");
  s.Remove(4, 100);  // clipped at the end
  EXPECT_EQ(s, ">XYc");
  s.SetAt(0, '<');
  EXPECT_EQ(s.At(0), '<');
  // With four units, At and Remove accept positions 0 to 3, while Insert also accepts 4, which
  // appends. Removing zero units is refused too.
  EXPECT_THROW(s.At(4), PPx::Exception);
  EXPECT_THROW(s.Insert(5, "x"), PPx::Exception);
  EXPECT_THROW(s.Remove(4, 1), PPx::Exception);
  EXPECT_THROW(s.Remove(0, 0), PPx::Exception);
  EXPECT_EQ(s, "<XYc");  // a refused edit changes nothing
}

TEST(FAString, Substrings) {
  CFAString s("abcd");
  EXPECT_EQ(s.Mid(2, 10), "cd");
  EXPECT_EQ(s.Mid(4, 1), "");
  // The count is the largest unsigned value, so start plus count would wrap to 0; it has to be
  // clipped against what remains after the start.
  EXPECT_EQ(s.Mid(1, static_cast<unsigned>(-1)), "bcd");
  EXPECT_EQ(s.Right(9), "abcd");
  EXPECT_EQ(s.Right(1), "d");
  EXPECT_EQ(s.Left(0), "");
  EXPECT_EQ(s.Left(2), "ab");
}

TEST(FAString, CaseAndWhiteSpace) {
  // Upper and Lower change ASCII letters only, so é keeps its case, unlike the caseless Find,
  // which matches Ä with ä.
  EXPECT_EQ(W(u"aßéZ").Upper(), W(u"AßéZ"));
  EXPECT_EQ(W(u"AÉz").Lower(), W(u"aÉz"));
  EXPECT_EQ(CFAString(" \t two words\t ").StripWhiteSpace(), "two words");
  EXPECT_EQ(CFAString(" \t ").StripWhiteSpace(), "");
  EXPECT_EQ(CFAString(" x\r").StripWhiteSpace(), "x\r");
  // The low byte of U+FF09 is a tab and that of U+0120 is a space, so this fails if stripping
  // compares bytes instead of whole units.
  EXPECT_EQ(W(u" x\uFF09").StripWhiteSpace(), W(u"x\uFF09"));
  EXPECT_EQ(W(u"x\u0120 ").StripWhiteSpace(), W(u"x\u0120"));
  // Runs of spaces shrink to one, but the two inner tabs stay.
  EXPECT_EQ(CFAString("  a   b\t\tc  ").SimplifyWhiteSpace(), "a b\t\tc");
}

TEST(FAString, InternetUrls) {
  EXPECT_EQ(CFAString("  my file.flp ").ConvertToInternetUrl(), "my%20file.flp");
  EXPECT_EQ(CFAString(" a%2Fb%20c ").ConvertFromInternetUrl(), "a/b c");
  // An escape needs two hex digits after the percent sign; without them it is kept as written.
  EXPECT_EQ(CFAString(" 100%zz ").ConvertFromInternetUrl(), "100%zz");
  EXPECT_EQ(CFAString("50%").ConvertFromInternetUrl(), "50%");
  EXPECT_EQ(CFAString("%C3%A9").ConvertFromInternetUrl(), W(u"é"));     // UTF-8 escapes
  EXPECT_EQ(CFAString("%E9t%E9").ConvertFromInternetUrl(), W(u"été"));  // else Windows-1252
}

TEST(FAString, SystemEncodingInAndOut) {
  EXPECT_EQ(CFAString("caf\xC3\xA9"), W(u"café"));  // valid UTF-8
  EXPECT_EQ(CFAString("caf\xE9"), W(u"café"));      // not UTF-8: Windows-1252
  EXPECT_EQ(CFAString("\x80"), W(u"€"));
  const unsigned char bytes[] = {'a', 0, 'b'};
  EXPECT_EQ(CFAString(bytes, 3).GetLength(), 3);
  EXPECT_EQ(CFAString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CFAString('\0'), "");
  EXPECT_EQ(CFAString('q'), "q");

  CFAString s;
  s = W(u"é€\U0001F600");
  EXPECT_STREQ(s.Ascii(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // UTF-8 takes 2 bytes for é, 3 for € and 4 for the emoji, 9 in all. ISO Latin-1 has no €, so its
  // count stops after é, and the last check counts four units of two bytes.
  EXPECT_EQ(s.GetStringByteLength(PPx::encoding_UTF8), 9);
  EXPECT_EQ(s.GetStringByteLength(PPx::encoding_WindowsLatin1), 2);  // stops at the emoji
  EXPECT_EQ(s.GetStringByteLength(PPx::encoding_ISOLatin1), 1);
  EXPECT_EQ(s.GetStringByteLength(PPx::encoding_Unicode), 8);
}

TEST(FAString, AsciiBufferBelongsToOneString) {
  CFAString s("abc");
  char* first = s.Ascii();
  char* second = s.Ascii();
  // Only the addresses are compared; the text behind first is not read after the second call.
  EXPECT_NE(first, second);  // each call makes a new buffer
  EXPECT_STREQ(second, "abc");
  CFAString copy(s);  // starts without a buffer and makes its own
  char* third = copy.Ascii();
  EXPECT_NE(third, second);
  copy = "xyz";
  EXPECT_STREQ(second, "abc");  // the source's buffer is untouched
  EXPECT_STREQ(static_cast<char*>(copy), "xyz");
}

TEST(FAString, ValueSemanticsAndConcatenation) {
  CFAString a("one");
  CFAString b(a);
  b += " two";
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "one two");
  PPx::CFString plain("p");
  CFAString c = "x" + a + "y";
  EXPECT_EQ(c, "xoney");
  EXPECT_EQ(a + plain, "onep");
  CFAString empty;
  empty += a;
  EXPECT_EQ(empty, a);
  a += CFAString();
  EXPECT_EQ(a, "one");
  EXPECT_TRUE(plain == CFAString("p"));
  EXPECT_TRUE("one" == a);
  EXPECT_TRUE(CFAString("B") < CFAString("a"));  // ordered by unit value
  // Ignoring case, c sorts before d; with case, a (97) is above A (65), hence the 1 further down.
  EXPECT_EQ(CFAString("abc").Compare("ABD", false), -1);
  EXPECT_EQ(CFAString("abc").Compare("ABC", false), 0);
  EXPECT_EQ(CFAString("abc").Compare("ABC", true), 1);
}

TEST(FAString, UnicodeIndex) {
  EXPECT_EQ(W(u"/tmp/éa").GetUnicodeIndex(), 8);   // 7 units, all Latin-1
  EXPECT_EQ(W(u"/a/bc/de").GetUnicodeIndex(), 9);  // eight units: length + 1
  // Six units precede 書, the first one beyond Latin-1. Where there is no such unit the result is
  // the length plus one, and empty text gives -1.
  EXPECT_EQ(W(u"/a/bc/書.x").GetUnicodeIndex(), 6);
  EXPECT_EQ(CFAString().GetUnicodeIndex(), -1);
}

}  // namespace
