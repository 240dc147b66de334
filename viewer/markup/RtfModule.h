// RtfModule: the RTF reader's lexical routines. Each takes the RTF text and a
// position (passed by reference, left after what was consumed) and looks at
// every UTF-16 unit through its low eight bits only. The routines carry no
// state; every position they leave is inside [0, length of the text].
#pragma once
#include <string>
#include <string_view>

#include "viewer/core/FAString.h"

class RtfState;

class RtfModule {
 public:
  // Longest control word (in letters) the reader takes; longer ones are
  // read through and give an empty word. A parameter of any length is read
  // and clamped to int.
  static constexpr int kMaxWordLetters = 32;

  // Reads a control word or symbol, pos on the character after the
  // backslash. A hexadecimal escape gives the word "'" with the value of the
  // next two characters; a symbol gives its one character and leaves param
  // as it was; a word gives its letters and the number after them (1 when
  // there is none), and the character that ended it is left unread. At the
  // end of the text the word is empty and param is 1.
  static void RtfParseCommand(const CFAString& text, int& pos, CFAString& word, int& param);
  // Skips the rest of the group pos is in and stops on its closing brace;
  // stops instead on the backslash of a "pn" word, so that a bullet
  // definition inside a skipped destination is still read.
  static void RtfIgnoreGroup(const CFAString& text, int& pos);
  // Moves to the next closing brace (not nesting), or to the end.
  static void RtfIgnoreCommand(const CFAString& text, int& pos);
  // Reads a paragraph-numbering group after the word "pn" up to its closing
  // brace; "pntxtb" in it sets the state's bullet flag.
  static void RtfParseBulletCommand(const CFAString& text, int& pos, RtfState* state);
  // Text up to a ";" (consumed), a backslash or a brace, or the end.
  static CFAString RtfParseLabel(const CFAString& text, int& pos);
  // True when every character passes (the empty string passes): letters;
  // digits, "." and a leading "-"; hexadecimal digits.
  static bool RtfIsAlpha(const CFAString& s);
  static bool RtfIsNumeric(const CFAString& s);
  static bool RtfHexDigit(const CFAString& s);
  // value printed with six digits after the point.
  static CFAString Hex2(int value);
  static void RtfVersion() {}

  // The reader's own forms of the routines above, on the text's units, with
  // the word as ASCII bytes.
  static void ParseCommand(std::u16string_view text, int& pos, std::string& word, int& param);
  static void IgnoreGroup(std::u16string_view text, int& pos);
  static void IgnoreCommand(std::u16string_view text, int& pos);
  static void ParseBulletCommand(std::u16string_view text, int& pos, RtfState* state);
  static CFAString ParseLabel(std::u16string_view text, int& pos, int maxLength = -1);
  // Advances pos over count characters of binary data, never backwards and
  // never past the end.
  static void SkipBinary(std::u16string_view text, int& pos, int count);

  static unsigned char Char(char16_t unit) { return static_cast<unsigned char>(unit & 0xFF); }
  static int Length(std::u16string_view text);
};
