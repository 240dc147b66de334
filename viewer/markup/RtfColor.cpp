/*
 * Turns the text of a colour table into 16-bit colours and back. Parsing replaces the whole table,
 * lookups go by index or by exact colour, and writing divides the components by 256 again, so
 * order and values survive a round trip.
 */
#include "viewer/markup/RtfColor.h"

#include <glib.h>

#include <string>

#include "viewer/markup/RtfModule.h"

bool RtfColor::parse(const CFAString& text, int& pos) {
  std::u16string_view t = text.View();
  const int len = RtfModule::Length(t);
  m_Colors.clear();
  // Components are 16-bit and keep their products after each ";", so one
  // that the next entry does not give again reads 0 there.
  unsigned short red = 0, green = 0, blue = 0;
  auto pending = [&] { return RGBColor{red, green, blue}; };
  std::string word;
  if (pos < 0) pos = 0;
  while (pos < len) {
    unsigned char c = RtfModule::Char(t[pos++]);
    if (c == '\\') {
      int param = 0;
      RtfModule::ParseCommand(t, pos, word, param);
      for (char& ch : word) ch = static_cast<char>(g_ascii_tolower(ch));
      if (word == "red")
        red = static_cast<unsigned short>(param);
      else if (word == "green")
        green = static_cast<unsigned short>(param);
      else if (word == "blue")
        blue = static_cast<unsigned short>(param);
    } else if (c == ';') {
      // 255 becomes 65280; a larger value keeps only its low 8 bits. A bare ";" still adds an
      // entry, which keeps later indexes in step.
      red = static_cast<unsigned short>(red * 256);
      green = static_cast<unsigned short>(green * 256);
      blue = static_cast<unsigned short>(blue * 256);
      m_Colors.push_back(pending());
    } else if (c == '{') {
      RtfModule::IgnoreGroup(t, pos);
      // Steps over the nested group's own brace, which would otherwise end the table.
      if (pos < len && RtfModule::Char(t[pos]) == '}') ++pos;
    } else if (c == '}') {
      // After a final ";" the scaled components equal the last entry and nothing is added. In
      // ";\red255}" red is still 255, unlike the stored 0, so the unterminated entry is scaled and
      // kept.
      RGBColor last = pending();
      if (m_Colors.empty() || !(m_Colors.back() == last)) {
        m_Colors.push_back(RGBColor{static_cast<unsigned short>(red * 256),
                                    static_cast<unsigned short>(green * 256),
                                    static_cast<unsigned short>(blue * 256)});
      }
      --pos;
      return true;
    }
  }
  return true;
}

RGBColor RtfColor::getColor(int index) const {
  if (index < 0 || index >= GetCount()) return RGBColor{0, 0, 0};
  return m_Colors[static_cast<size_t>(index)];
}

// Compares stored values: color must already be scaled, 65280 for 255.
int RtfColor::getId(RGBColor color) const {
  for (size_t i = 0; i < m_Colors.size(); ++i)
    if (m_Colors[i] == color) return static_cast<int>(i);
  return -1;
}

CFAString RtfColor::getString() const {
  std::string s = "{\\colortbl";
  for (const RGBColor& c : m_Colors) {
    s += "\\red" + std::to_string(c.red / 256) + "\\green" + std::to_string(c.green / 256) +
         "\\blue" + std::to_string(c.blue / 256) + ";";
  }
  s += "}";
  return CFAString(s.c_str());
}
