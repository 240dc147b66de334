/*
 * Asks /proc about other processes: whether one pid has ended, and which processes name a given
 * parent, with their CPU time.
 */
#include "tests/support/Processes.h"

#include <glib.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace lt::test {

bool ProcessEnded(int pid) {
  // Signal 0 delivers nothing and only checks the pid. A refusal for lack of permission still
  // means a living process, so only ESRCH counts as ended.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, command, state;
  stat >> id >> command >> state;
  return state == "Z" || state == "X";
}

std::vector<ChildInfo> ChildrenOf(int parent) {
  std::vector<ChildInfo> found;
  GDir* dir = g_dir_open("/proc", 0, nullptr);
  if (!dir) return found;
  while (const char* name = g_dir_read_name(dir)) {
    std::ifstream stat(std::string("/proc/") + name + "/stat");
    // pid (comm) state ppid ... utime (14th) stime (15th).
    std::string field[15];
    for (std::string& f : field) stat >> f;
    // The stream has failed when an entry has no stat file or fewer than 15 fields, which skips
    // it.
    if (stat && std::atoi(field[3].c_str()) == parent)
      found.push_back(
          {std::atoi(name), field[1], std::atol(field[13].c_str()) + std::atol(field[14].c_str())});
  }
  g_dir_close(dir);
  return found;
}

}  // namespace lt::test
