// Reading the cover of a 300 MB book package held in memory with Extractor
// (header, trailer search, table, inflating the 1 MiB thumbnail and writing
// it below the temporary-files folder), against zlib alone inflating that
// entry's stream into memory. Files go below a temporary folder removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "library/Extractor.h"
#include "tests/support/OpzWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCoverSize = 1 << 20;
constexpr int kOtherEntries = 299;
constexpr std::size_t kOtherSize = 1 << 20;  // about 300 MB in all

struct Fixture {
  std::string dir;
  std::shared_ptr<const std::string> package;
  std::string coverStream;
};
Fixture* g_fixture = nullptr;

// Bytes that compress about as well as a picture's pixels in a lossless format.
std::string PictureBytes(std::size_t n, std::uint64_t state) {
  std::string s(n, '\0');
  unsigned char last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    if (((state >> 59) & 3) == 0) last = static_cast<unsigned char>(state >> 33);
    s[i] = static_cast<char>(last + ((state >> 45) & 3));
  }
  return s;
}

Fixture* Make() {
  auto* f = new Fixture;
  std::string tmpl = (fs::temp_directory_path() / "lt-bench-cover-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return nullptr;
  f->dir = tmpl;
  fs::create_directories(f->dir + "/config");
  setenv("XDG_CONFIG_HOME", (f->dir + "/config").c_str(), 1);
  lt::test::WriteFileBytes(f->dir + "/config/com.quillmark.macltlib.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>TempFilesPath</key><string>" +
                               f->dir + "/temp/</string></dict></plist>");

  lt::test::OpzWriter w;
  w.bookFolder = "bigbook";
  w.thumbnailName = "cover.png";
  w.Add("images", "");
  w.Add("images/cover.png", PictureBytes(kCoverSize, 7));
  // The pages are never read: stored as they are, not compressed.
  const std::string page = PictureBytes(kOtherSize, 11);
  for (int i = 0; i < kOtherEntries; ++i) {
    lt::test::OpzEntry e;
    e.name = "pages/p" + std::to_string(i) + ".flp";
    e.sizeField = static_cast<std::int32_t>(kOtherSize);
    e.rawData = page;
    w.entries.push_back(std::move(e));
  }
  lt::test::OpzLayout layout;
  auto bytes = std::make_shared<std::string>(w.Build(&layout));
  f->coverStream = bytes->substr(layout.entries[1].dataStart, layout.entries[1].dataSize);
  f->package = std::move(bytes);
  return f;
}

void BM_ZlibInflateCoverOnly(benchmark::State& state) {
  std::string out(kCoverSize, '\0');
  const std::string& s = g_fixture->coverStream;
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCoverSize));
}
BENCHMARK(BM_ZlibInflateCoverOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExtractorCover(benchmark::State& state) {
  for (auto _ : state) {
    Extractor ex;
    ex.setInOPZData(g_fixture->package);
    if (!ex.getThumbnail()) state.SkipWithError("no thumbnail");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCoverSize));
}
BENCHMARK(BM_ExtractorCover)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_fixture = Make();
  if (!g_fixture) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove_all(g_fixture->dir, ec);
  delete g_fixture;
  benchmark::Shutdown();
  return 0;
}
