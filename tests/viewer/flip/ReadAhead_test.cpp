/*
 * Drives the read-ahead walk step by step against a fake book and checks which pages it holds, in
 * what order and in which cache. FakePages answers the walk's questions and logs every hold, and
 * RunToEnd repeats Step until it returns false. The frontiers and direction go in with each call,
 * but the walk keeps its own progress, so a finished walk needs Restart before new frontiers
 * count.
 */
#include "viewer/flip/ReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "tests/support/Range.h"

namespace {

// A book of pages 0..count-1; holding a page loads it at once unless the page
// is in `slow`, which needs `loadsNeeded` load requests first.
class FakePages : public IReadAheadPages {
 public:
  explicit FakePages(int count) : m_Count(count) {}

  bool PageExists(int page) override { return page >= 0 && page < m_Count; }
  bool PrimaryEnabled() override { return primaryEnabled; }
  // The capacity is only reported: the sets never drop a page. Four gives the walk two pages on
  // each side of the spread, and the secondary's twenty gives ten.
  int PrimaryCapacity() override { return 4; }
  bool PrimaryHolds(int page) override { return primary.count(page) != 0; }
  void PrimaryHold(int page) override {
    primary.insert(page);
    order.push_back(page);
    kinds.push_back('P');
  }
  bool WidgetLoaded(int page) override { return Loaded(page); }
  void LoadWidget(int page) override { ++loadRequests[page]; }
  bool SecondaryEnabled() override { return true; }
  int SecondaryCapacity() override { return 20; }
  bool SecondaryHolds(int page) override { return secondary.count(page) != 0; }
  void SecondaryHold(int page) override {
    secondary.insert(page);
    order.push_back(page);
    kinds.push_back('S');
  }
  bool ImageLoaded(int page) override { return Loaded(page); }
  void LoadImage(int page) override { ++loadRequests[page]; }
  bool Unloadable(int page) override { return unloadable.count(page) != 0; }

  // Widget and image requests share one counter per page, so both add up towards loadsNeeded.
  // Holding a page does not count as a request.
  bool Loaded(int page) { return slow.count(page) == 0 || loadRequests[page] >= loadsNeeded; }

  bool primaryEnabled = true;
  std::set<int> primary, secondary, slow, unloadable;
  std::map<int, int> loadRequests;
  int loadsNeeded = 3;
  std::vector<int> order;
  std::vector<char> kinds;

 private:
  int m_Count;
};

using lt::test::Range;

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

int RunToEnd(CReadAhead& walk, FakePages& pages, int a, int b, int step) {
  int calls = 0;
  while (walk.Step(pages, a, b, step)) {
    // Breaks off a walk that keeps reporting work, so that it cannot hang the test run.
    if (++calls > 1000) break;
  }
  return calls;
}

}  // namespace

TEST(ReadAhead, FrontiersFollowTheLastLanding) {
  struct Case {
    ESide landing;
    bool standard;
    int a, b, step;
  } cases[] = {
      {eLeftSide, true, 11, 10, 1},    // forward: beyond the right page
      {eRightSide, true, 10, 11, -1},  // back: before the left page
      {eLeftSide, false, 11, 10, -1},
      {eRightSide, false, 10, 11, 1},
  };
  for (const Case& c : cases) {
    int a = 0, b = 0, step = 0;
    // The landing side alone decides which page goes to a and which to b; clearing the standard
    // flag only flips the sign of step.
    CReadAhead::Frontiers(c.landing, 10, 11, c.standard, a, b, step);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(step, c.step);
  }
}

TEST(ReadAhead, ForwardOrderAfterLandingAt10And11) {
  FakePages pages(40);
  CReadAhead walk;
  RunToEnd(walk, pages, 11, 10, 1);
  // Two primary pages go beyond 11 and two before 10, then ten secondary pages on each side. The
  // back run would be 7 to -2, but the book starts at 0, so only eight are held.
  EXPECT_EQ(pages.order, Concat({{12, 13, 9, 8}, Range(14, 23), Range(7, 0)}));
  EXPECT_EQ(std::vector<char>(pages.kinds.begin(), pages.kinds.begin() + 4),
            std::vector<char>(4, 'P'));
  EXPECT_EQ(pages.secondary.size(), 18u);  // -1 and -2 are skipped
  // Once done, further calls are cheap scans that do nothing.
  EXPECT_FALSE(walk.Step(pages, 11, 10, 1));
}

TEST(ReadAhead, BackwardOrderIsReversed) {
  FakePages pages(40);
  CReadAhead walk;
  int a, b, step;
  CReadAhead::Frontiers(eRightSide, 20, 21, true, a, b, step);
  RunToEnd(walk, pages, a, b, step);
  EXPECT_EQ(pages.order, Concat({{19, 18, 22, 23}, Range(17, 8), Range(24, 33)}));
}

TEST(ReadAhead, StaysOnALoadingPageUntilItLoads) {
  FakePages pages(40);
  pages.slow = {12};
  CReadAhead walk;
  EXPECT_TRUE(walk.Step(pages, 11, 10, 1));  // holds 12
  // The hold itself made no load request, so three more steps bring the counter to loadsNeeded
  // while nothing new is held.
  for (int i = 0; i < pages.loadsNeeded; ++i) {
    EXPECT_TRUE(walk.Step(pages, 11, 10, 1));  // asks 12 to load again
    EXPECT_EQ(pages.order.size(), 1u);
  }
  EXPECT_EQ(pages.loadRequests[12], pages.loadsNeeded);
  EXPECT_TRUE(walk.Step(pages, 11, 10, 1));  // 12 loaded: on to 13
  EXPECT_EQ(pages.order.back(), 13);
}

TEST(ReadAhead, UnloadablePagesAreNotAskedAgain) {
  FakePages pages(40);
  pages.slow = {12, 15};
  pages.unloadable = {12, 15};
  CReadAhead walk;
  RunToEnd(walk, pages, 11, 10, 1);
  EXPECT_EQ(pages.loadRequests[12], 0);
  EXPECT_EQ(pages.loadRequests[15], 0);
  EXPECT_EQ(pages.order.size(), 22u);
}

TEST(ReadAhead, WithoutPrimaryCacheTenEachSideFromTheFrontiers) {
  FakePages pages(40);
  pages.primaryEnabled = false;
  CReadAhead walk;
  RunToEnd(walk, pages, 11, 10, 1);
  EXPECT_EQ(pages.order, Concat({Range(12, 21), Range(9, 0)}));
  EXPECT_TRUE(pages.primary.empty());
}

TEST(ReadAhead, RestartTakesFreshFrontiers) {
  FakePages pages(40);
  CReadAhead walk;
  RunToEnd(walk, pages, 11, 10, 1);
  pages.order.clear();
  // Without a restart the finished walk ignores new frontiers.
  EXPECT_FALSE(walk.Step(pages, 31, 30, 1));
  walk.Restart();
  // This walk's back run is 27 down to 18. The first walk already held 14 to 23, so 23 must not be
  // held again.
  RunToEnd(walk, pages, 31, 30, 1);
  EXPECT_EQ(pages.order.front(), 32);
  // Pages the caches already hold and that are loaded cost nothing.
  EXPECT_EQ(std::count(pages.order.begin(), pages.order.end(), 23), 0);
}
