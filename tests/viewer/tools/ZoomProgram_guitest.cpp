// The viewer program on the sample book, on a display and session bus of its
// own: space over the left page opens that page in the zoom window over the
// whole screen, fitted to the width; the magnifier tool and a click on the
// page's title zoom in with the clicked point in the middle; space closes
// the window and the book takes the keys again (Right turns the page).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/PrivateSession.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;
using lt::test::Shell;

// The grounds of the sample book's pages 1 to 3.
constexpr std::uint32_t kPage1 = 0x215999, kPage2 = 0x26804D, kPage3 = 0x996B1A;
// The sample's pictures are 600 pixels wide.
constexpr double kPictureW = 600;

std::string Num(double v) { return std::to_string(int(std::lround(v))); }

// The columns of the band [top, bottom) that differ from the band's colour
// at its right end, grouped in runs; each run's middle.
std::vector<int> Marks(const ScreenPixels& shot, int top, int bottom) {
  const std::uint32_t ground = shot.At(shot.width - 3, (top + bottom) / 2);
  std::vector<int> middles;
  int start = -1, last = -10;
  for (int x = 0; x < shot.width; ++x) {
    bool marked = false;
    for (int y = top; y < bottom && !marked; ++y)
      marked = !lt::test::NearColour(shot.At(x, y), ground, 12);
    if (!marked) continue;
    if (x - last > 3) {
      if (start >= 0) middles.push_back((start + last) / 2);
      start = x;
    }
    last = x;
  }
  if (start >= 0) middles.push_back((start + last) / 2);
  return middles;
}

// Share of the points around (cx, cy) of `after` that match the points of
// `before` around (bx, by) shrunk by `ratio`: how well the zoomed view
// shows that place.
double Agreement(const ScreenPixels& before, int bx, int by, const ScreenPixels& after, int cx,
                 int cy, double ratio) {
  int same = 0, total = 0;
  for (int dy = -120; dy <= 120; dy += 6)
    for (int dx = -240; dx <= 240; dx += 6) {
      const int ox = bx + int(std::lround(dx / ratio)), oy = by + int(std::lround(dy / ratio));
      ++total;
      if (lt::test::NearColour(after.At(cx + dx, cy + dy), before.At(ox, oy), 40)) ++same;
    }
  return double(same) / total;
}

// Page 1 on the left and page 2 on the right, both large.
bool SpreadShown(const ScreenPixels& shot) {
  const ScreenPixels::Patch l = shot.Find(kPage1), r = shot.Find(kPage2);
  return l.count > 40000 && r.count > 40000 && l.right < r.left;
}

std::string DescribeSpread(const ScreenPixels& shot) {
  return shot.Find(kPage1).Describe() + " " + shot.Find(kPage2).Describe();
}

TEST(ZoomProgram, ThePageFullScreenMagnifiedAndClosedWithSpace) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("zoomprogram");
  session.StartViewer({std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz"});
  const std::string pid = std::to_string(session.Program()->Pid());

  // The first spread, settled: page 1 on the left, page 2 on the right.
  ScreenPixels shot;
  ASSERT_TRUE(session.WaitForSettledShot(shot, DescribeSpread, SpreadShown, dir + "/book.png"))
      << DescribeSpread(shot) << "; screenshot " << dir << "/book.png";
  const ScreenPixels::Patch left = shot.Find(kPage1);
  const int width = shot.width, height = shot.height;

  // Space over the left page: the zoom window over the whole screen, the
  // page scaled to its width below the toolbar, the book hidden under it.
  std::string window;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    const auto found = lt::test::SearchWindows("--pid " + pid + " --name '^Sample'");
    if (found && !found->empty()) window = found->front();
    return !window.empty();
  })) << "no book window";
  Shell("xdotool mousemove " + Num((left.left + left.right) / 2.0) + " " +
        Num((left.top + left.bottom) / 2.0) + " windowfocus --sync " + window + " key space");
  // The zoom window may still take its size or scroll: the toolbar and the
  // click below are aimed from a screen that has stayed the same.
  auto opened = [&](const ScreenPixels& s) {
    const ScreenPixels::Patch p = s.Find(kPage1);
    return p.Width() > left.Width() * 3 / 2 && std::abs(p.left - (width - 1 - p.right)) <= 3 &&
           p.top < 150 && p.bottom >= height - 40 && s.Count(kPage2) == 0;
  };
  ScreenPixels level1;
  ASSERT_TRUE(
      session.WaitForSettledShot(level1, lt::test::PatchOf(kPage1), opened, dir + "/zoom-open.png"))
      << "page 1 at " << level1.Find(kPage1).Describe() << "; screenshot " << dir
      << "/zoom-open.png";
  const ScreenPixels::Patch page = level1.Find(kPage1);
  // One of the program's windows is the screen.
  std::optional<std::vector<std::string>> windows;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    return (windows = lt::test::SearchWindows("--pid " + pid)).has_value();
  })) << "no answer from the window search";
  std::string geometry;
  for (const std::string& w : *windows)
    geometry += Shell("timeout 10 xdotool getwindowgeometry --shell " + w);
  EXPECT_NE(geometry.find("X=0\nY=0\nWIDTH=" + std::to_string(width) +
                          "\nHEIGHT=" + std::to_string(height)),
            std::string::npos)
      << geometry;

  // The scroll view starts where the right scroll bar does, under the
  // toolbar.
  int view = 0;
  while (view < height / 4 &&
         lt::test::NearColour(level1.At(width - 8, view), level1.At(width - 8, 2), 12))
    ++view;
  ASSERT_GT(view, 10);
  // The toolbar holds leave, print and the tool switch, in that order.
  const std::vector<int> buttons = Marks(level1, 4, view - 4);
  ASSERT_EQ(buttons.size(), 3u) << "toolbar marks; screenshot " << dir << "/zoom-open.png";
  lt::test::ClickAt(buttons[2], view / 2);

  // A magnifier click on the title ("Page 1", 180 pixels down the
  // picture): level 2 shows that place in the middle of the view (less
  // the scroll bars' strips).
  const double scale = page.Width() / kPictureW;
  const int x = page.left + int(300 * scale), y = page.top + int(180 * scale);
  lt::test::ClickAt(x, y);
  const int cx = (width - 15) / 2, cy = view + (height - view - 15) / 2;
  ScreenPixels level2;
  const bool zoomed = session.WaitForShot(
      level2, [&](const ScreenPixels& s) { return Agreement(level1, x, y, s, cx, cy, 1.5) > 0.9; },
      dir + "/zoom-in.png");
  ASSERT_TRUE(zoomed) << "the clicked place is not in the middle: "
                      << Agreement(level1, x, y, level2, cx, cy, 1.5) << "; screenshot " << dir
                      << "/zoom-in.png";
  // Magnified, not merely moved there.
  EXPECT_LT(Agreement(level1, x, y, level2, cx, cy, 1.0), 0.9);

  // Space closes: the spread again; Right turns to pages 3 and 4.
  Shell("xdotool key space");
  ASSERT_TRUE(session.WaitForShot(shot, SpreadShown, dir + "/closed.png"))
      << "the book did not come back: " << DescribeSpread(shot) << "; screenshot " << dir
      << "/closed.png";
  Shell("xdotool key Right");
  EXPECT_TRUE(session.WaitForShot(
      shot,
      [](const ScreenPixels& s) { return s.Find(kPage3).count > 40000 && s.Count(kPage1) < 1000; },
      dir + "/turned.png"))
      << "no turn; screenshot " << dir << "/turned.png";
  session.Program()->Signal(SIGTERM);
  EXPECT_EQ(session.Program()->Wait(), 0);
}

}  // namespace
