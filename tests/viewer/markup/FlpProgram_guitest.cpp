// The viewer program showing a book of markup pages, on a display and
// session bus of its own: its first spread, read back from the screen with
// a colour tolerance, shows the markup page's pictures in place (the keyed
// colour let through, the error picture for the missing file) beside an
// "EMPTY" page that shows only its background; and the fixture page's text
// box, its lines found by their ink on the yellow box, scaling with the
// window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FlpBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

extern char** environ;

namespace {

using lt::test::Child;
using lt::test::WaitFor;

// Starts a helper and reads the first line it writes.
std::string FirstLine(std::unique_ptr<Child>& child, const std::vector<std::string>& argv) {
  int out = -1;
  child = std::make_unique<Child>(argv, &out);
  std::string line;
  char c;
  while (out >= 0 && read(out, &c, 1) == 1 && c != '\n') line += c;
  if (out >= 0) close(out);
  return child->Pid() > 0 ? line : std::string();
}

// The screen's pixels as 0xRRGGBB words.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  bool Take(GdkDisplay* display, const std::string& savePath = "") {
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    width = gdk_window_get_width(root);
    height = gdk_window_get_height(root);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
    if (!shot) return false;
    if (!savePath.empty()) gdk_pixbuf_save(shot, savePath.c_str(), "png", nullptr, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    px.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const guchar* q = p + y * stride + x * channels;
        px[size_t(y) * width + x] = (std::uint32_t(q[0]) << 16) | (q[1] << 8) | q[2];
      }
    g_object_unref(shot);
    return true;
  }
  // Pixels of one half of the screen within tolerance of rgb.
  int Count(bool leftHalf, std::uint32_t rgb, int tolerance = 20) const {
    int n = 0;
    const int x0 = leftHalf ? 0 : width / 2, x1 = leftHalf ? width / 2 : width;
    for (int y = 0; y < height; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t p = px[size_t(y) * width + x];
        if (std::abs(int(p >> 16) - int(rgb >> 16)) <= tolerance &&
            std::abs(int(p >> 8 & 0xFF) - int(rgb >> 8 & 0xFF)) <= tolerance &&
            std::abs(int(p & 0xFF) - int(rgb & 0xFF)) <= tolerance)
          ++n;
      }
    return n;
  }
};

// Output of a shell command.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  return out;
}

// The text box on screen: the yellow rectangle, and the bands of rows
// holding dark ink inside it with each band's horizontal extent.
struct TextBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
  struct Band {
    int top, bottom, left, right;
  };
  std::vector<Band> lines;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }

  static bool Near(std::uint32_t p, std::uint32_t rgb, int tolerance) {
    return std::abs(int(p >> 16) - int(rgb >> 16)) <= tolerance &&
           std::abs(int(p >> 8 & 0xFF) - int(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(int(p & 0xFF) - int(rgb & 0xFF)) <= tolerance;
  }
  explicit TextBox(const Shot& shot) {
    left = shot.width, top = shot.height;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (Near(shot.px[size_t(y) * shot.width + x], 0xFFFF00, 20)) {
          left = std::min(left, x), top = std::min(top, y);
          right = std::max(right, x), bottom = std::max(bottom, y);
        }
    if (right < 0) return;
    for (int y = top + 1; y < bottom; ++y) {
      int l = -1, r = -1;
      for (int x = left + 1; x < right; ++x) {
        const std::uint32_t p = shot.px[size_t(y) * shot.width + x];
        if ((p >> 16) < 128 && (p >> 8 & 0xFF) < 128 && (p & 0xFF) < 128) {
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
  // Two lines: "Hello world" above the shorter "Second", both starting just
  // inside the box's left edge.
  bool LooksRight() const {
    if (right - left < 100 || lines.size() != 2) return false;
    const Band &a = lines[0], &b = lines[1];
    return a.right - a.left > (b.right - b.left) * 13 / 10 && std::abs(a.left - b.left) <= 2 &&
           a.left > left && a.left - left <= 3 + 3 * Width() / 520 + 2;
  }
  std::string Describe() const {
    std::string s = "box " + std::to_string(left) + "," + std::to_string(top) + " " +
                    std::to_string(Width()) + "x" + std::to_string(Height());
    for (const Band& b : lines)
      s += "; line " + std::to_string(b.left) + "," + std::to_string(b.top) + " " +
           std::to_string(b.right - b.left + 1) + "x" + std::to_string(b.bottom - b.top + 1);
    return s;
  }
};

struct PrivateSession {
  std::unique_ptr<Child> xvfb, bus;
  GdkDisplay* screen = nullptr;
  bool Start() {
    const std::string number = FirstLine(xvfb, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                                "1280x1024x24", "-nolisten", "tcp"});
    if (number.empty()) return false;
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    screen = gdk_display_open(display.c_str());
    if (!screen) return false;
    const std::string address =
        FirstLine(bus, {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }
  ~PrivateSession() {
    if (screen) gdk_display_close(screen);
  }
};

TEST(FlpProgram, ShowsTheTextBoxAndScalesItWithTheWindow) {
  PrivateSession session;
  ASSERT_TRUE(session.Start()) << "no private display or session bus";
  const std::string dir = lt::test::MakeTempDir("textbox");
  const std::string book = dir + "/Fixture.opz";
  lt::test::WriteFlpFixtureBookArchive(book, "FixtureBook");
  auto viewer = std::make_unique<Child>(
      std::vector<std::string>{std::string(LT_BINARY_DIR) + "/leafturner", book});

  // Two screens in a row that agree and show the box's two lines.
  Shot shot;
  std::string last;
  auto settled = [&](std::string& description) {
    if (!shot.Take(session.screen)) return false;
    const TextBox box(shot);
    const std::string now = box.Describe();
    const bool still = now == description;
    description = now;
    return still && box.LooksRight();
  };
  const bool shown = WaitFor([&] { return settled(last); });
  shot.Take(session.screen, dir + "/box.png");
  const TextBox before(shot);
  ASSERT_TRUE(shown) << before.Describe() << "; screenshot " << dir << "/box.png";
  // The lines lie one above the other at the box's scale: the second's top
  // about one 16-point line (21 page pixels of the box's 80) below the first's.
  const double scale = before.Width() / 520.0;
  EXPECT_NEAR(before.Height() / scale, 80, 3);
  EXPECT_NEAR((before.lines[1].top - before.lines[0].top) / scale, 21, 4) << before.Describe();

  // A smaller window: the box and its lines shrink together.
  const std::string ids = Shell("timeout 5 xdotool search --all --onlyvisible --pid " +
                                std::to_string(viewer->Pid()) + " --name '.' 2>/dev/null");
  ASSERT_FALSE(ids.empty());
  const std::string window = ids.substr(0, ids.find('\n'));
  Shell("xdotool windowsize " + window + " 760 560");
  last.clear();
  const bool resized =
      WaitFor([&] { return settled(last) && TextBox(shot).Width() < before.Width() * 9 / 10; });
  shot.Take(session.screen, dir + "/resized.png");
  const TextBox after(shot);
  ASSERT_TRUE(resized) << after.Describe() << "; screenshot " << dir << "/resized.png";
  const double ratio = double(after.Width()) / before.Width();
  EXPECT_NEAR(double(after.Height()) / before.Height(), ratio, 0.05);
  for (size_t i = 0; i < 2; ++i) {
    const auto &a = before.lines[i], &b = after.lines[i];
    EXPECT_NEAR(double(b.right - b.left + 1) / (a.right - a.left + 1), ratio, 0.08)
        << "line " << i << ": " << before.Describe() << " / " << after.Describe();
  }
  viewer.reset();
}

TEST(FlpProgram, ShowsMarkupPicturesBesideAnEmptyPage) {
  std::unique_ptr<Child> xvfb, bus, viewer;
  const std::string number = FirstLine(xvfb, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp"});
  ASSERT_FALSE(number.empty()) << "no private display";
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  GdkDisplay* screen = gdk_display_open(display.c_str());
  ASSERT_NE(screen, nullptr);
  const std::string address =
      FirstLine(bus, {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  ASSERT_FALSE(address.empty()) << "no private session bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  const std::string dir = lt::test::MakeTempDir("flpprogram");
  const std::string book = dir + "/Markup.opz";
  lt::test::WriteFlpBookArchive(book, "MarkupBook");
  viewer = std::make_unique<Child>(
      std::vector<std::string>{std::string(LT_BINARY_DIR) + "/leafturner", book});

  // The first spread: the markup page of pictures on the left, the EMPTY
  // page on the right. Every picture is in when the keyed one shows, and
  // the page has stopped turning when two screens in a row agree.
  Shot shot;
  int lastPlain = -1, lastKeyed = -1;
  const bool shown = WaitFor([&] {
    if (!shot.Take(screen)) return false;
    const int plain = shot.Count(true, lt::test::kFlpBookPlain);
    const int keyed = shot.Count(true, lt::test::kFlpBookKeyed);
    const bool still = plain == lastPlain && keyed == lastKeyed;
    lastPlain = plain;
    lastKeyed = keyed;
    return still && plain > 2000 && keyed > 500 && shot.Count(true, 0xE0E0E0, 8) > 50;
  });
  shot.Take(screen, dir + "/spread.png");
  EXPECT_TRUE(shown) << "plain " << shot.Count(true, lt::test::kFlpBookPlain) << ", keyed "
                     << shot.Count(true, lt::test::kFlpBookKeyed) << ", error picture "
                     << shot.Count(true, 0xE0E0E0, 8) << "; screenshot " << dir << "/spread.png";
  // The keyed picture's key colour is never drawn; the plain picture is
  // wider than tall, as its rectangle in the markup (500 x 300) is.
  EXPECT_EQ(shot.Count(true, lt::test::kFlpBookKey), 0);
  const int plain = shot.Count(true, lt::test::kFlpBookPlain);
  const int keyed = shot.Count(true, lt::test::kFlpBookKeyed);
  EXPECT_GT(plain, keyed * 3) << "500 x 300 against half of 500 x 150";
  EXPECT_LT(plain, keyed * 6);
  // The EMPTY page shows its background only: none of the book's pictures.
  for (std::uint32_t colour : {lt::test::kFlpBookPlain, lt::test::kFlpBookKeyed,
                               lt::test::kFlpBookKey, lt::test::kFlpBookSecond})
    EXPECT_EQ(shot.Count(false, colour), 0) << std::hex << colour;

  viewer.reset();
  gdk_display_close(screen);
  bus.reset();
  xvfb.reset();
}

}  // namespace
