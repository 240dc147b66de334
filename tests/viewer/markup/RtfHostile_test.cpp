// Hostile RTF: every text ends, the state stack stays bounded and style
// replays cannot multiply the work.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RtfRecorder.h"
#include "viewer/markup/RtfParser.h"

namespace {

using lt::test::RtfRecorder;

// Counts the calls without keeping anything.
class CountingTarget : public RtfTarget {
 public:
  void Export(RtfTarget*) override {}
  bool PostProcess() override {
    ++posts;
    return true;
  }
  bool PreProcess() override { return true; }
  void setState(RtfState* state, bool) override {
    delete state;
    ++states;
  }
  void write(CFAString text) override { chars += text.GetLength(); }
  void setBullet() override {}
  CFAString getText() override { return CFAString(); }
  long long states = 0;
  long long chars = 0;
  int posts = 0;
};

TEST(RtfHostile, BinaryCountsOutsideTheText) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"{\\bin-5 abc}", "abc"},
      {"{a\\bin999999999 xyz", "a"},
      {"{a\\bin2147483647 xyz", "a"},
      {"{a{\\*\\x\\bin999999999 }}b", "a"},
      {"{a\\'", "a"},
      {"{a\\u", "a\x01"},  // no number: unit 1, and no fallback to skip
  };
  for (const Case& c : cases) {
    RtfParser parser;
    RtfRecorder recorder;
    parser.parse(CFAString(c.text), 0, &recorder);
    EXPECT_EQ(recorder.Utf8(), c.written) << c.text;
    EXPECT_EQ(recorder.Count(RtfRecorder::Kind::Post), 1) << c.text;
  }
}

TEST(RtfHostile, StyleLoopsEnd) {
  struct Case {
    const char* sheet;
    int use;
  };
  const Case cases[] = {
      {"{\\s1\\sbasedon1\\b Self;}", 1},
      {"{\\s1\\sbasedon2\\b One;}{\\s2\\sbasedon1\\i Two;}", 1},
      // A style whose own words apply it again ("S" is stored as a word).
      {"{\\s1\\S1\\b Again;}", 1},
      {"{\\s1\\S2\\b One;}{\\s2\\S1\\sbasedon1\\i Two;}", 2},
  };
  for (const Case& c : cases) {
    RtfParser parser;
    CountingTarget target;
    const std::string text =
        std::string("{{\\stylesheet") + c.sheet + "}\\s" + std::to_string(c.use) + " x}";
    parser.parse(CFAString(text.c_str()), 0, &target);
    EXPECT_EQ(target.posts, 1) << c.sheet;
    EXPECT_LT(target.states, 20) << c.sheet;
    EXPECT_TRUE(parser.GetState()->m_Bold) << c.sheet;
  }
}

TEST(RtfHostile, LongStyleChainsNeitherRecurseNorMultiply) {
  // 1,000 styles, each based on the one before, then used 4,000 times:
  // without a limit that is 8 million state changes and 4 million steps
  // along the chain, about 200 for every character of the text.
  const int kStyles = 1000, kUses = 4000;
  std::string text = "{{\\stylesheet";
  for (int i = 0; i < kStyles; ++i) {
    text += "{\\s" + std::to_string(i) + "\\sbasedon" + std::to_string(i - 1) + "\\b\\S" +
            std::to_string(i + 1) + " n;}";
  }
  text += "}";
  for (int i = 0; i < kUses; ++i) text += "\\s" + std::to_string(kStyles - 1) + " ";
  text += "x}";
  RtfParser parser;
  CountingTarget target;
  parser.parse(CFAString(text.c_str()), 0, &target);
  EXPECT_EQ(target.posts, 1);
  const long long len = static_cast<long long>(text.size());
  EXPECT_LE(target.states,
            RtfParser::kReplayWordsPerChar * len + RtfParser::kReplayWordsBase + len);
  EXPECT_GT(target.states, kUses);  // styles are still applied

  // One style of many words used over and over: the replays, and the states
  // the target is told of, stay within a few per character of the text.
  std::string wide = "{{\\stylesheet{\\s1";
  for (int i = 0; i < 20000; ++i) wide += "\\b";
  wide += " w;}}";
  for (int i = 0; i < 10000; ++i) wide += "\\s1 ";
  wide += "x}";
  RtfParser wideParser;
  CountingTarget wideTarget;
  wideParser.parse(CFAString(wide.c_str()), 0, &wideTarget);
  EXPECT_LE(wideTarget.states, 4 * static_cast<long long>(wide.size()));

  // Styles that only apply the next one: the replays nest no deeper than
  // kMaxStyleNesting, so the last style's bold is never reached.
  const int kNested = 100000;
  std::string nested = "{{\\stylesheet";
  for (int i = 0; i < kNested; ++i)
    nested += "{\\s" + std::to_string(i) + "\\S" + std::to_string(i + 1) + ";}";
  nested += "{\\s" + std::to_string(kNested) + "\\b;}}\\s0 x}";
  RtfParser deep;
  CountingTarget deepTarget;
  deep.parse(CFAString(nested.c_str()), 0, &deepTarget);
  EXPECT_EQ(deepTarget.posts, 1);
  EXPECT_FALSE(deep.GetState()->m_Bold);
}

TEST(RtfHostile, MegabyteOfOpenBracesKeepsTheStackBounded) {
  const std::string opens(1 << 20, '{');
  RtfParser parser;
  RtfRecorder recorder;
  parser.parse(CFAString(opens.c_str()), 0, &recorder);
  EXPECT_EQ(parser.GetStackDepth(), RtfParser::kMaxGroupDepth);
  EXPECT_EQ(recorder.Trace(), "P E");

  // Groups past the limit still balance: every "}" closes one group.
  const int kGroups = 3000;
  std::string text = std::string(kGroups, '{') + "\\b a" + std::string(kGroups - 1, '}') + "b";
  RtfParser balanced;
  RtfRecorder runs;
  balanced.parse(CFAString(text.c_str()), 0, &runs);
  EXPECT_EQ(balanced.GetStackDepth(), 1);
  EXPECT_EQ(runs.Count(RtfRecorder::Kind::State), 1 + kGroups - 1);
  ASSERT_NE(runs.LastState(), nullptr);
  EXPECT_FALSE(runs.LastState()->m_Bold);
  EXPECT_EQ(runs.Utf8(), "ab");
}

TEST(RtfHostile, GroupsPastTheLimitRestoreTheirStateAtTheirEnd) {
  // n opening braces, then groups that set bold, then as many closing
  // braces and "w": the bold never outlives its group, whatever the depth,
  // and the stack never grows past the limit.
  struct Case {
    int depth;
    const char* text;  // what stands between the opening and closing braces
    const char* all;   // the letters written
    const char* bold;  // those of them written bold
  };
  const Case cases[] = {
      {10, "{\\b x}y{\\b z}", "xyzw", "xz"},
      {RtfParser::kMaxGroupDepth - 1, "{\\b x}y{\\b z}", "xyzw", "xz"},
      {RtfParser::kMaxGroupDepth + 1, "{\\b x}y{\\b z}", "xyzw", "xz"},
      {3 * RtfParser::kMaxGroupDepth, "{\\b x}y{\\b z}", "xyzw", "xz"},
      {RtfParser::kMaxGroupDepth - 3, "{\\b x{\\i v}u}y", "xvuyw", "xvu"},
      // Past the limit every closing brace puts back the state at the limit:
      // u loses the bold of the group around it, but nothing leaks out.
      {3 * RtfParser::kMaxGroupDepth, "{\\b x{\\i v}u}y", "xvuyw", "xv"},
      {3 * RtfParser::kMaxGroupDepth, "\\b x", "xw", "x"},
  };
  for (const Case& c : cases) {
    const std::string text = "{\\rtf1 " + std::string(size_t(c.depth), '{') + c.text +
                             std::string(size_t(c.depth), '}') + "w}";
    RtfParser parser;
    RtfRecorder recorder;
    parser.parse(CFAString(text.c_str()), 0, &recorder);
    std::string bold, all;
    for (const RtfRecorder::Run& run : recorder.Runs()) {
      const std::string letters = CFAString(run.text).GetUtf8();
      all += letters;
      if (run.state.m_Bold) bold += letters;
    }
    EXPECT_EQ(all, c.all) << c.depth << " " << c.text;
    EXPECT_EQ(bold, c.bold) << c.depth << " " << c.text;
    EXPECT_LE(parser.GetStackDepth(), RtfParser::kMaxGroupDepth);
  }
}

TEST(RtfHostile, OverlongWordsDoNothingAndLongNumbersAreClamped) {
  // The word of a million letters is dropped; "b" with a number past int is
  // "b" with INT_MAX (bold off), "fs" with a hundred thousand digits the
  // largest size.
  std::string text = "{\\" + std::string(1 << 20, 'b') + " a\\b1 \\b99999999999 b\\fs" +
                     std::string(100000, '9') + " c}";
  RtfParser parser;
  RtfRecorder recorder;
  parser.parse(CFAString(text.c_str()), 0, &recorder);
  EXPECT_EQ(recorder.Utf8(), "abc");
  const std::vector<RtfRecorder::Run> runs = recorder.Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(runs[1].state.m_Bold);
  EXPECT_GT(runs[2].state.m_FontSize, 1e8);
}

}  // namespace
