// The library manager handing a book to the running viewer
// (launchViewer: the viewer's open request with the launch-parameter text),
// measured until the viewer has taken the request, against the baseline of
// a D-Bus Peer.Ping to the viewer's name. The viewer runs on a session bus of
// its own and already shows the book. Both are taken in turns, in batches,
// so that they meet the same machine load; the benchmark reports the median
// of each batch's mean and their ratios (wall time and this process's CPU
// time). Needs a display.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BusViewer.h"
#include "library/app/AppController.h"
#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::library::kViewerAppId;

constexpr int kBatch = 20;

struct RunningViewer : lt::bench::BusViewer {
  RunningViewer() {
    if (!Ok()) return;
    WriteBook();
    StartViewer({std::string(LT_BINARY_DIR) + "/leafturner", book});
    ready = lt::test::WaitFor([] { return lt::app::IsApplicationRunning(kViewerAppId); });
  }
};

// What the program's main loop does between two clicks: the replies and
// bus signals that came meanwhile are dispatched.
void TurnMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Wall and CPU time of this process (every thread: the bus connection's
// worker thread writes and reads the messages) per call of one batch.
struct Times {
  double wallMs = 0, cpuMs = 0;
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <class Step>
bool TimeBatch(Step step, Times* out) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuMs();
  for (int i = 0; i < kBatch; ++i)
    if (!step()) return false;
  out->cpuMs = (ProcessCpuMs() - cpu) / kBatch;
  out->wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      kBatch;
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_HandoffAgainstPing(benchmark::State& state) {
  RunningViewer* viewer = lt::bench::StartedViewer<RunningViewer>(state);
  if (!viewer) return;
  RunningViewer& v = *viewer;
  AppController controller(nullptr);
  const std::string hint = lt::test::Delimited("|SubID|12");
  auto handoff = [&] {
    controller.launchViewer(v.book, false, hint);
    // The viewer answers this call from its main loop, after the open
    // request that came before it on the same connection.
    const bool taken = v.Call("org.gtk.Actions", "List", nullptr);
    TurnMainLoop();
    return taken;
  };
  auto ping = [&] { return v.Call("org.freedesktop.DBus.Peer", "Ping", nullptr); };
  // A first hand-over sets up what later ones reuse, as in the program.
  if (!handoff()) {
    state.SkipWithError("the viewer did not answer");
    return;
  }
  TurnMainLoop();
  std::vector<double> handWall, handCpu, pingWall, pingCpu;
  bool handFirst = true;
  for (auto _ : state) {
    Times h, p;
    const bool ok = handFirst ? TimeBatch(handoff, &h) && TimeBatch(ping, &p)
                              : TimeBatch(ping, &p) && TimeBatch(handoff, &h);
    if (!ok) {
      state.SkipWithError("the viewer did not answer");
      return;
    }
    handFirst = !handFirst;
    handWall.push_back(h.wallMs);
    handCpu.push_back(h.cpuMs);
    pingWall.push_back(p.wallMs);
    pingCpu.push_back(p.cpuMs);
  }
  const double hw = Median(handWall), hc = Median(handCpu);
  const double pw = Median(pingWall), pc = Median(pingCpu);
  state.counters["handoff_ms"] = hw;
  state.counters["ping_ms"] = pw;
  state.counters["ratio"] = pw > 0 ? hw / pw : 0;
  state.counters["handoff_cpu_ms"] = hc;
  state.counters["ping_cpu_ms"] = pc;
  state.counters["cpu_ratio"] = pc > 0 ? hc / pc : 0;
}
BENCHMARK(BM_HandoffAgainstPing)->Unit(benchmark::kMillisecond)->Iterations(41);

}  // namespace
