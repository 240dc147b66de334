// The viewer program on the sample book, on a display and session bus of its
// own: space over the left page opens that page in the zoom window over the
// whole screen, fitted to the width; the magnifier tool and a click on the
// page's title zoom in with the clicked point in the middle; space closes
// the window and the book takes the keys again (Right turns the page).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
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

TEST(ZoomProgram, ThePageFullScreenMagnifiedAndClosedWithSpace) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("zoomprogram");
  session.StartViewer({std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz"});
  const pid_t pid = session.Program()->Pid();

  // The first spread, settled: page 1 on the left, page 2 on the right.
  ScreenPixels shot;
  auto spread = [&](std::uint32_t left) {
    shot = session.Shot();
    const ScreenPixels::Patch l = shot.Find(left), r = shot.Find(kPage2);
    return l.count > 40000 && r.count > 40000 && l.right < r.left;
  };
  ASSERT_TRUE(lt::test::WaitFor([&] { return spread(kPage1); }))
      << "no first spread; screenshot " << (session.Shot(dir + "/book.png"), dir) << "/book.png";
  shot = session.Shot(dir + "/book.png");
  const ScreenPixels::Patch left = shot.Find(kPage1);
  const int width = shot.width, height = shot.height;

  // Space over the left page: the zoom window over the whole screen, the
  // page scaled to its width below the toolbar, the book hidden under it.
  std::string window = Shell("timeout 10 xdotool search --onlyvisible --pid " +
                             std::to_string(pid) + " --name '^Sample' | head -n 1");
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_FALSE(window.empty());
  Shell("xdotool mousemove " + Num((left.left + left.right) / 2.0) + " " +
        Num((left.top + left.bottom) / 2.0) + " windowfocus --sync " + window + " key space");
  ScreenPixels::Patch page;
  auto centred = [&] { return std::abs(page.left - (width - 1 - page.right)) <= 3; };
  const bool opened = lt::test::WaitFor([&] {
    shot = session.Shot();
    page = shot.Find(kPage1);
    return page.Width() > left.Width() * 3 / 2 && centred() && page.top < 150 &&
           page.bottom >= height - 40 && shot.Count(kPage2) == 0;
  });
  ScreenPixels level1 = session.Shot(dir + "/zoom-open.png");
  ASSERT_TRUE(opened) << "page 1 at " << page.left << "," << page.top << " - " << page.right << ","
                      << page.bottom << "; screenshot " << dir << "/zoom-open.png";
  // One of the program's windows is the screen.
  const std::string geometry =
      Shell("for w in $(timeout 10 xdotool search --onlyvisible --pid " + std::to_string(pid) +
            "); do xdotool getwindowgeometry --shell $w; done");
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
  Shell("xdotool mousemove " + Num(buttons[2]) + " " + Num(view / 2.0) + " click 1");

  // A magnifier click on the title ("Page 1", 180 pixels down the
  // picture): level 2 shows that place in the middle of the view (less
  // the scroll bars' strips).
  const double scale = page.Width() / kPictureW;
  const int x = page.left + int(300 * scale), y = page.top + int(180 * scale);
  Shell("xdotool mousemove " + Num(x) + " " + Num(y) + " click 1");
  const int cx = (width - 15) / 2, cy = view + (height - view - 15) / 2;
  ScreenPixels level2;
  const bool zoomed = lt::test::WaitFor([&] {
    level2 = session.Shot();
    return Agreement(level1, x, y, level2, cx, cy, 1.5) > 0.9;
  });
  level2 = session.Shot(dir + "/zoom-in.png");
  ASSERT_TRUE(zoomed) << "the clicked place is not in the middle: "
                      << Agreement(level1, x, y, level2, cx, cy, 1.5) << "; screenshot " << dir
                      << "/zoom-in.png";
  // Magnified, not merely moved there.
  EXPECT_LT(Agreement(level1, x, y, level2, cx, cy, 1.0), 0.9);

  // Space closes: the spread again; Right turns to pages 3 and 4.
  Shell("xdotool key space");
  ASSERT_TRUE(lt::test::WaitFor([&] { return spread(kPage1); }))
      << "the book did not come back; screenshot " << (session.Shot(dir + "/closed.png"), dir)
      << "/closed.png";
  Shell("xdotool key Right");
  EXPECT_TRUE(lt::test::WaitFor([&] {
    shot = session.Shot();
    return shot.Find(kPage3).count > 40000 && shot.Count(kPage1) < 1000;
  })) << "no turn; screenshot "
      << (session.Shot(dir + "/turned.png"), dir) << "/turned.png";
  session.Program()->Signal(SIGTERM);
  EXPECT_EQ(session.Program()->Wait(), 0);
}

}  // namespace
