#include "viewer/pagetypes/image/ImageLayout.h"

#include <gtest/gtest.h>

namespace {

Rect R(short top, short left, short bottom, short right) {
  Rect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

Point P(short v, short h) {
  Point p;
  p.v = v;
  p.h = h;
  return p;
}

const CGRect kPage = CGRectMake(0, 0, 600, 800);

}  // namespace

TEST(ImageLayout, FitNeverEnlargesUnlessAsked) {
  struct Case {
    int iw, ih, bw, bh;
    bool enlarge;
    int w, h;
  } cases[] = {
      {400, 300, 600, 800, false, 400, 300},   // small: natural size
      {400, 300, 600, 800, true, 600, 450},    // enlarged to the box width
      {1200, 900, 600, 800, false, 600, 450},  // large: scaled down in proportion
      {300, 1200, 600, 800, false, 200, 800},  // tall: height bounds
      {0, 300, 600, 800, false, 0, 0},         // empty picture
      {400, 300, 0, 800, false, 0, 0},         // empty box
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    CImageLayout::FitPicture(c.iw, c.ih, c.bw, c.bh, c.enlarge, w, h);
    EXPECT_EQ(w, c.w) << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(h, c.h) << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh;
  }
}

TEST(ImageLayout, DrawCentresAtNaturalSizeOrShrunk) {
  // Small picture: own size, top-left at (100, 250), plus the origin.
  EXPECT_EQ(CImageLayout::DrawRect(400, 300, kPage, P(0, 0)), R(250, 100, 550, 500));
  EXPECT_EQ(CImageLayout::DrawRect(400, 300, kPage, P(7, 3)), R(257, 103, 557, 503));
  // Large picture: 600 x 450, centred vertically.
  EXPECT_EQ(CImageLayout::DrawRect(1200, 900, kPage, P(0, 0)), R(175, 0, 625, 600));
  // The widget's own canvas uses the frame's position too.
  EXPECT_EQ(CImageLayout::DrawRect(400, 300, CGRectMake(20, 30, 600, 800), P(0, 0)),
            R(280, 120, 580, 520));
  // The one-pixel picture of an empty page sits at the centre.
  EXPECT_EQ(CImageLayout::DrawRect(1, 1, kPage, P(0, 0)), R(399, 299, 400, 300));
}

TEST(ImageLayout, MenuIdHitsThePictureEnlargedToTheFrame) {
  // 400 x 300 enlarged to 600 x 450 at top 175: a point 10 px left of the
  // drawn picture (which starts at x 100) still hits.
  EXPECT_EQ(CImageLayout::MenuId(400, 300, kPage, CGPoint{90, 300}), 301);
  EXPECT_EQ(CImageLayout::MenuId(400, 300, kPage, CGPoint{0, 175}), 301);    // corner included
  EXPECT_EQ(CImageLayout::MenuId(400, 300, kPage, CGPoint{600, 625}), 301);  // far corner
  EXPECT_EQ(CImageLayout::MenuId(400, 300, kPage, CGPoint{300, 170}), 302);  // above
  EXPECT_EQ(CImageLayout::MenuId(400, 300, kPage, CGPoint{300, 700}), 302);  // below
  EXPECT_EQ(CImageLayout::MenuId(0, 0, kPage, CGPoint{10, 10}), 302);        // no picture
}

TEST(ImageLayout, HandleObjResizeScalesAndCentres) {
  const Rect r = R(10, 20, 59, 119);
  EXPECT_EQ(CImageLayout::HandleObjResize(600, 800, 600, 800, r), r);
  // Twice as wide, three times as high: scale 2, centred vertically
  // (offset (2400 - 1600) / 2 = 400).
  EXPECT_EQ(CImageLayout::HandleObjResize(600, 800, 1200, 2400, r), R(420, 40, 519, 239));
  // Three times as wide, twice as high: scale 2, centred horizontally.
  EXPECT_EQ(CImageLayout::HandleObjResize(600, 800, 1800, 1600, r), R(20, 340, 119, 539));
  // Degenerate sizes leave the rectangle alone instead of dividing by zero.
  EXPECT_EQ(CImageLayout::HandleObjResize(0, 800, 1200, 1600, r), r);
}

TEST(ImageLayout, PrintKeepsTheShareOfThePageOrFillsTheArea) {
  bool recolour = true;
  // Smaller than the page: keeps its share.
  EXPECT_EQ(CImageLayout::PrintRect(400, 300, kPage, P(0, 0), 1200, 1600, recolour),
            R(500, 200, 1101, 1001));
  EXPECT_FALSE(recolour);
  EXPECT_EQ(CImageLayout::PrintRect(400, 300, kPage, P(10, 5), 1200, 1600, recolour),
            R(510, 205, 1111, 1006));
  // Larger than the page: fills the print area in proportion.
  EXPECT_EQ(CImageLayout::PrintRect(1200, 900, kPage, P(0, 0), 1200, 1600, recolour),
            R(350, 0, 1250, 1200));
  EXPECT_TRUE(recolour);
  // An empty frame prints the same way.
  EXPECT_EQ(
      CImageLayout::PrintRect(400, 300, CGRectMake(0, 0, 0, 0), P(0, 0), 1200, 1600, recolour),
      R(350, 0, 1250, 1200));
}
