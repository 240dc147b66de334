// RtfStyleSheet: one entry of an RTF style sheet: its number, name, base
// and next style, and the control words of its definition, which applying
// the style carries out again through the parser.
#pragma once
#include <vector>

#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class RtfParser;

class RtfStyleSheet : public CObject {
 public:
  static constexpr int kNoStyle = 222;

  RtfStyleSheet() = default;
  ~RtfStyleSheet() override = default;

  // Reads the entry, pos just after its opening brace, up to and including
  // its closing brace.
  void parse(const CFAString& text, int& pos);
  // Carries out the entry's words, in order, through parser->DoCommand.
  void Apply(RtfParser* parser) const;
  void version() {}

  std::vector<CFAString> m_Words;  // as read, without backslash, case kept
  int m_Number = kNoStyle;
  CFAString m_Name;
  std::vector<int> m_Parameters;  // parallel to m_Words
  int m_Base = kNoStyle;          // kNoStyle: based on no style
  int m_Next = -1;
};
