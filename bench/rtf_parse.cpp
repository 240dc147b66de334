// Reading a generated RTF text (text, formatting, "\'hh" and "\u" escapes,
// a style in use) of 100 KB and 1 MB into a target that keeps nothing,
// against a byte scan of the same buffer that counts braces and backslashes.
#include <benchmark/benchmark.h>

#include <string>

#include "viewer/markup/RtfParser.h"

namespace {

// Measures the parser by itself: MakeRtf generates the input, and this target drops what the
// parser hands it, so no document is built. The byte scan reads the same text and gives the cost
// of merely looking at every character.
class NullTarget : public RtfTarget {
 public:
  void Export(RtfTarget*) override {}
  bool PostProcess() override { return true; }
  bool PreProcess() override { return true; }
  // The state belongs to the target once it is passed in, so it must be deleted here or each call
  // would leak one.
  void setState(RtfState* state, bool) override { delete state; }
  void write(CFAString text) override { benchmark::DoNotOptimize(text); }
  void setBullet() override {}
  CFAString getText() override { return CFAString(); }
};

// Adds whole blocks until size is reached, so the result runs over by up to a block plus the brace
// that closes the opening group. A size below the header's length gives the header and that brace.
std::string MakeRtf(size_t size) {
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}"
      "{\\f1\\froman\\fcharset0 Times;}}\n{\\colortbl;\\red255\\green0\\blue0;"
      "\\red0\\green0\\blue255;}\n{\\stylesheet{\\s0\\fs24 Normal;}"
      "{\\s1\\sbasedon0\\b\\fs32 Heading;}}\n";
  int n = 0;
  while (s.size() < size) {
    s += "\\pard\\s1 Chapter " + std::to_string(++n) + "\\par\n";
    s += "\\pard\\plain\\f0\\fs24 The quick brown fox \\b jumps\\b0  over the \\i lazy\\i0  "
         "dog; caf\\'e9 cr\\'e8me br\\'fbl\\'e9e\\u8212? na\\'efve \\cf1 coloured\\cf0  and "
         "\\ul underlined\\ulnone  words {\\f1\\fs20 in a group} follow.\\par\n"
         "A second paragraph of plain text runs on for a while without any formatting at "
         "all, the way most of a book's text does.\\tab Then a tab\\line and a line.\\par\n";
  }
  s += "}";
  return s;
}

void BM_RtfParse(benchmark::State& state) {
  const std::string rtf = MakeRtf(static_cast<size_t>(state.range(0)));
  const CFAString text(rtf.c_str());
  NullTarget target;
  for (auto _ : state) {
    // A new parser each time keeps one round's state out of the next; the target has no fields and
    // can be shared.
    RtfParser parser;
    parser.parse(text, 0, &target);
    benchmark::DoNotOptimize(parser.GetStackDepth());
  }
  // Counts the generated length, which is a little more than the size asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(rtf.size()));
}

void BM_ByteScan(benchmark::State& state) {
  const std::string rtf = MakeRtf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    long braces = 0, backslashes = 0;
    for (char c : rtf) {
      if (c == '{' || c == '}') ++braces;
      if (c == '\\') ++backslashes;
    }
    benchmark::DoNotOptimize(braces);
    benchmark::DoNotOptimize(backslashes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(rtf.size()));
}

}  // namespace

BENCHMARK(BM_RtfParse)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteScan)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
