/*
 * Builds a font table from RTF text or from names, looks fonts up by number or name, and writes
 * the table back as RTF. Parsing opens an entry at each \f word, and the family, charset and name
 * that follow fill in that newest entry. RtfModule reads the commands and labels and skips nested
 * groups, moving the same position as the loop here. Entries are only appended, through Add, which
 * keeps the lists equally long and the number index valid.
 */
#include "viewer/markup/RtfFont.h"

#include <glib.h>

#include "viewer/markup/RtfModule.h"

namespace {

// addFont: the family and charset of the first row with a text found in the
// font's name.
struct FamilyRow {
  const char* family;
  int charset;
  std::vector<const char*> names;
};
// Built once, on the first call. Row order decides: a name holding "HelveticaNeue" already matches
// "Helvetica" in the first row and gets fswiss.
const std::vector<FamilyRow>& FamilyRows() {
  static const std::vector<FamilyRow> rows = {
      {"fswiss", 77, {"Arial", "Helvetica", "Optima"}},
      {"fnil",
       77,
       {"AmericanTypewriter",
        "Baskerville",
        "BigCaslon",
        "Cochin",
        "ComicSansMS",
        "Copperplate",
        "Didot",
        "Futura",
        "Geneva",
        "Georgia",
        "GillSans",
        "HelveticaNeue",
        "Herculanum",
        "LucidaGrande",
        "MarkerFelt",
        "Monaco",
        "Papyrus",
        "Trebuchet",
        "Verdana",
        "Zapfino"}},
      {"fnil", 78, {"HiraKakuPro", "HiraMaruPro", "HiraMinPro", "Osaka"}},
      {"fnil", 79, {"DFKaiShu-SB-Estd-BF", "Taipei", "LiGothicMed", "LiSungLight"}},
      {"fnil", 80, {"JCkg", "JCHEadA", "JCsmPC", "JCfg", "Seoul", "AppleGothic", "AppleMyungjo"}},
      {"fnil",
       102,
       {"SIL-FangSong-Reg-Jian", "Beijing", "SIL-Hei-Med-Jian", "SIL-Kai-Reg-Jian",
        "SIL-Song-Reg-Jian", "STFangsong", "STHeiti", "STXihei", "STKaiti", "STSong"}},
      {"fscript", 77, {"BrushScriptMT"}},
      {"fmodern", 77, {"Courier"}},
      {"ftech", 2, {"Symbol"}},
      {"froman", 77, {"Times"}},
  };
  return rows;
}

bool IsFamilyWord(const std::string& w) {
  return w == "froman" || w == "fswiss" || w == "fmodern" || w == "fscript" || w == "fdecor" ||
         w == "ftech" || w == "fnil";
}

}  // namespace

void RtfFont::Add(int number, int charset, const CFAString& family, const CFAString& name) {
  m_Charsets.push_back(charset);
  m_Families.push_back(family);
  m_Numbers.push_back(number);
  m_Names.push_back(name);
  // emplace leaves an existing number alone, so a number defined twice still resolves to its first
  // font, though both stay in the lists. m_Numbers has already grown, so the new index is the
  // count less one.
  m_First.emplace(number, GetCount() - 1);
}

int RtfFont::Find(int number) const {
  auto it = m_First.find(number);
  return it == m_First.end() ? -1 : it->second;
}

bool RtfFont::parse(const CFAString& text, int& pos) {
  std::u16string_view t = text.View();
  const int len = RtfModule::Length(t);
  if (pos < 0) pos = 0;
  // The position is already inside the table's group, hence 1. A braced font entry is read at
  // depth 2, one without braces of its own at 1.
  long depth = 1;
  int current = -1;  // index of the font being defined
  std::string word;
  while (pos < len) {
    unsigned char c = RtfModule::Char(t[pos++]);
    if (c == '\\') {
      int param = 0;
      RtfModule::ParseCommand(t, pos, word, param);
      for (char& ch : word) ch = static_cast<char>(g_ascii_tolower(ch));
      if (word == "f") {
        // The entry exists from here on; -1 and the blanks stand until later words replace them.
        Add(param, -1, CFAString(" "), CFAString(" "));
        current = GetCount() - 1;
      } else if (current >= 0 && word == "fcharset") {
        m_Charsets[static_cast<size_t>(current)] = param;
      } else if (current >= 0 && IsFamilyWord(word)) {
        m_Families[static_cast<size_t>(current)] = CFAString(word.c_str());
      }
    } else if (c == '{') {
      // A group inside a font entry (alternative name, panose) is skipped;
      // its closing brace then takes the depth back.
      if (++depth >= 3) RtfModule::IgnoreGroup(t, pos);
    } else if (c == '}') {
      if (--depth == 0) {
        --pos;
        return true;
      }
    } else if (c != '\n' && c != '\r' && c != ';') {
      // The unit just read begins a name, so it is handed back to ParseLabel, which also takes the
      // closing semicolon. Each piece of text replaces the name: in "\f0\fswiss \fcharset0 Arial;"
      // the blank after \fswiss gives an empty name, then "Arial" takes its place.
      --pos;
      CFAString label = RtfModule::ParseLabel(t, pos, kMaxNameLength);
      if (current >= 0) m_Names[static_cast<size_t>(current)] = label.StripWhiteSpace();
    }
  }
  return false;
}

CFAString RtfFont::getFont(int number) const {
  int i = Find(number);
  if (i < 0) return CFAString("System");
  return m_Names[static_cast<size_t>(i)].StripWhiteSpace();
}

int RtfFont::getCharset(int number) const {
  int i = Find(number);
  return i < 0 ? 0 : m_Charsets[static_cast<size_t>(i)];
}

void RtfFont::addFont(const CFAString& name) {
  const char* family = "fnil";
  int charset = 0;
  bool found = false;
  for (const FamilyRow& row : FamilyRows()) {
    for (const char* n : row.names)
      if (name.Find(CFAString(n)) >= 0) found = true;
    if (found) {
      family = row.family;
      charset = row.charset;
      break;
    }
  }
  Add(GetCount() + 1, charset, CFAString(family), name);
}

int RtfFont::getId(const CFAString& name) const {
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == name) return m_Numbers[i];
  return -1;
}

// A table holding only addFont("Courier") gives "{\fonttbl{\f1\fcharset77\fmodern Courier;}}".
CFAString RtfFont::getString() const {
  CFAString s("{\\fonttbl");
  for (size_t i = 0; i < m_Numbers.size(); ++i) {
    s += CFAString(
        ("{\\f" + std::to_string(m_Numbers[i]) + "\\fcharset" + std::to_string(m_Charsets[i]))
            .c_str());
    if (!m_Families[i].IsEmpty()) s += CFAString("\\") + m_Families[i];
    s += CFAString(" ") + m_Names[i] + CFAString(";}");
  }
  s += CFAString("}");
  return s;
}
