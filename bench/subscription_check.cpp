// The subscription check's work on one list: a 1,000-line list checked
// against a 5,000-book library (the snapshot of known addresses, the list's
// checks and decoding, and the scan into offers), against splitting the same
// list into lines and fields alone.
#include <benchmark/benchmark.h>

#include <string>

#include "library/InfoCategory.h"
#include "library/app/SubscriptionCheck.h"

namespace {

constexpr int kBooks = 5000;
constexpr int kLines = 1000;

struct Fixture {
  std::shared_ptr<InfoCategory> root;
  InfoCategory* shelf = nullptr;
  std::string list;
};

const Fixture& Get() {
  static Fixture f = [] {
    Fixture x;
    x.root = InfoCategory::createRootCategory("");
    x.shelf = InfoCategory::initWithName("My Pagefolds", x.root.get()).get();
    for (int i = 0; i < kBooks; ++i) {
      auto book = InfoBook::initWithCategoryUUID(x.shelf->uuid());
      book->setUrl("http://books.example.org/shelf/" + std::to_string(i) + "/Book" +
                   std::to_string(i) + ".opz");
      x.shelf->addBook(book);
    }
    // Every other line names a book of the library (in other letter case).
    for (int i = 0; i < kLines; ++i) {
      const int n = i % 2 ? i : kBooks + i;
      x.list += (i % 2 ? "HTTP://BOOKS.EXAMPLE.ORG/SHELF/" : "http://books.example.org/shelf/") +
                std::to_string(n) + (i % 2 ? "/BOOK" : "/Book") + std::to_string(n) +
                ".opz,1,Publisher,Sub" + std::to_string(i) + ",Title " + std::to_string(i) +
                ",http://books.example.org/info/" + std::to_string(i) +
                ", http://books.example.org/cover/" + std::to_string(i) + ".png\r\n";
    }
    return x;
  }();
  return f;
}

void BM_CheckListAgainstLibrary(benchmark::State& state) {
  const Fixture& f = Get();
  for (auto _ : state) {
    lt::library::KnownAddresses known;
    known.addLibrary(*f.shelf);
    std::string converted;
    std::string_view text;
    lt::library::PrepareListView(f.list, converted, text);
    std::vector<lt::library::CheckFinding> findings;
    bool hasNewBook = false;
    lt::library::ScanList(text, {"P", "S", "http://books.example.org/list.csv"}, known, findings,
                          hasNewBook);
    if (findings.size() != kLines / 2) state.SkipWithError("unexpected findings");
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_CheckListAgainstLibrary)->Unit(benchmark::kMicrosecond);

void BM_SplitListAlone(benchmark::State& state) {
  const Fixture& f = Get();
  for (auto _ : state) {
    std::size_t fields = 0;
    std::string_view text = f.list;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      fields += lt::library::SplitListLine(text.substr(start, end - start)).count;
      start = end + 1;
    }
    benchmark::DoNotOptimize(fields);
  }
}
BENCHMARK(BM_SplitListAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
