/*
 * Walks the text once with m_Pos, writing plain characters to the target and looking control words
 * up in a table for Command, which changes the innermost state, writes text or hands the position
 * to another reader. An opening brace pushes a copy of the current state and a closing brace
 * brings the outer one back. The group-skipping routines and the style sheet reader share m_Pos
 * and leave the closing brace unread, so that the main loop restores the state. Fonts, colours and
 * styles are looked up as their words are met, so their tables have to come earlier in the text.
 */
#include "viewer/markup/RtfParser.h"

#include <glib.h>

#include <cstdio>
#include <string_view>

#include "viewer/markup/RtfModule.h"

namespace {

enum class Cmd {
  Rtf,
  Charset,
  AnsiCpg,
  DefLang,
  DefFont,
  FontTable,
  ColorTable,
  StyleSheet,
  Style,
  Info,
  PnText,
  SkipGroup,
  Star,
  Pn,
  Pard,
  Align,
  Font,
  FontSize,
  Expand,
  Toggle,
  UnderlineOn,
  UnderlineOff,
  Plain,
  ForeColor,
  BackColor,
  Par,
  Tab,
  Special,
  Literal,
  Hex,
  Unicode,
  Date,
  Time,
};

struct Entry {
  Cmd cmd;
  int arg;  // alignment, which toggle, or the character written
};

enum Toggle { kBold, kItalic, kUnderline, kCaps, kSmallCaps, kOutline, kShadow };

// Keys are views of string literals, so a lookup from a std::string copies nothing; callers
// lower-case the word first. The "\n" and "\r" keys stand for a backslash right before a line end,
// which writes a paragraph break, while parse drops a bare line end.
const std::unordered_map<std::string_view, Entry>& Commands() {
  static const std::unordered_map<std::string_view, Entry> table = {
      {"rtf", {Cmd::Rtf, 0}},
      {"ansi", {Cmd::Charset, 0}},
      {"mac", {Cmd::Charset, 0}},
      {"pc", {Cmd::Charset, 0}},
      {"pca", {Cmd::Charset, 0}},
      {"ansicpg", {Cmd::AnsiCpg, 0}},
      {"deflang", {Cmd::DefLang, 0}},
      {"deff", {Cmd::DefFont, 0}},
      {"fonttbl", {Cmd::FontTable, 0}},
      {"colortbl", {Cmd::ColorTable, 0}},
      {"stylesheet", {Cmd::StyleSheet, 0}},
      {"s", {Cmd::Style, 0}},
      {"info", {Cmd::Info, 0}},
      {"pntext", {Cmd::PnText, 0}},
      {"macpict", {Cmd::SkipGroup, 0}},
      {"pmmetafile", {Cmd::SkipGroup, 0}},
      {"wmetafile", {Cmd::SkipGroup, 0}},
      {"dibitmap", {Cmd::SkipGroup, 0}},
      {"wbitmap", {Cmd::SkipGroup, 0}},
      {"header", {Cmd::SkipGroup, 0}},
      {"headerl", {Cmd::SkipGroup, 0}},
      {"headerr", {Cmd::SkipGroup, 0}},
      {"headerf", {Cmd::SkipGroup, 0}},
      {"footer", {Cmd::SkipGroup, 0}},
      {"footerl", {Cmd::SkipGroup, 0}},
      {"footerr", {Cmd::SkipGroup, 0}},
      {"footerf", {Cmd::SkipGroup, 0}},
      {"field", {Cmd::SkipGroup, 0}},
      {"xe", {Cmd::SkipGroup, 0}},
      {"tc", {Cmd::SkipGroup, 0}},
      {"object", {Cmd::SkipGroup, 0}},
      {"*", {Cmd::Star, 0}},
      {"pn", {Cmd::Pn, 0}},
      {"pard", {Cmd::Pard, 0}},
      {"ql", {Cmd::Align, 1}},
      {"qr", {Cmd::Align, 2}},
      {"qc", {Cmd::Align, 3}},
      {"qj", {Cmd::Align, 4}},
      {"f", {Cmd::Font, 0}},
      {"pnf", {Cmd::Font, 0}},
      {"fs", {Cmd::FontSize, 0}},
      {"expnd", {Cmd::Expand, 0}},
      {"b", {Cmd::Toggle, kBold}},
      {"i", {Cmd::Toggle, kItalic}},
      {"ul", {Cmd::Toggle, kUnderline}},
      {"caps", {Cmd::Toggle, kCaps}},
      {"smcaps", {Cmd::Toggle, kSmallCaps}},
      {"outl", {Cmd::Toggle, kOutline}},
      {"shad", {Cmd::Toggle, kShadow}},
      {"uld", {Cmd::UnderlineOn, 0}},
      {"uldb", {Cmd::UnderlineOn, 0}},
      {"ulw", {Cmd::UnderlineOn, 0}},
      {"ulnone", {Cmd::UnderlineOff, 0}},
      {"plain", {Cmd::Plain, 0}},
      {"cf", {Cmd::ForeColor, 0}},
      {"cb", {Cmd::BackColor, 0}},
      {"par", {Cmd::Par, 0}},
      {"line", {Cmd::Special, 0x2028}},  // a line break inside the paragraph
      {"\n", {Cmd::Par, 0}},
      {"\r", {Cmd::Par, 0}},
      {"\x03", {Cmd::Par, 0}},
      {"tab", {Cmd::Tab, 0}},
      {"emdash", {Cmd::Special, 0x2014}},
      {"endash", {Cmd::Special, 0x2013}},
      {"bullet", {Cmd::Special, 0x2022}},
      {"lquote", {Cmd::Special, '\''}},
      {"rquote", {Cmd::Special, '\''}},
      {"ldblquote", {Cmd::Special, '"'}},
      {"rdblquote", {Cmd::Special, '"'}},
      {"{", {Cmd::Literal, '{'}},
      {"}", {Cmd::Literal, '}'}},
      {"\\", {Cmd::Literal, '\\'}},
      {"'", {Cmd::Hex, 0}},
      {"u", {Cmd::Unicode, 0}},
      {"chdate", {Cmd::Date, 0}},
      {"chdpl", {Cmd::Date, 0}},
      {"chdpa", {Cmd::Date, 0}},
      {"chtime", {Cmd::Time, 0}},
  };
  return table;
}

void LowerAscii(std::string& word) {
  for (char& ch : word)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
}

CFAString Unit(char16_t unit) { return CFAString(std::u16string(1, unit)); }

// The words the reader knows are short; this spares the per-word copy when
// a style's words are carried out again.
std::string Ascii(const CFAString& word) {
  std::string s;
  s.reserve(static_cast<size_t>(word.GetLength()));
  for (char16_t u : word.View()) s.push_back(static_cast<char>(RtfModule::Char(u)));
  return s;
}

}  // namespace

// The text is copied into m_Text first, because the views taken here and in Command point into it.
// With a null target the tables and states are still built, and nothing is written.
void RtfParser::parse(const CFAString& text, int start, RtfTarget* target) {
  m_Text = text;
  const std::u16string_view t = m_Text.View();
  const int len = RtfModule::Length(t);
  m_Pos = start < 0 ? 0 : (start > len ? len : start);
  m_Target = target;
  m_ReplayBudget = kReplayWordsPerChar * len + kReplayWordsBase;
  if (m_Target && !m_Target->PreProcess()) return;

  std::string word;
  while (m_Pos < len) {
    const char16_t unit = t[m_Pos++];
    const unsigned char c = RtfModule::Char(unit);
    switch (c) {
      case '\r':
      case '\n':
      case 0:
      case 0x03:
        break;
      case '{':
        OpenGroup();
        break;
      case '}':
        if (!CloseGroup()) return;
        break;
      case '\\': {
        int param = 0;
        RtfModule::ParseCommand(t, m_Pos, word, param);
        // One space after a control word only ends it and is not text: "\b one" writes "one". It
        // has to go before SkipBinary, whose count starts at the data itself.
        if (m_Pos < len && RtfModule::Char(t[m_Pos]) == ' ') ++m_Pos;
        LowerAscii(word);
        // Kept out of the table because Command does nothing before the first group, while binary
        // data must be stepped over in any case: a brace or backslash among its bytes would be
        // read as markup.
        if (word.size() == 3 && word == "bin")
          RtfModule::SkipBinary(t, m_Pos, param);
        else
          Command(word, param);
        break;
      }
      default:
        // An unescaped byte of 0x80 or more is treated like a hexadecimal escape, so it is decoded
        // in the current encoding.
        if (c >= 0x80) {
          word.assign(1, '\'');
          Command(word, c);
        } else {
          Write(c);
        }
        break;
    }
  }
  if (m_Target) m_Target->PostProcess();
}

// A new group starts with the formatting around it and changes only its own copy. With the limit
// at 1000, 1002 opening braces give 1000 records and m_SharedGroups 2; the next two closing braces
// restore m_LimitState, and the third pops a record.
void RtfParser::OpenGroup() {
  if (m_States.empty()) {
    m_States.push_back(std::make_unique<RtfState>());
  } else if (m_States.size() >= static_cast<size_t>(kMaxGroupDepth)) {
    // Past the limit only the depth is counted; the state as the first of
    // these groups opened is kept, and every one of them restores it.
    if (m_SharedGroups++ == 0) m_LimitState.reset(m_States.back()->Clone());
  } else {
    m_States.push_back(std::unique_ptr<RtfState>(m_States.back()->Clone()));
  }
}

bool RtfParser::CloseGroup() {
  if (m_States.empty()) return false;
  // A bullet set or cleared inside the group outlives it.
  const bool bullet = m_States.back()->m_Bullet;
  // Counted groups are the innermost, so they close before any record is popped. Each takes a
  // fresh clone, as m_LimitState is needed until the count reaches zero.
  if (m_SharedGroups > 0) {
    m_States.back().reset(m_LimitState->Clone());
    if (--m_SharedGroups == 0) m_LimitState.reset();
  } else if (m_States.size() >= 2) {
    m_States.pop_back();
  } else {
    // The outermost record is never popped, so text and words after the last brace still have a
    // state, and GetState can return it after the parse.
    return true;
  }
  m_States.back()->m_Bullet = bullet;
  Tell();
  return true;
}

void RtfParser::Tell() {
  if (m_Target && !m_States.empty()) m_Target->setState(m_States.back()->Clone(), true);
}

void RtfParser::write(CFAString text) {
  if (m_Target) m_Target->write(std::move(text));
}

void RtfParser::Write(char16_t unit) {
  if (m_Target) m_Target->write(Unit(unit));
}

void RtfParser::DoCommand(CFAString word, int param) {
  std::string w = Ascii(word);
  LowerAscii(w);
  Command(w, param);
}

// An unknown word is ignored, but the text after it in its group is still written, so a
// destination whose content must not appear needs a table entry or a "\*" before it.
void RtfParser::Command(const std::string& word, int param) {
  if (m_States.empty()) return;
  const auto& table = Commands();
  auto it = table.find(word);
  if (it == table.end()) return;
  const Entry e = it->second;
  const std::u16string_view t = m_Text.View();
  RtfState* state = m_States.back().get();
  bool tell = true;
  switch (e.cmd) {
    case Cmd::Rtf:
      m_Version = param;
      break;
    case Cmd::Charset:
    case Cmd::AnsiCpg:
      state->SetEncoding(word, param);
      break;
    case Cmd::DefLang:
      break;
    case Cmd::DefFont:
      // Only remembered here: the name is looked up when the font table is read, so a "deff" after
      // "fonttbl" does not change the state's font.
      m_DefaultFont = param;
      break;
    case Cmd::FontTable: {
      auto fonts = std::make_unique<RtfFont>();
      // The new table is kept only on success; on failure the old one goes too, and later font
      // words are ignored.
      if (fonts->parse(m_Text, m_Pos)) {
        m_Fonts = std::move(fonts);
        CFAString name = m_Fonts->getFont(m_DefaultFont);
        if (!name.IsEmpty()) state->m_FontName = name;
      } else {
        m_Fonts.reset();
      }
      break;
    }
    case Cmd::ColorTable:
      m_Colors = std::make_unique<RtfColor>();
      m_Colors->parse(m_Text, m_Pos);
      break;
    case Cmd::StyleSheet:
      ParseStyleSheet();
      break;
    case Cmd::Style:
      ApplyStyle(param);
      break;
    case Cmd::Info:
      ParseInfo();
      break;
    case Cmd::PnText:
      RtfModule::IgnoreCommand(t, m_Pos);
      tell = false;
      break;
    case Cmd::SkipGroup:
    case Cmd::Star:
      // In "{\*\pn ...}" the skip stops at once on the backslash of "\pn", and the main loop then
      // carries out that word through the Pn case. Otherwise it stops on the closing brace, which
      // CloseGroup needs.
      RtfModule::IgnoreGroup(t, m_Pos);
      tell = false;
      break;
    case Cmd::Pn:
      RtfModule::ParseBulletCommand(t, m_Pos, state);
      break;
    case Cmd::Pard:
      state->m_Alignment = 1;
      state->m_Bullet = false;
      break;
    case Cmd::Align:
      state->m_Alignment = e.arg;
      break;
    case Cmd::Font:
      if (!m_Fonts) return;
      state->m_FontName = m_Fonts->getFont(param);
      // The font's charset also chooses how escaped bytes are decoded: 128 selects kShiftJIS,
      // while a charset SetEncoding does not know keeps the former encoding.
      state->SetEncoding("fcharset", m_Fonts->getCharset(param));
      break;
    case Cmd::FontSize:
      // The parameter counts half points: 25 gives 12.5.
      state->m_FontSize = param / 2.0;
      break;
    case Cmd::Expand:
      state->m_Expansion = param / 4;
      break;
    case Cmd::Toggle: {
      // A word without a number arrives as 1, so "\b" turns bold on and "\b0" turns it off.
      const bool on = param == 1;
      switch (e.arg) {
        case kBold:
          state->m_Bold = on;
          break;
        case kItalic:
          state->m_Italic = on;
          break;
        case kUnderline:
          state->m_Underline = on;
          break;
        case kCaps:
          state->m_Caps = on;
          break;
        case kSmallCaps:
          state->m_SmallCaps = on;
          break;
        case kOutline:
          state->m_Outline = on;
          break;
        default:
          state->m_Shadow = on;
          break;
      }
      break;
    }
    case Cmd::UnderlineOn:
      state->m_Underline = true;
      break;
    case Cmd::UnderlineOff:
      state->m_Underline = false;
      break;
    case Cmd::Plain:
      state->setPlain();
      break;
    case Cmd::ForeColor:
      state->m_ForeColor = m_Colors ? m_Colors->getColor(param) : RGBColor{0, 0, 0};
      break;
    case Cmd::BackColor:
      state->m_BackColor = m_Colors ? m_Colors->getColor(param) : RGBColor{0, 0, 0};
      break;
    case Cmd::Par:
      write(CFAString(std::u16string(u"\r\n")));
      break;
    case Cmd::Tab:
      write(Unit(u'\t'));
      break;
    case Cmd::Special:
    case Cmd::Literal:
      write(Unit(static_cast<char16_t>(e.arg)));
      break;
    case Cmd::Hex:
      write(state->Decode(m_Text, m_Pos, param));
      tell = false;
      break;
    case Cmd::Unicode: {
      write(RtfState::DecodeUnicode(param));
      // One fallback character follows; a control word or symbol there is
      // skipped whole.
      const int len = RtfModule::Length(t);
      if (m_Pos < len) {
        if (RtfModule::Char(t[m_Pos++]) == '\\') {
          std::string skipped;
          int ignored = 0;
          RtfModule::ParseCommand(t, m_Pos, skipped, ignored);
        }
      }
      tell = false;
      break;
    }
    case Cmd::Date:
    case Cmd::Time: {
      // The local time of reading, unpadded: seven seconds after five past nine gives "9:5:7".
      GDateTime* now = g_date_time_new_now_local();
      char buf[64];
      if (e.cmd == Cmd::Date)
        std::snprintf(buf, sizeof buf, "%d/%d/%d", g_date_time_get_month(now),
                      g_date_time_get_day_of_month(now), g_date_time_get_year(now));
      else
        std::snprintf(buf, sizeof buf, "%d:%d:%d", g_date_time_get_hour(now),
                      g_date_time_get_minute(now), g_date_time_get_second(now));
      g_date_time_unref(now);
      write(CFAString(buf));
      break;
    }
  }
  if (tell) Tell();
}

RtfStyleSheet* RtfParser::Style(int number) const {
  auto it = m_StyleByNumber.find(number);
  return it == m_StyleByNumber.end() ? nullptr : it->second;
}

// Collects the chain from the style towards its bases, then replays it backwards so that the
// derived style's words come last and win: style 3 based on 2 based on 1 runs as 1, 2, 3.
// m_Applying is cleared only in the outermost call, so a style named again during a replay is not
// run twice and a cycle of bases ends.
void RtfParser::ApplyStyle(int number) {
  if (m_StyleNesting >= kMaxStyleNesting || m_ReplayBudget <= 0) return;
  if (m_StyleNesting == 0) m_Applying.clear();
  // The entry and its chain of base styles, each at most once; every entry
  // looked at is charged to the budget like a word.
  std::vector<RtfStyleSheet*> chain;
  for (int n = number; m_ReplayBudget > 0 && !m_Applying.count(n);) {
    --m_ReplayBudget;
    RtfStyleSheet* entry = Style(n);
    if (!entry) break;
    m_Applying.insert(n);
    chain.push_back(entry);
    if (entry->m_Base == RtfStyleSheet::kNoStyle || entry->m_Base == n) break;
    n = entry->m_Base;
  }
  ++m_StyleNesting;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const long long words = static_cast<long long>((*it)->m_Words.size());
    // A style runs whole or not at all. With 10 words left, a style of 12 is refused and the
    // budget drops to 0, which turns away every later ApplyStyle call in this parse.
    if (words > m_ReplayBudget) {
      g_debug("RTF: style replays exceed their budget; the rest is ignored");
      m_ReplayBudget = 0;
      break;
    }
    // Charged before the replay, because styles applied from within it draw on the same budget.
    m_ReplayBudget -= words;
    (*it)->Apply(this);
  }
  --m_StyleNesting;
}

void RtfParser::ParseStyleSheet() {
  const std::u16string_view t = m_Text.View();
  const int len = RtfModule::Length(t);
  while (m_Pos < len) {
    const unsigned char c = RtfModule::Char(t[m_Pos++]);
    if (c == '{') {
      auto entry = std::make_unique<RtfStyleSheet>();
      entry->parse(m_Text, m_Pos);
      // The first entry with a number wins; a later duplicate stays in m_Styles but is not found
      // by number. The raw pointer survives growth of the vector, as only the unique_ptr moves.
      m_StyleByNumber.emplace(entry->m_Number, entry.get());
      m_Styles.push_back(std::move(entry));
    } else if (c == '}') {
      // Left unread for the main loop, which then closes the style sheet's group.
      --m_Pos;
      return;
    }
  }
}

void RtfParser::ParseInfo() { RtfModule::IgnoreGroup(m_Text.View(), m_Pos); }
