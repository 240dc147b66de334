// Loading and saving a 5,000-book library with 10 KB covers (about 70 MB of
// XML) with LTLibraryDataManager, against libplist alone on the same bytes:
// plist_from_xml (and freeing the tree) for the load, plist_to_xml of the
// parsed tree for the save. Files go below a temporary folder removed at exit.
#include <benchmark/benchmark.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/LTLibraryDataManager.h"
#include "tests/support/OpzWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBooks = 5000;
// 5,000 covers of 10,240 bytes make 51.2 MB raw; as base64 in the XML, four characters for three
// bytes, they grow to about 68 MB, nearly the whole file.
constexpr std::size_t kCoverSize = 10 * 1024;

struct Fixture {
  std::string dir;
  LibraryData library;
  std::string xml;  // the saved file
};
Fixture* g_fixture = nullptr;

// Pseudo-random bytes from a linear congruential generator modulo 2^64. The top eight bits are
// taken because the low bits of such a generator repeat after short periods. The same seed gives
// the same cover in every run: seed 0 starts with byte 20.
std::string Cover(std::uint64_t state) {
  std::string s(kCoverSize, '\0');
  for (char& c : s) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    c = static_cast<char>(state >> 56);
  }
  return s;
}

Fixture* Make() {
  auto* f = new Fixture;
  std::string tmpl = (fs::temp_directory_path() / "lt-bench-library-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl itself, so the folder's name is valid only after this
  // call.
  if (!mkdtemp(tmpl.data())) return nullptr;
  f->dir = tmpl;
  // Must come before the first library call, so that the save and the later loads use the
  // temporary folder, not the user's own library.
  setenv("XDG_DATA_HOME", f->dir.c_str(), 1);

  f->library.category = InfoCategory::createRootCategory("");
  auto shelf = InfoCategory::initWithName("My Pagefolds", f->library.category.get());
  std::shared_ptr<InfoCategory> group;
  for (int i = 0; i < kBooks; ++i) {
    // Round 0 makes the first group, so group is set before its use below. There are 50 groups in
    // all: book 250, for example, goes into "Shelf 200".
    if (i % 100 == 0) group = InfoCategory::initWithName("Shelf " + std::to_string(i), shelf.get());
    auto book = InfoBook::initWithCategoryUUID(group->uuid());
    book->setTitle("Book number " + std::to_string(i));
    book->setUrl("http://books.example.com/library/book" + std::to_string(i) + ".opz");
    book->setPath("/home/reader/Documents/Books/book" + std::to_string(i) + ".opz");
    book->setBookID("book" + std::to_string(i));
    book->setOpfName("book.opf");
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, \x01
    // would swallow the 12, and further on the D of DisplayURL. The h of http is no hex digit, so
    // no split is needed there.
    book->setParamData(
        "SubID\x01"
        "12\x01"
        "DisplayURL\x01http://h/b.opz");
    book->setThumbnail(std::make_shared<std::string>(Cover(static_cast<std::uint64_t>(i))));
    book->setAddDate(lt::library::LibNow());
    book->setSize(1 << 24);
    group->addBook(book);
  }
  if (!LTLibraryDataManager::saveLibraryData(&f->library)) return nullptr;
  // Read back from the saved file, so libplist parses the very bytes that BM_LoadLibrary loads.
  f->xml = lt::test::ReadFileBytes(*LTLibraryDataManager::GetMacLTLibXMLPath());
  return f;
}

void BM_PlistFromXml(benchmark::State& state) {
  for (auto _ : state) {
    plist_t root = nullptr;
    plist_from_xml(g_fixture->xml.data(), static_cast<uint32_t>(g_fixture->xml.size()), &root);
    if (!root) state.SkipWithError("parse failed");
    plist_free(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_fixture->xml.size()));
}
BENCHMARK(BM_PlistFromXml)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loaded library is destroyed at the end of each iteration, inside the timing, as the tree is
// freed in BM_PlistFromXml.
void BM_LoadLibrary(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<LibraryData> data = LTLibraryDataManager::loadLibraryData();
    if (!data || !data->category) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_fixture->xml.size()));
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlistToXml(benchmark::State& state) {
  plist_t root = nullptr;
  // Parsed once outside the loop, so only the writing is timed.
  plist_from_xml(g_fixture->xml.data(), static_cast<uint32_t>(g_fixture->xml.size()), &root);
  for (auto _ : state) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml) state.SkipWithError("serialisation failed");
    plist_to_xml_free(xml);
  }
  plist_free(root);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_fixture->xml.size()));
}
BENCHMARK(BM_PlistToXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLibrary(benchmark::State& state) {
  for (auto _ : state)
    if (!LTLibraryDataManager::saveLibraryData(&g_fixture->library))
      state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_fixture->xml.size()));
}
BENCHMARK(BM_SaveLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// One shelf holding 50,000 books without covers: placing each book, listing
// them for the save and rebuilding the shelf must stay linear in the count.
const std::string& CrowdedShelfXml() {
  // Built once, by whichever benchmark asks first. Both ask before their timed loop, so the
  // building isn't measured.
  static const std::string xml = [] {
    LibraryData library;
    library.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", library.category.get());
    // At this count a search through the books already placed would cost about 1.25 billion
    // comparisons, which would stand out clearly against the libplist figure.
    for (int i = 0; i < 50000; ++i) {
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      book->setTitle("Book number " + std::to_string(i));
      shelf->addBook(book);
    }
    return LTLibraryDataManager::SerializeLibrary(library).value_or("");
  }();
  return xml;
}

void BM_PlistFromXmlCrowdedShelf(benchmark::State& state) {
  const std::string& xml = CrowdedShelfXml();
  for (auto _ : state) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root) state.SkipWithError("parse failed");
    plist_free(root);
  }
}
BENCHMARK(BM_PlistFromXmlCrowdedShelf)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parses from memory, so unlike BM_LoadLibrary no file reading is included.
void BM_ParseCrowdedShelf(benchmark::State& state) {
  const std::string& xml = CrowdedShelfXml();
  for (auto _ : state) {
    std::optional<LibraryData> data = LTLibraryDataManager::ParseLibrary(xml);
    if (!data || !data->category) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_ParseCrowdedShelf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows; a mistyped one ends the run before the costly
  // fixture is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_fixture = Make();
  if (!g_fixture) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  // With the error code, a failed removal doesn't throw and the exit status stays 0.
  fs::remove_all(g_fixture->dir, ec);
  delete g_fixture;
  benchmark::Shutdown();
  return 0;
}
