// The viewer's resident memory as pages are turned: the viewer program on a
// book of picture pages, on a display and session bus of its own, turned
// with the Right and Left keys (xdotool) and then left to settle; its
// resident set (VmRSS) is read after each run of turns.
// BM_TurnSameSpreadsMemory turns forward and back over the same 150 spreads:
// resident memory after 500 turns and after 3,000 (the goal: the second
// within 10 % of the first). BM_FastTurnMemory turns 400 times at 10 and at
// 33 presses a second, each in a fresh viewer (the goal: the fast run within
// 10 % of the slow one).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ImageBookArchive.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kPages = 1000;
constexpr int kSpreads = 150;

// Resident memory of the process in MB; -1 when it cannot be read.
double ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// The processor time the process has taken so far, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Waits until the viewer has used no processor time for half a second (at
// most 60 s), then a little longer, so that what it reads ahead is in.
void Settle(pid_t pid) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long long last = CpuTicks(pid);
  int quiet = 0;
  while (quiet < 5 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long now = CpuTicks(pid);
    quiet = now - last <= 1 ? quiet + 1 : 0;
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Presses key `count` times, perSecond presses a second.
void Press(const std::string& key, int count, double perSecond) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += " " + key;
  lt::test::Shell("xdotool key --delay " + std::to_string(int(1000 / perSecond)) + keys);
}

// A viewer started on the picture book, its window up and active.
struct TurnedViewer {
  lt::test::PrivateSession session;
  bool ok = false;

  explicit TurnedViewer(const std::string& book) {
    if (!session.Error().empty()) return;
    session.StartViewer({book});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit && !ok) {
      ok = !lt::test::ShellLine("xdotool search --onlyvisible --class leafturner 2>/dev/null")
                .empty();
      if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!ok) return;
    lt::test::Shell(
        "xdotool search --onlyvisible --class leafturner windowactivate --sync >/dev/null 2>&1");
    Settle(Pid());
  }
  pid_t Pid() const { return session.Program()->Pid(); }
};

const std::string& Book() {
  static const std::string path = [] {
    const std::string p = lt::test::MakeTempDir("turnmemory") + "/Turns.opz";
    lt::test::WriteImageBookArchive(p, "Turns", kPages, 1200, 1600);
    return p;
  }();
  return path;
}

void BM_TurnSameSpreadsMemory(benchmark::State& state) {
  for (auto _ : state) {
    TurnedViewer viewer(Book());
    if (!viewer.ok) {
      state.SkipWithError("the viewer did not show its book");
      break;
    }
    // A first pass over the spreads, then back and forth over them.
    int at = 0;
    bool onward = true;
    auto turn = [&](int turns) {
      while (turns > 0) {
        const int room = onward ? kSpreads - at : at;
        const int n = std::min(turns, room);
        if (n > 0) Press(onward ? "Right" : "Left", n, 20);
        at += onward ? n : -n;
        turns -= n;
        if (n == room) onward = !onward;
      }
    };
    turn(500);
    Settle(viewer.Pid());
    const double after500 = ResidentMb(viewer.Pid());
    turn(2500);
    Settle(viewer.Pid());
    const double after3000 = ResidentMb(viewer.Pid());
    state.counters["rss_mb_500"] = after500;
    state.counters["rss_mb_3000"] = after3000;
    state.counters["growth_pct"] = after500 > 0 ? 100.0 * (after3000 - after500) / after500 : 0;
  }
}
BENCHMARK(BM_TurnSameSpreadsMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FastTurnMemory(benchmark::State& state) {
  for (auto _ : state) {
    double rss[2] = {0, 0};
    const double rates[2] = {10, 33};
    for (int i = 0; i < 2; ++i) {
      TurnedViewer viewer(Book());
      if (!viewer.ok) {
        state.SkipWithError("the viewer did not show its book");
        return;
      }
      Press("Right", 400, rates[i]);
      Settle(viewer.Pid());
      rss[i] = ResidentMb(viewer.Pid());
    }
    state.counters["rss_mb_10_per_s"] = rss[0];
    state.counters["rss_mb_33_per_s"] = rss[1];
    state.counters["fast_over_slow_pct"] = rss[0] > 0 ? 100.0 * (rss[1] - rss[0]) / rss[0] : 0;
  }
}
BENCHMARK(BM_FastTurnMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
