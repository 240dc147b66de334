// Tab layout as a pure function of page numbers, sizes and text widths; the
// text a tab shows and its colour; the sleeve control's width.
#include <gtest/gtest.h>

#include <string>

#include "viewer/tools/Bookmark.h"
#include "viewer/tools/Booksleeve.h"

namespace {

// A 40-page book, pages 300 x 400 beside a spine at 400, bottom at 450.
TabLayoutInput Book(int left, int right, bool standard = true) {
  TabLayoutInput in;
  in.leftPage = left;
  in.rightPage = right;
  in.pageCount = 40;
  in.standard = standard;
  in.spineX = 400;
  in.pageWidth = 300;
  in.pageBottom = 450;
  in.pageHeight = 400;
  in.slope = 10;
  in.gap = 4;
  return in;
}

TEST(BookmarkLayout, StackThicknessScalesTheThinnerSideAndCapsTheThicker) {
  struct Case {
    int leftPage, pageCount, max, left, right;  // right page 0
  } cases[] = {
      {80, 20, 14, 21, 6},   // 40 and 10 sheets: 14 -> 21, ceil(140 / 40) = 4 -> 6
      {30, 30, 14, 21, 21},  // equal sides over the cap
      {10, 6, 14, 7, 4},     // under the cap: (n + 1) / 2 times 1.5
      {0, 0, 14, 0, 0},     {-4, 9, 14, 0, 7},  // a negative side becomes 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.leftPage) + "/" + std::to_string(c.pageCount));
    TabLayoutInput in = Book(c.leftPage, 0);
    in.pageCount = c.pageCount;
    in.maxThickness = c.max;
    int left = -1, right = -1;
    TabStackThickness(in, left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

TEST(BookmarkLayout, TabsSitOnTheirSideDeeperOnesFurtherOutAndCurrentOnesWider) {
  // Spread 9/10, tabs on pages 3, 9, 10 and 30 with texts 40 pixels wide.
  const TabLayout out = LayoutBookmarkTabs(Book(9, 10), {3, 9, 10, 30}, {40, 40, 40, 40});
  ASSERT_EQ(out.tabs.size(), 4u);
  const TabPlace &deepLeft = out.tabs[0], &left = out.tabs[1], &right = out.tabs[2],
                 &deepRight = out.tabs[3];
  EXPECT_TRUE(deepLeft.left && left.left && !right.left && !deepRight.left);
  EXPECT_TRUE(left.current && right.current && !deepLeft.current && !deepRight.current);
  // Current: 25 wide, 3 pixels further towards the page; others 22.
  EXPECT_EQ(left.rect.left, 400 - 300 - 23);
  EXPECT_EQ(left.rect.right - left.rect.left, 25);
  EXPECT_EQ(right.rect.left, 400 + 300 + 1 - 3);
  EXPECT_EQ(right.rect.right - right.rect.left, 25);
  EXPECT_EQ(deepLeft.rect.right - deepLeft.rect.left, 22);
  // Deeper: offset d x T / s outward (left: 6 x 7 / 9 = 4; right: 20 x 21 / 30 = 14).
  EXPECT_EQ(out.leftThickness, 7);
  EXPECT_EQ(out.rightThickness, 21);
  EXPECT_EQ(deepLeft.rect.left, 400 - 300 - 4 - 23);
  EXPECT_EQ(deepRight.rect.left, 400 + 300 + 14 + 1);
  // Length = text + 2 x slope + 16; the first starts at the top, shifted down
  // by its depth (6 x 7 / 18), each next one gap below the last.
  EXPECT_EQ(deepLeft.rect.bottom - deepLeft.rect.top, 40 + 20 + 16);
  EXPECT_EQ(deepLeft.rect.top, 50 + 20 + 2);
  EXPECT_EQ(left.rect.top, deepLeft.rect.bottom + 4);
}

TEST(BookmarkLayout, AutoSizeAndTabsThatDoNotFitStartAgainAtTheTop) {
  TabLayoutInput in = Book(-1, 0);
  in.autoSize = true;
  in.gap = 0;
  // Six tabs of 100 + 36 pixels: two fit between 70 and 430, the third
  // starts again at the top, shifted down by its depth.
  const TabLayout out = LayoutBookmarkTabs(in, {2, 4, 6, 8, 10, 12}, {10, 100, 10, 10, 10, 10});
  for (const TabPlace& t : out.tabs) EXPECT_EQ(t.rect.bottom - t.rect.top, 100 + 36);
  EXPECT_EQ(out.tabs[0].rect.top, 70);
  EXPECT_EQ(out.tabs[1].rect.top, 70 + 136);
  EXPECT_LT(out.tabs[2].rect.top, out.tabs[1].rect.top);
  for (const TabPlace& t : out.tabs) EXPECT_LE(t.rect.bottom, 430 + 20);
}

TEST(BookmarkLayout, ReadRightToLeftTheLowerPagesLieOnTheRight) {
  // Spread: left 10, right 9 (the even page on the left).
  const TabLayout out = LayoutBookmarkTabs(Book(10, 9, false), {3, 9, 10, 30}, {0, 0, 0, 0});
  EXPECT_FALSE(out.tabs[0].left);
  EXPECT_FALSE(out.tabs[1].left);
  EXPECT_TRUE(out.tabs[1].current);
  EXPECT_TRUE(out.tabs[2].left);
  EXPECT_TRUE(out.tabs[2].current);
  EXPECT_TRUE(out.tabs[3].left);
  EXPECT_LT(out.tabs[3].rect.left, out.tabs[2].rect.left);
}

TEST(BookmarkLayout, DisplayTextAndTextColour) {
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  EXPECT_EQ(TabDisplayText(PPx::CFString::FromUtf8(thirty)).GetUtf8(),
            "abcdefghijklmnopqrstuvw...");
  EXPECT_EQ(TabDisplayText(PPx::CFString::FromUtf8(thirty.substr(0, 26))).GetUtf8(),
            thirty.substr(0, 26));
  const std::string longText(10000, 'x');
  EXPECT_EQ(TabDisplayText(PPx::CFString::FromUtf8(longText)).GetLength(), 26);
  struct Case {
    RGBColor colour;
    bool black;
  } cases[] = {
      {{34560, 34560, 34560}, true},  // luminance 135 x 256
      {{34559, 34559, 34559}, false},
      {{0xFFFF, 0xFFFF, 0}, true},
      {{0, 0, 0xFF00}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TabTextIsBlack(c.colour), c.black) << c.colour.red;
}

TEST(Booksleeve, ControlWidthFromTheSheets) {
  EXPECT_EQ(CBooksleeveCtrl::WidthForSheets(30), 36);  // the thickness is capped after scaling
  EXPECT_EQ(CBooksleeveCtrl::WidthForSheets(3), 25);
  EXPECT_EQ(CBooksleeveCtrl::WidthForSheets(0), 22);
}

}  // namespace
