// The data folder's lock: one holder at a time, named to the one that
// finds it held, free again once released.
#include "library/app/DataFolderLock.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"

using lt::library::DataFolderLock;
using Result = DataFolderLock::Result;

namespace {

TEST(DataFolderLockTest, OneHolderAtATimeNamedToTheNext) {
  const std::string folder = lt::test::MakeTempDir("lock");
  std::unique_ptr<DataFolderLock> first, second;
  ASSERT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/a", first));
  ASSERT_TRUE(first);
  DataFolderLock::Holder holder;
  EXPECT_EQ(Result::HeldByOther, DataFolderLock::Take(folder, "unix:path=/run/b", second, &holder));
  EXPECT_FALSE(second);
  EXPECT_EQ(static_cast<long>(::getpid()), holder.pid);
  EXPECT_EQ(g_get_host_name(), holder.host);
  EXPECT_EQ("unix:path=/run/a", holder.busAddress);

  first.reset();
  EXPECT_EQ(Result::Taken, DataFolderLock::Take(folder, "", second));
  // A folder that cannot hold the file is no reason to refuse the start.
  EXPECT_EQ(Result::Unavailable, DataFolderLock::Take(folder + "/missing", "", first));
  EXPECT_FALSE(first);
}

// A start that finds the lock taken but its text not yet written waits a
// moment for the text, rather than taking the holder for one it cannot reach.
TEST(DataFolderLockTest, TheHoldersTextIsAwaitedWhenItIsNotWrittenYet) {
  const std::string folder = lt::test::MakeTempDir("lock");
  const std::string path = folder + "/" + DataFolderLock::kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(0, ::fcntl(fd, F_OFD_SETLK, &lock));
  const std::string text = DataFolderLock::HolderText({77, "box", "unix:path=/run/first", "", ""});
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(ssize_t(text.size()), ::pwrite(fd, text.data(), text.size(), 0));
  });
  std::unique_ptr<DataFolderLock> second;
  DataFolderLock::Holder holder;
  EXPECT_EQ(Result::HeldByOther, DataFolderLock::Take(folder, "unix:path=/run/b", second, &holder));
  writer.join();
  EXPECT_EQ(77, holder.pid);
  EXPECT_EQ("unix:path=/run/first", holder.busAddress);
  ::close(fd);
}

TEST(DataFolderLockTest, HolderTextReadsBackAndToleratesDamage) {
  DataFolderLock::Holder h{42, "box", "unix:abstract=/tmp/x,guid=1", "boot-1", "4711"};
  const auto back = DataFolderLock::ParseHolder(DataFolderLock::HolderText(h));
  EXPECT_EQ(42, back.pid);
  EXPECT_EQ("box", back.host);
  EXPECT_EQ(h.busAddress, back.busAddress);
  EXPECT_EQ(h.boot, back.boot);
  EXPECT_EQ(h.start, back.start);
  for (const char* damaged : {"", "pid -3\n", "pid 12x\nhost", "\n\n\x01 junk\npid"}) {
    const auto d = DataFolderLock::ParseHolder(damaged);
    EXPECT_EQ(0, d.pid) << damaged;
    EXPECT_EQ("", d.busAddress) << damaged;
  }
}

// Where the file system locks nothing, a file made only where none is
// stands in for the lock: one holder at a time, named to the next, and the
// file goes with the holder.
class StandInLockTest : public ::testing::Test {
 protected:
  void SetUp() override { DataFolderLock::FailLocksForTests(true); }
  void TearDown() override { DataFolderLock::FailLocksForTests(false); }
};

TEST_F(StandInLockTest, OneHolderAtATimeAndTheFileGoesWithIt) {
  const std::string folder = lt::test::MakeTempDir("standin");
  const std::string owner = folder + "/" + DataFolderLock::kOwnerFileName;
  std::unique_ptr<DataFolderLock> first, second;
  ASSERT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/a", first));
  ASSERT_TRUE(first && first->standIn());
  DataFolderLock::Holder holder;
  EXPECT_EQ(Result::HeldByOther, DataFolderLock::Take(folder, "unix:path=/run/b", second, &holder));
  EXPECT_FALSE(second);
  EXPECT_EQ(static_cast<long>(::getpid()), holder.pid);
  EXPECT_EQ(g_get_host_name(), holder.host);
  EXPECT_EQ("unix:path=/run/a", holder.busAddress);
  EXPECT_EQ(DataFolderLock::BootId(), holder.boot);

  first.reset();
  EXPECT_FALSE(std::filesystem::exists(owner));
  EXPECT_EQ(Result::Taken, DataFolderLock::Take(folder, "", second));
  EXPECT_TRUE(std::filesystem::exists(owner));
}

// A stand-in left behind is taken over only when its holder is surely
// gone; one that names no holder leaves the folder unlocked.
TEST_F(StandInLockTest, ALeftStandInIsTakenOverOnlyWhenItsHolderIsGone) {
  // A process of this host that has ended.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(child, ::waitpid(child, nullptr, 0));
  const std::string host = g_get_host_name(), boot = DataFolderLock::BootId();
  const long self = static_cast<long>(::getpid());
  struct Case {
    const char* what;
    std::string text;
    Result result;
  } cases[] = {
      {"ended process", DataFolderLock::HolderText({child, host, "", boot, ""}), Result::Taken},
      {"host restarted since", DataFolderLock::HolderText({self, host, "", "another-boot", ""}),
       Result::Taken},
      {"running process", DataFolderLock::HolderText({self, host, "", boot, ""}),
       Result::HeldByOther},
      {"running process, its start told",
       DataFolderLock::HolderText({self, host, "", boot, DataFolderLock::ProcessStart(self)}),
       Result::HeldByOther},
      // Ended, its process id given to another process since.
      {"process id taken by another", DataFolderLock::HolderText({self, host, "", boot, "1"}),
       Result::Taken},
      {"another host", DataFolderLock::HolderText({child, host + "-other", "", boot, ""}),
       Result::HeldByOther},
      {"no holder named", "garbage", Result::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = lt::test::MakeTempDir("standin");
    const std::string owner = folder + "/" + DataFolderLock::kOwnerFileName;
    lt::test::WriteFileBytes(owner, c.text);
    std::unique_ptr<DataFolderLock> lock;
    EXPECT_EQ(c.result, DataFolderLock::Take(folder, "", lock));
    EXPECT_EQ(c.result == Result::Taken, lock != nullptr);
    if (c.result == Result::Taken)
      EXPECT_EQ(self, DataFolderLock::ParseHolder(lt::test::ReadFileBytes(owner)).pid);
    else
      EXPECT_EQ(c.text, lt::test::ReadFileBytes(owner));
  }
  // Nowhere to make the file.
  std::unique_ptr<DataFolderLock> lock;
  EXPECT_EQ(Result::Unavailable, DataFolderLock::Take("/nonexistent/folder", "", lock));
}

// Hosts that lock and hosts that cannot share a folder: the lock's holder
// holds the stand-in too, a stand-in's live holder keeps the lock's next
// taker out, and a stand-in the lock's last holder left behind is taken
// over.
TEST(DataFolderLockTest, HostsThatLockAndHostsThatCannotKeepOneHolder) {
  struct NoLocks {
    NoLocks() { DataFolderLock::FailLocksForTests(true); }
    ~NoLocks() { DataFolderLock::FailLocksForTests(false); }
  };
  const std::string folder = lt::test::MakeTempDir("mixed");
  const std::string owner = folder + "/" + DataFolderLock::kOwnerFileName;
  const std::string lockFile = folder + "/" + DataFolderLock::kFileName;
  std::unique_ptr<DataFolderLock> first, second;
  DataFolderLock::Holder holder;
  {
    SCOPED_TRACE("the lock first");
    ASSERT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/a", first));
    EXPECT_FALSE(first->standIn());
    EXPECT_EQ(lt::test::ReadFileBytes(lockFile), lt::test::ReadFileBytes(owner));
    {
      NoLocks noLocks;
      EXPECT_EQ(Result::HeldByOther,
                DataFolderLock::Take(folder, "unix:path=/run/b", second, &holder));
    }
    EXPECT_FALSE(second);
    EXPECT_EQ("unix:path=/run/a", holder.busAddress);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(owner));
  }
  {
    SCOPED_TRACE("the stand-in first");
    {
      NoLocks noLocks;
      ASSERT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/c", first));
    }
    holder = {};
    EXPECT_EQ(Result::HeldByOther,
              DataFolderLock::Take(folder, "unix:path=/run/d", second, &holder));
    EXPECT_FALSE(second);
    EXPECT_EQ("unix:path=/run/c", holder.busAddress);
    first.reset();
    EXPECT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/d", second));
    EXPECT_EQ("unix:path=/run/d",
              DataFolderLock::ParseHolder(lt::test::ReadFileBytes(owner)).busAddress);
    second.reset();
  }
  {
    SCOPED_TRACE("stand-ins left on another host");
    const std::string left =
        DataFolderLock::HolderText({77, std::string(g_get_host_name()) + "-other", "", "", ""});
    // The lock's last holder wrote both files and ended without removing
    // the stand-in: the lock now had, it is surely gone.
    lt::test::WriteFileBytes(lockFile, left);
    lt::test::WriteFileBytes(owner, left);
    ASSERT_EQ(Result::Taken, DataFolderLock::Take(folder, "unix:path=/run/e", first));
    EXPECT_EQ("unix:path=/run/e",
              DataFolderLock::ParseHolder(lt::test::ReadFileBytes(owner)).busAddress);
    first.reset();
    // A host that cannot lock wrote only the stand-in: it may still run.
    lt::test::WriteFileBytes(owner, left);
    EXPECT_EQ(Result::HeldByOther, DataFolderLock::Take(folder, "", first));
    EXPECT_EQ(left, lt::test::ReadFileBytes(owner));
  }
}

}  // namespace
