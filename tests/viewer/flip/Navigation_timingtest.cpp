// The viewer program on the sample book under X: a Right-arrow key sent
// with xdotool turns to the next spread, and screenshots taken while the
// page turns show it curling (neither the spread before nor the one after);
// a click on the right page turns the spread too.
// Runs alone on the display: it moves the keyboard focus.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs a command line; its standard output, trimmed.
std::string Shell(const std::string& command) {
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr)) return {};
  std::string text = out ? out : "";
  g_free(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
};

Shot Grab(int x, int y, int w, int h) {
  Shot s;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!pb) return s;
  s.w = w;
  s.h = h;
  s.px.resize(size_t(w) * h);
  const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
  const guchar* data = gdk_pixbuf_get_pixels(pb);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const guchar* p = data + j * stride + i * n;
      s.px[size_t(j) * w + i] = (p[0] << 16) | (p[1] << 8) | p[2];
    }
  g_object_unref(pb);
  return s;
}

// Share of pixels that differ clearly.
double Difference(const Shot& a, const Shot& b) {
  if (a.px.size() != b.px.size() || a.px.empty()) return 1.0;
  size_t differ = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d += std::abs(int((a.px[i] >> shift) & 0xFF) - int((b.px[i] >> shift) & 0xFF));
    if (d > 48) ++differ;
  }
  return double(differ) / a.px.size();
}

void Save(const Shot& s, const std::string& path) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, s.w, s.h);
  guchar* data = gdk_pixbuf_get_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  for (int j = 0; j < s.h; ++j)
    for (int i = 0; i < s.w; ++i) {
      std::uint32_t v = s.px[size_t(j) * s.w + i];
      guchar* p = data + j * stride + i * 3;
      p[0] = guchar(v >> 16);
      p[1] = guchar(v >> 8);
      p[2] = guchar(v);
    }
  gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
}

class ViewerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::string(LT_BINARY_DIR) + "/leafturner";
    sample = std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz";
    if (!std::filesystem::exists(program) || !std::filesystem::exists(sample))
      GTEST_SKIP() << "no viewer program";
    if (Shell("xdotool version").empty()) GTEST_SKIP() << "no xdotool";
    gchar* argv[] = {program.data(), sample.data(), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, nullptr));
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      const bool ended = lt::test::WaitUntil(
          [&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, lt::test::kWaitDeadline,
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      g_spawn_close_pid(pid);
    }
  }

  // The viewer's visible window, or "".
  std::string FindWindow(int seconds) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      std::string ids = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid));
      if (!ids.empty()) return ids.substr(0, ids.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // Waits until the picture has not changed for `quiet`.
  Shot Settled(int x, int y, int w, int h, std::chrono::milliseconds quiet, int seconds) {
    Shot last = Grab(x, y, w, h);
    auto still = Clock::now();
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Shot now = Grab(x, y, w, h);
      if (Difference(now, last) > 0.0005) {
        still = Clock::now();
        last = std::move(now);
      } else if (Clock::now() - still >= quiet) {
        return now;
      }
    }
    return last;
  }

  // Geometry of the window on the screen.
  void WindowGeometry(const std::string& window, int& x, int& y, int& w, int& h) {
    std::string geometry = Shell("xdotool getwindowgeometry --shell " + window);
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
      auto at = geometry.find(key);
      ASSERT_NE(at, std::string::npos) << geometry;
      int v = std::atoi(geometry.c_str() + at + std::strlen(key));
      if (key[0] == 'X')
        x = v;
      else if (key[0] == 'Y')
        y = v;
      else if (key[0] == 'W')
        w = v;
      else
        h = v;
    }
    ASSERT_GT(w, 200);
    ASSERT_GT(h, 200);
  }

  std::string program, sample;
  GPid pid = 0;
};

TEST_F(ViewerProgram, AClickOnTheRightPageTurnsToTheNextSpread) {
  std::string window = FindWindow(30);
  ASSERT_FALSE(window.empty()) << "the viewer showed no window";
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_NO_FATAL_FAILURE(WindowGeometry(window, x, y, w, h));
  Shot before = Settled(x, y, w, h, std::chrono::milliseconds(1500), 30);
  // Inside the right page, away from its corners and from the spine.
  const int cx = x + w * 3 / 4, cy = y + h / 2;
  Shell("xdotool mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  Shot after = Settled(x, y, w, h, std::chrono::milliseconds(1000), 20);
  const std::string out = std::string(LT_BINARY_DIR) + "/viewer_shots";
  std::filesystem::create_directories(out);
  Save(before, out + "/click_before.png");
  Save(after, out + "/click_after.png");
  EXPECT_GT(Difference(before, after), 0.05) << "the spread did not change";
}

TEST_F(ViewerProgram, RightArrowTurnsToTheNextSpreadWithACurl) {
  std::string window = FindWindow(30);
  ASSERT_FALSE(window.empty()) << "the viewer showed no window";
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_NO_FATAL_FAILURE(WindowGeometry(window, x, y, w, h));
  // A band across the middle of the book: small enough to grab often on a
  // loaded machine, and every frame of a turn crosses it.
  y += h * 7 / 16;
  h /= 8;
  // The book shows and any turn to the start page has ended.
  Shot before = Settled(x, y, w, h, std::chrono::milliseconds(1500), 30);

  Shell("xdotool windowfocus --sync " + window);
  Shell("xdotool key --window " + window + " Right");
  // Every changed picture from the key press until the new spread has stood
  // still for a second: a loaded machine may start the turn late.
  std::vector<Shot> during;
  Shot last = before;
  auto still = Clock::now();
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    Shot now = Grab(x, y, w, h);
    if (Difference(now, last) > 0.0005) {
      still = Clock::now();
      if (during.size() < 60) during.push_back(now);
      last = std::move(now);
    } else if (Difference(last, before) > 0.05 &&
               Clock::now() - still >= std::chrono::milliseconds(1000)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const Shot after = last;

  const std::string out = std::string(LT_BINARY_DIR) + "/viewer_shots";
  std::filesystem::create_directories(out);
  Save(before, out + "/before.png");
  Save(after, out + "/after.png");
  EXPECT_GT(Difference(before, after), 0.05) << "the spread did not change";
  // A frame of the turn: unlike both the spread before and the one after.
  double best = 0;
  size_t bestIndex = 0;
  for (size_t i = 0; i < during.size(); ++i) {
    double d = std::min(Difference(during[i], before), Difference(during[i], after));
    if (d > best) {
      best = d;
      bestIndex = i;
    }
  }
  if (!during.empty()) Save(during[bestIndex], out + "/during.png");
  EXPECT_GT(best, 0.02) << "no screenshot caught the page curling";
}

}  // namespace
