// Text conversions between UTF-16 text and byte encodings. The "system
// encoding" reads bytes as UTF-8 when they are valid UTF-8 and as Windows-1252
// otherwise, and writes UTF-8. Every module that turns text into bytes or
// bytes into text goes through here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace lt::text {

// Encoding identifiers (the values of the old platform's encoding constants,
// so that numbers read from books or passed around keep their meaning).
inline constexpr unsigned long kMacRoman = 0;
inline constexpr unsigned long kUTF16 = 0x0100;  // host order; a BOM is honoured when reading
inline constexpr unsigned long kISOLatin1 = 0x0201;
inline constexpr unsigned long kWindowsLatin1 = 0x0500;  // Windows-1252
inline constexpr unsigned long kASCII = 0x0600;
inline constexpr unsigned long kUTF8 = 0x08000100;
inline constexpr unsigned long kUTF16BE = 0x10000100;
inline constexpr unsigned long kUTF16LE = 0x14000100;
// The system encoding: UTF-8 when valid, else Windows-1252; written as UTF-8.
inline constexpr unsigned long kSystem = 0x7FFF0001;

// True when bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16; every ill-formed sequence becomes U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);
// The code point at text[i] (a surrogate pair taken whole, an unpaired
// surrogate as U+FFFD); `units` gets how many code units it used (1 or 2).
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units);
// Appends one code point's UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 to UTF-16. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value,
// so decoding never fails and encoding gives the same bytes back.
std::u16string DecodeCp1252(std::string_view bytes);
// UTF-16 to Windows-1252 into out; false (out unspecified) when some
// character has no Windows-1252 byte.
bool EncodeCp1252(std::u16string_view text, std::string& out);

// System encoding: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
std::u16string DecodeSystem(std::string_view bytes);
// System encoding out: UTF-8.
std::string EncodeSystem(std::u16string_view text);

// The bytes an MD5 name is computed from: the Windows-1252 bytes of the text
// when every character has one, otherwise the UTF-8 bytes of the whole text.
std::string DigestBytes(std::u16string_view text);

// Decodes bytes in any encoding above. ok (when given) becomes false when the
// bytes are not valid in a strict encoding (ASCII, UTF-8, UTF-16 of odd
// length) or the encoding is unknown; the result then is empty.
std::u16string Decode(std::string_view bytes, unsigned long encoding, bool* ok = nullptr);
// Encodes text. Without lossy, false when a character cannot be expressed
// (out then holds the bytes before it); with lossy, such a character becomes
// '?' and the result is true. An unknown encoding gives false.
bool Encode(std::u16string_view text, unsigned long encoding, std::string& out, bool lossy = false);
// Bytes the text takes in the encoding, counting stops at the first
// character the encoding cannot express; no terminator counted.
std::size_t EncodedLength(std::u16string_view text, unsigned long encoding);

}  // namespace lt::text
