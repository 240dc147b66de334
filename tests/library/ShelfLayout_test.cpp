// The shelf view's geometry and rules: sizes at a zoom, rows, content height,
// book places, hit tests on the edges, shortened titles, download percent and
// the usable items of the book menu.
#include "library/app/ShelfLayout.h"

#include <gtest/gtest.h>

using namespace lt::library::shelf;

namespace {

const Metrics kZoom18 = Metrics::ForZoom(1.8);

TEST(ShelfLayout, SizesFollowTheZoom) {
  EXPECT_DOUBLE_EQ(kZoom18.unselectedWidth, 81);
  EXPECT_DOUBLE_EQ(kZoom18.unselectedHeight, 101.25);
  EXPECT_DOUBLE_EQ(kZoom18.selectedWidth, 99);
  EXPECT_DOUBLE_EQ(kZoom18.selectedHeight, 126);
  EXPECT_DOUBLE_EQ(kZoom18.margin, 27);
}

TEST(ShelfLayout, BooksPerRowRowsAndContentHeight) {
  // A slot is 81 + 1.2 × 27 = 113.4 wide at zoom 1.8.
  EXPECT_EQ(BooksPerShelf(681, kZoom18), 6);
  EXPECT_EQ(BooksPerShelf(680, kZoom18), 5);
  EXPECT_EQ(BooksPerShelf(113.3, kZoom18), 0);
  // An exact multiple leaves room for one empty row.
  EXPECT_EQ(ShelfRows(12, 6), 3);
  EXPECT_EQ(ShelfRows(11, 6), 2);
  EXPECT_EQ(ShelfRows(12, 0), 0);
  const Metrics big = Metrics::ForZoom(3);
  EXPECT_DOUBLE_EQ(ContentHeight(12, 6, 100, big), 45 + 3 * (45 + 168.75));
  // Too narrow for one book: the larger of the scroll height and 484.
  EXPECT_DOUBLE_EQ(ContentHeight(12, 0, 100, kZoom18), 484);
  EXPECT_DOUBLE_EQ(ContentHeight(12, 0, 600, kZoom18), 600);
}

TEST(ShelfLayout, BooksStandInRowsAndSelectedOnesAreCentred) {
  std::vector<bool> selected(13, false);
  selected[7] = true;
  const auto rects = LayoutBooks(selected, 6, kZoom18);
  ASSERT_EQ(rects.size(), 13u);
  EXPECT_EQ(rects[0], (Rect{27, 27, 81, 101.25}));
  EXPECT_EQ(rects[5], (Rect{27 + 5 * 108, 27, 81, 101.25}));
  EXPECT_EQ(rects[6], (Rect{27, 27 + 128.25, 81, 101.25}));
  // The selected book is larger, centred on its slot; the next slot follows
  // as if it were not.
  EXPECT_EQ(rects[7], (Rect{135 - 9, 155.25 - 12.375, 99, 126}));
  EXPECT_EQ(rects[8], (Rect{243, 155.25, 81, 101.25}));
  EXPECT_EQ(rects[12], (Rect{27, 27 + 2 * 128.25, 81, 101.25}));
  EXPECT_TRUE(LayoutBooks(selected, 0, kZoom18).empty());
  // One per row.
  const auto single = LayoutBooks({false, false}, 1, kZoom18);
  EXPECT_EQ(single[1], (Rect{27, 155.25, 81, 101.25}));
}

TEST(ShelfLayout, HitTestCountsBothEdges) {
  struct Case {
    double px, py;
    bool selected, hit;
  } cases[] = {
      {10, 20, false, true},
      {10 + 81, 20, false, true},
      {10, 20 + 101.25, false, true},
      {10 + 81.01, 20, false, false},
      {9.99, 50, false, false},
      {10 + 99, 20 + 126, true, true},
      {10 + 99, 20 + 126.1, true, false},
      {10 + 90, 20, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitsBook(c.px, c.py, 10, 20, c.selected, kZoom18), c.hit) << c.px << "," << c.py;
}

TEST(ShelfLayout, LongTitlesAreShortened) {
  EXPECT_EQ(ShownTitle("0123456789"), "0123456789");
  EXPECT_EQ(ShownTitle("0123456789A"), "0123456789...");
  // Characters, not bytes.
  EXPECT_EQ(ShownTitle("äöüäöüäöüäö"), "äöüäöüäöüä...");
  EXPECT_EQ(ShownTitle(""), "");
}

TEST(ShelfLayout, DownloadPercentAndPulse) {
  struct Case {
    std::size_t received;
    bool hasData;
    std::optional<std::int64_t> size;
    Progress want;
  } cases[] = {
      {500, true, 1000, {false, 50, 0}},
      {999, true, 1000, {false, 99, 0}},
      {0, true, 1000, {false, -1, 0}},
      {0, false, 1000, {false, -1, 0}},
      // Unknown length (−1), absent or under 100 bytes: no division.
      {25000, true, -1, {true, -1, 25}},
      {50, true, 99, {true, -1, 0}},
      {50, true, std::nullopt, {true, -1, 0}},
  };
  for (const Case& c : cases) {
    Progress p = DownloadProgress(c.received, c.hasData, c.size);
    EXPECT_EQ(p.pulse, c.want.pulse) << c.received;
    EXPECT_EQ(p.percent, c.want.percent) << c.received;
    EXPECT_EQ(p.kilobytes, c.want.kilobytes) << c.received;
  }
}

TEST(ShelfLayout, BookMenuItems) {
  // Several selected: only Delete.
  EXPECT_EQ(BookMenuFor(3, true, true), (BookMenuState{false, true, false, false, false}));
  // Downloading and resumable: Cancel and Resume, not Read.
  EXPECT_EQ(BookMenuFor(1, true, true), (BookMenuState{false, true, true, true, true}));
  EXPECT_EQ(BookMenuFor(1, false, false), (BookMenuState{true, true, true, false, false}));
  EXPECT_EQ(BookMenuFor(1, false, true), (BookMenuState{false, true, true, false, true}));
}

}  // namespace
