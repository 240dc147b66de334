// Fitting a page into the printable area: proportions kept, enlarging
// allowed, centred with whole points, and a page without a size left empty.
#include <gtest/gtest.h>

#include "viewer/app/Mainframe.h"

namespace {

TEST(CalculatePrintRect, FitsKeepingProportionsAndCentres) {
  struct Case {
    const char* what;
    PMRect area;
    Rect page, expected;  // top, left, bottom, right
  } cases[] = {
      {"portrait page, tall paper: grown to the width",
       {0, 0, 1000, 600},
       {0, 0, 400, 300},
       {100, 0, 900, 600}},
      {"portrait page, landscape paper: the height, centred across",
       {0, 0, 500, 1000},
       {0, 0, 800, 600},
       {0, 312, 500, 687}},
      {"fractions of the area are cut", {0, 0, 100.9, 200.9}, {0, 0, 100, 100}, {0, 50, 100, 150}},
      {"a page smaller than the area grows",
       {0, 0, 1000, 1000},
       {0, 0, 10, 20},
       {250, 0, 750, 1000}},
      {"no width: nothing", {0, 0, 500, 500}, {0, 0, 400, 0}, {250, 250, 250, 250}},
  };
  for (const Case& c : cases) {
    Rect r = c.page;
    CMainframe::CalculatePrintRect(c.area, r);
    EXPECT_EQ(r.top, c.expected.top) << c.what;
    EXPECT_EQ(r.left, c.expected.left) << c.what;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    EXPECT_EQ(r.right, c.expected.right) << c.what;
  }
}

}  // namespace
