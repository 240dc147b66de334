// Opening a generated book of n pages: unpack the OPZ archive, parse the
// package document, build its tables, read the content list, build the book's
// contents and number its pages. The baseline inflates the same archive's
// entries in memory with zlib alone. Complexity is reported over n.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/BookStandins.h"
#include "tests/support/GeneratedBook.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/Flipdoc.h"

namespace {

// Each page count is written once and its path remembered, since the library may call a benchmark
// function several times for one argument. The returned reference stays valid as other sizes are
// added, because map nodes do not move.
const std::string& ArchiveFor(int pages) {
  static std::map<int, std::string> archives;
  auto it = archives.find(pages);
  if (it != archives.end()) return it->second;
  const std::string dir = lt::test::MakeTempDir("bench");
  const std::string path = dir + "/book" + std::to_string(pages) + ".opz";
  lt::test::WriteGeneratedBook(path, "book" + std::to_string(pages), pages);
  return archives.emplace(pages, path).first->second;
}

void BM_OpenBook(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string archive = ArchiveFor(pages);
  lt::test::FakePageType image{"image", "image/jpeg;image/jpg", ".jpg,.jpeg"};
  lt::test::FakePageType flp{"flp", "application/x-flp", ".flp"};
  // The factory list is shared and receives the addresses of the two locals above. Emptying it
  // first keeps repeated runs from piling up entries; it is emptied again after the loop, before
  // those locals go out of scope.
  CPluginPageFactory::PageFactories.RemoveAll();
  CPluginPageFactory::PageFactories.AddTail(&image);
  CPluginPageFactory::PageFactories.AddTail(&flp);

  // Time spent in each step, summed over the iterations.
  using Clock = std::chrono::steady_clock;
  double unpack = 0, read = 0, build = 0;
  auto since = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  int run = 0;
  for (auto _ : state) {
    const std::string work = lt::test::MakeTempDir("open") + "/";
    // The clock starts after the directory is made, so unpack_ms leaves that step out while the
    // overall time includes it.
    auto t0 = Clock::now();
    ExtractBook extractor;
    if (extractor.DoExtract(archive.c_str(), work.c_str()) != ExtractBook::kExtracted) {
      state.SkipWithError("unpacking failed");
      break;
    }
    unpack += since(t0);
    auto t1 = Clock::now();
    auto* book = new CCustomOpf;
    book->Hold();
    CContentProvider provider(book->getFlipdoc()->getBookAttribute());
    book->setContentProvider(&provider);
    book->CPL_ReleasingContents(&provider);
    if (!provider.OpenOpfFile(extractor.GetExtractedFileName(), archive.c_str(), nullptr,
                              nullptr)) {
      state.SkipWithError("package not read");
      break;
    }
    read += since(t1);
    auto t2 = Clock::now();
    book->CPL_NewContents(&provider);
    book->getFlipdoc()->ResizeByClientSize(760, 400);
    build += since(t2);
    // A 500-page book has to count 502 here; any other number ends the run with an error instead
    // of timing a wrongly built book.
    if (book->getFlipdoc()->getNumPages() != pages + 2) {
      state.SkipWithError("wrong page count");
      break;
    }
    // The provider is a local of this iteration, so the book is detached from it before it is
    // destroyed.
    book->setContentProvider(nullptr);
    book->Release();

    state.PauseTiming();
    std::filesystem::remove_all(work);
    // Counts completed iterations only; the averages below divide by it and are skipped when the
    // first iteration already failed.
    ++run;
    state.ResumeTiming();
  }
  CPluginPageFactory::PageFactories.RemoveAll();
  state.SetComplexityN(pages);
  if (run > 0) {
    state.counters["unpack_ms"] = unpack / run;
    state.counters["read_ms"] = read / run;
    state.counters["contents_ms"] = build / run;
  }
}

// Inflates every entry of the same book with zlib, in memory only.
void BM_InflateBaseline(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::vector<std::pair<std::string, size_t>> streams;
  for (int i = 1; i <= pages; ++i) {
    const std::string data =
        "<flp>\n<text x=10 y=10>Page " + std::to_string(i) + " of the generated book.</text>\n";
    // Compression happens before the timed loop. The original size is kept beside each stream
    // because uncompress must be given the room for its output.
    streams.emplace_back(lt::test::OpzWriter::Deflate(data), data.size());
  }
  std::string out;
  for (auto _ : state) {
    for (const auto& [stream, size] : streams) {
      out.resize(size);
      // uncompress takes the buffer's capacity in length and overwrites it with the bytes
      // produced, so it is set anew for each stream.
      uLongf length = size;
      uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                 reinterpret_cast<const Bytef*>(stream.data()), stream.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetComplexityN(pages);
}

}  // namespace

BENCHMARK(BM_InflateBaseline)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
// Without a given order the library picks the best-fitting curve, whereas the baseline is fitted
// to a straight line. Real time also counts waiting on the disk.
BENCHMARK(BM_OpenBook)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
