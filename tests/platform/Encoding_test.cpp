/*
 * Converts between bytes and UTF-16 text and checks what happens to input that does not fit. Plain
 * UTF-8 decoding puts U+FFFD for bad bytes, path decoding keeps them so that they can be restored,
 * and system decoding falls back to Windows-1252. A named encoding fails on what it cannot hold,
 * unless the caller allows question marks.
 */
#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include "platform/CFString.h"
#include "platform/PathBytes.h"

namespace lt::text {
namespace {

TEST(Encoding, Utf8ValidityAndDecoding) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));         // Latin bytes
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // an encoded surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
  EXPECT_EQ(DecodeUtf8("a\xF0\x9F\x98\x80"), u"a\U0001F600");
  // The literal is split because the b would otherwise be read as a further hex digit.
  EXPECT_EQ(DecodeUtf8("a\xFF"
                       "b"),
            u"a\uFFFDb");
  EXPECT_EQ(EncodeUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  std::u16string lone = u"x";
  lone.push_back(0xD800);
  EXPECT_EQ(EncodeUtf8(lone), "x\xEF\xBF\xBD");  // an unpaired surrogate becomes U+FFFD
}

// A path's bytes that are not UTF-8 survive the trip through a string.
TEST(Encoding, PathBytesRoundTrip) {
  const std::string name = "caf\xE9 \xC3\xA9 \xFF\xC3";
  const std::u16string decoded = DecodePath(name);
  // A bad byte becomes the lone surrogate 0xDC00 plus its value, so E9 gives DCE9. The pair C3 A9
  // is valid and decodes as usual, but the last C3 lacks its second byte and is kept as DCC3.
  EXPECT_EQ(decoded, u"caf\xDCE9 \u00E9 \xDCFF\xDCC3");
  EXPECT_EQ(EncodePath(decoded), name);
}

TEST(Encoding, SystemIsUtf8ElseWindows1252) {
  EXPECT_EQ(DecodeSystem("caf\xC3\xA9"), u"café");
  // E9 before a space is not valid UTF-8, so the whole text is read as Windows-1252, where 0x80 is
  // the euro sign.
  EXPECT_EQ(DecodeSystem("caf\xE9 \x80 \x93"), u"café € \u201C");
  // Bytes the code page leaves undefined still decode, and come back.
  std::u16string odd = DecodeSystem("\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(odd, u"\u0081\u008D\u008F\u0090\u009D");
  std::string back;
  EXPECT_TRUE(EncodeCp1252(odd, back));
  EXPECT_EQ(back, "\x81\x8D\x8F\x90\x9D");
  EXPECT_EQ(EncodeSystem(u"é"), "\xC3\xA9");
}

TEST(Encoding, Cp1252AndDigestBytes) {
  std::string out;
  EXPECT_TRUE(EncodeCp1252(u"é€Ÿ", out));
  EXPECT_EQ(out, "\xE9\x80\x9F");
  EXPECT_FALSE(EncodeCp1252(u"a書", out));
  // Text that fits Windows-1252 gives one byte for each character.
  EXPECT_EQ(DigestBytes(u"http://x/é"), "http://x/\xE9");
  EXPECT_EQ(DigestBytes(u"é書"), "\xC3\xA9\xE6\x9B\xB8");  // whole text as UTF-8
}

TEST(Encoding, OtherEncodings) {
  bool ok = true;
  EXPECT_EQ(Decode("\x8E", kMacRoman, &ok), u"é");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Decode("a\x80", kASCII, &ok), u"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Decode("\xE9", kUTF8, &ok), u"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Decode("\xE9", kISOLatin1, &ok), u"é");
  // The mark FE FF says big-endian and is not part of the result. The length is given because the
  // zero byte would end the literal early.
  EXPECT_EQ(Decode(std::string("\xFE\xFF\x00"
                               "A",
                               4),
                   kUTF16, &ok),
            u"A");
  EXPECT_EQ(Decode(std::string("A\x00", 2), kUTF16LE, &ok), u"A");
  EXPECT_EQ(Decode("abc", kUTF16, &ok), u"");  // odd length
  EXPECT_FALSE(ok);
  Decode("x", 0x12345, &ok);
  EXPECT_FALSE(ok);

  std::string out;
  EXPECT_TRUE(Encode(u"é", kMacRoman, out));
  EXPECT_EQ(out, "\x8E");
  EXPECT_FALSE(Encode(u"ab€c", kISOLatin1, out));
  // A failed call leaves what was encoded before the character that did not fit.
  EXPECT_EQ(out, "ab");
  EXPECT_TRUE(Encode(u"ab€c", kISOLatin1, out, true));
  EXPECT_EQ(out, "ab?c");
  EXPECT_TRUE(Encode(u"\U0001F600", kASCII, out, true));
  EXPECT_EQ(out, "?");  // one mark for a whole surrogate pair
  // UTF-8 needs 2 bytes for é and 3 for €. Latin-1 has no €, so the count stops at 1.
  EXPECT_EQ(EncodedLength(u"é€", kSystem), 5u);
  EXPECT_EQ(EncodedLength(u"é€", kISOLatin1), 1u);
}

TEST(CFString, ConstructionAndComparison) {
  PPx::CFString a("caf\xC3\xA9");
  EXPECT_EQ(a.GetLength(), 4);
  EXPECT_EQ(a.GetCharAt(3), u'é');
  EXPECT_EQ(a.GetUtf8(), "caf\xC3\xA9");
  EXPECT_EQ(PPx::CFString("\xE9", PPx::encoding_UTF8), "");  // strict: not UTF-8
  const unsigned char bytes[] = {0x8E};
  EXPECT_EQ(PPx::CFString(bytes, 1, PPx::encoding_MacRoman), PPx::CFString::FromUtf8("\xC3\xA9"));
  EXPECT_EQ(PPx::CFString(static_cast<const char*>(nullptr)), "");
  EXPECT_TRUE(PPx::CFString("a") < PPx::CFString("b"));
  EXPECT_TRUE("a" != PPx::CFString("b"));
  EXPECT_EQ(a.GetBytes(PPx::encoding_ASCII), "caf?");
}

}  // namespace
}  // namespace lt::text
