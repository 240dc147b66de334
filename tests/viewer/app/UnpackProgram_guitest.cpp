// The viewer started on a display and session bus of its own with archives
// that unpack to a great deal: a bomb (one entry of 2,000,000,000 bytes in
// a 2 MB archive) is refused at once with its message, and a large archive
// within the limits shows its progress window while it unpacks (the main
// loop turns) and ends on a term signal without leaving a folder behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentMain.h"

namespace fs = std::filesystem;
using lt::test::WaitFor;

namespace {

std::vector<std::string> WindowsOf(pid_t pid, const std::string& title) {
  return lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name '^" + title + "$'")
      .value_or(std::vector<std::string>());
}

// What the unpacks left in the work folder: book folders and hidden
// ".<book>.unpack-XXXXXX" folders.
std::vector<std::string> Left(const std::string& work) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work, ec))
    if (e.is_directory()) found.push_back(e.path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

class UnpackProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session.Error(), "");
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    dir = lt::test::MakeTempDir("unpackprogram");
    work = OpzWorkFolder();
    before = Left(work);
  }

  // An archive of the folder "LargeBook" whose entries of zeros unpack to
  // `each` bytes apiece; gap bytes after the header let the archive unpack
  // to that much within the limits.
  std::string Archive(const std::string& name, std::int32_t each, int entries,
                      std::size_t gap = 0) {
    lt::test::OpzWriter w;
    w.bookFolder = "LargeBook";
    w.packageName = "LargeBook.opf";
    w.Add("LargeBook.opf", "<package/>");
    lt::test::OpzEntry e;
    e.name = "zeros";
    e.sizeField = each;
    e.rawData = lt::test::OpzWriter::DeflateZeros(each);
    e.copies = entries;
    w.entries.push_back(e);
    w.gapAfterHeader = std::string(gap, '\0');
    std::string path = dir + "/" + name;
    w.WriteFile(path);
    return path;
  }

  lt::test::PrivateSession session;
  std::string dir, work;
  std::vector<std::string> before;  // what earlier tests left there
};

TEST_F(UnpackProgram, ABombIsRefusedAtOnceWithItsMessage) {
  session.StartViewer({Archive("bomb1.opz", 2'000'000'000, 1)});
  lt::test::Child& viewer = *session.Program();
  std::vector<std::string> alerts;
  ASSERT_TRUE(WaitFor([&] {
    alerts = WindowsOf(viewer.Pid(), "");
    return !alerts.empty() || !viewer.Running();
  }));
  ASSERT_TRUE(viewer.Running());
  session.Shot(dir + "/bomb_refused.png");
  EXPECT_EQ(Left(work), before);
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
  EXPECT_EQ(Left(work), before);
}

TEST_F(UnpackProgram, ATermSignalDuringALargeUnpackEndsItAndLeavesNoFolder) {
  // 2 x 1.9 GB within the limits of a 40 MB archive: far more than is
  // written before the signal comes.
  session.StartViewer({Archive("large.opz", 1'900'000'000, 2, 40u << 20)});
  lt::test::Child& viewer = *session.Program();
  // The progress window shows: the main loop turns while the entry is written.
  ASSERT_TRUE(WaitFor(
      [&] { return !WindowsOf(viewer.Pid(), "Opening book").empty() || !viewer.Running(); }));
  ASSERT_TRUE(viewer.Running());
  session.Shot(dir + "/unpacking.png");
  std::vector<std::string> during = Left(work);
  ASSERT_EQ(during.size(), before.size() + 1);
  bool unpacking = false;
  for (const auto& name : during) unpacking = unpacking || name.rfind(".LargeBook.unpack-", 0) == 0;
  EXPECT_TRUE(unpacking);

  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
  EXPECT_EQ(Left(work), before);
}

}  // namespace
