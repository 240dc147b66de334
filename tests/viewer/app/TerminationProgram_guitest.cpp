// The viewer started on a display and session bus of its own, its main
// thread stuck in a wait that never turns the main loop (here: the count of
// a book folder's windows, whose lock file another process keeps locked):
// termination signals, which the main loop never hears, still end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

// Whether the process's main thread waits in flock().
bool WaitsInFlock(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  return std::getline(in, call) && call.rfind(std::to_string(SYS_flock) + " ", 0) == 0;
}

TEST(TerminationProgram, TermSignalsEndAViewerStuckInAWait) {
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
  ASSERT_TRUE(WaitFor([&] { return WaitsInFlock(viewer.Pid()) || !viewer.Running(); }));
  ASSERT_TRUE(viewer.Running());
  EXPECT_TRUE(WaitFor([&] {
    viewer.Signal(SIGTERM);
    return !viewer.Running();
  })) << "the viewer outlived its termination signals";
  close(lockFile);
}

}  // namespace
