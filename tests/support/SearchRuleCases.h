// The search's one matching rule as every page type follows it: a short
// text and the queries, with their options, each page type must answer with
// the same number of hits. A page type writes the lines with its own line
// break (a forced break in a text box, <br>, a new line of a PDF page).
#pragma once
#include <string>
#include <vector>

namespace lt::test {

// UTF-8. Only characters a common font draws, so that a PDF page holds
// them as text.
inline const std::vector<std::string> kRuleLines = {
    "Un CAFÉ, un café, ΣΟΦΙΑ et λογος.",
    "STRAẞE, Straße, strasse; ﬁle.",
    "the blue",
    "heron flies.",
};

struct RuleCase {
  const char* query;  // UTF-8
  bool matchCase, wholeWord;
  int hits;
};

inline const std::vector<RuleCase> kRuleCases = {
    {"café", false, false, 2},       {"CAFE\xcc\x81", false, false, 2},  // a combining accent
    {"σοφια", false, false, 1},      {"λογοσ", false, false, 1},         // final sigma
    {"straße", false, false, 3},     {"STRASSE", false, false, 3},
    {"Straße", true, false, 1},      {"FILE", false, true, 1},  // the ligature's letters
    {"stra", false, true, 0},        {"λογο", false, true, 0},
    {"blue heron", false, false, 1},  // across the line break
    {"blue heron", true, true, 1},
};

}  // namespace lt::test
