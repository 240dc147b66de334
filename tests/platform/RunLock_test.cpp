// The run lock: the first start alone takes it whole and then keeps a share;
// starts beside it get a share and learn that another one runs.
#include "platform/RunLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

using lt::fs::RunLock;
using Result = RunLock::Result;

namespace {

TEST(RunLockTest, AloneOnlyWhileNoOtherHoldsAnyOfIt) {
  const std::string path = lt::test::MakeTempDir("run") + "/run.lock";
  std::unique_ptr<RunLock> first, second, third;
  ASSERT_EQ(Result::Alone, RunLock::Take(path, first));
  ASSERT_TRUE(first);
  // Held whole (its clearing under way): another start waits for a share,
  // and goes on without one once its wait is over.
  EXPECT_EQ(Result::Shared, RunLock::Take(path, second, 0));
  EXPECT_FALSE(second);

  first->Share();
  EXPECT_EQ(Result::Shared, RunLock::Take(path, second, 0));
  EXPECT_TRUE(second);
  // The first start ended: the second one still runs.
  first.reset();
  EXPECT_EQ(Result::Shared, RunLock::Take(path, third, 0));
  EXPECT_TRUE(third);
  second.reset();
  third.reset();
  EXPECT_EQ(Result::Alone, RunLock::Take(path, first));
}

// A start that finds another clearing waits for its share rather than
// running without one.
TEST(RunLockTest, AStartBesideAClearingOneWaitsForItsShare) {
  const std::string path = lt::test::MakeTempDir("run") + "/run.lock";
  std::unique_ptr<RunLock> first, second;
  ASSERT_EQ(Result::Alone, RunLock::Take(path, first));
  std::thread clearing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first->Share();
  });
  const long wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(lt::test::kWaitDeadline).count();
  EXPECT_EQ(Result::Shared, RunLock::Take(path, second, wait));
  clearing.join();
  EXPECT_TRUE(second);
}

TEST(RunLockTest, AFileThatCannotBeLockedIsNoReasonToFail) {
  const std::string folder = lt::test::MakeTempDir("run");
  std::filesystem::create_directory(folder + "/folder.lock");
  std::filesystem::create_symlink(folder + "/elsewhere", folder + "/link.lock");
  for (const std::string name : {"/missing/run.lock", "/folder.lock", "/link.lock"}) {
    std::unique_ptr<RunLock> lock;
    EXPECT_EQ(Result::Unavailable, RunLock::Take(folder + name, lock)) << name;
    EXPECT_FALSE(lock) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere")) << "written through a link";
}

}  // namespace
