// The viewer program on a book of an HTML page and a text box, on a display
// and session bus of its own: a word typed into the toolbar's find box
// lists its hits in page order (the HTML page's, then the text box's), and
// a double click on row 2 turns the book to the text box's page, where the
// hit is marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/SearchableBook.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;
using lt::test::Shell;

// The result list's place in its window, and the background of its row 2.
constexpr int kListX = 20, kListY = 61;
constexpr std::uint32_t kSecondRow = 0xE0E0FF;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the window id lies on the screen; empty when it is gone.
Box Geometry(const std::string& id) {
  Box b;
  std::istringstream geometry(Shell("timeout 5 xdotool getwindowgeometry --shell " + id));
  for (std::string line; std::getline(geometry, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") b.x = value;
    if (key == "Y") b.y = value;
    if (key == "WIDTH") b.width = value;
    if (key == "HEIGHT") b.height = value;
  }
  return b;
}

// The largest of the visible windows that the xdotool search finds; empty
// when none is shown or the search did not answer.
Box LargestWindow(const std::string& criteria) {
  Box box;
  for (const std::string& id :
       lt::test::SearchWindows(criteria).value_or(std::vector<std::string>{})) {
    const Box b = Geometry(id);
    if (b.width * b.height > box.width * box.height) box = b;
  }
  return box;
}

// The find box: the rightmost white field in the window's top rows (the
// menu bar and the toolbar).
bool FindBoxAt(const ScreenPixels& shot, const Box& window, int& x, int& y) {
  int right = -1, top = -1, bottom = -1;
  const int lastRow = std::min(window.y + 160, shot.height);
  const int lastCol = std::min(window.x + window.width, shot.width);
  for (int row = std::max(window.y, 0); row < lastRow; ++row) {
    int run = 0;
    for (int col = std::max(window.x, 0); col < lastCol; ++col) {
      run = (shot.At(col, row) & 0xF0F0F0) == 0xF0F0F0 ? run + 1 : 0;
      if (run < 100) continue;
      if (col > right + 2) {
        right = col, top = row, bottom = row;
      } else if (col >= right - 2) {
        right = std::max(right, col), bottom = row;
      }
    }
  }
  if (right < 0) return false;
  x = right - 40;
  y = (top + bottom) / 2;
  return true;
}

// Pixels of the text box's yellow under the hit's blue mark: neither the
// yellow nor the grey of its text.
int MarkedPixels(const ScreenPixels& shot) {
  const ScreenPixels::Patch box = shot.Find(lt::test::kSearchBookBox);
  int n = 0;
  for (int y = std::max(box.top, 0); y <= box.bottom; ++y)
    for (int x = std::max(box.left, 0); x <= box.right; ++x) {
      const int p = int(shot.At(x, y)), r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
      n += b > 60 && r - b > 40 && g - b > 40;
    }
  return n;
}

TEST(FindProgram, FindBoxListsTheHitsAndADoubleClickOnRowTwoTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("findprogram");
  const std::string book = dir + "/FindBook.opz";
  lt::test::WriteSearchableBookArchive(book, "whale", true);
  session.StartViewer({book});

  // A fresh screenshot saved to dir/name, for a wait that took none.
  auto saved = [&](const std::string& name) {
    session.Shot(dir + "/" + name);
    return "screenshot " + dir + "/" + name;
  };

  // The book turns open from its cover: the HTML page shows on the left,
  // the toolbar's find box above it, aimed at from a screen that has stayed
  // the same.
  ScreenPixels shot;
  ASSERT_TRUE(session.WaitForSettledShot(
      shot, lt::test::PatchOf(lt::test::kSearchBookHtml),
      [](const ScreenPixels& s) { return s.Count(lt::test::kSearchBookHtml) > 20000; },
      dir + "/open.png"))
      << "the HTML page never showed; screenshot " << dir << "/open.png";
  Box window;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    return (window = LargestWindow("--class leafturner")).width > 0;
  })) << "no book window";
  int x = 0, y = 0;
  ASSERT_TRUE(FindBoxAt(shot, window, x, y)) << "no find box; screenshot " << dir << "/open.png";
  // Keys go to the window under the pointer (there is no window manager).
  lt::test::ClickAt(x, y);
  Shell("xdotool type --delay 60 whale; xdotool key Return");

  std::string resultsId;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    return !(resultsId = lt::test::FirstWindow("Search Results")).empty();
  })) << "no result window; "
      << saved("typed.png");
  Box results;
  ASSERT_TRUE(lt::test::WaitFor([&] { return (results = Geometry(resultsId)).width > 0; }))
      << "the result window has no place";
  const int listX = results.x + kListX, listY = results.y + kListY;

  // Row 2 shows in its own colour once the search has listed it. A double
  // click goes to its hit only once the search has ended: it is repeated
  // until the dialog goes.
  ASSERT_TRUE(session.WaitForShot(
      shot,
      [&](const ScreenPixels& s) {
        const ScreenPixels::Patch p = s.Find(kSecondRow, 6);
        return p.count > 100 && p.top >= listY;
      },
      dir + "/rows.png"))
      << "no row 2; screenshot " << dir << "/rows.png";
  const ScreenPixels::Patch row2 = shot.Find(kSecondRow, 6);
  EXPECT_EQ(MarkedPixels(shot), 0);
  auto last = std::chrono::steady_clock::time_point{};
  const bool gone = lt::test::WaitFor([&] {
    if (lt::test::NoWindow("Search Results")) return true;
    if (std::chrono::steady_clock::now() - last > std::chrono::seconds(2)) {
      lt::test::ClickAt(listX + 60, (row2.top + row2.bottom) / 2, 2);
      last = std::chrono::steady_clock::now();
    }
    return false;
  });
  ASSERT_TRUE(gone) << "the double click on row 2 went nowhere; " << saved("double.png");

  // Page 4's spread, its text box showing the hit marked, once the turn
  // has ended.
  const bool turned = session.WaitForSettledShot(
      shot,
      [](const ScreenPixels& s) {
        return std::to_string(MarkedPixels(s)) + " " + s.Find(lt::test::kSearchBookBox).Describe();
      },
      [](const ScreenPixels& s) {
        // The focused find box's ring has a few pixels of the HTML page's blue.
        return s.Count(lt::test::kSearchBookHtml) < 5000 && MarkedPixels(s) > 200;
      },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "page 4 and its marked hit never showed: " << MarkedPixels(shot)
                      << " marked pixels; screenshot " << dir << "/turned.png";
  EXPECT_GT(shot.Count(lt::test::kSearchBookBox), 2000) << "the text box of page 4";
}

}  // namespace
