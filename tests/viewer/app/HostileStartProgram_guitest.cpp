// Both programs started on a display and session bus of their own with a
// settings file of 300,000 nested arrays (deep enough to exhaust the stack
// of the property-list reader), and the viewer with a named pipe for its
// book: each shows its window, sets the settings file aside as
// "<file>.bad-<time>", the viewer refuses the pipe with an alert instead of
// waiting for a writer, and each ends on a term signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryPrefs.h"
#include "platform/Preferences.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using lt::test::WaitFor;

namespace {

// The files beside file named "<file>.bad-...".
std::vector<std::string> SetAside(const std::string& file) {
  std::vector<std::string> found;
  const std::string prefix = fs::path(file).filename().string() + ".bad-";
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

// The visible windows of the process pid titled exactly title.
std::vector<std::string> WindowsOf(pid_t pid, const std::string& title) {
  return lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name '^" + title + "$'")
      .value_or(std::vector<std::string>());
}

class HostileStartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session.Error(), "");
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    dir = lt::test::MakeTempDir("hostilestart");
  }

  // Writes the deep settings file of domain; its path.
  static std::string WriteDeepSettings(const std::string& domain) {
    const std::string file = lt::prefs::DomainFile(domain);
    fs::create_directories(fs::path(file).parent_path());
    lt::test::WriteFileBytes(file, lt::test::DeepXmlPlist(300000));
    return file;
  }

  lt::test::PrivateSession session;
  std::string dir;
};

TEST_F(HostileStartProgram, TheViewerStartsPastADeepSettingsFileAndRefusesAPipe) {
  const std::string settings = WriteDeepSettings("com.quillmark.macleafturner");
  const std::string pipe = dir + "/book.opz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  session.StartViewer({pipe});
  lt::test::Child& viewer = *session.Program();

  // The window shows, and the pipe is refused with an alert (the viewer's
  // untitled window).
  std::vector<std::string> alerts;
  ASSERT_TRUE(WaitFor([&] {
    alerts = WindowsOf(viewer.Pid(), "");
    return (!alerts.empty() && !WindowsOf(viewer.Pid(), "Mac Leafturner").empty()) ||
           !viewer.Running();
  }));
  ASSERT_TRUE(viewer.Running()) << "the viewer ended";
  ASSERT_EQ(alerts.size(), 1u);
  session.Shot(dir + "/pipe_refused.png");
  EXPECT_EQ(SetAside(settings).size(), 1u);
  EXPECT_FALSE(fs::exists(settings) && fs::file_size(settings) > 1000000)
      << "the deep file is still in place";

  // The alert answers the keyboard: the main thread does not wait on the pipe.
  lt::test::ShellLine("timeout 10 xdotool windowfocus --sync " + alerts[0] + " key Return");
  EXPECT_TRUE(WaitFor([&] { return WindowsOf(viewer.Pid(), "").empty(); }));
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(HostileStartProgram, TheLibraryManagerStartsPastADeepSettingsFile) {
  const std::string settings = WriteDeepSettings(lt::library::kLibraryDomain);
  lt::test::Child library({std::string(LT_BINARY_DIR) + "/ltlibrary"});
  ASSERT_TRUE(WaitFor(
      [&] { return !WindowsOf(library.Pid(), "Mac LTLibrary").empty() || !library.Running(); }));
  ASSERT_TRUE(library.Running()) << "the library manager ended";
  session.Shot(dir + "/library_started.png");
  EXPECT_EQ(SetAside(settings).size(), 1u);
  library.Signal(SIGTERM);
  EXPECT_EQ(library.Wait(), 0);
}

}  // namespace
