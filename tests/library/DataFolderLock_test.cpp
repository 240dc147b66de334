// The data folder's lock: one holder at a time, named to the one that
// finds it held, free again once released.
#include "library/app/DataFolderLock.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
  const std::string text = DataFolderLock::HolderText({77, "box", "unix:path=/run/first"});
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
  DataFolderLock::Holder h{42, "box", "unix:abstract=/tmp/x,guid=1"};
  const auto back = DataFolderLock::ParseHolder(DataFolderLock::HolderText(h));
  EXPECT_EQ(42, back.pid);
  EXPECT_EQ("box", back.host);
  EXPECT_EQ(h.busAddress, back.busAddress);
  for (const char* damaged : {"", "pid -3\n", "pid 12x\nhost", "\n\n\x01 junk\npid"}) {
    const auto d = DataFolderLock::ParseHolder(damaged);
    EXPECT_EQ(0, d.pid) << damaged;
    EXPECT_EQ("", d.busAddress) << damaged;
  }
}

}  // namespace
