// The book view tells its own window's reading reporter of each spread it
// turns to: the new spread's pages, named relative to the book's folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "viewer/core/ReadingTracker.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"

namespace {

// Keeps each reported turn as a left and right pair, in order of arrival. Clicks are dropped, so
// turns holds page turns alone.
struct RecordingTracker : IReadingTracker {
  bool IsTracking() const override { return tracking; }
  void PageFlipTrack(CFAString left, CFAString right) override {
    turns.emplace_back(left.GetUtf8(), right.GetUtf8());
  }
  void PageClickTrack(CFAString, CFAString) override {}
  bool tracking = true;
  std::vector<std::pair<std::string, std::string>> turns;
};

class TrackingApp : public CApp {
 public:
  IReadingTracker* GetReadingTracker(WindowRef window) override {
    asked.push_back(window);
    return &tracker;
  }
  std::vector<WindowRef> asked;
  RecordingTracker tracker;
};

TEST(StatisticsReport, EachTurnReportsTheNewSpreadOnce) {
  // Declared before the window so that it is destroyed after it, and the tracker outlives the view
  // that reports to it.
  TrackingApp app;
  lt::test::BookViewWindow w;
  w.Open(24);
  w.view->ResetToPage(1);
  // A page's picture, named by its path in the book's folder: no folders of the disk.
  auto page = [](const std::string& id, int n) {
    // The underscore keeps page 13 from passing as page 3. The size test below must come before
    // compare, or the subtraction could wrap around for a short id.
    const std::string end = "_" + std::to_string(n) + ".bmp";
    return id.find('/') == std::string::npos && id.size() > end.size() &&
           id.compare(id.size() - end.size(), end.size(), end) == 0;
  };

  ASSERT_TRUE(w.view->FlipToPage(4, -1, false, false));
  ASSERT_TRUE(w.Settle());
  // A count of one also shows that opening the book and ResetToPage reported nothing.
  ASSERT_EQ(app.tracker.turns.size(), 1u);
  ASSERT_FALSE(app.asked.empty());
  EXPECT_EQ(app.asked.back(), w.window) << "the reporter of the view's own window";
  EXPECT_TRUE(page(app.tracker.turns[0].first, 3)) << app.tracker.turns[0].first;
  EXPECT_TRUE(page(app.tracker.turns[0].second, 4)) << app.tracker.turns[0].second;

  EXPECT_FALSE(w.view->FlipToPage(3, -1, false, false)) << "already shown";
  app.tracker.tracking = false;
  // The turn itself still succeeds; only the report is left out.
  ASSERT_TRUE(w.view->FlipToPage(8, -1, false, false));
  ASSERT_TRUE(w.Settle());
  EXPECT_EQ(app.tracker.turns.size(), 1u) << "nothing while the reporter tracks nothing";

  app.tracker.tracking = true;
  ASSERT_TRUE(w.view->FlipToPage(0, -1, false, false));
  ASSERT_TRUE(w.Settle());
  // Two, not three: the untracked turn to page 8 is not reported late.
  ASSERT_EQ(app.tracker.turns.size(), 2u);
  EXPECT_EQ(app.tracker.turns[1].first, "") << "the cover has no left page";
  EXPECT_TRUE(page(app.tracker.turns[1].second, 0)) << app.tracker.turns[1].second;
}

}  // namespace
