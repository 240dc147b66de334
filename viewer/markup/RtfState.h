// RtfState: the character and paragraph formatting in force at one RTF group
// level, with the text encoding that escaped bytes are decoded in. The reader
// keeps one per open group and hands clones to its target.
#pragma once
#include <string_view>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class RtfState : public CObject {
 public:
  // Text-encoding identifiers the reader selects (the old platform's values,
  // like those of platform/Encoding.h).
  static constexpr unsigned long kMacRoman = 0x0000;
  static constexpr unsigned long kDOSPortuguese = 0x0415;       // 860
  static constexpr unsigned long kDOSHebrew = 0x0417;           // 862
  static constexpr unsigned long kDOSCanadianFrench = 0x0418;   // 863
  static constexpr unsigned long kDOSArabic = 0x0419;           // 864
  static constexpr unsigned long kDOSNordic = 0x041A;           // 865
  static constexpr unsigned long kDOSRussian = 0x041B;          // 866
  static constexpr unsigned long kDOSThai = 0x041D;             // 874
  static constexpr unsigned long kDOSChineseSimplif = 0x0421;   // 936
  static constexpr unsigned long kDOSKorean = 0x0422;           // 949
  static constexpr unsigned long kDOSChineseTrad = 0x0423;      // 950
  static constexpr unsigned long kWindowsLatin1 = 0x0500;       // 1252
  static constexpr unsigned long kWindowsLatin2 = 0x0501;       // 1250
  static constexpr unsigned long kWindowsCyrillic = 0x0502;     // 1251
  static constexpr unsigned long kWindowsGreek = 0x0503;        // 1253
  static constexpr unsigned long kWindowsLatin5 = 0x0504;       // 1254
  static constexpr unsigned long kWindowsHebrew = 0x0505;       // 1255
  static constexpr unsigned long kWindowsArabic = 0x0506;       // 1256
  static constexpr unsigned long kWindowsBalticRim = 0x0507;    // 1257
  static constexpr unsigned long kWindowsVietnamese = 0x0508;   // 1258
  static constexpr unsigned long kWindowsKoreanJohab = 0x0510;  // 1361
  static constexpr unsigned long kShiftJIS = 0x0A01;            // read as code page 932
  static constexpr unsigned long kBig5 = 0x0A03;                // read as code page 950

  RtfState() = default;
  ~RtfState() override = default;

  // Bold, italic, underline, outline, shadow, caps and small caps off, no
  // expansion, black text; font, size, background, alignment, encoding and
  // bullet kept.
  void setPlain();
  // A new record with every field copied; the caller owns it.
  RtfState* Clone() const;
  // Same font name, size, text colour, bold, italic, underline and alignment.
  bool isEqual(const RtfState* other) const;
  // Selects the text encoding from a control word: "ansi", "mac", "pc" and
  // "pca" give Windows-1252, "ansicpg" maps a code page, "fcharset" a font
  // charset (0, 128, 136); anything else changes nothing.
  void setEncoding(const CFAString& word, int value);
  // The same for a word already lower-cased.
  void SetEncoding(std::string_view word, int value);
  // The text for the escaped byte value (its low eight bits); pos is just
  // after the escape. A byte of 0x80 or more directly followed by another
  // escape is decoded together with it (which is consumed). Under
  // Windows-1252 a lone byte is decoded on its own; under other encodings it
  // gives nothing. Bytes that cannot be decoded give "".
  CFAString Decode(const CFAString& text, int& pos, int value) const;
  // The one-unit text of the UTF-16 unit value modulo 65536.
  static CFAString DecodeUnicode(int value);
  void version() {}

  // The code-page converter name for an encoding identifier; null for one
  // the reader never selects.
  static const char* ConverterName(unsigned long encoding);

  int m_Alignment = 1;  // 1 left, 2 right, 3 centred, 4 justified
  RGBColor m_BackColor = {65535, 65535, 65535};
  bool m_Bold = false;
  bool m_Caps = false;
  unsigned long m_Encoding = kMacRoman;
  double m_Expansion = 0;  // points
  CFAString m_FontName = "Lucida Grande";
  RGBColor m_ForeColor = {0, 0, 0};
  bool m_Italic = false;
  bool m_Outline = false;
  bool m_Shadow = false;
  bool m_SmallCaps = false;
  double m_FontSize = 12.0;  // points
  bool m_Underline = false;
  bool m_Bullet = false;  // the current paragraph carries a bullet
};
