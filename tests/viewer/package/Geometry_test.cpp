/*
 * Checks how CGeometry turns an area size, margin fractions, an optional content size and an
 * origin into the pixel rectangles of a two-page book. ComputeAt runs Compute once on a fresh
 * object, so a test can change one input and keep the other defaults. The expected figures are
 * worked out for an area of 760 by 400, where a change in rounding shows as a difference of a
 * pixel.
 */
#include "viewer/package/Geometry.h"

#include <gtest/gtest.h>

#include "viewer/package/BookInset.h"
#include "viewer/package/PageInset.h"

namespace {

// The book fractions apply to the whole area, the page fractions to the page inside it: bookSide
// gives 0.03 * 760 = 22.8, cut to 22, while pageInner gives 0.04 * 358 = 14.32, raised to 15.
CGeometry::Margins DefaultMargins() {
  CGeometry::Margins m;
  m.bookTop = 0.025;
  m.bookBottom = 0.05;
  m.bookSide = 0.03;
  m.pageTop = 0.03;
  m.pageBottom = 0.15;
  m.pageInner = 0.04;
  m.pageOuter = 0.04;
  return m;
}

const CGRect kNoContent = CGRectMake(-1, -1, 0, 0);

CGeometry ComputeAt(int w, int h, CGRect content = kNoContent,
                    CGeometry::Margins m = DefaultMargins(), Point origin = {}) {
  CGeometry g;
  g.Compute(origin, w, h, m, content);
  return g;
}

// Arguments run top, left, bottom, right. The casts are needed because braces refuse to narrow an
// int variable to int16_t.
Rect R(int t, int l, int b, int r) {
  return Rect{static_cast<int16_t>(t), static_cast<int16_t>(l), static_cast<int16_t>(b),
              static_cast<int16_t>(r)};
}
Point P(int v, int h) { return Point{static_cast<int16_t>(v), static_cast<int16_t>(h)}; }

TEST(Geometry, WorkedExample760By400) {
  CGeometry g = ComputeAt(760, 400);
  EXPECT_EQ(g.m_Width, 760);
  EXPECT_EQ(g.m_Height, 400);
  EXPECT_EQ(g.m_BookRect, R(10, 22, 380, 738));
  EXPECT_EQ(g.m_SpineX, 380);
  EXPECT_EQ(g.m_PageBottom, 380);
  EXPECT_EQ(g.m_PageWidth, 358);
  EXPECT_EQ(g.m_PageHeight, 370);
  EXPECT_EQ(g.m_BookWidth, 716);
  // Column 380 is left to the spine: the left page ends at 379 and the right one starts at 381.
  EXPECT_EQ(g.m_LeftPageRect, R(10, 22, 379, 379));
  EXPECT_EQ(g.m_RightPageRect, R(10, 381, 379, 738));
  // 328 is the page width 358 less 15 on each side; 303 is the height 370 less 11 above and 56
  // below.
  EXPECT_EQ(g.m_ContentWidth, 328);
  EXPECT_EQ(g.m_ContentHeight, 303);
  EXPECT_EQ(g.m_BookContentWidth, 686);
  EXPECT_EQ(g.m_LeftContentPageRect, R(11, 15, 324, 365));
  EXPECT_EQ(g.m_RightContentPageRect, R(11, 15, 324, 343));
  EXPECT_EQ(g.m_BookContentRect, R(11, 15, 324, 701));
  EXPECT_EQ(g.m_LeftContentOrigin, P(21, 37));
  EXPECT_EQ(g.m_RightContentOrigin, P(21, 396));
  EXPECT_EQ(g.m_LeftContentRect, R(21, 37, 324, 365));
  EXPECT_EQ(g.m_RightContentRect, R(21, 396, 324, 724));
  EXPECT_EQ(g.m_LeftContentPageOrigin, P(11, 15));
  EXPECT_EQ(g.m_RightContentPageOrigin, P(11, 15));
  EXPECT_EQ(g.getAge(), 1);
}

struct ContentFitCase {
  double cw, ch;
  int pageWidth, pageHeight, pageBottom;
  Rect book;
};

class GeometryContentFit : public testing::TestWithParam<ContentFitCase> {};

// The spine stays put and the book remains symmetrical about it. For content of 600 by 800 the
// height is the limit: 370 * 600 / 800 = 277.5 is cut to 277, which puts the sides at 380 - 277 =
// 103 and 380 + 277 = 657.
TEST_P(GeometryContentFit, PageFollowsContentProportions) {
  const ContentFitCase& c = GetParam();
  CGeometry g = ComputeAt(760, 400, CGRectMake(-1, -1, c.cw, c.ch));
  EXPECT_EQ(g.m_PageWidth, c.pageWidth);
  EXPECT_EQ(g.m_PageHeight, c.pageHeight);
  EXPECT_EQ(g.m_PageBottom, c.pageBottom);
  EXPECT_EQ(g.m_BookRect, c.book);
  EXPECT_EQ(g.m_BookWidth, 2 * c.pageWidth);
  EXPECT_EQ(g.m_SpineX, 380);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryContentFit,
    testing::Values(
        // Smaller than the page both ways: the page takes the content size, centred at 185.
        ContentFitCase{300, 200, 300, 200, 285, R(85, 80, 285, 680)},
        // Relatively taller content: narrower page, bottom stays.
        ContentFitCase{600, 800, 277, 370, 380, R(10, 103, 380, 657)},
        // Relatively wider content: lower page, bottom moves to 185 + 89.
        ContentFitCase{800, 400, 358, 179, 274, R(95, 22, 274, 738)},
        // Same proportions as the page: nothing changes.
        ContentFitCase{716, 740, 358, 370, 380, R(10, 22, 380, 738)},
        // A zero width or height means no content size.
        ContentFitCase{0, 500, 358, 370, 380, R(10, 22, 380, 738)},
        ContentFitCase{500, 0, 358, 370, 380, R(10, 22, 380, 738)},
        // Sizes that truncate to nothing or are negative cannot be fitted.
        ContentFitCase{-10, 0.5, 358, 370, 380, R(10, 22, 380, 738)},
        ContentFitCase{0.5, 800, 358, 370, 380, R(10, 22, 380, 738)},
        // Huge sizes: the proportions are still compared exactly.
        ContentFitCase{3e9, 3e9, 358, 358, 364, R(6, 22, 364, 738)}));

TEST(Geometry, InsetGroupsGiveTheSameLayoutAsTheirFractions) {
  CBookInset book(eNo, 0.025, 0.05, 0.03);
  CPageInset page(eNo, 0.03, 0.15, 0.04, 0.04, false);
  CGeometry g;
  g.Compute(Point{}, 760, 400, &book, &page, kNoContent);
  CGeometry expected = ComputeAt(760, 400);
  EXPECT_EQ(g.m_BookRect, expected.m_BookRect);
  EXPECT_EQ(g.m_LeftContentRect, expected.m_LeftContentRect);
  EXPECT_EQ(g.m_RightContentRect, expected.m_RightContentRect);
  EXPECT_EQ(g.m_BookContentRect, expected.m_BookContentRect);

  // A missing group counts as no margin.
  g.Compute(Point{}, 760, 400, nullptr, nullptr, kNoContent);
  EXPECT_EQ(g.m_BookRect, R(0, 0, 400, 760));
  EXPECT_EQ(g.m_ContentWidth, 380);
}

// The right edge is mirrored from the spine, 380 + 358 = 738, so the odd column falls outside the
// book on the right.
TEST(Geometry, OddWidthPutsSpineAtHalfRoundedDown) {
  CGeometry g = ComputeAt(761, 400);
  EXPECT_EQ(g.m_SpineX, 380);
  EXPECT_EQ(g.m_BookRect.left, 22);
  EXPECT_EQ(g.m_BookRect.right, 738);
}

// Each inset is rounded by itself: 0.25 * 358 = 89.5 becomes 90 twice, leaving 178, where rounding
// their sum would leave 179.
TEST(Geometry, QuarterPageInsetsRoundUp) {
  CGeometry::Margins m = DefaultMargins();
  m.pageInner = 0.25;
  m.pageOuter = 0.25;
  CGeometry g = ComputeAt(760, 400, kNoContent, m);
  EXPECT_EQ(g.m_PageWidth, 358);
  EXPECT_EQ(g.m_ContentWidth, 178);
}

TEST(Geometry, OriginEntersLeftContentOriginTwice) {
  CGeometry g = ComputeAt(760, 400, kNoContent, DefaultMargins(), P(5, 7));
  // The spine ignores the origin; the book edges do not.
  EXPECT_EQ(g.m_SpineX, 380);
  // The left edge moves to 22 + 7 = 29, so the page narrows to 351 and the right edge moves
  // inwards to 731.
  EXPECT_EQ(g.m_BookRect, R(15, 380 - (380 - 29), 385, 380 + 351));
  EXPECT_EQ(g.m_LeftContentPageRect.top, 5 + 11);
  EXPECT_EQ(g.m_LeftContentPageRect.left, 7 + 15);
  EXPECT_EQ(g.m_LeftContentOrigin.h, g.m_LeftPageRect.left + 7 + 15);
  EXPECT_EQ(g.m_LeftContentOrigin.v, g.m_LeftPageRect.top + 5 + 11);
}

TEST(Geometry, AgeCountsEveryComputationAndAssignKeepsIt) {
  CGeometry g = ComputeAt(760, 400);
  g.Compute(Point{}, 760, 400, DefaultMargins(), kNoContent);
  EXPECT_EQ(g.getAge(), 2);

  CGeometry other;
  other.Compute(Point{}, 1000, 700, DefaultMargins(), kNoContent);
  // The other object has age 1, so a copied age would show as 1 and an Assign counted as a
  // computation as 3.
  g.Assign(&other);
  EXPECT_EQ(g.getAge(), 2);
  EXPECT_EQ(g.m_Width, 1000);
  EXPECT_EQ(g.m_BookRect, other.m_BookRect);
  EXPECT_EQ(g.m_RightContentPageOrigin, other.m_RightContentPageOrigin);
}

TEST(Geometry, CoordinatesKeepTheirLow16Bits) {
  CGeometry g = ComputeAt(80000, 400);
  EXPECT_EQ(g.m_SpineX, 40000);
  // 40001 wraps to 40001 - 65536 = -25535 in the rectangle, while m_SpineX is wide enough for
  // 40000.
  EXPECT_EQ(g.m_RightPageRect.left, static_cast<int16_t>(40001));
}

}  // namespace
