// The page-stack edges: thickness from the page numbers, the maximum from the
// book width, the stack profile, hot rectangles, hit tests and the page
// number under the mouse.
#include "viewer/flip/Overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "tests/support/FlipScene.h"
#include "viewer/core/Image.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/package/BookInset.h"

namespace {

using lt::test::FakeFlipView;

// A 400 x 300 view with pages 160 x 220 beside a spine at 200, bottom at 280.
const Rect kLeftPage{60, 40, 279, 199};
const Rect kRightPage{60, 201, 279, 360};

struct Edges {
  FakeFlipView view{400, 300};
  CFlipGL gl{&view, nullptr};
  COverlay overlay{&view};
  explicit Edges(int width = 2000, double side = 0.02) {
    view.gl = &gl;
    gl.ChangeSize(400, 300, 200, 280, 160, 220, 0);
    CBookInset inset(eNo, 0.05, 0.05, side);
    overlay.ChangeSize(kLeftPage, kRightPage, width, &inset);
  }
};

TEST(Overlay, MaximumThicknessFromTheBookWidth) {
  struct Case {
    int width;
    double side;
    int maximum;
  } cases[] = {{1000, 0.02, 12}, {2000, 0.02, 14}, {400, 0.02, 4}, {1000, 0.0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Edges(c.width, c.side).overlay.GetMaxThickness(), c.maximum) << c.width;
}

TEST(Overlay, ThicknessScaledToTheMaximum) {
  struct Case {
    bool standard;
    int left, right, total, leftT, rightT;
  } cases[] = {
      {true, 100, 101, 300, 7, 14},   // 50 and 100 sheets: the thicker is the maximum
      {true, 5, 6, 20, 3, 7},         // both within the maximum: unscaled
      {true, 150, 151, 301, 14, 14},  // equal and above: both the maximum
      {false, 100, 101, 300, 14, 8},  // reverse: left 100 sheets, right 51 -> (51 * 14 + 99) / 100
      {true, -1, 0, 10, 0, 5},        // before the first page
  };
  for (const Case& c : cases) {
    Edges e;
    e.overlay.UpdateValues(c.standard, c.left, c.right, c.total);
    EXPECT_EQ(e.overlay.GetLeftEdge()->GetThickness(), c.leftT) << c.left << "/" << c.right;
    EXPECT_EQ(e.overlay.GetRightEdge()->GetThickness(), c.rightT) << c.left << "/" << c.right;
  }
}

TEST(Overlay, StackProfile) {
  EXPECT_EQ(CFlipGL::CalcCurveAmt(0, 0, 10, 1.5f), 0);
  EXPECT_EQ(CFlipGL::CalcCurveAmt(10, 0, 10, 1.5f), 15);
  EXPECT_EQ(CFlipGL::CalcCurveAmt(4, 0, 10, 1.5f), 8);  // 1.5 * (0.6 - 0.08) * 10 = 7.8
  EXPECT_EQ(CFlipGL::CalcCurveAmt(3, 1, 1, 1.5f), 5);   // closed, one sheet: k * slant
  EXPECT_EQ(CFlipGL::CalcCurveAmt(4, 1, 10, 1.5f), 1);  // 5 sin(-0.4 pi) + 6 = 1.24
  EXPECT_EQ(CFlipGL::CalcCurveAmt(5, 1, 10, 1.5f), 3);  // -5 + 7.5, half away from zero
  EXPECT_EQ(CFlipGL::CalcCurveAmt(2, 1, 3, 1.5f), 0);   // 3 sin(-2pi/3) + 3 = 0.40
  EXPECT_EQ(CFlipGL::CalcCurveAmt(1, 0, 0, 1.5f), 0);
}

// The grey of the right stack one column outside the page, half way down.
int RightEdgeColumnOne(int leftPage, int rightPage, int total) {
  Edges e(834);  // maximum floor(834 * 0.012) = 10
  e.gl.LockBackBuffer(0);
  e.overlay.Draw(1, leftPage, rightPage, total, 0);
  int grey = e.gl.getCurrentBuffer()->GetPixel(360 + 1, e.gl.GetYc() - 110).red >> 8;
  e.gl.ReleaseBackBuffer();
  return grey;
}

TEST(Overlay, ClosedProfileOnlyWhereTheBookIsShut) {
  // Right stack of 10 sheets. Closed (front cover shut, left page < 1):
  // column 1 is sheet 4's side (0xEF); open: a gap line between sheets 1 and 0 (0xE0).
  EXPECT_EQ(RightEdgeColumnOne(0, 1, 300), 0xEF);
  EXPECT_EQ(RightEdgeColumnOne(2, 3, 300), 0xE0);
}

TEST(Overlay, HotRectanglesAndHitTests) {
  Edges e;
  e.overlay.UpdateValues(1, 100, 101, 300);
  e.overlay.Activate(1, 1);
  // Left: 7 sheets, w = round(10.5) = 11 outside the page's left edge; right: 21 wide.
  EXPECT_EQ(e.overlay.GetLeftEdge()->GetHotRect(), (Rect{60, 29, 279, 40}));
  EXPECT_EQ(e.overlay.GetRightEdge()->GetHotRect(), (Rect{60, 360, 279, 381}));
  bool isLeft = false;
  EXPECT_TRUE(e.overlay.Contain(Point{100, 29}, isLeft));
  EXPECT_TRUE(isLeft);
  EXPECT_TRUE(e.overlay.Contain(Point{279, 381}, isLeft));
  EXPECT_FALSE(isLeft);
  EXPECT_FALSE(e.overlay.Contain(Point{100, 200}, isLeft));
  // Hold regions: the top and bottom 5 % of a hot rectangle.
  EXPECT_TRUE(e.overlay.IsInHoldRegion(CGPoint{370, 62}));
  EXPECT_TRUE(e.overlay.IsInHoldRegion(CGPoint{30, 277}));
  EXPECT_FALSE(e.overlay.IsInHoldRegion(CGPoint{370, 170}));
  EXPECT_FALSE(e.overlay.IsInHoldRegion(CGPoint{100, 62}));

  // Overlapping edges: a point on both reports the right edge.
  COverlay both(&e.view);
  CBookInset inset(eNo, 0.05, 0.05, 0.02);
  both.ChangeSize(Rect{60, 100, 279, 120}, Rect{60, 90, 279, 100}, 2000, &inset);
  both.UpdateValues(1, 20, 21, 50);
  both.Activate(1, 1);
  ASSERT_TRUE(both.GetLeftEdge()->Contains(Point{100, 100}));
  ASSERT_TRUE(both.Contain(Point{100, 100}, isLeft));
  EXPECT_FALSE(isLeft);
  isLeft = true;
  int page = 0;
  EXPECT_TRUE(both.DoMouseMove(Point{100, 100}, page));
  EXPECT_EQ(both.GetRightEdge()->GetPageUnderMouse(), page);
  EXPECT_EQ(both.GetLeftEdge()->GetPageUnderMouse(), -1);
}

TEST(Overlay, PageNumbersUnderTheMouse) {
  Edges e;
  e.overlay.UpdateValues(1, 10, 11, 40);
  e.overlay.Activate(1, 1);
  Rect hot = e.overlay.GetLeftEdge()->GetHotRect();
  std::set<int> seen;
  for (int x = hot.left; x <= hot.right; ++x) {
    int page = -7;
    ASSERT_TRUE(e.overlay.DoMouseMove(Point{150, short(x)}, page));
    seen.insert(page);
  }
  // From the outer to the inner side: pages 0 .. leftPage - 1.
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 9);
  EXPECT_EQ(e.view.toolTips.front(), PPx::CFString("2344:16"));
  EXPECT_EQ(e.view.toolTips.back(), PPx::CFString("9"));

  // The right edge counts on from the right page up to the last one.
  Rect right = e.overlay.GetRightEdge()->GetHotRect();
  int page = 0;
  ASSERT_TRUE(e.overlay.DoMouseMove(Point{150, right.right}, page));
  EXPECT_EQ(page, 39);
  EXPECT_EQ(e.view.toolTips.back(), PPx::CFString("2344:17"));
  ASSERT_TRUE(e.overlay.DoMouseMove(Point{150, right.left}, page));
  EXPECT_EQ(page, 11);

  // Off both edges: nothing under the mouse.
  EXPECT_FALSE(e.overlay.DoMouseMove(Point{150, 200}, page));
  EXPECT_EQ(page, -1);
}

TEST(Overlay, EdgesWithoutSheetsDrawNothingAndHaveNoHotRectangle) {
  Edges e;
  e.gl.LockBackBuffer(0);
  e.overlay.DrawCoverOverhangShadow(true, -1, 0, 0, 6);
  e.overlay.Draw(1, -1, 0, 0, 6);
  CImage* b = e.gl.getCurrentBuffer();
  for (int x = 0; x < 400; x += 7) ASSERT_EQ(b->GetPixel(x, e.gl.GetYc() + 2).red >> 8, 255) << x;
  e.gl.ReleaseBackBuffer();
  e.overlay.Activate(1, 1);
  EXPECT_EQ(e.overlay.GetLeftEdge()->GetHotRect(), (Rect{}));
  EXPECT_EQ(e.overlay.GetRightEdge()->GetHotRect(), (Rect{}));
}

}  // namespace
