// The viewer program itself, started as a process on a private session bus:
// it shows a generated book (screenshot compared with tolerance, window
// title), clears the last run's leftovers at start, quits cleanly on a
// termination request, a second start hands its book to the first, and a
// book that turns its own pages stops at a click.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/Extractor.h"
#include "platform/Preferences.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PdfProbe.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentMain.h"
#include "viewer/core/MD5.h"
#include "viewer/core/StringFunc.h"

// Last: the X headers define names that clash with the test framework's.
#include <gdk/gdkx.h>

extern char** environ;
namespace fs = std::filesystem;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

using lt::test::Child;
using lt::test::WaitFor;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    pclose(p);
  }
  return out;
}

// The ids of the windows whose title is exactly title (of pid, when given).
std::string WindowsTitled(const std::string& title, pid_t pid = 0) {
  // --all: a window of that process with that title (the default matches
  // either).
  std::string cmd = "timeout 5 xdotool search --all --onlyvisible";
  if (pid) cmd += " --pid " + std::to_string(pid);
  return Run(cmd + " --name '^" + title + "$' 2>/dev/null");
}

GdkDisplay* g_screen = nullptr;  // the private display the viewer runs on

// Share of the pixels of the screen's half (left or right) near colour rgb.
double ShareNear(bool leftHalf, std::uint32_t rgb) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(g_screen));
  int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
  if (!shot) return 0;
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  int near = 0, total = 0;
  int x0 = leftHalf ? 0 : w / 2, x1 = leftHalf ? w / 2 : w;
  for (int y = 0; y < h; y += 4)
    for (int x = x0; x < x1; x += 4) {
      const guchar* p = px + y * stride + x * channels;
      int dr = p[0] - int(rgb >> 16 & 0xFF), dg = p[1] - int(rgb >> 8 & 0xFF),
          db = p[2] - int(rgb & 0xFF);
      ++total;
      if (std::abs(dr) <= 14 && std::abs(dg) <= 14 && std::abs(db) <= 14) ++near;
    }
  g_object_unref(shot);
  return total ? double(near) / total : 0;
}

// The spread on the screen of an image book of at most 12 pages: the odd
// page whose colour fills much of the left half (the odd pages up to 11 have
// distinct colours), with its even neighbour on the right when the book has
// one; -1 while no spread is settled (a page in flight).
int SpreadOnScreen(int pages) {
  for (int left = 1; left < pages; left += 2) {
    if (ShareNear(true, lt::test::ImageBookColour(left)) <= 0.15) continue;
    if (left + 1 < pages && ShareNear(false, lt::test::ImageBookColour(left + 1)) <= 0.15)
      return -1;
    return left;
  }
  return -1;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A display and a session bus of this test alone, so that the viewer's
    // single instance and its screen are not shared with tests beside it.
    session = std::make_unique<lt::test::PrivateSession>();
    ASSERT_EQ(session->Error(), "");
    g_screen = session->Display();
    dir = lt::test::MakeTempDir("program");
    work = OpzWorkFolder();
    // The viewer runs from a folder of its own: a library manager built or
    // installed beside the build's viewer is never started by these tests.
    program = lt::test::LinkInto(std::string(LT_BINARY_DIR) + "/leafturner", dir + "/bin");
  }
  void TearDown() override {
    viewers.clear();
    g_screen = nullptr;
    session.reset();
  }
  // The viewer, with a book when one is given.
  Child& Start(const std::string& book = "") {
    std::vector<std::string> argv{program};
    if (!book.empty()) argv.push_back(book);
    viewers.push_back(std::make_unique<Child>(argv));
    return *viewers.back();
  }
  std::string Book(const std::string& name, const std::string& folder) {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(path, folder, 6);
    return path;
  }

  std::unique_ptr<lt::test::PrivateSession> session;
  std::vector<std::unique_ptr<Child>> viewers;
  std::string dir, work, program;
};

// One archive for both programs: the viewer shows its first spread, and the
// library manager's package reader gives its id and its cover.
TEST_F(ProgramTest, ViewerAndLibraryReadTheSameArchive) {
  std::string path = dir + "/Shared.opz";
  lt::test::WriteImageBookArchive(path, "SharedBook", 4, 600, 800, 0, true);

  Child& viewer = Start(path);
  bool shown = WaitFor([] {
    return ShareNear(true, lt::test::ImageBookColour(1)) > 0.15 &&
           ShareNear(false, lt::test::ImageBookColour(2)) > 0.15;
  });
  EXPECT_TRUE(shown) << "the first spread is not on screen";
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(g_screen));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (dir + "/first-spread.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);

  Extractor ex;
  ex.setInOPZData(std::make_shared<const std::string>(ReadFileBytes(path)));
  ASSERT_TRUE(ex.getThumbnail());
  EXPECT_EQ("SharedBook", ex.bookID());
  EXPECT_EQ("SharedBook.opf", ex.m_BookName());
  ASSERT_TRUE(ex.thumbnailPath());
  EXPECT_EQ(work + "SharedBook/Thumbnail/images/p0.jpg", *ex.thumbnailPath());
  EXPECT_EQ(ReadFileBytes(work + "SharedBook/images/p0.jpg"), ReadFileBytes(*ex.thumbnailPath()))
      << "the cover is the page the viewer unpacked";
}

TEST_F(ProgramTest, ShowsTheBookAndClearsTheLastRunsLeftoversAtStart) {
  std::string cache = StringFunc::GetCacheDir().GetUtf8();
  WriteFileBytes(cache + "old-page.bmp", "x");
  fs::create_directories(work + "Old/images");
  WriteFileBytes(work + "Old/Old.opf", "<package/>");
  WriteFileBytes(work + "Old.lock", "4");
  fs::create_directories(work + ".Old.unpack-a1b2c3");
  std::string story = Book("Story", "StoryBook");

  Child& viewer = Start(story);
  ASSERT_TRUE(WaitFor([] { return !WindowsTitled("Story").empty(); })) << "no window titled Story";
  EXPECT_FALSE(fs::exists(cache + "old-page.bmp"));
  EXPECT_FALSE(fs::exists(work + ".Old.unpack-a1b2c3"));
  EXPECT_TRUE(fs::exists(work + "Old/Old.opf")) << "unpacked books stay";
  EXPECT_TRUE(WaitFor([&] {
    return fs::exists(work + "StoryBook.lock") && ReadFileBytes(work + "StoryBook.lock") == "1";
  })) << "the old count is gone; the new book counts 1";

  // The book turns to pages 1 and 2, each filling much of its half.
  bool shown = WaitFor([] {
    return ShareNear(true, lt::test::ImageBookColour(1)) > 0.15 &&
           ShareNear(false, lt::test::ImageBookColour(2)) > 0.15;
  });
  EXPECT_TRUE(shown) << "left " << ShareNear(true, lt::test::ImageBookColour(1)) << ", right "
                     << ShareNear(false, lt::test::ImageBookColour(2));
  EXPECT_LT(ShareNear(false, lt::test::ImageBookColour(1)), 0.01) << "page 1 is on the left only";

  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
  EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "0") << "the book was closed before the end";
}

TEST_F(ProgramTest, ASecondStartHandsItsBookToTheRunningViewer) {
  std::string first = Book("First", "FirstBook"), second = Book("Second", "SecondBook");
  Child& running = Start(first);
  ASSERT_TRUE(WaitFor([] { return !WindowsTitled("First").empty(); }));
  Child& handing = Start(second);
  EXPECT_EQ(handing.Wait(), 0) << "the second start ends after handing over";
  ASSERT_TRUE(WaitFor([&] { return !WindowsTitled("Second", running.Pid()).empty(); }))
      << "the running viewer opens the book in a window of its own";
  EXPECT_TRUE(running.Running());
  EXPECT_FALSE(WindowsTitled("First", running.Pid()).empty()) << "the first book stays open";
  EXPECT_TRUE(WaitFor([&] {
    return fs::exists(work + "SecondBook.lock") && ReadFileBytes(work + "SecondBook.lock") == "1";
  }));
  running.Signal(SIGTERM);
  EXPECT_EQ(running.Wait(), 0);
}

// The Open Recent list outlives the program: two books opened, the viewer
// quit, started again empty; the submenu's second item reopens the first book.
TEST_F(ProgramTest, OpenRecentListIsSavedAtQuitAndReopensABook) {
  std::string a = Book("Alpha", "AlphaBook"), b = Book("Beta", "BetaBook");
  {
    Child& running = Start(a);
    ASSERT_TRUE(WaitFor([] { return !WindowsTitled("Alpha").empty(); }));
    EXPECT_EQ(Start(b).Wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return !WindowsTitled("Beta", running.Pid()).empty(); }));
    running.Signal(SIGTERM);
    ASSERT_EQ(running.Wait(), 0);
  }
  EXPECT_EQ(lt::prefs::GetStringArray("com.quillmark.macleafturner", "openrecent"),
            (std::vector<std::string>{b, a}));

  Child& again = Start();
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = ::Run("timeout 5 xdotool search --all --onlyvisible --pid " +
                   std::to_string(again.Pid()) + " --name '.' 2>/dev/null | head -1");
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  // File (a click on the menu bar), then New, Open…, Open Recent, its first
  // and second entries by keyboard.
  ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
        " 20 12 click 1 sleep 0.5 key Down Down Down Right sleep 0.5 key Down Return");
  EXPECT_TRUE(WaitFor([&] { return !WindowsTitled("Alpha", again.Pid()).empty(); }))
      << "the second entry, Alpha, did not open";
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0);
}

// A book whose automatic flipping is on turns its spreads by itself, one
// second apart at least (its interval of "1000ms" plus the turn); one click
// in the window stops it, while merely moving the mouse over it does not.
TEST_F(ProgramTest, AutomaticFlippingTurnsThePagesUntilAClick) {
  constexpr int kPages = 12;
  const std::string path = dir + "/Auto.opz";
  lt::test::WriteImageBookArchive(path, "AutoBook", kPages, 600, 800, 0, false,
                                  "<meta name=\"autoflip\" content=\"yes interval:1000ms\"/>");
  using Clock = std::chrono::steady_clock;
  Child& viewer = Start(path);
  int last = -1;
  std::vector<Clock::time_point> changes;
  // Looks at the screen; true when a new settled spread shows.
  auto changed = [&] {
    const int now = SpreadOnScreen(kPages);
    if (now < 0 || now == last) return false;
    if (last >= 0) changes.push_back(Clock::now());
    last = now;
    return true;
  };
  ASSERT_TRUE(WaitFor([&] { return changed(); })) << "no spread shows";
  const Clock::time_point first = Clock::now();
  lt::test::TurnFor(std::chrono::milliseconds(8000), [&] { changed(); });
  const auto within = std::count_if(changes.begin(), changes.end(), [&](Clock::time_point t) {
    return t - first <= std::chrono::milliseconds(8000);
  });
  EXPECT_GE(within, 3) << "spread changes in 8 s";
  for (std::size_t i = 1; i < changes.size(); ++i)
    EXPECT_GE(changes[i] - changes[i - 1], std::chrono::milliseconds(1000)) << "change " << i;

  std::string window = WindowsTitled("Auto", viewer.Pid());
  ASSERT_FALSE(window.empty());
  window.erase(window.find('\n'));
  // The mouse moves in over the corner beside the book: flipping goes on.
  ::Run("xdotool mousemove --window " + window + " 3 60");
  changes.clear();
  ASSERT_TRUE(WaitFor([&] { return changed() && !changes.empty(); }))
      << "flipping stopped when the mouse came in";
  ::Run("xdotool click 1");
  // A turn already under way at the click may still land; then nothing more.
  lt::test::TurnFor(std::chrono::milliseconds(1500), [&] { changed(); });
  const int stopped = last;
  changes.clear();
  lt::test::TurnFor(std::chrono::milliseconds(3000), [&] { changed(); });
  EXPECT_TRUE(changes.empty()) << "the book turned on from " << stopped << " to " << last;
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// The viewer's windows on screen, by id; searched again until a search
// answers, so a search that timed out never counts as no window.
std::vector<std::string> VisibleWindows(pid_t pid) {
  std::optional<std::vector<std::string>> shown;
  WaitFor([&] {
    shown = lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name ''");
    return shown.has_value();
  });
  return shown.value_or(std::vector<std::string>());
}

void SaveScreen(const std::string& path) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(g_screen));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

// With the update host set to the local server, which offers version 99.0,
// the viewer shows the offer about five seconds after start.
TEST_F(ProgramTest, OffersANewerVersionFiveSecondsAfterStart) {
  lt::test::HttpTestServer server;
  server.AddFile("/onlineupdate/maclt/macltupd.xml",
                 "<updates><macleafturner><english><version id=\"99.0\">"
                 "<download_location url=\"https://example.test/download\"/></version>"
                 "</english></macleafturner></updates>");
  lt::prefs::SetString("com.quillmark.macleafturner", "UpdateBaseURL", server.Url("/"));
  lt::prefs::RemoveKey("com.quillmark.macleafturner", "CheckForUpdates");
  const auto started = std::chrono::steady_clock::now();
  Child& viewer = Start();
  // The windows counted before the update file was asked for are the
  // viewer's own; the offer is one more.
  std::size_t before = 0;
  ASSERT_TRUE(WaitFor([&] {
    std::size_t count = VisibleWindows(viewer.Pid()).size();
    if (server.RequestCount() > 0) return true;
    before = count;
    return false;
  })) << "the update file was never asked for";
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(waited, 4.5);
  EXPECT_GE(before, 1u) << "the empty book window";
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(viewer.Pid()).size() > before; }))
      << "no offer appeared";
  SaveScreen(dir + "/update-offer.png");
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].path, "/onlineupdate/maclt/macltupd.xml");
  EXPECT_EQ(lt::prefs::GetString("com.quillmark.macleafturner", "CheckForUpdates"), "1");
  lt::prefs::RemoveKey("com.quillmark.macleafturner", "UpdateBaseURL");
  server.Stop();
}

// On the sample book: the Go menu's go-to-page item, "5" and Return land on
// the spread with page 5 (drawn on its own colour, on the left).
TEST_F(ProgramTest, GoToPageFromTheMenuLandsOnThePage) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  Child& viewer = Start(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz");
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("Sample", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  const std::uint32_t page1 = 0x215999, page5 = 0x1A7380;
  ASSERT_TRUE(WaitFor([&] { return ShareNear(true, page1) > 0.1; })) << "the first spread";
  // File (a click on the menu bar), Right past View to the Go menu, its item.
  ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
        " 20 12 click 1 sleep 0.5 key Right Right sleep 0.5 key Down Return");
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] {
    dialog = WindowsTitled("Go to Page", viewer.Pid());
    return !dialog.empty();
  })) << "no go-to-page dialog";
  dialog = dialog.substr(0, dialog.find('\n'));
  ::Run("xdotool windowfocus --sync " + dialog + " key 5 Return");
  EXPECT_TRUE(WaitFor([&] { return ShareNear(true, page5) > 0.1; }))
      << "page 5 is not on the left: " << ShareNear(true, page5);
  SaveScreen(dir + "/page-5.png");
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// On the sample book: Page Down (the next-page shortcut) turns the spread;
// on the last spread the Go menu shows Next disabled (keyboard selection
// passes over it, from Previous straight to Back) and Page Down does nothing.
TEST_F(ProgramTest, NextPageShortcutStopsAtTheLastSpread) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  Child& viewer = Start(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz");
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("Sample", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  const std::uint32_t page1 = 0x215999, page3 = 0x996B1A, page7 = 0x333340;
  ASSERT_TRUE(WaitFor([&] { return ShareNear(true, page1) > 0.1; })) << "the first spread";
  ::Run("xdotool windowfocus --sync " + window + " key Page_Down");
  ASSERT_TRUE(WaitFor([&] { return ShareNear(true, page3) > 0.1; })) << "Page Down did not turn";
  // End (the back-cover shortcut) goes to the last spread, the back cover alone.
  ::Run("xdotool windowfocus --sync " + window + " key End");
  auto onLastSpread = [&] { return ShareNear(true, page7) > 0.1 && ShareNear(true, page3) < 0.02; };
  ASSERT_TRUE(WaitFor(onLastSpread)) << "not on the last spread";
  ::Run("xdotool windowfocus --sync " + window + " key Page_Down");
  EXPECT_FALSE(
      lt::test::WaitUntil([&] { return !onLastSpread(); }, std::chrono::milliseconds(1500)))
      << "Page Down left the last spread";

  // File (a click on the menu bar), Right past View to Go: Go to Page,
  // Previous, then Next when enabled, else Back.
  ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
        " 20 12 click 1 sleep 0.5 key Right Right sleep 0.5 key Down Down Down sleep 0.5");
  SaveScreen(dir + "/go-menu-last-spread.png");
  ::Run("xdotool key Return");
  EXPECT_TRUE(WaitFor([&] { return ShareNear(true, page3) > 0.1; }))
      << "Back did not run: Next was selectable";
  SaveScreen(dir + "/after-back.png");
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// Share of the screen's pixels in a rectangle darker than mid-grey.
double DarkShareOnScreen(int x, int y, int w, int h) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(g_screen));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x, y, w, h);
  if (!shot) return 0;
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  int dark = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const guchar* p = px + j * stride + i * channels;
      if (p[0] + p[1] + p[2] < 3 * 128) ++dark;
    }
  g_object_unref(shot);
  return double(dark) / (w * h);
}

// On the sample book: Help > About shows the about window with the name and
// version over its picture; a click in it closes it, and the menus answer
// again (About opens it once more).
TEST_F(ProgramTest, HelpAboutShowsTheVersionAndAClickClosesIt) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  Child& viewer = Start(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz");
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("Sample", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  // File (a click on the menu bar), Left round to the Help menu, Up to its
  // last item, About.
  auto openAbout = [&] {
    ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
          " 20 12 click 1 sleep 0.5 key Left sleep 0.5 key Up Return");
    std::string about;
    WaitFor([&] {
      about = WindowsTitled("About Mac Leafturner", viewer.Pid());
      return !about.empty();
    });
    return about.substr(0, about.find('\n'));
  };
  std::string about = openAbout();
  ASSERT_FALSE(about.empty()) << "no about window";
  std::string geometry = ::Run("xdotool getwindowgeometry " + about);
  int x = -1, y = -1;
  std::sscanf(geometry.c_str() + std::min(geometry.find("Position: "), geometry.size()),
              "Position: %d,%d", &x, &y);
  ASSERT_GE(x, 0) << geometry;
  // The name and the version drawn in their lines; the picture beside them.
  EXPECT_TRUE(WaitFor([&] { return DarkShareOnScreen(x + 100, y + 32, 100, 16) > 0.02; }))
      << "no version text";
  EXPECT_GT(DarkShareOnScreen(x + 100, y + 16, 100, 16), 0.02) << "no name";
  EXPECT_EQ(DarkShareOnScreen(x + 10, y + 16, 80, 32), 0.0);
  SaveScreen(dir + "/about.png");
  ::Run("xdotool mousemove --window " + about + " 150 120 click 1");
  EXPECT_TRUE(WaitFor([&] { return WindowsTitled("About Mac Leafturner", viewer.Pid()).empty(); }))
      << "the click did not close it";
  EXPECT_FALSE(openAbout().empty()) << "the menus did not answer again";
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// File ▸ Print on the sample book, the print operation exporting to a PDF
// file (the test setting that stands for a printer): every page is printed,
// the first two in the sample's first two page colours.
TEST_F(ProgramTest, FilePrintOfTheSampleBookGivesItsPages) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::string pdf = dir + "/printed.pdf";
  setenv("LT_PRINT_TO_PDF", pdf.c_str(), 1);
  Child& viewer = Start(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz");
  unsetenv("LT_PRINT_TO_PDF");
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("Sample", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  const std::uint32_t cover = 0x8C1A1F, page1 = 0x215999;
  // The book's opening turn is over: the first spread shows.
  ASSERT_TRUE(WaitFor([&] { return ShareNear(true, page1) > 0.1; })) << "the first spread";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The File menu (a click on the menu bar), then its sixth item, Print.
  ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
        " 20 12 click 1 sleep 0.5 key Down Down Down Down Down Down Return");
  int pages = 0;
  ASSERT_TRUE(WaitFor([&] {
    lt::test::PdfProbe probe(pdf);
    pages = probe.PageCount();
    return pages == 8;
  })) << "pages printed: "
      << pages;
  lt::test::PdfProbe probe(pdf);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%06X %06X", probe.CentreColour(0), probe.CentreColour(1));
  EXPECT_TRUE(lt::test::NearPrinted(probe.CentreColour(0), cover)) << shown;
  EXPECT_TRUE(lt::test::NearPrinted(probe.CentreColour(1), page1)) << shown;
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// The songs a process has open (their file names): a playing song's file is
// open while it plays.
std::vector<std::string> OpenSongs(pid_t pid, const fs::path& folder) {
  std::vector<std::string> songs;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    // The flip sound, open once the first turn played, is not a song.
    if (!ec && target.extension() == ".wav" && target.parent_path() == folder)
      songs.push_back(target.filename().string());
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

// Music by page ranges in the program: the cover's range plays, and the
// next spread's song replaces it after a turn.
TEST_F(ProgramTest, RangeMusicFollowsTheSpreadShown) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::string book = dir + "/Music";
  fs::create_directories(book);
  ASSERT_TRUE(lt::test::WriteTone(book + "/low.wav", 60, 330));
  ASSERT_TRUE(lt::test::WriteTone(book + "/high.wav", 60, 880));
  lt::test::WriteAll(book + "/audio.xml",
                     "<audio><background_music>"
                     "<range start=\"0\" end=\"0\"><song content=\"low.wav\"/></range>"
                     "<range start=\"1\" end=\"5\"><song content=\"high.wav\"/></range>"
                     "</background_music></audio>");
  std::string package;
  {
    for (int i = 0; i < 6; ++i) {
      const std::string id = "p" + std::to_string(i);
      ASSERT_TRUE(lt::test::WriteSolidPicture(book + "/" + id + ".bmp", 300, 400,
                                              lt::test::ImageBookColour(i)));
    }
    package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>Music"
        "</title><x-metadata><meta name=\"page_content_size\" content=\"300 400\"/>"
        "<meta name=\"audio_file\" content=\"audio.xml\"/>"
        "<meta name=\"background_music\" content=\"yes\"/></x-metadata></metadata>"
        "<manifest>";
    for (int i = 0; i < 6; ++i)
      package += "<item id=\"p" + std::to_string(i) + "\" href=\"p" + std::to_string(i) +
                 ".bmp\" media-type=\"image/bmp\"/>";
    package += "</manifest><spine>";
    for (int i = 0; i < 6; ++i) package += "<itemref idref=\"p" + std::to_string(i) + "\"/>";
    package += "</spine></package>\n";
  }
  lt::test::WriteAll(book + "/Music.opf", package);

  setenv("LT_AUDIO_SINK", "fakesink", 1);
  Child& viewer = Start(book + "/Music.opf");
  unsetenv("LT_AUDIO_SINK");
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("Music", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  EXPECT_TRUE(WaitFor([&] {
    return OpenSongs(viewer.Pid(), book) == std::vector<std::string>{"low.wav"};
  })) << "the cover's song";
  ::Run("xdotool windowfocus --sync " + window + " key Right");
  EXPECT_TRUE(WaitFor([&] {
    return OpenSongs(viewer.Pid(), book) == std::vector<std::string>{"high.wav"};
  })) << "the next spread's song";
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// A reader's bookmarks kept in the book's bookmark file: the Bookmarks menu
// lists them, its second item turns to the second one's page, and closing the
// book at the end writes the same file anew.
TEST_F(ProgramTest, BookmarksFromTheFileAreListedAndKeptAtQuit) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::string path = dir + "/marked.opz";
  lt::test::WriteImageBookArchive(path, "marked", 8);
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(PPx::CFString::FromUtf8(path)));
  name.AppendString(".plist");
  const std::string file = name.GetUtf8();
  auto mark = [](const char* page, const char* text) {
    return std::string("<dict><key>id</key><string>images/") + page +
           ".jpg</string><key>text</key><string>" + text + "</string></dict>";
  };
  WriteFileBytes(file,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>pagemarks</key><array>" +
                     mark("p5", "Fifth") + mark("p3", "Third") + "</array></dict></plist>\n");

  Child& viewer = Start(path);
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = WindowsTitled("marked", viewer.Pid());
    return !window.empty();
  }));
  window.erase(window.find_last_not_of("\n") + 1);
  ASSERT_TRUE(WaitFor([&] { return SpreadOnScreen(8) == 1; })) << "the first spread";
  // File (a click on the menu bar), Right past View and Go to Bookmarks, its
  // list of bookmarks, the second: in page order "Third", "Fifth".
  ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
        " 20 12 click 1 sleep 0.5 key Right Right Right sleep 0.5 key Down Right sleep 0.5"
        " key Down Return");
  EXPECT_TRUE(WaitFor([&] { return SpreadOnScreen(8) == 5; }))
      << "not on page 5: " << SpreadOnScreen(8);
  SaveScreen(dir + "/bookmark-fifth.png");

  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
  const std::string written = ReadFileBytes(file);
  EXPECT_NE(std::string::npos, written.find("<key>description</key>")) << written;
  const std::size_t third = written.find("<string>Third</string>");
  const std::size_t fifth = written.find("<string>Fifth</string>");
  ASSERT_NE(std::string::npos, third) << written;
  ASSERT_NE(std::string::npos, fifth) << written;
  EXPECT_LT(third, fifth) << "written in page order";
}

// The mean screen position of the pixels near colour rgb; false when too few.
bool CentreOfColour(std::uint32_t rgb, int& cx, int& cy) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(g_screen));
  int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
  if (!shot) return false;
  int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) {
      const guchar* p = px + y * stride + x * channels;
      if (std::abs(p[0] - int(rgb >> 16 & 0xFF)) <= 14 &&
          std::abs(p[1] - int(rgb >> 8 & 0xFF)) <= 14 && std::abs(p[2] - int(rgb & 0xFF)) <= 14) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  g_object_unref(shot);
  if (n < 100) return false;
  cx = int(sx / n);
  cy = int(sy / n);
  return true;
}

// A right-click on a page tells the window which page it fell on before the
// contextual menu opens: Preview Page, chosen from the menu, shows the page
// under the click, the right one and then the left one, over the screen.
TEST_F(ProgramTest, ContextualPreviewShowsThePageUnderTheClick) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::string path = dir + "/Popup.opz";
  lt::test::WriteImageBookArchive(path, "PopupBook", 6);
  Child& viewer = Start(path);
  ASSERT_TRUE(WaitFor([&] { return !WindowsTitled("Popup", viewer.Pid()).empty(); }));
  ASSERT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the first spread";

  // Right-clicks the middle of the page drawn in colour rgb, waits for the
  // menu to show, then picks Preview Page by its mnemonic.
  auto previewFrom = [&](std::uint32_t rgb) {
    int x = 0, y = 0;
    if (!CentreOfColour(rgb, x, y)) return ::testing::AssertionFailure() << "page not found";
    const std::size_t before = VisibleWindows(viewer.Pid()).size();
    ::Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3");
    if (!WaitFor([&] { return VisibleWindows(viewer.Pid()).size() > before; }))
      return ::testing::AssertionFailure() << "no contextual menu at " << x << "," << y;
    ::Run("xdotool key p");
    return ::testing::AssertionSuccess();
  };
  const std::uint32_t left = lt::test::ImageBookColour(1), right = lt::test::ImageBookColour(2);

  ASSERT_TRUE(previewFrom(right));
  // The spread has the right page's colour on the right only; the preview
  // puts it in the middle of the screen, across both halves.
  EXPECT_TRUE(WaitFor([&] {
    return ShareNear(true, right) > 0.1 && ShareNear(false, right) > 0.1;
  })) << "the right page is not previewed: "
      << ShareNear(true, right);
  SaveScreen(dir + "/preview-right.png");
  ::Run("xdotool key space");
  ASSERT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the preview did not close";

  ASSERT_TRUE(previewFrom(left));
  EXPECT_TRUE(WaitFor([&] { return ShareNear(true, left) > 0.1 && ShareNear(false, left) > 0.1; }))
      << "the left page is not previewed: " << ShareNear(false, left);
  SaveScreen(dir + "/preview-left.png");
  ::Run("xdotool key space");
  EXPECT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the preview did not close";
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

// A termination request ends the viewer whatever modal window is up, and the
// quit saves what it always saves (the Open Recent list names the book).
TEST_F(ProgramTest, TerminationEndsTheViewerWhateverModalWindowIsUp) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::uint32_t right = lt::test::ImageBookColour(2);
  // How the modal window is opened, and how the test knows it is up.
  struct Case {
    const char* name;
    std::string menuKeys;  // keys after a click on File; empty: the page preview
    bool fillsScreen;      // the zoom window: the right page across both halves
  };
  const Case cases[] = {
      {"PagePreview", "", true},
      {"PrintDialog", "p", false},
      {"PageSetupDialog", "u", false},
      {"OpenDialog", "o", false},
      {"AudioEffectsDialog", "Right e", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".opz";
    lt::test::WriteImageBookArchive(path, c.name, 6);
    Child& viewer = Start(path);
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
      window = WindowsTitled(c.name, viewer.Pid());
      return !window.empty();
    }));
    window.erase(window.find_last_not_of("\n") + 1);
    ASSERT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the first spread";
    const std::size_t before = VisibleWindows(viewer.Pid()).size();
    if (c.menuKeys.empty()) {
      int x = 0, y = 0;
      ASSERT_TRUE(CentreOfColour(right, x, y));
      ::Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3");
      ASSERT_TRUE(WaitFor([&] { return VisibleWindows(viewer.Pid()).size() > before; }))
          << "no contextual menu";
      ::Run("xdotool key p");
    } else {
      ::Run("xdotool windowfocus --sync " + window + " mousemove --window " + window +
            " 20 12 click 1 sleep 0.5 key " + c.menuKeys);
    }
    if (c.fillsScreen)
      ASSERT_TRUE(WaitFor([&] {
        return ShareNear(true, right) > 0.1 && ShareNear(false, right) > 0.1;
      })) << "the page is not shown over the screen";
    else
      ASSERT_TRUE(WaitFor([&] { return VisibleWindows(viewer.Pid()).size() > before; }))
          << "no window opened";
    SaveScreen(dir + "/modal-" + c.name + ".png");
    viewer.Signal(SIGTERM);
    EXPECT_EQ(viewer.Wait(), 0) << "the viewer did not end";
    viewers.clear();  // one left running would take the next case's book
    const auto recent = lt::prefs::GetStringArray("com.quillmark.macleafturner", "openrecent");
    EXPECT_TRUE(recent && !recent->empty() && recent->front() == path)
        << "the Open Recent list was not saved";
  }
}

// A connection of its own to this test's session bus (the process's shared
// one may still be bound to an earlier test's bus).
GDBusConnection* TestBus() {
  return g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Whether a viewer owns its name on this test's bus.
bool ViewerNameOwned() {
  GDBusConnection* bus = TestBus();
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "com.quillmark.macleafturner"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

// The ways the viewer ends, as a reader or the desktop ends it.
enum class Ending { CloseKey, CloseBox, QuitKey, TermSignal, HangUp, BusQuit };

// Ends viewer, whose one book window is window, the way given.
void End(Child& viewer, const std::string& window, Ending ending) {
  switch (ending) {
    case Ending::CloseKey:
    case Ending::QuitKey:
      ::Run("xdotool windowfocus --sync " + window + " key " +
            (ending == Ending::CloseKey ? "ctrl+w" : "ctrl+q"));
      break;
    case Ending::CloseBox: {
      // What a window manager sends when its close box is clicked.
      Display* x = gdk_x11_display_get_xdisplay(g_screen);
      const Window id = std::stoul(window);
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = id;
      e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(x, id, False, NoEventMask, &e);
      XFlush(x);
      break;
    }
    case Ending::TermSignal:
      viewer.Signal(SIGTERM);
      break;
    case Ending::HangUp:
      viewer.Signal(SIGHUP);
      break;
    case Ending::BusQuit: {
      // The application's "quit" action.
      GDBusConnection* bus = TestBus();
      ASSERT_TRUE(bus);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "com.quillmark.macleafturner", "/com/quillmark/macleafturner", "org.gtk.Actions",
          "Activate", g_variant_new("(sava{sv})", "quit", nullptr, nullptr), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      EXPECT_TRUE(reply) << "the quit action was not taken";
      if (reply) g_variant_unref(reply);
      g_object_unref(bus);
      break;
    }
  }
}

std::string BookmarkFileOf(const std::string& book) {
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(PPx::CFString::FromUtf8(book)));
  name.AppendString(".plist");
  return name.GetUtf8();
}

// However the viewer ends, it keeps what the reader did: the Open Recent
// list names the book it showed, and the book's bookmark file is written.
TEST_F(ProgramTest, EveryEndingKeepsOpenRecentAndTheBookmarks) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const struct {
    const char* name;
    Ending ending;
  } cases[] = {
      {"CloseKey", Ending::CloseKey}, {"CloseBox", Ending::CloseBox},
      {"QuitKey", Ending::QuitKey},   {"TermSignal", Ending::TermSignal},
      {"HangUp", Ending::HangUp},     {"BusQuit", Ending::BusQuit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = Book(c.name, std::string(c.name) + "Book");
    Child& viewer = Start(book);
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
      window = WindowsTitled(c.name, viewer.Pid());
      return !window.empty();
    }));
    window.erase(window.find_last_not_of("\n") + 1);
    ASSERT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the first spread";
    ASSERT_NO_FATAL_FAILURE(End(viewer, window, c.ending));
    EXPECT_EQ(viewer.Wait(), 0) << "the viewer did not end";
    viewers.clear();
    const auto recent = lt::prefs::GetStringArray("com.quillmark.macleafturner", "openrecent");
    EXPECT_TRUE(recent && !recent->empty() && recent->front() == book)
        << "the Open Recent list was not saved";
    EXPECT_TRUE(fs::exists(BookmarkFileOf(book))) << "the bookmarks were not written";
  }
}

// A viewer that has decided to end gives up its place at once, while its
// book's close report still waits for a statistics server that does not
// answer: a start right after opens its own book in a window of its own,
// and the Open Recent list it keeps begins with the list the first saved.
TEST_F(ProgramTest, ASecondStartRightAfterTheEndOpensItsBook) {
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  lt::test::HttpTestServer server;
  server.AddFile("/bOpen.cgi", "ok\r\n7000\r\n43200000\r\nK\r\n");
  server.AddFile("/bPage.cgi", "");
  server.AddHang("/bClose.cgi");
  const struct {
    const char* name;
    Ending ending;
  } cases[] = {{"CloseKey", Ending::CloseKey}, {"QuitKey", Ending::QuitKey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir + "/" + c.name + "First.opz";
    // Folders named after this server: a book unpacked by an earlier run
    // would name that run's server.
    const std::string tag = c.name + std::to_string(server.Port());
    lt::test::WriteImageBookArchive(
        first, tag + "FirstBook", 6, 600, 800, 0, false,
        "<meta name=\"Leafmeter\" content=\"" + server.Url("") + "\"/>");
    const std::string second = Book(std::string(c.name) + "Second", tag + "SecondBook");
    Child& ending = Start(first);
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
      window = WindowsTitled(std::string(c.name) + "First", ending.Pid());
      return !window.empty();
    }));
    window.erase(window.find_last_not_of("\n") + 1);
    ASSERT_TRUE(WaitFor([] { return SpreadOnScreen(6) == 1; })) << "the first spread";
    ASSERT_TRUE(ViewerNameOwned());
    ASSERT_NO_FATAL_FAILURE(End(ending, window, c.ending));
    ASSERT_TRUE(WaitFor([&] { return !ViewerNameOwned(); })) << "the name stays taken";
    // Given up while the close report is still held (for seconds), not at
    // the process's end.
    EXPECT_TRUE(ending.Running()) << "the name was kept to the end";
    Child& next = Start(second);
    EXPECT_TRUE(WaitFor([&] {
      return !WindowsTitled(std::string(c.name) + "Second", next.Pid()).empty();
    })) << "the second start's book has no window of its own";
    EXPECT_EQ(ending.Wait(), 0) << "the ending viewer does not end";
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(), 0);
    viewers.clear();
    const auto recent = lt::prefs::GetStringArray("com.quillmark.macleafturner", "openrecent");
    ASSERT_TRUE(recent && recent->size() >= 2);
    EXPECT_EQ((*recent)[0], second);
    EXPECT_EQ((*recent)[1], first) << "the first viewer saved its list before giving way";
  }
}

}  // namespace
