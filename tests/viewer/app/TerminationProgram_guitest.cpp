// The viewer started on a display and session bus of its own, opening a
// book whose folder count (the lock file beside the unpacked folder) another
// process keeps locked: the open gives up in time and says so, and the
// viewer, never stuck, ends on a termination signal as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/RunLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentMain.h"

namespace {

using lt::test::WaitFor;

constexpr const char* kPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>Stuck</title>"
    "<x-metadata><meta name=\"page_content_size\" content=\"300 400\"/></x-metadata>"
    "</metadata><manifest/><spine/></package>\n";

std::vector<std::string> WindowsOf(pid_t pid, const std::string& title) {
  return lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name '^" + title + "$'")
      .value_or(std::vector<std::string>());
}

TEST(TerminationProgram, ABookWhoseFolderCountIsKeptLockedIsRefusedInTime) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
  // Another viewer seems to run: the start clears nothing of the work folder.
  std::unique_ptr<lt::fs::RunLock> other;
  lt::fs::RunLock::Take(RunLockPath(), other);
  ASSERT_TRUE(other);
  other->Share();
  const std::string work = OpzWorkFolder();
  std::filesystem::create_directories(work);
  const int lockFile = open((work + "Stuck.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lockFile, 0);
  ASSERT_EQ(flock(lockFile, LOCK_EX), 0);

  lt::test::OpzWriter w;
  w.bookFolder = "Stuck";
  w.packageName = "Stuck.opf";
  w.Add("Stuck.opf", kPackage);
  const std::string archive = lt::test::MakeTempDir("stuck") + "/stuck.opz";
  w.WriteFile(archive);
  session.StartViewer({archive});
  lt::test::Child& viewer = *session.Program();
  // The message comes (an untitled alert) while the file is still locked.
  ASSERT_TRUE(WaitFor([&] { return !WindowsOf(viewer.Pid(), "").empty() || !viewer.Running(); }));
  ASSERT_TRUE(viewer.Running());
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
  close(lockFile);
}

}  // namespace
