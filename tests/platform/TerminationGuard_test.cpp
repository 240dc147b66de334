// A termination request ends a program whose main thread never turns its
// loop again (stuck in a wait): after the grace period, or at once on a
// second request. The program here is a child whose main loop hears the
// signal as the viewer's does, then sleeps for good.
#include "platform/app/TerminationGuard.h"

#include <glib-unix.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

namespace {

// A child that guards termination with graceMs, hears the signals on its
// main context as the viewer does, says it is ready on the pipe and never
// turns its loop again.
pid_t StartStuckChild(long graceMs) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    lt::app::GuardTermination(graceMs);
    g_unix_signal_add(
        SIGTERM, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) sleep(1);
  }
  close(ready[1]);
  char byte = 0;
  const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return started ? pid : -1;
}

// Waits for the child's end, sending SIGTERM every step (none when
// signalEvery is zero); its wait status, or -1 when it still runs at the
// deadline (it is then killed).
int EndOf(pid_t pid, std::chrono::milliseconds signalEvery) {
  int status = -1;
  const bool ended = lt::test::WaitUntil(
      [&] { return waitpid(pid, &status, WNOHANG) == pid; },
      lt::test::kProgramSlowdown * lt::test::kWaitDeadline,
      [&] {
        if (signalEvery.count() > 0) kill(pid, SIGTERM);
        std::this_thread::sleep_for(signalEvery.count() > 0 ? signalEvery
                                                            : std::chrono::milliseconds(20));
      });
  if (ended) return status;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(TerminationGuard, ATermSignalEndsAProgramStuckInAWait) {
  struct Case {
    const char* what;
    long graceMs;
    std::chrono::milliseconds signalEvery;
  };
  for (const Case& c :
       {Case{"one request, after the grace", 300, std::chrono::milliseconds(0)},
        Case{"a second request, at once", 10L * 60 * 1000, std::chrono::milliseconds(100)}}) {
    SCOPED_TRACE(c.what);
    const pid_t pid = StartStuckChild(c.graceMs);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    const int status = EndOf(pid, c.signalEvery);
    ASSERT_NE(status, -1) << "the stuck program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
}

}  // namespace
