/*
 * Converts between bytes in several encodings and UTF-16 units. Decode and Encode choose the
 * conversion by encoding number; the named functions do the work for UTF-8, Windows Latin 1, the
 * system encoding and file paths. UTF-8 input goes through ReadUtf8, which alone decides what is
 * well-formed, and UTF-8 output goes through CodePointAt, which joins surrogate pairs, and
 * AppendUtf8. Paths take a way of their own: DecodePath hides bytes that are not UTF-8 in lone low
 * surrogates, and EncodePath turns them back into the same bytes.
 */
#include "platform/Encoding.h"

#include <array>

#include "platform/PathBytes.h"

namespace lt::text {
namespace {

// Indexed by byte - 0x80, so 0x80 gives 0x20AC. Bytes without a character of their own, such as
// 0x81, map to the control code of the same value; so every byte decodes, and encodes back to
// itself.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Covers the whole upper half, again indexed by byte - 0x80; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads one code point of UTF-8 at i; returns its length, or 0 when the
// sequence there is ill-formed (then *cp is unspecified).
std::size_t ReadUtf8(std::string_view b, std::size_t i, char32_t* cp) {
  unsigned char c = static_cast<unsigned char>(b[i]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t len;
  char32_t v;
  char32_t min;
  // The lead byte gives the length, the top bits of the value and the smallest value that needs
  // this length. 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only values
  // past 0x10FFFF, so they are refused at once.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to len - 1 bytes past the lead.
  if (i + len > b.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(b[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    v = (v << 6) | (d & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800) and encoded surrogates (ED A0 80 gives
  // 0xD800). DecodePath relies on the second: a surrogate half in its result can then only be part
  // of a real pair or a kept byte.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

void PutUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The 20 bits left are split into two halves of ten: 0x1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// One byte for u in a single-byte encoding, or -1.
int SingleByte(char16_t u, unsigned long encoding) {
  if (u < 0x80) return u;
  switch (encoding) {
    case kASCII:
      return -1;
    case kISOLatin1:
      return u <= 0xFF ? u : -1;
    case kWindowsLatin1:
      // From 0xA0 up the encoding matches Latin 1, so only the 32 codes below that need the table
      // search.
      if (u >= 0xA0 && u <= 0xFF) return u;
      for (std::size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] == u) return static_cast<int>(0x80 + k);
      return -1;
    case kMacRoman:
      for (std::size_t k = 0; k < kMacRomanHigh.size(); ++k)
        if (kMacRomanHigh[k] == u) return static_cast<int>(0x80 + k);
      return -1;
  }
  return -1;
}

bool IsSingleByte(unsigned long e) {
  return e == kASCII || e == kISOLatin1 || e == kWindowsLatin1 || e == kMacRoman;
}
bool IsUtf16(unsigned long e) { return e == kUTF16 || e == kUTF16BE || e == kUTF16LE; }

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = ReadUtf8(bytes, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// Decodes UTF-8; a byte that starts no valid sequence becomes bad(byte).
template <typename Bad>
std::u16string Decode(std::string_view bytes, Bad bad) {
  std::u16string out;
  out.reserve(bytes.size());
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = ReadUtf8(bytes, i, &cp);
    if (n == 0) {
      out.push_back(bad(static_cast<unsigned char>(bytes[i])));
      // Only one byte is skipped, so a good character right after a broken sequence survives: E2
      // 82 41 gives two bad units and then "A".
      ++i;
    } else {
      PutUtf16(out, cp);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  return Decode(bytes, [](unsigned char) { return char16_t(0xFFFD); });
}

std::u16string DecodePath(std::string_view bytes) {
  // A byte that starts no valid sequence (always >= 0x80) is kept in the low
  // half of the surrogates, which valid UTF-8 never gives.
  return Decode(bytes, [](unsigned char b) { return static_cast<char16_t>(0xDC00 + b); });
}

std::string EncodePath(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) {
    // A low surrogate met here is unpaired: a high one before it would have
    // taken it as its pair.
    const char16_t u = text[i];
    // The range DecodePath produces: 0xDC00 plus a byte from 0x80 to 0xFF. Byte 0xE9 became 0xDCE9
    // and is written as 0xE9 again; other lone surrogates go on to CodePointAt and become U+FFFD.
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out.push_back(static_cast<char>(u - 0xDC00));
      // The step before may have been a pair and left units at 2, which would skip the next unit.
      units = 1;
      continue;
    }
    AppendUtf8(out, CodePointAt(text, i, units));
  }
  return out;
}

char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  units = 1;
  const char32_t cp = text[i];
  // Needs a high unit and a low one right after it; 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
  // 0x1F600. The caller moves on by units.
  if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
    units = 2;
    return 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  // A surrogate without its partner has no UTF-8 form, so it is read as the replacement character
  // and EncodeUtf8 gives valid output for any input.
  return cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp;
}

// Writes the value in the shortest form that holds it: 0x20AC takes three bytes, E2 82 AC. It does
// not test for surrogates or values past 0x10FFFF; CodePointAt never gives either.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t units = 1;
  for (std::size_t i = 0; i < text.size(); i += units) AppendUtf8(out, CodePointAt(text, i, units));
  return out;
}

std::u16string DecodeCp1252(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Outside 0x80 to 0x9F the byte is the code point itself, so this decoding cannot fail.
    out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
  }
  return out;
}

bool EncodeCp1252(std::u16string_view text, std::string& out) {
  return Encode(text, kWindowsLatin1, out, false);
}

std::u16string DecodeSystem(std::string_view bytes) {
  // The choice is made for the text as a whole: one ill-formed sequence makes all of it Windows
  // Latin 1. "caf" followed by the lone byte 0xE9 is not UTF-8 and so ends in U+00E9.
  return IsValidUtf8(bytes) ? DecodeUtf8(bytes) : DecodeCp1252(bytes);
}

// DecodeSystem reads this back as UTF-8, as the output is always well-formed.
std::string EncodeSystem(std::u16string_view text) { return EncodeUtf8(text); }

std::string DigestBytes(std::u16string_view text) {
  std::string out;
  // One character outside Windows Latin 1 changes the form of the whole text, not just its own
  // bytes. What was written to out until then is dropped.
  if (EncodeCp1252(text, out)) return out;
  // A path's bytes that are not UTF-8 stay themselves: two such names never
  // share a digest.
  return EncodePath(text);
}

std::u16string Decode(std::string_view bytes, unsigned long encoding, bool* ok) {
  if (ok) *ok = true;
  // A failure gives an empty text, as empty input does; only ok tells the two apart.
  auto fail = [&]() {
    if (ok) *ok = false;
    return std::u16string();
  };
  switch (encoding) {
    case kSystem:
      return DecodeSystem(bytes);
    case kUTF8:
      // Tested first because DecodeUtf8 does not fail: it would put U+FFFD in place of the bad
      // bytes.
      if (!IsValidUtf8(bytes)) return fail();
      return DecodeUtf8(bytes);
    case kWindowsLatin1:
      return DecodeCp1252(bytes);
    case kISOLatin1:
    case kASCII:
    case kMacRoman: {
      std::u16string out;
      out.reserve(bytes.size());
      for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80 || encoding == kISOLatin1)
          out.push_back(c);
        else if (encoding == kMacRoman)
          out.push_back(kMacRomanHigh[c - 0x80]);
        else
          return fail();
      }
      return out;
    }
    case kUTF16:
    case kUTF16BE:
    case kUTF16LE: {
      // Units are two bytes each, so an odd length is refused; the loop below may then read
      // bytes[i + 1] without a test.
      if (bytes.size() % 2) return fail();
      std::size_t i = 0;
      bool big = encoding == kUTF16BE;
      // Only plain kUTF16 looks for a byte order mark and drops it; without one it is read as
      // little-endian. With the order named by the encoding, a mark stays in the text as U+FEFF.
      if (encoding == kUTF16 && bytes.size() >= 2) {
        unsigned char a = bytes[0], b = bytes[1];
        if (a == 0xFE && b == 0xFF)
          big = true, i = 2;
        else if (a == 0xFF && b == 0xFE)
          big = false, i = 2;
      }
      std::u16string out;
      out.reserve(bytes.size() / 2);
      for (; i < bytes.size(); i += 2) {
        // Unsigned, since a negative char would spread its sign bits over the other half of the
        // unit. Bytes 20 AC give 0x20AC big-endian and 0xAC20 little-endian.
        unsigned char a = bytes[i], b = bytes[i + 1];
        out.push_back(big ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a));
      }
      return out;
    }
  }
  return fail();
}

bool Encode(std::u16string_view text, unsigned long encoding, std::string& out, bool lossy) {
  out.clear();
  if (encoding == kSystem || encoding == kUTF8) {
    out = EncodeUtf8(text);
    return true;
  }
  if (IsUtf16(encoding)) {
    // Plain kUTF16 is written little-endian without a mark, the order Decode assumes when it finds
    // none. Surrogates are copied unit by unit, paired or not.
    bool big = encoding == kUTF16BE;
    out.reserve(text.size() * 2);
    for (char16_t u : text) {
      char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out.push_back(big ? hi : lo);
      out.push_back(big ? lo : hi);
    }
    return true;
  }
  if (!IsSingleByte(encoding)) return false;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int b = SingleByte(text[i], encoding);
    if (b < 0) {
      // On this return out holds the bytes written so far, so it is of use only when the result is
      // true.
      if (!lossy) return false;
      // A pair is one character, so its low half is skipped and it gives one '?' instead of two.
      if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) ++i;
      b = '?';
    }
    out.push_back(static_cast<char>(b));
  }
  return true;
}

// Does the full encoding just to count it, so it costs as much as Encode: U+20AC counts 3 in
// UTF-8, 2 in UTF-16 and 1 in Windows Latin 1.
std::size_t EncodedLength(std::u16string_view text, unsigned long encoding) {
  std::string out;
  Encode(text, encoding, out, false);
  return out.size();
}

}  // namespace lt::text
