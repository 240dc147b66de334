// RtfParser: reads the RTF text of a text box in one pass, keeps a stack of
// RtfState records that follows the groups, carries out the control words it
// knows and drives an RtfTarget with the plain text and every state change.
// Hostile text cannot make it run long or deep: each step consumes input,
// groups past kMaxGroupDepth are only counted (each restores, at its end,
// the state kept as the first of them opened), and style replays are cut
// by a visited set, a nesting limit and a budget of words.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "viewer/core/FAString.h"
#include "viewer/markup/RtfColor.h"
#include "viewer/markup/RtfFont.h"
#include "viewer/markup/RtfState.h"
#include "viewer/markup/RtfStyleSheet.h"
#include "viewer/markup/RtfTarget.h"

class RtfParser {
 public:
  // Open groups that get a state of their own. Deeper ones are counted:
  // they change the deepest state, and each of their closing braces puts
  // back the state kept as the first of them opened, so nothing set inside
  // them outlives the groups past the limit.
  static constexpr int kMaxGroupDepth = 1000;
  // Styles applied from within a style's own words, at most this deep.
  static constexpr int kMaxStyleNesting = 8;
  // Style words carried out in one parse, at most kReplayWordsPerChar per
  // character of the text plus kReplayWordsBase: enough for any real style
  // sheet, and it keeps long chains of base styles used over and over from
  // taking time that grows with the square of the text.
  static constexpr long long kReplayWordsPerChar = 2;
  static constexpr long long kReplayWordsBase = 65536;

  RtfParser() = default;
  RtfParser(const RtfParser&) = delete;
  RtfParser& operator=(const RtfParser&) = delete;
  ~RtfParser() = default;

  // Reads text from start to its end into target: PreProcess, then the text
  // and states, then PostProcess (not called when a closing brace finds no
  // group at all).
  void parse(const CFAString& text, int start, RtfTarget* target);
  // Carries out one control word or symbol (compared lower-cased) with its
  // parameter on the current state; nothing before the first group.
  void DoCommand(CFAString word, int param);
  // Passes text to the target, when there is one.
  void write(CFAString text);
  // Applies style number (its base styles first).
  void ApplyStyle(int number);
  // Reads the style sheet, the position just after the word "stylesheet".
  void ParseStyleSheet();
  // Skips the rest of the information group.
  void ParseInfo();
  void version() {}

  // What the reading left behind.
  RtfState* GetState() const { return m_States.empty() ? nullptr : m_States.back().get(); }
  int GetStackDepth() const { return static_cast<int>(m_States.size()); }
  const RtfColor* GetColorTable() const { return m_Colors.get(); }
  const RtfFont* GetFontTable() const { return m_Fonts.get(); }
  int GetStyleCount() const { return static_cast<int>(m_Styles.size()); }
  int GetVersion() const { return m_Version; }
  int GetDefaultFont() const { return m_DefaultFont; }

 private:
  void Command(const std::string& word, int param);
  void Tell();
  void Write(char16_t unit);
  void OpenGroup();
  // False when there was no group to close.
  bool CloseGroup();
  RtfStyleSheet* Style(int number) const;

  RtfTarget* m_Target = nullptr;
  int m_DefaultFont = 0;
  CFAString m_Text;
  int m_Pos = 0;
  int m_Version = 0;
  std::unique_ptr<RtfColor> m_Colors;
  std::unique_ptr<RtfFont> m_Fonts;
  std::vector<std::unique_ptr<RtfState>> m_States;  // the last is current
  long m_SharedGroups = 0;                          // open groups past kMaxGroupDepth
  std::unique_ptr<RtfState> m_LimitState;           // the state as the first of them opened
  std::vector<std::unique_ptr<RtfStyleSheet>> m_Styles;
  std::unordered_map<int, RtfStyleSheet*> m_StyleByNumber;  // first entry of each number
  std::unordered_set<int> m_Applying;  // styles applied by the current top-level "s"
  int m_StyleNesting = 0;
  long long m_ReplayBudget = 0;  // style words that may still be carried out
};
