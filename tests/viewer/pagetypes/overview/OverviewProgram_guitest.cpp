// The viewer program on a book whose first spread shows a thumbnail overview
// on its left page, on a display and session bus of its own: the overview
// shows one cell per picture page with the pack's picture and a name above
// it, and a click on the fifth cell's name turns the book to that page,
// whose colour then shows on the screen.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/OverviewBook.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;

constexpr int kTolerance = 4;  // pack colours differ by 8 in red

// The pack pictures on the screen, whether each has ink (its name) in the
// strip just above it, and whether they all stand upright: solid rectangles
// of one size. On a leaf still turning (a frame a loaded program may hold
// for seconds) the cells are slanted and shrink towards the fold, and a
// click aimed at them misses once the leaf lands.
struct CellsOnScreen {
  std::vector<ScreenPixels::Patch> pictures;
  int shown = 0, named = 0;
  bool upright = true;
  explicit CellsOnScreen(const ScreenPixels& shot) {
    for (int i = 1; i <= lt::test::kOverviewBookPictures; ++i) {
      const ScreenPixels::Patch p = shot.Find(lt::test::OverviewPackColour(i), kTolerance);
      pictures.push_back(p);
      if (p.count < 200 || !p.Solid(80)) continue;
      ++shown;
      int ink = 0;
      for (int y = std::max(0, p.top - p.Height() / 4); y < p.top - 1; ++y)
        for (int x = p.left; x <= p.right; ++x) ink += lt::test::Dark(shot.At(x, y));
      named += ink > 5;
    }
    for (const auto& p : pictures)
      upright = upright && p.Solid(98) && std::abs(p.Width() - pictures[0].Width()) <= 1 &&
                std::abs(p.Height() - pictures[0].Height()) <= 1;
  }
  std::string Describe() const {
    std::string s;
    for (const auto& p : pictures)
      s += std::to_string(p.count) + "@" + std::to_string(p.left) + "," + std::to_string(p.top) +
           " ";
    return s;
  }
};

TEST(OverviewProgram, ShowsThePackPicturesAndTurnsToTheClickedName) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("ovprogram");
  const std::string book = dir + "/Overview.opz";
  ASSERT_TRUE(lt::test::WriteOverviewBookArchive(book, "OverviewBook"));
  session.StartViewer({book});

  // Every cell with its pack picture and its name, on a settled screen.
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, [](const ScreenPixels& s) { return CellsOnScreen(s).Describe(); },
      [](const ScreenPixels& s) {
        const CellsOnScreen cells(s);
        return cells.upright && cells.shown == lt::test::kOverviewBookPictures &&
               cells.named == lt::test::kOverviewBookPictures;
      },
      dir + "/overview.png");
  const CellsOnScreen cells(shot);
  ASSERT_TRUE(shown) << cells.shown << " pictures, " << cells.named << " named, upright "
                     << cells.upright << ": " << cells.Describe() << "; screenshot " << dir
                     << "/overview.png";
  const std::uint32_t fifth = lt::test::OverviewPageColour(5);
  EXPECT_EQ(shot.Count(fifth, kTolerance), 0);

  // A click on the fifth cell's name, just above its picture.
  const ScreenPixels::Patch& p = cells.pictures[4];
  const int x = (p.left + p.right) / 2, y = p.top - std::max(4, p.Height() / 10);
  lt::test::ClickAt(x, y);
  const bool turned = session.WaitForSettledShot(
      shot, lt::test::CountOf(fifth, kTolerance),
      [&](const ScreenPixels& s) { return s.Count(fifth, kTolerance) > 2000; },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "pixels of the fifth page's colour: " << shot.Count(fifth, kTolerance)
                      << "; screenshot " << dir << "/turned.png";
}

}  // namespace
