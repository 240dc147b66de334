// The shown books of a 5,000-book shelf: the list a shelf's selection or a
// title search gives (the copy of the shelf's books sorted by title, then the
// books whose titles contain "st"), against std::stable_sort of the same
// titles with a plain case-insensitive compare.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "library/app/BookListRules.h"

namespace booklist = lt::library::booklist;

namespace {

constexpr int kBooks = 5000;

std::vector<std::string> Titles() {
  static const char* words[] = {"Stone",   "river", "Last",   "garden", "North", "silent",
                                "Harbour", "Map",   "winter", "Story",  "glass", "Tower"};
  std::mt19937 random(7);
  std::vector<std::string> titles;
  for (int i = 0; i < kBooks; ++i) {
    std::string t;
    for (int w = 0; w < 3; ++w) t += std::string(words[random() % 12]) + (w < 2 ? " " : "");
    titles.push_back(t + " " + std::to_string(random() % 1000));
  }
  return titles;
}

booklist::BookList Books() {
  booklist::BookList books;
  int id = 0;
  for (const std::string& t : Titles()) {
    auto b = InfoBook::initWithUUID(++id);
    b->setTitle(t);
    books.push_back(b);
  }
  return books;
}

void BM_FilterBooksByTitleAndSearch(benchmark::State& state) {
  const booklist::BookList shelf = Books();
  for (auto _ : state) {
    booklist::BookList shown = shelf;
    booklist::SortBooks(shown, "title", true);
    booklist::BookList found = booklist::SearchTitles(shelf, "st");
    benchmark::DoNotOptimize(shown.data());
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_FilterBooksByTitleAndSearch)->Unit(benchmark::kMicrosecond);

void BM_StableSortTitlesBaseline(benchmark::State& state) {
  const std::vector<std::string> titles = Titles();
  for (auto _ : state) {
    std::vector<std::string> sorted = titles;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_StableSortTitlesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
