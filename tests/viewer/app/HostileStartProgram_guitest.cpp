// Both programs started on a display and session bus of their own with a
// settings file of 300,000 nested arrays (deep enough to exhaust the stack
// of the property-list reader), and the viewer with a named pipe for its
// book: each shows its window, sets the settings file aside as
// "<file>.bad-<time>", the viewer refuses the pipe with an alert instead of
// waiting for a writer, and each ends on a term signal. The viewer started
// where its documents folder cannot be used, and with book names that are
// not UTF-8, still opens its books.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "library/LibraryPrefs.h"
#include "platform/Preferences.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ImageBookArchive.h"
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

// The visible windows of the process pid whose title matches the pattern.
std::vector<std::string> WindowsMatching(pid_t pid, const std::string& pattern) {
  return lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name '" + pattern + "'")
      .value_or(std::vector<std::string>());
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

  // Starts the viewer with args (quoted for the shell), its log going to
  // the file log.
  static std::unique_ptr<lt::test::Child> StartViewerLogging(const std::string& args,
                                                             const std::string& log) {
    return std::make_unique<lt::test::Child>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec '" + std::string(LT_BINARY_DIR) + "/leafturner' " + args + " 2>'" + log + "'"});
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

// A documents folder that is a file: the viewer unpacks into its cache
// folder, opens the book, and says which folder cannot be used and what to
// do, without naming a place in its source.
TEST_F(HostileStartProgram, TheViewerOpensItsBookWhereTheDocumentsFolderCannotBeUsed) {
  const std::string docs = dir + "/Documents";
  std::ofstream(docs) << "a file where the documents folder belongs";
  const char* former = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string saved = former ? former : "";
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  const std::string book = dir + "/novel.opz";
  lt::test::WriteImageBookArchive(book, "novel", 4, 60, 80);
  const std::string log = dir + "/viewer.log";
  auto viewer = StartViewerLogging("'" + book + "'", log);
  setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);

  std::vector<std::string> alerts;
  ASSERT_TRUE(WaitFor([&] {
    alerts = WindowsOf(viewer->Pid(), "");
    return (!alerts.empty() && !WindowsOf(viewer->Pid(), "novel").empty()) || !viewer->Running();
  }));
  ASSERT_TRUE(viewer->Running()) << "the viewer ended: " << FileText(log);
  session.Shot(dir + "/documents_unusable.png");
  EXPECT_EQ(alerts.size(), 1u) << "one folder, told once";
  const std::string cache =
      std::string(std::getenv("XDG_CACHE_HOME")) + "/com.quillmark.macleafturner/OPZ";
  EXPECT_TRUE(fs::is_directory(cache)) << "the book is unpacked in the cache folder";
  const std::string said = FileText(log);
  EXPECT_NE(said.find(docs + " cannot be used"), std::string::npos) << said;
  EXPECT_EQ(said.find(".cpp"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_regular_file(docs)) << "the file in the way is left alone";
  viewer->Signal(SIGTERM);
  EXPECT_EQ(viewer->Wait(), 0);
}

// Book names in Latin-1 open from the command line and from a second start
// handing its book over the bus; their titles show U+FFFD for the odd byte.
TEST_F(HostileStartProgram, BookNamesThatAreNotUtf8OpenFromTheCommandLineAndTheBus) {
  // "\xfc" is u-umlaut in Latin-1 and no UTF-8 at all.
  const std::string first = dir + "/B\xfc" + "cher.opz";
  const std::string second = dir + "/Gr\xfc" + "n.opz";
  lt::test::WriteImageBookArchive(first, "buecher", 4, 60, 80);
  lt::test::WriteImageBookArchive(second, "gruen", 4, 60, 80);
  const std::string log = dir + "/viewer.log";
  auto viewer = StartViewerLogging("'" + first + "'", log);
  ASSERT_TRUE(WaitFor([&] {
    return !WindowsMatching(viewer->Pid(), "^B.*cher$").empty() || !viewer->Running();
  })) << FileText(log);
  ASSERT_TRUE(viewer->Running()) << "the viewer ended: " << FileText(log);

  lt::test::Child again({std::string(LT_BINARY_DIR) + "/leafturner", second});
  EXPECT_EQ(again.Wait(), 0) << "the second start hands its book over";
  EXPECT_TRUE(WaitFor([&] { return !WindowsMatching(viewer->Pid(), "^Gr.*n$").empty(); }))
      << FileText(log);
  session.Shot(dir + "/latin1_names.png");
  EXPECT_TRUE(WindowsOf(viewer->Pid(), "").empty()) << "no alert: " << FileText(log);
  viewer->Signal(SIGTERM);
  EXPECT_EQ(viewer->Wait(), 0);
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
