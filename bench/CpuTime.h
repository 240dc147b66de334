// The processor time this process has used so far, in seconds, for
// benchmarks that report what a player costs besides how long it takes.
#pragma once
#include <ctime>

namespace lt::bench {

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace lt::bench
