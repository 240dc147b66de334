// The viewer program showing a book of markup pages, on a display and
// session bus of its own: its first spread, read back from the screen with
// a colour tolerance, shows the markup page's pictures in place (the keyed
// colour let through, the error picture for the missing file) beside an
// "EMPTY" page that shows only its background; and the fixture page's text
// box, its lines found by their ink on the yellow box, scaling with the
// window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FlpBook.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::NearColour;
using lt::test::ScreenPixels;

// Pixels of one half of the screen within tolerance of rgb.
int CountHalf(const ScreenPixels& shot, bool leftHalf, std::uint32_t rgb, int tolerance = 20) {
  int n = 0;
  const int x0 = leftHalf ? 0 : shot.width / 2, x1 = leftHalf ? shot.width / 2 : shot.width;
  for (int y = 0; y < shot.height; ++y)
    for (int x = x0; x < x1; ++x) n += NearColour(shot.At(x, y), rgb, tolerance);
  return n;
}

// The text box on screen: the yellow rectangle, and the bands of rows
// holding dark ink inside it with each band's horizontal extent.
struct TextBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  struct Band {
    int top, bottom, left, right;
  };
  std::vector<Band> lines;
  // Every row of the box starts and ends at its sides: the page lies flat
  // (the box of a page still turning is bent or slanted).
  bool upright = false;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }

  explicit TextBox(const ScreenPixels& shot) {
    left = shot.width, top = shot.height;
    // Each row's first and last yellow pixel.
    std::vector<std::pair<int, int>> rows(shot.height, {shot.width, -1});
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (NearColour(shot.At(x, y), 0xFFFF00, 20)) {
          left = std::min(left, x), top = std::min(top, y);
          right = std::max(right, x), bottom = std::max(bottom, y);
          rows[y].first = std::min(rows[y].first, x), rows[y].second = x;
        }
    if (right < 0) return;
    upright = std::all_of(rows.begin() + top, rows.begin() + bottom + 1, [&](const auto& row) {
      return std::abs(row.first - left) <= 1 && std::abs(row.second - right) <= 1;
    });
    for (int y = top + 1; y < bottom; ++y) {
      int l = -1, r = -1;
      for (int x = left + 1; x < right; ++x) {
        if (lt::test::Dark(shot.At(x, y), 128)) {
          if (l < 0) l = x;
          r = x;
        }
      }
      if (l < 0) continue;
      if (!lines.empty() && lines.back().bottom == y - 1) {
        Band& b = lines.back();
        b.bottom = y, b.left = std::min(b.left, l), b.right = std::max(b.right, r);
      } else {
        lines.push_back(Band{y, y, l, r});
      }
    }
  }
  // An upright box of two lines: "Hello world" above the shorter "Second",
  // both starting just inside the box's left edge.
  bool LooksRight() const {
    if (!upright || right - left < 100 || lines.size() != 2) return false;
    const Band &a = lines[0], &b = lines[1];
    return a.right - a.left > (b.right - b.left) * 13 / 10 && std::abs(a.left - b.left) <= 2 &&
           a.left > left && a.left - left <= 3 + 3 * Width() / 520 + 2;
  }
  std::string Describe() const {
    std::string s = std::string(upright ? "" : "slanted ") + "box " + std::to_string(left) + "," +
                    std::to_string(top) + " " + std::to_string(Width()) + "x" +
                    std::to_string(Height());
    for (const Band& b : lines)
      s += "; line " + std::to_string(b.left) + "," + std::to_string(b.top) + " " +
           std::to_string(b.right - b.left + 1) + "x" + std::to_string(b.bottom - b.top + 1);
    return s;
  }
};

std::string DescribeBox(const ScreenPixels& shot) { return TextBox(shot).Describe(); }

TEST(FlpProgram, ShowsTheTextBoxAndScalesItWithTheWindow) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("textbox");
  const std::string book = dir + "/Fixture.opz";
  lt::test::WriteFlpFixtureBookArchive(book, "FixtureBook");
  session.StartViewer({book});

  // The box upright with its two lines, on a screen that has settled (the
  // cover turns first, and its leaf carries the box while it lands).
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, DescribeBox, [](const ScreenPixels& s) { return TextBox(s).LooksRight(); },
      dir + "/box.png");
  const TextBox before(shot);
  ASSERT_TRUE(shown) << before.Describe() << "; screenshot " << dir << "/box.png";
  // The lines lie one above the other at the box's scale: the second's top
  // about one 16-point line (21 page pixels of the box's 80) below the first's.
  const double scale = before.Width() / 520.0;
  EXPECT_NEAR(before.Height() / scale, 80, 3);
  EXPECT_NEAR((before.lines[1].top - before.lines[0].top) / scale, 21, 4) << before.Describe();

  // A smaller window: the box and its lines shrink together.
  const std::string ids =
      lt::test::Shell("timeout 5 xdotool search --all --onlyvisible --pid " +
                      std::to_string(session.Program()->Pid()) + " --name '.' 2>/dev/null");
  ASSERT_FALSE(ids.empty());
  const std::string window = ids.substr(0, ids.find('\n'));
  lt::test::Shell("xdotool windowsize " + window + " 760 560");
  const bool resized = session.WaitForSettledShot(
      shot, DescribeBox,
      [&](const ScreenPixels& s) {
        const TextBox box(s);
        return box.LooksRight() && box.Width() < before.Width() * 9 / 10;
      },
      dir + "/resized.png");
  const TextBox after(shot);
  ASSERT_TRUE(resized) << after.Describe() << "; screenshot " << dir << "/resized.png";
  const double ratio = double(after.Width()) / before.Width();
  EXPECT_NEAR(double(after.Height()) / before.Height(), ratio, 0.05);
  for (size_t i = 0; i < 2; ++i) {
    const auto &a = before.lines[i], &b = after.lines[i];
    EXPECT_NEAR(double(b.right - b.left + 1) / (a.right - a.left + 1), ratio, 0.08)
        << "line " << i << ": " << before.Describe() << " / " << after.Describe();
  }
}

TEST(FlpProgram, ShowsMarkupPicturesBesideAnEmptyPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("flpprogram");
  const std::string book = dir + "/Markup.opz";
  lt::test::WriteFlpBookArchive(book, "MarkupBook");
  session.StartViewer({book});

  // The first spread: the markup page of pictures on the left, the EMPTY
  // page on the right. Every picture is in when the keyed one shows, and
  // the page has stopped turning when the screen has settled.
  auto counts = [](const ScreenPixels& s) {
    return std::to_string(CountHalf(s, true, lt::test::kFlpBookPlain)) + " plain, " +
           std::to_string(CountHalf(s, true, lt::test::kFlpBookKeyed)) + " keyed, " +
           std::to_string(CountHalf(s, true, 0xE0E0E0, 8)) + " of the error picture";
  };
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, counts,
      [](const ScreenPixels& s) {
        return CountHalf(s, true, lt::test::kFlpBookPlain) > 2000 &&
               CountHalf(s, true, lt::test::kFlpBookKeyed) > 500 &&
               CountHalf(s, true, 0xE0E0E0, 8) > 50;
      },
      dir + "/spread.png");
  ASSERT_TRUE(shown) << counts(shot) << "; screenshot " << dir << "/spread.png";
  // The keyed picture's key colour is never drawn; the plain picture is
  // wider than tall, as its rectangle in the markup (500 x 300) is.
  EXPECT_EQ(CountHalf(shot, true, lt::test::kFlpBookKey), 0);
  const int plain = CountHalf(shot, true, lt::test::kFlpBookPlain);
  const int keyed = CountHalf(shot, true, lt::test::kFlpBookKeyed);
  EXPECT_GT(plain, keyed * 3) << "500 x 300 against half of 500 x 150";
  EXPECT_LT(plain, keyed * 6);
  // The EMPTY page shows its background only: none of the book's pictures.
  for (std::uint32_t colour : {lt::test::kFlpBookPlain, lt::test::kFlpBookKeyed,
                               lt::test::kFlpBookKey, lt::test::kFlpBookSecond})
    EXPECT_EQ(CountHalf(shot, false, colour), 0) << std::hex << colour;
}

}  // namespace
