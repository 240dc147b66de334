// A book of text pages for the search tests and benchmarks: a page type
// whose widgets search their page's text literally and append one record
// per page with one hit per occurrence, contents whose type name and
// centerfold flag are chosen per page, and page loads that stay partial
// until the test lets them finish.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pages/PluginPageFactory.h"

class CCustomOpf;

namespace lt::test {

// What one page holds and how it loads.
struct SearchPageText {
  std::string text;
  const char* type = "ContentUrl";
  bool centerfold = false;
  // Threaded loads answer "partly loaded" until *finish is true; null: the
  // page loads at once.
  bool* finish = nullptr;
  bool answer = false;  // the searcher's answer
};

// What the widgets saw.
struct SearchLog {
  std::vector<int> searched;          // page numbers in the order searched
  std::map<int, int> loads;           // threaded load steps per page
  std::function<void(int)> onSearch;  // told each page number as it is searched
};

class SearchTextWidget : public CPageWidget {
 public:
  SearchTextWidget(CPage* page, const SearchPageText* text, SearchLog* log);
  ELoadStatus ThreadedLoad(ILoadThread*) override;
  bool SearchText(bool* stop, CFAString text, bool matchCase, bool wholeWord,
                  CObList& results) override;

 private:
  const SearchPageText* m_Text;
  SearchLog* m_Log;
};

class SearchPageType : public CPluginPageFactory {
 public:
  SearchPageType(std::vector<SearchPageText>* pages, SearchLog* log) : m_Pages(pages), m_Log(log) {}
  CPageWidget* CreateWidget(CObject* page, int, int, int) override;
  bool GetCenterfold(IContent*) override { return m_Next && m_Next->centerfold; }
  // A new book (held once, the caller's) of one content per listed page.
  CCustomOpf* MakeBook();

 private:
  std::vector<SearchPageText>* m_Pages;
  SearchLog* m_Log;
  const SearchPageText* m_Next = nullptr;  // the page whose content is being made
};

// Pages 0 .. n-1 reading "page k", with " word and word" added on the pages
// listed.
std::vector<SearchPageText> PlainSearchPages(int n, const std::vector<int>& withWord);

// Keeps the thread busy for longer than a slice of a search run
// (CTimeSlice::kSliceMs): called from a page's search, the run gives the
// window its turn before the next page.
void HoldForASlice();

}  // namespace lt::test
