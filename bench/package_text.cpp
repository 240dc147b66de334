// Reading a package document whose description is 15 MB or 60 MB of short
// lines (a letter and a line feed: the parser hands each line over as a
// piece of its own), against the same bytes on one line (a space for each
// line feed), in the same run (BM_ReadPackageText). The 15 MB document is
// read; the 60 MB one holds more text than a package document may
// (lt::limits::kMaxPackageTextBytes) and is refused. "peak_MB" is how far
// the process's resident size rose above where it stood before the read
// (the kernel's peak mark is reset first). The floor: expat alone on the
// same bytes in memory, its text appended to one string (BM_ExpatAlone).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/TestEnv.h"
#include "viewer/package/XML.h"

namespace {

std::string Document(long long megabytes, bool lines) {
  std::string text = "<?xml version=\"1.0\"?>\n<package><metadata><title>T</title><description>";
  const std::string line = lines ? "a\n" : "a ";
  while (text.size() < static_cast<std::size_t>(megabytes) * 1000000) text += line;
  text += "</description></metadata><manifest/><spine/></package>\n";
  return text;
}

std::string WriteDocument(long long megabytes, bool lines) {
  const std::string text = Document(megabytes, lines);
  const std::string path = lt::test::MakeTempDir("packagetext") + "/book.opf";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

double StatusMb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0;
}

void BM_ReadPackageText(benchmark::State& state) {
  const PPx::CFString path =
      PPx::CFString::FromUtf8(WriteDocument(state.range(0), state.range(1) != 0));
  double peak = 0;
  bool read = false;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);  // what an earlier read freed goes back to the system
    const double before = StatusMb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    state.ResumeTiming();
    {
      CXML xml;
      read = xml.Open(path, PPx::CFString(), nullptr);
    }
    state.PauseTiming();
    peak = std::max(peak, StatusMb("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
  state.SetLabel(read ? "read" : "refused");
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1000000);
}
BENCHMARK(BM_ReadPackageText)
    ->ArgsProduct({{15, 60}, {1, 0}})
    ->ArgNames({"MB", "lines"})
    ->Unit(benchmark::kMillisecond);

void BM_ExpatAlone(benchmark::State& state) {
  const std::string text = Document(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::string kept;
    XML_SetUserData(parser, &kept);
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int length) {
      static_cast<std::string*>(data)->append(s, static_cast<std::size_t>(length));
    });
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK)
      state.SkipWithError("not parsed");
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(kept);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1000000);
}
BENCHMARK(BM_ExpatAlone)
    ->ArgsProduct({{15, 60}, {1, 0}})
    ->ArgNames({"MB", "lines"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
