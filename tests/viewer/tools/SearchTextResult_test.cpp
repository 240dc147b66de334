// The hit list of a search: counting, placing and stepping the iterator over
// records with and without hits, the first-hit-of-a-page mark, and the
// highlight calls it hands to the current record.
#include "viewer/tools/SearchTextResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/markup/SearchItem.h"
#include "viewer/pages/Page.h"

namespace {

// A page with only its number, freed through the content's hold.
struct PageNo {
  explicit PageNo(int n) : page(new CPage(nullptr, nullptr, n, 0)) { page->HoldThruContent(); }
  ~PageNo() { page->ReleaseThruContent(); }
  CPage* page;
};

// A record that logs what is asked of it.
class LoggedItem : public CSearchItem {
 public:
  LoggedItem(std::vector<std::string>* log, CPage* page, const std::vector<const char*>& hits)
      : m_Log(log) {
    SetPage(page);
    int i = 0;
    for (const char* h : hits) AddStringContained(h, i, i + 1), ++i;
  }
  ~LoggedItem() override { m_Log->push_back("deleted"); }
  void Empty() override { EmptyHits(); }
  void Highlight(int hit) override { m_Log->push_back("highlight " + std::to_string(hit)); }
  void Unhighlight() override { m_Log->push_back("unhighlight"); }

 private:
  std::vector<std::string>* m_Log;
};

class SearchTextResultTest : public testing::Test {
 protected:
  void Add(CPage* page, const std::vector<const char*>& hits) {
    result.GetResultList().AddTail(new LoggedItem(&log, page, hits));
  }
  // Every hit the iterator visits from hit 0: "page:text", * on a new page.
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    if (!result.SetStartingIndex(0)) return out;
    do
      out.push_back(std::to_string(result.GetPageNumIter()) + ":" + result.GetTextIter().GetUtf8() +
                    (result.IsIterAtNewPage() ? "*" : ""));
    while (result.SetNextIndex());
    return out;
  }

  PageNo p4{4}, p9{9};
  std::vector<std::string> log;
  CSearchTextResult result;
};

TEST_F(SearchTextResultTest, StepsOverEveryHitAndNeverLandsOnAnEmptyRecord) {
  Add(p4.page, {"a", "b"});
  Add(p4.page, {});
  Add(p9.page, {"c", "d", "e"});
  Add(p9.page, {});  // an empty record last must not become a row either
  EXPECT_EQ(result.GetCount(), 5);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"4:a*", "4:b", "9:c*", "9:d", "9:e"}));
  // After the end the iterator reads nothing.
  EXPECT_FALSE(result.SetNextIndex());
  EXPECT_EQ(result.GetPageNumIter(), -1);
  EXPECT_EQ(result.GetPageIter(), nullptr);
  EXPECT_EQ(result.GetTextIter().GetUtf8(), "");
  EXPECT_EQ(result.GetStartHighlightIndexIter(), -1);
}

TEST_F(SearchTextResultTest, StartingIndexPlacesTheIteratorOrRefuses) {
  Add(p4.page, {"a", "b"});
  Add(p4.page, {});
  Add(p9.page, {"c", "d", "e"});
  EXPECT_TRUE(result.SetStartingIndex(2));  // first hit of the third record
  EXPECT_EQ(result.GetTextIter().GetUtf8(), "c");
  EXPECT_EQ(result.GetStartHighlightIndexIter(), 0);
  EXPECT_EQ(result.GetEndHighlightIndexIter(), 1);
  EXPECT_EQ(result.GetPageIter(), p9.page);
  for (int bad : {-1, result.GetCount(), 100}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(result.SetStartingIndex(bad));
    EXPECT_EQ(result.GetTextIter().GetUtf8(), "c");  // left where it was
  }
  EXPECT_TRUE(result.SetStartingIndex(0));
  EXPECT_EQ(result.GetTextIter().GetUtf8(), "a");
  EXPECT_TRUE(result.SetStartingIndex(4));
  EXPECT_EQ(result.GetTextIter().GetUtf8(), "e");
  EXPECT_FALSE(result.SetNextIndex());
}

TEST_F(SearchTextResultTest, NewPageOnlyOnTheFirstHitOfAPage) {
  Add(p4.page, {"a"});
  Add(p4.page, {"b", "c"});  // a second record of the same page
  Add(p9.page, {"d"});
  Add(p4.page, {"e"});  // back to page 4 after another page
  EXPECT_EQ(Walk(), (std::vector<std::string>{"4:a*", "4:b", "4:c", "9:d*", "4:e*"}));
}

TEST_F(SearchTextResultTest, NewPageLooksPastRecordsWithoutHits) {
  Add(p4.page, {});  // a text box of page 4 without hits, then one with
  Add(p4.page, {"a"});
  Add(p4.page, {"b"});
  Add(p9.page, {});
  Add(p9.page, {"c"});
  EXPECT_EQ(Walk(), (std::vector<std::string>{"4:a*", "4:b", "9:c*"}));
}

TEST_F(SearchTextResultTest, HighlightsTheCurrentHitAndEmptyDeletesTheRecords) {
  result.HighlightCurrentItem();  // no position: nothing
  result.UnhighlightCurrentItem();
  Add(p4.page, {"a", "b"});
  Add(p9.page, {"c"});
  ASSERT_TRUE(result.SetStartingIndex(1));
  result.HighlightCurrentItem();
  result.UnhighlightCurrentItem();
  result.SetNextIndex();
  result.HighlightCurrentItem();
  EXPECT_EQ(log, (std::vector<std::string>{"highlight 1", "unhighlight", "highlight 0"}));
  log.clear();
  result.Empty();
  EXPECT_EQ(log, (std::vector<std::string>{"deleted", "deleted"}));
  EXPECT_EQ(result.GetCount(), 0);
  EXPECT_EQ(result.GetPageNumIter(), -1);
  EXPECT_FALSE(result.SetNextIndex());
  result.HighlightCurrentItem();
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
