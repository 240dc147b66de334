// Unpacking a generated 200 MB, 2,000-entry OPZ archive with ExtractBook,
// against zlib alone inflating the same entry streams (no file writes) as the
// baseline. The archive is made once, in the fresh HOME removed at exit.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/ExtractBook.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 2000;
constexpr std::size_t kEntrySize = 100 * 1024;  // 2,000 x 100 KiB = 200 MiB

struct Fixture {
  std::string dir;
  std::string archive;
  std::vector<std::string> streams;  // each entry's zlib stream
  std::int64_t total = 0;            // inflated bytes
};

// Text-like bytes that compress about as well as book pages do.
std::string PageBytes(std::uint64_t& state) {
  static const char* words[] = {"the ", "page ",  "turns ",         "under ", "a ",    "curl ",
                                "of ",  "light ", "<image src=\"p", "\"/>\n", "text ", "box "};
  std::string s;
  // The last round starts at most one byte short and adds up to 20 (a 13-character word and a
  // 7-digit number), so the text never outgrows the reserve before it is cut to size.
  s.reserve(kEntrySize + 32);
  while (s.size() < kEntrySize) {
    // Unsigned overflow wraps, as this generator needs. The choices below use shifted-down bits
    // because the lowest bits of such a sequence repeat quickly.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    s += words[(state >> 33) % 12];
    if (((state >> 40) & 7) == 0) s += std::to_string((state >> 20) & 0xFFFFF);
  }
  s.resize(kEntrySize);
  return s;
}

Fixture Make() {
  Fixture made;
  Fixture* f = &made;
  f->dir = lt::test::MakeTempDir("bench-opz");
  f->archive = f->dir + "/big.opz";

  lt::test::OpzWriter w;
  w.bookFolder = "bigbook";
  w.packageName = "book.opf";
  w.Add("book.opf", "<package/>");
  std::uint64_t state = 42;
  // Starts at 1 because the package document is the first entry: 1,999 pages of 102,400 bytes make
  // 204,697,600 bytes.
  for (int i = 1; i < kEntries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "pages/%02d/p%04d.flp", i / 100, i);
    w.Add(name, PageBytes(state));
  }
  lt::test::OpzLayout layout;
  w.WriteFile(f->archive, &layout);
  for (const auto& e : w.entries) f->total += static_cast<std::int64_t>(e.data.size());

  std::string bytes = lt::test::ReadFileBytes(f->archive);
  // The streams are cut from the finished archive at the offsets the writer reported, so the
  // baseline inflates the very bytes the extractor reads.
  for (const auto& e : layout.entries) f->streams.push_back(bytes.substr(e.dataStart, e.dataSize));
  return made;
}

// Built on the first call and shared by both benchmarks, which fetch it before their timed loops.
const Fixture& TheFixture() {
  static const Fixture fixture = Make();
  return fixture;
}

void BM_ZlibInflateOnly(benchmark::State& state) {
  const Fixture& f = TheFixture();
  std::unique_ptr<unsigned char[]> out(new unsigned char[1 << 18]);
  for (auto _ : state) {
    for (const std::string& s : f.streams) {
      z_stream z{};
      inflateInit(&z);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
      z.avail_in = static_cast<uInt>(s.size());
      int rc = Z_OK;
      // The 262,144-byte buffer is offered afresh each turn and its old content overwritten. A
      // stream that is cut short or damaged returns something other than Z_OK, which ends the loop
      // and is reported below.
      while (rc == Z_OK) {
        z.next_out = out.get();
        z.avail_out = 1 << 18;
        rc = inflate(&z, Z_NO_FLUSH);
      }
      if (rc != Z_STREAM_END) state.SkipWithError("inflate failed");
      inflateEnd(&z);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetBytesProcessed(state.iterations() * f.total);
}
BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractBook(benchmark::State& state) {
  const Fixture& f = TheFixture();
  std::string dest = f.dir + "/work/";
  for (auto _ : state) {
    // Clearing the previous output is not timed, and every extraction starts with an empty folder.
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    ExtractBook ex;
    int rc = ex.DoExtract(PPx::CFString::FromUtf8(f.archive), PPx::CFString::FromUtf8(dest));
    if (rc != ExtractBook::kExtracted) state.SkipWithError("extraction failed");
  }
  // Both benchmarks count inflated bytes, so their rates compare directly.
  state.SetBytesProcessed(state.iterations() * f.total);
}
BENCHMARK(BM_ExtractBook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
