/*
 * Runs the StringFunc text helpers and a few free colour and case functions on small inputs with
 * known results. Most results are turned back into std::string or plain numbers before they are
 * compared. Several helpers answer through their parameters: a search position goes in as the
 * start and comes out as the hit, Replace and GetAttributes rewrite the text they are given, and
 * lists and maps are filled by the call. Positions are therefore reset, and fresh containers used,
 * between calls.
 */
#include "viewer/core/StringFunc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PPx::CFString S(const char* utf8) { return PPx::CFString::FromUtf8(utf8); }

std::vector<std::string> Items(CStringList& list) {
  std::vector<std::string> out;
  POSITION pos = list.GetHeadPosition();
  while (pos) out.push_back(list.GetNext(pos).GetUtf8());
  return out;
}

std::string Value(CObjMap<PPx::CFString*>& map, const char* key) {
  PPx::CFString* v = map.GetValue(S(key));
  return v ? v->GetUtf8() : std::string("<none>");
}

struct ColorCase {
  const char* text;
  unsigned short r, g, b;
};

// "#" takes red from the high byte, while "$" and plain decimals take it from the low one, so
// "255" is red. Each byte moves to the top of a 16-bit component: 255 * 256 = 65280. Malformed hex
// such as "#12G" gives 65535 instead, which tells this fallback white from a parsed one.
// 99999999999 is not wrapped to 32 bits; that would give 0x4876E7FF, which is not white.
TEST(StringFuncColor, GetColorFromStringFollowsPrefixRules) {
  const ColorCase cases[] = {
      {"#FF0000", 65280, 0, 0},
      {"$FF0000", 0, 0, 65280},
      {"$0000FF", 65280, 0, 0},
      {"255", 65280, 0, 0},
      {"16777215", 65280, 65280, 65280},
      {" #00FF00 ", 0, 65280, 0},
      {"\t#00ff00", 0, 65280, 0},
      {"#FFFFFFF", 65535, 65535, 65535},
      {"#12G", 65535, 65535, 65535},
      {"#", 0, 0, 0},
      {"red", 0, 0, 0},
      {"", 0, 0, 0},
      {"-1", 65280, 65280, 65280},
      {"99999999999", 65280, 65280, 65280},
  };
  for (const auto& c : cases) {
    RGBColor got = StringFunc::GetColorFromString(S(c.text));
    EXPECT_EQ(got, (RGBColor{c.r, c.g, c.b})) << "text '" << c.text << "'";
  }
}

TEST(StringFuncColor, IntegerConversions) {
  EXPECT_EQ(StringFunc::InttoColor(0x123456), (RGBColor{0x1200, 0x3400, 0x5600}));
  EXPECT_EQ(BGRIntToRGBColor(0x123456), (RGBColor{0x5600, 0x3400, 0x1200}));
  EXPECT_EQ(StringFunc::ColortoInt(RGBColor{65535, 0, 256}), 0xFF0001);
  EXPECT_EQ(StringFunc::GetStringFromColor(RGBColor{65535, 65535, 65535}).GetUtf8(), "16777215");
  // Components that differ only in the low byte are different colours.
  EXPECT_NE((RGBColor{0x1200, 0, 0}), (RGBColor{0x1201, 0, 0}));
}

TEST(StringFuncColor, RgbPrintGoesToStandardOutput) {
  testing::internal::CaptureStdout();
  RGBIntToRGBColor(0xABCDEF);
  StringFunc::InttoColor(0xABCDEF);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rgb = abcdef\n");
}

TEST(StringFuncNumbers, HexAndDecimalText) {
  // "g" is no hex digit but still takes up a place worth zero: 1 * 16 + 0 = 16.
  EXPECT_EQ(StringFunc::GetHexValue(CFAString("1g")), 16);
  EXPECT_EQ(StringFunc::GetHexValue(CFAString("FF")), 255);
  EXPECT_EQ(StringFunc::GetHexValue(CFAString("")), 0);
  EXPECT_EQ(StringFunc::GetHexValue(CFAString("100000000")), 0);  // wraps at 32 bits
  EXPECT_EQ(StringFunc::IntToStr(-42).GetUtf8(), "-42");
  EXPECT_TRUE(StringFunc::IsAlphaNumeric('z'));
  EXPECT_FALSE(StringFunc::IsAlphaNumeric('_'));
  EXPECT_FALSE(StringFunc::IsAlphaNumeric(0xE9));
}

TEST(StringFuncSearch, FindWholeWord) {
  // A result of 0 or more is the hit's index. -2 means the word was found only inside a longer
  // one, and -1 that it does not occur from the start index on, as when the search begins at 3,
  // past the hit at 2. A neighbouring letter on either side spoils a hit; a space or full stop
  // does not.
  CFAString text("a cat."), concat("concat"), word("cat");
  EXPECT_EQ(StringFunc::FindWholeWord(text, word, 0, true), 2);
  EXPECT_EQ(StringFunc::FindWholeWord(concat, word, 0, true), -2);
  EXPECT_EQ(StringFunc::FindWholeWord(concat, word, 0, false), 3);
  CFAString catty("catty");
  EXPECT_EQ(StringFunc::FindWholeWord(catty, word, 0, true), -2);
  EXPECT_EQ(StringFunc::FindWholeWord(text, word, 3, true), -1);
}

TEST(StringFuncSearch, GetStringContainedExcerpt) {
  int pos = 0, hs = -9, he = -9;
  // Two characters on each side of the hit at 4 give "e cat s". The leading dots count in the
  // highlight range, so it starts at 3 + 2 = 5, and he is the index of the last character, 7, not
  // one past it.
  CFAString ex = StringFunc::GetStringContained(CFAString("the cat sat"), CFAString("cat"), pos, hs,
                                                he, true, false, 2);
  EXPECT_EQ(ex.GetUtf8(), "...e cat s...");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(hs, 5);
  EXPECT_EQ(he, 7);

  // pos still holds the last hit and would be taken as the next start. The whole-word search then
  // passes over the hit at 3 inside "concat", and the wide context covers the whole text, so no
  // dots are added.
  pos = 0;
  ex = StringFunc::GetStringContained(CFAString("concat cat"), CFAString("cat"), pos, hs, he, true,
                                      true, 55);
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(ex.GetUtf8(), "concat cat");
  EXPECT_EQ(hs, 7);
  EXPECT_EQ(he, 9);

  // Case-insensitive search gives the excerpt in the text's own case.
  pos = 0;
  ex = StringFunc::GetStringContained(CFAString("The CAT"), CFAString("cat"), pos, hs, he, false,
                                      false, 10);
  EXPECT_EQ(ex.GetUtf8(), "The CAT");
  EXPECT_EQ(pos, 4);
}

// Every kind of line break in the context reads as one space; the hit keeps
// its place, and the text searched is left as it was.
TEST(StringFuncSearch, ExcerptShowsLineBreaksAsSpaces) {
  for (char16_t brk : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'}) {
    SCOPED_TRACE(int(brk));
    const std::u16string text =
        std::u16string(u"long text of a") + brk + u"cat" + brk + u"and more";
    int hs = 0, he = 0;
    // The hit goes in as 15 to 18, the end being one past its last character, whereas he comes
    // back inclusive. Three dots and three characters of context put the hit at 6 to 8.
    const CFAString ex = StringFunc::GetExcerpt(text, 15, 18, 3, hs, he);
    EXPECT_EQ(ex.GetUtf8(), "... a cat an...");
    EXPECT_EQ(hs, 6);
    EXPECT_EQ(he, 8);
    EXPECT_EQ(text[14], brk);
  }
}

// A start below 0 or at the end of the text, an empty text or word, and a hit only inside a longer
// word all give -1. So does a context of 0, although the word is there.
TEST(StringFuncSearch, GetStringContainedWithoutHit) {
  struct {
    const char* text;
    const char* word;
    int position;
    int context;
  } cases[] = {{"abc", "x", 0, 5}, {"abc", "b", 3, 5}, {"abc", "b", -1, 5},   {"abc", "b", 0, 0},
               {"", "b", 0, 5},    {"abc", "", 0, 5},  {"xcatx", "cat", 0, 5}};
  for (const auto& c : cases) {
    int pos = c.position, hs = 0, he = 0;
    CFAString ex = StringFunc::GetStringContained(CFAString(c.text), CFAString(c.word), pos, hs, he,
                                                  true, true, c.context);
    EXPECT_EQ(pos, -1) << c.text << " / " << c.word;
    EXPECT_TRUE(ex.IsEmpty());
  }
}

TEST(StringFuncSearch, LongTextOfRejectedHitsEndsQuickly) {
  // Hundreds of thousands of embedded hits before the one whole word.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "xcat";
  text += " cat";
  int pos = 0, hs = 0, he = 0;
  StringFunc::GetStringContained(CFAString(text.c_str()), CFAString("cat"), pos, hs, he, true, true,
                                 3);
  // The text has 200000 * 4 + 4 = 800004 characters, so the hit is at 800001. Starting over from
  // the beginning after each rejected hit would make the work grow with the square of the length.
  EXPECT_EQ(pos, static_cast<int>(text.size()) - 3);
}

TEST(StringFuncEdit, ReplaceUntilNoneLeft) {
  PPx::CFString t = S("a    b");
  StringFunc::Replace(t, S("  "), S(" "));
  EXPECT_EQ(t.GetUtf8(), "a b");
  t = S("x\ty\t\tz");
  StringFunc::Replace(t, S("\t"), S(" "));
  EXPECT_EQ(t.GetUtf8(), "x y  z");
  t = S("a : b :c");
  StringFunc::Replace(t, S(" :"), S(":"));
  EXPECT_EQ(t.GetUtf8(), "a: b:c");
  t = S("aabb");  // each removal forms a new occurrence, which goes too
  StringFunc::Replace(t, S("ab"), S(""));
  EXPECT_EQ(t.GetUtf8(), "");
  // A replacement as long as old or longer can also form one with the text
  // before it: the search starts again from the beginning.
  t = S("xaab");
  StringFunc::Replace(t, S("ab"), S("bb"));
  EXPECT_EQ(t.GetUtf8(), "xbbb");
  t = S("aaab");
  // "aaab" becomes "aabbb", then "abbbbb", then seven b's, as each replacement forms another "ab"
  // one place earlier.
  StringFunc::Replace(t, S("ab"), S("bbb"));
  EXPECT_EQ(t.GetUtf8(), "bbbbbbb");
  t = S("abc");
  // Empty search text leaves the string alone; it would match everywhere and never run out.
  StringFunc::Replace(t, S(""), S("x"));
  EXPECT_EQ(t.GetUtf8(), "abc");
}

// Here the new text contains the old, so replacing until none is left would never end. Each
// original occurrence is replaced once, and the inserted text is not searched again.
TEST(StringFuncEdit, ReplaceWithTextHoldingTheSearchedTextEnds) {
  PPx::CFString t = S("a.b.c");
  StringFunc::Replace(t, S("."), S(".."));
  EXPECT_EQ(t.GetUtf8(), "a..b..c");
  t = S("aXa");
  StringFunc::Replace(t, S("a"), S("aa"));
  EXPECT_EQ(t.GetUtf8(), "aaXaa");
}

TEST(StringFuncSplit, SplitStringDropsEmptyPieces) {
  CStringList pieces;
  PPx::CFString t = S(" a  b ");
  StringFunc::SplitString(t, pieces, S(" "));
  EXPECT_EQ(Items(pieces), (std::vector<std::string>{"a", "b"}));

  CStringList none;
  PPx::CFString empty;
  StringFunc::SplitString(empty, none, S(" "));
  EXPECT_EQ(none.GetCount(), 0);

  CStringList colons;
  PPx::CFString c = S("x::2:");
  StringFunc::SplitString(c, colons, S(":"));
  EXPECT_EQ(Items(colons), (std::vector<std::string>{"x", "2"}));
}

// A name starts after the last space before its colon, so "One" stays with title and "page" opens
// the next segment. In "a:b:c" no space divides a value from the next name, so the cut falls
// straight after the first colon.
TEST(StringFuncSplit, SegmentString) {
  CStringList segs;
  PPx::CFString t = S("title:Chapter One page:12");
  StringFunc::SegmentString(t, segs);
  EXPECT_EQ(Items(segs), (std::vector<std::string>{"title:Chapter One", "page:12"}));

  CStringList segs2;
  PPx::CFString t2 = S("a:b:c");
  StringFunc::SegmentString(t2, segs2);
  EXPECT_EQ(Items(segs2), (std::vector<std::string>{"a:", "b:c"}));

  CStringList segs3;
  PPx::CFString t3 = S("no colon here");
  StringFunc::SegmentString(t3, segs3);
  EXPECT_EQ(segs3.GetCount(), 0);
}

TEST(StringFuncAttributes, LeadWordAndItems) {
  PPx::CFString text = S("yes fontname: Times New Roman fontsize:12");
  PPx::CFString lead = S("unchanged");
  CObjMap<PPx::CFString*> items;
  StringFunc::GetAttributes(text, lead, items);
  EXPECT_EQ(lead.GetUtf8(), "yes");
  EXPECT_EQ(Value(items, "fontname"), "Times New Roman");
  EXPECT_EQ(Value(items, "fontsize"), "12");
  EXPECT_EQ(items.GetCount(), 2);
  // The caller's text is normalised in place.
  EXPECT_EQ(text.GetUtf8(), "yes fontname:Times New Roman fontsize:12");
}

TEST(StringFuncAttributes, ValueForms) {
  // Unlike in SegmentString, a further colon can belong to the value: "position:10:20" keeps
  // "10:20". A name without a value, or a value without a name, stores nothing. Of two leading
  // words the first becomes the lead, and a repeated key replaces the earlier value, leaving one
  // entry.
  struct {
    const char* text;
    const char* lead;  // expected lead, starting from "L"
    const char* key;
    const char* value;
    int count;
  } cases[] = {
      {"position:10:20", "L", "position", "10:20", 1},
      {"x::2", "L", "x", "2", 1},
      {"x:", "L", "x", "<none>", 0},
      {":x", "L", "x", "<none>", 0},
      {"", "L", "a", "<none>", 0},
      {"a:b", "L", "a", "b", 1},
      {"no", "no", "no", "<none>", 0},
      {"yes no size:3", "yes", "size", "3", 1},
      {"title:Résumé", "L", "title", "Résumé", 1},
      {"a\t:\t1   b : 2", "L", "b", "2", 2},
      {"a:1 a:2", "L", "a", "2", 1},
  };
  for (const auto& c : cases) {
    PPx::CFString text = S(c.text);
    PPx::CFString lead = S("L");
    CObjMap<PPx::CFString*> items;
    StringFunc::GetAttributes(text, lead, items);
    EXPECT_EQ(lead.GetUtf8(), c.lead) << c.text;
    EXPECT_EQ(Value(items, c.key), c.value) << c.text;
    EXPECT_EQ(items.GetCount(), c.count) << c.text;
  }
}

TEST(StringFuncAttributes, FindAttributeFromString) {
  PPx::CFString text = S("yes color : #FF0000 size:3");
  PPx::CFString name = S("color");
  EXPECT_EQ(StringFunc::FindAttributeFromString(text, name).GetUtf8(), "#FF0000");
  PPx::CFString missing = S("Color");
  EXPECT_EQ(StringFunc::FindAttributeFromString(text, missing).GetUtf8(), "");
}

TEST(StringFuncAttributes, BookmarkContent) {
  PPx::CFString text = S("title :Chapter One page:12");
  PPx::CFString other = S("kept");
  CObjMap<PPx::CFString*> items;
  StringFunc::GetBookmarkContent(text, other, items);
  EXPECT_EQ(Value(items, "title"), "Chapter One");
  EXPECT_EQ(Value(items, "page"), "12");
  EXPECT_EQ(text.GetUtf8(), "title:Chapter One page:12");
  EXPECT_EQ(other.GetUtf8(), "kept");

  PPx::CFString abc = S("a:b:c");
  CObjMap<PPx::CFString*> items2;
  StringFunc::GetBookmarkContent(abc, other, items2);
  // The name a is stored with empty text here, whereas GetAttributes stores no item at all for
  // "x:".
  EXPECT_EQ(Value(items2, "a"), "");
  EXPECT_EQ(Value(items2, "b"), "c");
}

TEST(StringFuncText, GetSubString) {
  PPx::CFString t = S("abcdef");
  EXPECT_EQ(StringFunc::GetSubString(t, 2, 3).GetUtf8(), "cde");
  EXPECT_EQ(StringFunc::GetSubString(t, 0, 6).GetUtf8(), "abcdef");
  EXPECT_EQ(StringFunc::GetSubString(t, 7, 1).GetUtf8(), "");
  EXPECT_EQ(StringFunc::GetSubString(t, -1, 2).GetUtf8(), "");
  EXPECT_EQ(StringFunc::GetSubString(t, 2, 0).GetUtf8(), "");
  EXPECT_EQ(StringFunc::GetSubString(t, 4, 3).GetUtf8(), "");
  // 1 + 0x7FFFFFFF does not fit in an int, so the range has to be checked without forming that sum
  // in one.
  EXPECT_EQ(StringFunc::GetSubString(t, 1, 0x7FFFFFFF).GetUtf8(), "");
}

TEST(StringFuncText, FindIsExactAndCaseSensitive) {
  EXPECT_EQ(StringFunc::Find(S("http://x"), S("http://")), 0);
  EXPECT_EQ(StringFunc::Find(S("HTTP://x"), S("http://")), -1);
  EXPECT_EQ(StringFunc::Find(S(""), S("a")), -1);
  EXPECT_EQ(StringFunc::Find(S("abc"), S("")), -1);
}

TEST(StringFuncText, CreateByteBufferForString) {
  int length = -1;
  EXPECT_EQ(StringFunc::CreateByteBufferForString(S(""), length, PPx::encoding_WindowsLatin1),
            nullptr);
  EXPECT_EQ(length, 0);

  // The caller releases the buffer with free. length leaves out the zero byte stored after the
  // text: "café" takes four bytes, and the terminator is at index 4.
  unsigned char* buf =
      StringFunc::CreateByteBufferForString(S("café"), length, PPx::encoding_WindowsLatin1);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(buf[3], 0xE9);
  EXPECT_EQ(buf[4], 0);
  free(buf);

  // Windows-1252 stops before the first character it lacks.
  buf = StringFunc::CreateByteBufferForString(S("ab日c"), length, PPx::encoding_WindowsLatin1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), length), "ab");
  free(buf);

  // The system encoding (UTF-8) keeps every character, however many bytes it takes.
  buf = StringFunc::CreateByteBufferForString(S("日本語"), length, PPx::encoding_System);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), length), "日本語");
  free(buf);
}

TEST(StringFuncText, DecodeDate) {
  int y = 1, m = 2, d = 3;
  StringFunc::DecodeDate(CFAString("20240915"), y, m, d);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 9);
  EXPECT_EQ(d, 15);
  StringFunc::DecodeDate(CFAString("2024091"), y, m, d);
  EXPECT_EQ(y, 2024);
}

TEST(StringFuncText, LowerAndUpperLeaveTheText) {
  PPx::CFString t = S("AbC");
  // Despite their names, both hand back the text with its case unchanged.
  EXPECT_EQ(Lower(t).GetUtf8(), "AbC");
  EXPECT_EQ(Upper(t).GetUtf8(), "AbC");
}

}  // namespace
