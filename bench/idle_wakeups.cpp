// How often an idle viewer wakes up: the viewer program started on the
// sample book in a real window, the pointer resting over the book, left to
// settle; then the main thread's wake-ups (its voluntary context switches:
// each sleep in poll or in a wait for the X server ends one) are counted over
// kCountSeconds. Reports "wakeups_per_s" for the main thread (the goal is at
// most 1) and "all_threads_per_s" for the whole process.
// $LT_BENCH_VIEWER names another build of the viewer to measure (one built
// from an earlier commit, for a before-and-after figure).
// Needs a display (run under Xvfb) and xdotool; the viewer gets a private
// session bus.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildSpawn.h"

namespace fs = std::filesystem;

namespace {

using lt::bench::Spawn;
using lt::bench::StartBus;
using lt::bench::Stop;

constexpr double kSettleSeconds = 6;
constexpr double kCountSeconds = 5;

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The id of the viewer's book window, empty until it is on the screen.
std::string WindowOf(pid_t pid) {
  std::string out = Run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                        " --name 'Leafturner' 2>/dev/null");
  return out.substr(0, out.find('\n'));
}

// The voluntary context switches of one thread so far; -1 when unreadable.
long long Switches(pid_t pid, const std::string& tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  return -1;
}

long long AllSwitches(pid_t pid) {
  long long sum = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    if (long long n = Switches(pid, task.path().filename().string()); n > 0) sum += n;
  return sum;
}

const std::string& Viewer() {
  static const std::string path = [] {
    const char* other = std::getenv("LT_BENCH_VIEWER");
    return other && *other ? std::string(other) : std::string(LT_BINARY_DIR) + "/leafturner";
  }();
  return path;
}

void SleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void BM_IdleBookWindowWakeups(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  const std::string book = std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz";
  pid_t bus = StartBus();
  for (auto _ : state) {
    pid_t pid = Spawn({Viewer(), book});
    std::string window;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid > 0 && (window = WindowOf(pid)).empty() && std::chrono::steady_clock::now() < limit)
      SleepFor(0.05);
    if (window.empty()) {
      Stop(pid);
      state.SkipWithError("no book window in time");
      break;
    }
    // The pointer rests over the middle of the book.
    Run("xdotool mousemove --window " + window + " 600 450 2>/dev/null");
    SleepFor(kSettleSeconds);
    const std::string main = std::to_string(pid);
    const long long m0 = Switches(pid, main), a0 = AllSwitches(pid);
    SleepFor(kCountSeconds);
    const long long m1 = Switches(pid, main), a1 = AllSwitches(pid);
    Stop(pid);
    if (m0 < 0 || m1 < 0) {
      state.SkipWithError("the viewer ended early");
      break;
    }
    state.counters["wakeups_per_s"] = double(m1 - m0) / kCountSeconds;
    state.counters["all_threads_per_s"] = double(a1 - a0) / kCountSeconds;
  }
  Stop(bus);
}
BENCHMARK(BM_IdleBookWindowWakeups)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
