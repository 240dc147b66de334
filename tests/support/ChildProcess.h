// A program started by a test: a child process in its own process group,
// and a wait suited to programs starting and ending on a loaded machine.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

extern char** environ;

namespace lt::test {

// A whole program built with the sanitizers runs several times slower than
// the plain build, from its start (every library it loads is checked) on.
#ifdef LT_SANITIZE
inline constexpr int kProgramSlowdown = 2;
#else
inline constexpr int kProgramSlowdown = 1;
#endif

// Programs starting and ending on a loaded machine: twice the usual
// deadline (more for a sanitizer build), looking every 50 ms.
inline bool WaitFor(const std::function<bool()>& done) {
  return WaitUntil(done, 2 * kProgramSlowdown * kWaitDeadline,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

// A child process in its own process group; the group is killed when the
// object goes, so nothing it started outlives a failed test. The child is
// also killed when this thread ends (a test killed or crashed), so no
// display, bus or program of a test outlives it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, int* stdoutPipe = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (stdoutPipe && pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
      // Only async-signal-safe calls from here to the exec.
      setpgid(0, 0);
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
      if (fds[1] >= 0) dup2(fds[1], 1);
      execve(args[0], args.data(), environ);
      _exit(127);
    }
    if (m_pid > 0) setpgid(m_pid, m_pid);  // the group exists before the first kill
    if (stdoutPipe) {
      if (fds[1] >= 0) close(fds[1]);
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

// Starts argv as child and returns the first line it writes to its standard
// output (a server's display number or bus address); empty when it ends or
// closes its output before writing one, or writes none within WaitFor's
// deadline (a server hung in its start).
inline std::string FirstLineOf(std::unique_ptr<Child>& child,
                               const std::vector<std::string>& argv) {
  int out = -1;
  child = std::make_unique<Child>(argv, &out);
  const auto end = std::chrono::steady_clock::now() + 2 * kWaitDeadline;
  std::string line;
  bool late = false;
  char c;
  while (out >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd ready{out, POLLIN, 0};
    const int n = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (n < 0 && errno == EINTR) continue;
    late = n == 0;
    if (n <= 0 || read(out, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  if (out >= 0) close(out);
  return child->Pid() > 0 && !late ? line : std::string();
}

}  // namespace lt::test
