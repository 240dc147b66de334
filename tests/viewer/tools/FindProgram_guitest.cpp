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

// The largest visible window that the xdotool search finds; empty if none.
Box FindWindow(const std::string& search) {
  Box box;
  std::istringstream ids(
      Shell("timeout 5 xdotool search --onlyvisible " + search + " 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    std::istringstream geometry(Shell("timeout 5 xdotool getwindowgeometry --shell " + id));
    Box b;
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

void Click(int x, int y, int times = 1) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
        std::to_string(times) + " --delay 100 1");
}

TEST(FindProgram, FindBoxListsTheHitsAndADoubleClickOnRowTwoTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("findprogram");
  const std::string book = dir + "/FindBook.opz";
  lt::test::WriteSearchableBookArchive(book, "whale", true);
  session.StartViewer({book});
  auto saved = [&](const std::string& name) {
    session.Shot(dir + "/" + name);
    return "screenshot " + dir + "/" + name;
  };

  // The book turns open from its cover: the HTML page shows on the left.
  ASSERT_TRUE(lt::test::WaitFor([&] {
    return session.Shot().Count(lt::test::kSearchBookHtml) > 20000;
  })) << "the HTML page never showed; "
      << saved("open.png");
  const Box window = FindWindow("--class leafturner");
  int x = 0, y = 0;
  ASSERT_TRUE(window.width > 0 && FindBoxAt(session.Shot(), window, x, y))
      << "no find box; " << saved("bar.png");
  // Keys go to the window under the pointer (there is no window manager).
  Click(x, y);
  Shell("xdotool type --delay 60 whale; xdotool key Return");

  Box results;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    results = FindWindow("--name '^Search Results$'");
    return results.width > 0;
  })) << "no result window; "
      << saved("typed.png");
  const int listX = results.x + kListX, listY = results.y + kListY;

  // Row 2 shows in its own colour once the search has listed it. A double
  // click goes to its hit only once the search has ended: it is repeated
  // until the dialog goes.
  ScreenPixels::Patch row2;
  ASSERT_TRUE(lt::test::WaitFor([&] {
    row2 = session.Shot().Find(kSecondRow, 6);
    return row2.count > 100 && row2.top >= listY;
  })) << "no row 2; "
      << saved("rows.png");
  EXPECT_EQ(MarkedPixels(session.Shot()), 0);
  auto last = std::chrono::steady_clock::time_point{};
  const bool gone = lt::test::WaitFor([&] {
    if (FindWindow("--name '^Search Results$'").width == 0) return true;
    if (std::chrono::steady_clock::now() - last > std::chrono::seconds(2)) {
      Click(listX + 60, (row2.top + row2.bottom) / 2, 2);
      last = std::chrono::steady_clock::now();
    }
    return false;
  });
  ASSERT_TRUE(gone) << "the double click on row 2 went nowhere; " << saved("double.png");

  // Page 4's spread, its text box showing the hit marked.
  const bool turned = lt::test::WaitFor([&] {
    const ScreenPixels shot = session.Shot();
    // The focused find box's ring has a few pixels of the HTML page's blue.
    return shot.Count(lt::test::kSearchBookHtml) < 5000 && MarkedPixels(shot) > 200;
  });
  const ScreenPixels shot = session.Shot();
  EXPECT_TRUE(turned) << "page 4 and its marked hit never showed: " << MarkedPixels(shot)
                      << " marked pixels; " << saved("turned.png");
  EXPECT_GT(shot.Count(lt::test::kSearchBookBox), 2000) << "the text box of page 4";
}

}  // namespace
