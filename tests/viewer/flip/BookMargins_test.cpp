#include "viewer/flip/BookMargins.h"

#include <gtest/gtest.h>

TEST(BookMargins, CentresTheBookKeepingItsRatio) {
  struct Case {
    bool stretch;
    int bw, bh, w, h;
    short top, left;
    int outW, outH;
  } cases[] = {
      {false, 800, 600, 1000, 600, 0, 100, 800, 600},  // wider view: centred horizontally
      {false, 800, 600, 1001, 600, 0, 100, 800, 600},  // spare width odd: integer half
      {false, 800, 600, 800, 700, 50, 0, 800, 600},    // taller view: centred vertically
      {false, 800, 600, 800, 600, 0, 0, 800, 600},     // same size: no margins
      {true, 800, 600, 1000, 600, 0, 0, 1000, 600},    // stretched: whole view
      {false, 0, 600, 1000, 600, 0, 0, 1000, 600},     // no book size: untouched
      // 1.9 against 1.5: whole-number ratios (1 and 1) would widen the book
      // to 1900 beyond a 1500-pixel view.
      {false, 1900, 1000, 1500, 1000, 105, 0, 1500, 789},
  };
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    const Point p = CBookMargins::Compute(c.stretch, c.bw, c.bh, w, h);
    EXPECT_EQ(p.v, c.top) << c.w << "x" << c.h;
    EXPECT_EQ(p.h, c.left) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}
