// RtfFont: the font table of an RTF document, kept as four parallel lists in
// order of definition (charset, family word, number and name of each font),
// with an index from number to first definition for the lookups.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/core/FAString.h"

class RtfFont {
 public:
  // Longest font name kept (names are read through whatever their length);
  // the name travels with every state the reader hands out.
  static constexpr int kMaxNameLength = 255;

  // Reads the table, pos just after the word "fonttbl" and its space, up to
  // its closing brace (left unread). False when the text ends first.
  bool parse(const CFAString& text, int& pos);
  // Name of the first font numbered number, trimmed; "System" when none is.
  CFAString getFont(int number) const;
  // Charset of the first font numbered number (-1 when it gave none); 0
  // when no font has that number.
  int getCharset(int number) const;
  int GetCount() const { return static_cast<int>(m_Numbers.size()); }

  // For writing RTF.
  // Appends a font numbered one more than the count, its family and charset
  // chosen from its name.
  void addFont(const CFAString& name);
  // Number of the first font named exactly name; -1 when none is.
  int getId(const CFAString& name) const;
  // "{\fonttbl{\fN\fcharsetC\family name;}...}".
  CFAString getString() const;
  void version() {}

 private:
  void Add(int number, int charset, const CFAString& family, const CFAString& name);
  int Find(int number) const;

  std::vector<int> m_Charsets;
  std::vector<CFAString> m_Families;
  std::vector<int> m_Numbers;
  std::vector<CFAString> m_Names;
  std::unordered_map<int, int> m_First;  // number -> index of its first font
};
