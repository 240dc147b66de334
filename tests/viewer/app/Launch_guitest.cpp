// The viewer program and the library manager's stand-in program, both
// started from one folder on a display and a session bus of the test's own:
// books handed to the running viewer over the bus and by the desktop's
// "open with" (through the installed desktop entry and archive type), the
// library manager started hidden and told of every open and close, and the
// quit action closing the windows in the order they were made.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentMain.h"

namespace fs = std::filesystem;

namespace {

using lt::test::Child;
using lt::test::Delimited;
using lt::test::FirstWindow;
using lt::test::ShellLine;
using lt::test::StandinRecord;
using lt::test::WaitFor;
using lt::test::Windows;

constexpr const char* kViewerId = "com.quillmark.macleafturner";
constexpr const char* kLibraryId = "com.quillmark.macltlib";

std::string WindowPid(const std::string& id) {
  return ShellLine("timeout 5 xdotool getwindowpid " + id + " 2>/dev/null");
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<lt::test::PrivateSession>();
    ASSERT_EQ(session->Error(), "");
    dir = lt::test::MakeTempDir("launch");
    bin = dir + "/bin";
    fs::create_directories(bin);
    lt::test::LinkInto(std::string(LT_BINARY_DIR) + "/leafturner", bin);
    log = std::make_unique<lt::test::StandinLog>(dir);
    work = OpzWorkFolder();
  }
  void TearDown() override {
    viewer.reset();
    log.reset();
    session.reset();
    setenv("LT_LIBRARY_PROGRAM", "", 1);
  }
  // The library manager's program installed next to the viewer, where the
  // viewer looks for it when no program is named.
  void InstallLibrary() {
    lt::test::LinkInto(lt::test::LibraryStandinProgram(), bin);
    unsetenv("LT_LIBRARY_PROGRAM");
  }
  std::string Book(const std::string& name) {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(path, name + "Book", 4, 200, 300);
    return path;
  }
  std::string Package(const std::string& name) { return work + name + "Book/" + name + "Book.opf"; }
  std::vector<StandinRecord> Records(std::size_t n) {
    log->WaitForRecords(n);
    return log->Records();
  }
  // The viewer's "quit" action, as a session's end or another program asks.
  static bool Quit() { return lt::test::ActivateAction(kViewerId, "quit"); }

  std::unique_ptr<lt::test::PrivateSession> session;
  std::unique_ptr<lt::test::StandinLog> log;
  std::unique_ptr<Child> viewer;
  std::string dir, bin, work;
};

TEST_F(LaunchTest, BooksHandedOverReachTheirWindowsAndTheLibraryManagerHearsOfThem) {
  InstallLibrary();
  std::string a = Book("Alpha"), b = Book("Beta"), c = Book("Gamma");
  viewer = std::make_unique<Child>(std::vector<std::string>{bin + "/leafturner", a});
  std::string alphaWindow;
  ASSERT_TRUE(WaitFor([&] { return !(alphaWindow = FirstWindow("Alpha")).empty(); }))
      << "viewer running: " << viewer->Running()
      << ", display running: " << session->DisplayRunning();

  // Not running: the library manager is started in the background from next
  // to the viewer and gets the open report; it shows no window and takes no
  // focus.
  const std::string yes = "|LibraryID||UID||OpenBookStatus|yes|thumbnailurl|";
  ASSERT_EQ(Records(1).size(), 1u);
  EXPECT_EQ(log->Records()[0], (StandinRecord{Package("Alpha"), Delimited("SubID|" + yes)}));
  EXPECT_EQ(log->Pids().size(), 1u);
  EXPECT_TRUE(lt::app::IsApplicationRunning(kLibraryId));
  EXPECT_TRUE(Windows("LTLibrary Stand-in").empty()) << "started hidden";
  EXPECT_NE(ShellLine("xdotool getwindowfocus getwindowpid 2>/dev/null"),
            std::to_string(log->Pids().at(0)))
      << "the focus stays with the viewer";

  // A second book over the bus, with launch parameters as the hint: a window
  // of its own, and the library manager hears the request's parameters.
  ASSERT_TRUE(lt::app::SendOpen(kViewerId, {b}, Delimited("SubID|S1")));
  std::string beta;
  ASSERT_TRUE(WaitFor([&] { return !(beta = FirstWindow("Beta")).empty(); }));
  EXPECT_EQ(WindowPid(beta), std::to_string(viewer->Pid()));
  ASSERT_EQ(Records(2).size(), 2u);
  EXPECT_EQ(log->Records()[1], (StandinRecord{Package("Beta"), Delimited("SubID|S1" + yes)}));

  // The same book again only comes forward: no window, no report (the book
  // has no customisation); the next book shows that nothing came between.
  ASSERT_TRUE(lt::app::SendOpen(kViewerId, {b}, Delimited("SubID|S1")));
  ASSERT_TRUE(lt::app::SendOpen(kViewerId, {c}, ""));
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Gamma").empty(); }));
  ASSERT_EQ(Records(3).size(), 3u);
  EXPECT_EQ(log->Records()[2], (StandinRecord{Package("Gamma"), Delimited("SubID|" + yes)}));
  EXPECT_EQ(Windows("Beta").size(), 1u);
  EXPECT_EQ(Windows("Alpha"), std::vector<std::string>{alphaWindow});

  // Quit over the bus: the three windows close in the order they were made,
  // each archive reported closed to the running library manager.
  ASSERT_TRUE(Quit());
  EXPECT_EQ(viewer->Wait(), 0);
  const std::string no = Delimited("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|");
  ASSERT_EQ(Records(6).size(), 6u);
  std::vector<StandinRecord> all = log->Records();
  std::vector<StandinRecord> closes(all.begin() + 3, all.end());
  EXPECT_EQ(closes, (std::vector<StandinRecord>{{a, no}, {b, no}, {c, no}}));
}

// The library manager's way of opening a book: the viewer, not running, is
// started in the background and handed the book with its parameters. With
// no library manager next to it (nor installed), the book opens alone and
// nothing else is started or shown.
TEST_F(LaunchTest, AViewerStartedForABookOpensItWithoutALibraryManager) {
  std::string a = Book("Alpha");
  ASSERT_TRUE(lt::app::OpenInApplication(kViewerId, bin + "/leafturner", {a},
                                         Delimited("SubID|S7|DisplayURL|http://h/Alpha.opz")));
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Alpha").empty(); }));
  EXPECT_EQ(Windows("Mac Leafturner").size(), 0u) << "the book took the start-up window";
  ASSERT_TRUE(Quit());
  EXPECT_TRUE(WaitFor([] { return !lt::app::IsApplicationRunning(kViewerId); }));
  EXPECT_FALSE(lt::app::IsApplicationRunning(kLibraryId));
  EXPECT_TRUE(log->Pids().empty());
  EXPECT_TRUE(Windows("LTLibrary Stand-in").empty());
}

// A desktop that starts the viewer with a start-up notification id (which
// GDK takes out of the environment while the display opens): the book opens,
// and a second start of that kind hands its book to the running viewer.
TEST_F(LaunchTest, StartsWithAStartupNotificationIdOpenOrHandOverTheirBooks) {
  std::string a = Book("Alpha"), b = Book("Beta");
  viewer = std::make_unique<Child>(std::vector<std::string>{
      "/usr/bin/env", "DESKTOP_STARTUP_ID=lt-test-1_TIME0", bin + "/leafturner", a});
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Alpha").empty(); }));
  Child second({"/usr/bin/env", "DESKTOP_STARTUP_ID=lt-test-2_TIME0", bin + "/leafturner", b});
  EXPECT_EQ(second.Wait(), 0);
  std::string beta;
  ASSERT_TRUE(WaitFor([&] { return !(beta = FirstWindow("Beta")).empty(); }));
  EXPECT_EQ(WindowPid(beta), std::to_string(viewer->Pid()));
  ASSERT_TRUE(Quit());
  EXPECT_EQ(viewer->Wait(), 0);
}

// The desktop's open: the installed entry and archive type (as cmake
// --install lays them out) make "gio open" start the viewer, and a second
// "gio open" hand its book to the running one.
TEST_F(LaunchTest, DesktopOpenStartsTheViewerOrHandsItTheBook) {
  std::string data = dir + "/share";
  fs::create_directories(data + "/applications");
  fs::create_directories(data + "/mime/packages");
  std::string source = std::string(LT_SOURCE_RESOURCES) + "/desktop/";
  fs::copy_file(source + "leafturner.desktop", data + "/applications/leafturner.desktop");
  fs::copy_file(source + "leafturner.xml", data + "/mime/packages/leafturner.xml");
  ASSERT_EQ(ShellLine("desktop-file-validate " + data + "/applications/leafturner.desktop 2>&1"),
            "");
  ASSERT_EQ(ShellLine("update-mime-database " + data +
                      "/mime >/dev/null 2>&1 && update-desktop-database " + data +
                      "/applications >/dev/null 2>&1; echo $?"),
            "0");
  std::string env = "env XDG_DATA_DIRS=" + data + ":/usr/share PATH=" + bin + ":/usr/bin:/bin ";
  EXPECT_NE(ShellLine(env + "gio mime application/x-leafturner-opz 2>/dev/null")
                .find("leafturner.desktop"),
            std::string::npos);

  std::string d = Book("Delta"), e = Book("Echo");
  ASSERT_EQ(ShellLine(env + "timeout 20 gio open " + d + " >/dev/null 2>&1; echo $?"), "0");
  std::string delta;
  ASSERT_TRUE(WaitFor([&] { return !(delta = FirstWindow("Delta")).empty(); }))
      << "shown instead: "
      << ShellLine("timeout 5 xdotool search --onlyvisible --name . getwindowname %@ 2>&1")
      << "; viewers running: " << ShellLine("pgrep -c -x leafturner");
  std::string pid = WindowPid(delta);
  ASSERT_EQ(ShellLine(env + "timeout 20 gio open " + e + " >/dev/null 2>&1; echo $?"), "0");
  std::string echo;
  ASSERT_TRUE(WaitFor([&] { return !(echo = FirstWindow("Echo")).empty(); }));
  EXPECT_EQ(WindowPid(echo), pid) << "the running viewer took the book";

  ASSERT_TRUE(Quit());
  EXPECT_TRUE(WaitFor([] { return !lt::app::IsApplicationRunning(kViewerId); }));
  if (lt::app::IsApplicationRunning(kViewerId)) kill(std::stoi(pid), SIGKILL);
}

}  // namespace
