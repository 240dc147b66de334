#include "viewer/core/FAString.h"

#include <gtest/gtest.h>

namespace {

TEST(FAString, ToIntFollowsDecimalThenHexRule) {
  EXPECT_EQ(CFAString("  12").ToInt(), 12);
  EXPECT_EQ(CFAString("0x1F").ToInt(), 0);
  EXPECT_EQ(CFAString("7fffffffff").ToInt(), 2147483647);
  EXPECT_EQ(CFAString("abc").ToInt(), 2748);
}

TEST(FAString, IndexesCountUtf16Units) {
  CFAString s("\xC3\xA9x");  // "é" then "x", UTF-8
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_EQ(s.Find('x'), 1);
  EXPECT_EQ(s[0], 0x00E9);
}

}  // namespace
