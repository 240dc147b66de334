// What the tests see of other processes through /proc.
#pragma once
#include <string>
#include <vector>

namespace lt::test {

// Whether the process has ended (a zombie nobody reaped has too).
bool ProcessEnded(int pid);

struct ChildInfo {
  int pid = 0;
  std::string command;  // as /proc shows it, in parentheses
  long cpuTicks = 0;    // user and system time so far, in clock ticks
};
// The processes whose parent is parent.
std::vector<ChildInfo> ChildrenOf(int parent);

}  // namespace lt::test
