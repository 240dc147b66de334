// Where the PDF page type puts a page and its search hits: the fitting rule
// (never above the page's size at 96 dpi), the hit's rectangle in the frame
// and in the book view's back buffer, and the context cut around a hit.
#include "viewer/pagetypes/pdf/PDFPageLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/pagetypes/pdf/PDFPageSearch.h"

namespace {

using namespace lt::pdfpage;

TEST(PDFPageLayout, FitsNeverAboveTheSizeAt96DpiAndCentres) {
  struct Case {
    double pointsW, pointsH;
    double x, y, w, h;
  } cases[] = {
      // Letter: the second proportion step takes one pixel off the width.
      {612, 792, 0, 12, 599, 776},
      // Small: its own size at 96 dpi, centred.
      {144, 144, 204, 304, 192, 192},
      // Wide: as wide as the frame.
      {900, 300, 0, 300, 600, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointsW) + " x " + std::to_string(c.pointsH));
    const CGRect r =
        PlacePage(c.pointsW * 96 / 72, c.pointsH * 96 / 72, CGRect{{0, 0}, {600, 800}});
    EXPECT_EQ(r.origin.x, c.x);
    EXPECT_EQ(r.origin.y, c.y);
    EXPECT_EQ(r.size.width, c.w);
    EXPECT_EQ(r.size.height, c.h);
  }
  // On the widget's own canvas the frame's origin moves the page.
  const CGRect moved = PlacePage(192, 192, CGRect{{10, 20}, {600, 800}});
  EXPECT_EQ(moved.origin.x, 214);
  EXPECT_EQ(moved.origin.y, 324);
  EXPECT_EQ(PlacePage(0, 100, CGRect{{0, 0}, {600, 800}}).size.width, 0);

  // Printing into a larger area scales up in proportion.
  int w = 0, h = 0;
  FitPage(192, 192, 1000, 500, false, w, h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
}

TEST(PDFPageLayout, HitsLandInTheFrameAndInTheBackBuffer) {
  // A 450 x 600 point page drawn over a whole 600 x 800 frame: a hit 10
  // points from the lower-left corner is 13.3 pixels from the frame's.
  const CGRect placed{{0, 0}, {600, 800}};
  CGRect r = HitInFrame(CGRect{{10, 10}, {30, 15}}, 450, 600, placed, 800);
  EXPECT_NEAR(r.origin.x, 13.33, 0.01);
  EXPECT_NEAR(r.origin.y, 13.33, 0.01);
  EXPECT_NEAR(r.size.width, 40, 0.01);
  EXPECT_NEAR(r.size.height, 20, 0.01);
  // Centred with a band above and below: the band below lifts the hit.
  r = HitInFrame(CGRect{{0, 0}, {10, 10}}, 612, 792, CGRect{{0, 12}, {599, 776}}, 800);
  EXPECT_NEAR(r.origin.y, 12, 0.01);

  const Rect right = HighlightRect(CGRect{{10, 20}, {100, 12}}, 500, 700, 450, true);
  EXPECT_EQ(right.left, 511);
  EXPECT_EQ(right.top, 668);
  EXPECT_EQ(right.right, 611);
  EXPECT_EQ(right.bottom, 680);
  const Rect left = HighlightRect(CGRect{{10, 20}, {100, 12}}, 500, 700, 450, false);
  EXPECT_EQ(left.left, 60);
  EXPECT_EQ(left.right, 160);
}

TEST(PDFPageLayout, LinkPointsMapThroughTheCropBoxFromTheMediaBoxTop) {
  // Media 0 0 300 400, crop inset 20: y0 is the 20 points above the crop box.
  const CGRect media{{0, 0}, {300, 400}}, crop{{20, 20}, {260, 360}};
  int px = 0, py = 0;
  // The crop box drawn twice its size, 100 pixels from the frame's left.
  const CGRect placed{{100, 0}, {520, 720}};
  ASSERT_TRUE(PointToPDF(media, crop, placed, CGPoint{120, 60}, px, py));
  EXPECT_EQ(px, 30);
  EXPECT_EQ(py, 50);
  EXPECT_FALSE(PointToPDF(media, CGRect{}, placed, CGPoint{1, 1}, px, py));
  EXPECT_FALSE(PointToPDF(media, crop, CGRect{}, CGPoint{1, 1}, px, py));
}

TEST(PDFPageSearch, ContextIsTheHitsLineCutTo120UnitsAroundIt) {
  struct Case {
    std::u16string text;
    int at, length;
    std::u16string context;
    int location;
  } cases[] = {
      {u"first line\nthe cat sat\nlast", 15, 3, u"the cat sat", 4},
      {u"cat", 0, 3, u"cat", 0},
      {u"a\n\ncat\n", 3, 3, u"cat", 0},
  };
  for (const Case& c : cases) {
    int length = c.length, location = -1;
    const CFAString context = ContextOf(c.text, c.at, length, location);
    EXPECT_EQ(context.GetUnits(), c.context);
    EXPECT_EQ(location, c.location);
    EXPECT_EQ(length, c.length);
  }
  // A long line: at most 120 units, the hit inside, at the right offset.
  const std::u16string line = std::u16string(300, u'x') + u"needle" + std::u16string(300, u'y');
  int length = 6, location = -1;
  const CFAString context = ContextOf(line, 300, length, location);
  ASSERT_EQ(context.GetUnits().size(), 120u);
  EXPECT_EQ(context.GetUnits().substr(size_t(location), 6), u"needle");
  // Never half a surrogate pair at a cut.
  std::u16string pairs;
  for (int i = 0; i < 200; ++i) pairs += u"\U0001F600";
  length = 2, location = -1;
  const std::u16string cut = ContextOf(pairs, 200, length, location).GetUnits();
  EXPECT_LE(cut.size(), 120u);
  EXPECT_FALSE(cut.front() >= 0xDC00 && cut.front() <= 0xDFFF);
  EXPECT_FALSE(cut.back() >= 0xD800 && cut.back() <= 0xDBFF);
}

}  // namespace
