/*
 * Reads one style entry into its number, base, next style, name and remaining control words, and
 * later replays those words through a parser. parse fills m_Words and m_Parameters in step, so
 * Apply can pair them by index.
 */
#include "viewer/markup/RtfStyleSheet.h"

#include <string>

#include "viewer/markup/RtfModule.h"
#include "viewer/markup/RtfParser.h"

void RtfStyleSheet::parse(const CFAString& text, int& pos) {
  std::u16string_view t = text.View();
  const int len = RtfModule::Length(t);
  if (pos < 0) pos = 0;
  // The caller has already passed the opening brace, so the count starts at 1 and the brace that
  // brings it to 0 is the entry's own.
  long depth = 1;
  std::string word;
  while (pos < len) {
    unsigned char c = RtfModule::Char(t[pos++]);
    if (c == ' ' || c == '\n' || c == '\r') continue;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) return;
    } else if (c == '\\') {
      int param = 0;
      RtfModule::ParseCommand(t, pos, word, param);
      if (word == "s") {
        m_Number = param;
      } else if (word == "sbasedon") {
        m_Base = param;
      } else if (word == "snext") {
        m_Next = param;
      } else if (word == "*") {
        RtfModule::IgnoreGroup(t, pos);
      } else if (!word.empty()) {
        m_Words.push_back(CFAString(word.c_str()));
        m_Parameters.push_back(param);
      }
    } else {
      // Steps back so that ParseLabel also sees the first character of the name.
      --pos;
      m_Name = RtfModule::ParseLabel(t, pos);
    }
  }
}

void RtfStyleSheet::Apply(RtfParser* parser) const {
  if (!parser) return;
  for (size_t i = 0; i < m_Words.size(); ++i) parser->DoCommand(m_Words[i], m_Parameters[i]);
}
