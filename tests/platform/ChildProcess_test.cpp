// Programs a test starts end with the test, also when it is killed: no
// display, bus, viewer or stand-in outlives a test stopped by a time-out.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether pid names a process that has not ended (a zombie has ended).
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, name, state;
  if (!(stat >> pidField >> name >> state)) return false;
  return state != "Z";
}

TEST(ChildProcessTest, ChildrenEndWithAKilledTest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The "test": starts a long sleep as its child, says its pid, and waits
  // to be killed.
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(fds[0]);
    lt::test::Child sleeper({"/bin/sleep", "300"});
    const pid_t pid = sleeper.Pid();
    if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    for (;;) pause();
  }
  close(fds[1]);
  pid_t sleeper = -1;
  const bool told = read(fds[0], &sleeper, sizeof sleeper) == sizeof sleeper;
  close(fds[0]);
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  ASSERT_TRUE(told);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(lt::test::WaitFor([&] { return !Alive(sleeper); }));
  if (Alive(sleeper)) kill(sleeper, SIGKILL);
}

}  // namespace
