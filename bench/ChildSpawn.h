// Starting and ending the viewer program from a benchmark: a child in a
// process group of its own (so that its helpers end with it), its standard
// output readable when asked for, and a private session bus for its single
// instance.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace lt::bench {

// Starts argv[0] (a full path) with argv; out, when given, receives the read
// end of a pipe from its standard output. The child's pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, int* out = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (out && pipe(fds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (out) {
    close(fds[1]);
    *out = fds[0];
  }
  return pid;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A private session bus for the viewer's single instance; its daemon's pid.
inline pid_t StartBus() {
  int out = -1;
  pid_t pid = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, &out);
  std::string address;
  char c;
  while (out >= 0 && read(out, &c, 1) == 1 && c != '\n') address += c;
  if (out >= 0) close(out);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return pid;
}

}  // namespace lt::bench
