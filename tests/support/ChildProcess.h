// A program started by a test: a child process in its own process group,
// and a wait suited to programs starting and ending on a loaded machine.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

extern char** environ;

namespace lt::test {

// Programs starting and ending on a loaded machine: twice the usual
// deadline, looking every 50 ms.
inline bool WaitFor(const std::function<bool()>& done) {
  return WaitUntil(done, 2 * kWaitDeadline,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

// A child process in its own process group; the group is killed when the
// object goes, so nothing it started outlives a failed test.
class Child {
 public:
  Child(const std::vector<std::string>& argv, int* stdoutPipe = nullptr) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (stdoutPipe && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], &actions, &attr, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (stdoutPipe) {
      close(fds[1]);
      *stdoutPipe = fds[0];
    }
  }
  ~Child() {
    if (m_pid <= 0 || m_exited) return;
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  pid_t Pid() const { return m_pid; }
  bool Running() { return m_pid > 0 && !Reap(false); }
  // Waits for the end; the exit status, or -1 on a time-out or a signal.
  int Wait() {
    if (!WaitFor([this] { return Reap(false); })) return -1;
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }
  void Signal(int sig) {
    if (m_pid > 0 && !m_exited) kill(m_pid, sig);
  }

 private:
  bool Reap(bool block) {
    if (m_exited) return true;
    if (waitpid(m_pid, &m_status, block ? 0 : WNOHANG) == m_pid) m_exited = true;
    return m_exited;
  }
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_exited = false;
};

}  // namespace lt::test
