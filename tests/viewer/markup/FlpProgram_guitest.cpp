// The viewer program showing a book of markup pages, on a display and
// session bus of its own: its first spread, read back from the screen with
// a colour tolerance, shows the markup page's pictures in place (the keyed
// colour let through, the error picture for the missing file) beside an
// "EMPTY" page that shows only its background.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
