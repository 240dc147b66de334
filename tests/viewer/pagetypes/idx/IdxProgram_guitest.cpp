// The viewer program on a book whose first spread shows a generated table of
// contents on its left page, on a display and session bus of its own: the
// contents page shows its title and one line per indexed page, each with a
// dot leader running to the page number, and a click on the third line turns
// the book to that entry's page, whose colour then shows on the screen.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TocBook.h"

namespace {

using lt::test::ScreenPixels;

bool Paper(std::uint32_t p) { return (p >> 16) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 190; }

// The contents page on the screen's left half: the page (the longest light
// run down the column just left of the spine, and along the page's last
// rows),
// and the rows of dark ink on it merged into bands, with their extents.
struct TocOnScreen {
  struct Band {
    int top, bottom, left, right;
  };
  int left = 0, top = 0, right = -1, bottom = -1;
  std::vector<Band> bands;

  // The longest run of light pixels among n taken from at(i).
  template <typename At>
  static void LongestRun(int n, At at, int& from, int& to) {
    from = 0, to = -1;
    for (int i = 0, start = -1; i <= n; ++i) {
      if (i < n && Paper(at(i))) {
        if (start < 0) start = i;
      } else if (start >= 0) {
        if (i - 1 - start > to - from) from = start, to = i - 1;
        start = -1;
      }
    }
  }

  explicit TocOnScreen(const ScreenPixels& shot) {
    LongestRun(
        shot.height, [&](int y) { return shot.At(shot.width / 2 - 20, y); }, top, bottom);
    if (bottom - top < 100) return;
    LongestRun(
        shot.width / 2, [&](int x) { return shot.At(x, bottom - 4); }, left, right);
    for (int y = top + 2; y < bottom - 2; ++y) {
      int l = -1, r = -1;
      for (int x = left + 4; x < right - 4; ++x) {
        if (lt::test::Dark(shot.At(x, y))) {
          if (l < 0) l = x;
          r = x;
        }
      }
      if (l < 0) continue;
      if (!bands.empty() && bands.back().bottom >= y - 1) {
        Band& b = bands.back();
        b.bottom = y, b.left = std::min(b.left, l), b.right = std::max(b.right, r);
      } else {
        bands.push_back(Band{y, y, l, r});
      }
    }
  }
  // A title band, then one band per picture page, evenly spaced, each wide
  // (name, leader and number across the line).
  bool LooksRight() const {
    if (bands.size() != size_t(1 + lt::test::kTocBookPictures)) return false;
    const int width = right - left;
    const int pitch = bands[2].top - bands[1].top;
    for (size_t i = 1; i < bands.size(); ++i) {
      if (bands[i].right - bands[i].left < width * 3 / 4) return false;
      if (i > 1 && std::abs(bands[i].top - bands[i - 1].top - pitch) > 1) return false;
    }
    return bands[0].right - bands[0].left < width / 2;  // the title, centred
  }
  std::string Describe() const {
    std::string s = "page " + std::to_string(left) + "," + std::to_string(top) + " to " +
                    std::to_string(right) + "," + std::to_string(bottom);
    for (const Band& b : bands)
      s += "; band " + std::to_string(b.left) + "-" + std::to_string(b.right) + " x " +
           std::to_string(b.top) + "-" + std::to_string(b.bottom);
    return s;
  }
};

TEST(IdxProgram, ShowsTheContentsPageAndTurnsToTheClickedEntry) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("idxprogram");
  const std::string book = dir + "/Contents.opz";
  ASSERT_TRUE(lt::test::WriteTocBookArchive(book, "ContentsBook"));
  session.StartViewer({book});

  // The spread the book opens at: the contents page on the left, on a
  // settled screen.
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, [](const ScreenPixels& s) { return TocOnScreen(s).Describe(); },
      [](const ScreenPixels& s) { return TocOnScreen(s).LooksRight(); }, dir + "/contents.png");
  const TocOnScreen toc(shot);
  ASSERT_TRUE(shown) << toc.Describe() << "; screenshot " << dir << "/contents.png";
  const std::uint32_t third = lt::test::TocBookColour(3);
  EXPECT_EQ(shot.Count(third), 0);

  // A click on the third line.
  const TocOnScreen::Band& line = toc.bands[3];
  const int x = (line.left + line.right) / 2, y = (line.top + line.bottom) / 2;
  lt::test::ClickAt(x, y);
  const bool turned = session.WaitForSettledShot(
      shot, lt::test::CountOf(third), [&](const ScreenPixels& s) { return s.Count(third) > 2000; },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "pixels of the third entry's colour: " << shot.Count(third)
                      << "; screenshot " << dir << "/turned.png";
}

}  // namespace
