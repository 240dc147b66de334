// The prestreamer on a real book, driven by the application's idle ticks and
// loading thread: the order in which it reads ahead, what it holds (widget and
// image, or image only), how far it goes, and switching it off and clearing it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "tests/support/Range.h"
#include "tests/viewer/flip/ReadAheadBook.h"
#include "viewer/pages/Cache.h"

using lt::test::InstantBook;
using lt::test::ReadAheadView;

namespace {

struct PrestreamerTest : testing::Test {
  // Ticks until the read-ahead is done, noting each page as it first enters
  // one of the prestreamer's caches ('P' primary, 'S' secondary).
  void Run() {
    lt::test::RunIdle(app, 2000, [this] {
      Note(prestreamer()->getPrimaryCache(), 'P');
      Note(prestreamer()->getSecondaryCache(), 'S');
      peak = std::max(peak, book.ImagesHeld());
    });
  }
  void Note(CCache* cache, char kind) {
    for (int i = 0; i < cache->GetCount(); ++i) {
      auto* page = static_cast<CPage*>(cache->GetPage(i));
      if (seen.insert(page->getPageNo()).second) {
        order.push_back(page->getPageNo());
        kinds.push_back(kind);
      }
    }
  }
  CPrestreamer* prestreamer() { return view->getPrestreamer(); }

  CApp app;
  InstantBook book{40};
  std::unique_ptr<ReadAheadView> view = std::make_unique<ReadAheadView>(book.book);
  std::set<int> seen;
  std::vector<int> order;
  std::vector<char> kinds;
  int peak = 0;
};

using lt::test::Range;

}  // namespace

TEST_F(PrestreamerTest, ReadsAheadFromTheLandedSpreadInReadingOrder) {
  ASSERT_EQ(book.doc->getNumPages(), 40);
  EXPECT_TRUE(prestreamer()->Enabled());
  view->Land(10, 11, eLeftSide);  // a flip forward landed: pages 10 and 11
  prestreamer()->ActivateIdleLoad(true);
  Run();

  std::vector<int> expected = {12, 13, 9, 8};
  for (int p : Range(14, 23)) expected.push_back(p);
  for (int p : Range(7, 0)) expected.push_back(p);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(std::string(kinds.begin(), kinds.end()), std::string(4, 'P') + std::string(18, 'S'));
  // Each page was loaded before the walk went on: the primary pages with
  // their widgets, the others as images.
  for (int p : expected) {
    CPage* page = book.doc->GetPage(p);
    ASSERT_NE(page->getImage(), nullptr) << p;
    EXPECT_EQ(page->getImage()->getLoadStatus(), eLoadLoaded) << p;
    EXPECT_EQ(page->getWidget() != nullptr, p == 12 || p == 13 || p == 9 || p == 8) << p;
  }
  EXPECT_EQ(peak, 22) << "4 pages with widget and image, 18 images (-1 and -2 do not exist)";

  // Releasing the caches lets every page go.
  prestreamer()->ClearAllCache();
  EXPECT_EQ(book.ImagesHeld(), 0);
}

TEST_F(PrestreamerTest, ReadsBackwardAfterALandingOnTheRight) {
  view->Land(20, 21, eRightSide);  // a flip back landed: before the left page first
  prestreamer()->ActivateIdleLoad(true);
  Run();
  std::vector<int> expected = {19, 18, 22, 23};
  for (int p : Range(17, 8)) expected.push_back(p);
  for (int p : Range(24, 33)) expected.push_back(p);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(peak, 24);
}

TEST_F(PrestreamerTest, DoesNothingWhenSwitchedOffOrWithoutABook) {
  view->Land(10, 11, eLeftSide);
  Run();  // registered, but inactive until the first presenting
  EXPECT_TRUE(order.empty());
  prestreamer()->ActivateIdleLoad(true);
  prestreamer()->ActivateIdleLoad(false);
  Run();
  EXPECT_TRUE(order.empty());

  // A direct call with no book attached does nothing and reports no work.
  InstantBook other(4);
  ReadAheadView bare(other.book);
  bare.SetOpf(nullptr);
  unsigned char worked = 1;
  bare.getPrestreamer()->PrestreamIdleHandler(nullptr, worked);
  EXPECT_FALSE(worked);

  // A prestreamer destroyed with its view leaves no idle handler behind.
  view.reset();
  lt::test::RunIdle(app, 5, [] {});
}
