// The main thread's cost of one automatic step: the process's timer fires
// on the event loop and the step starts the turn to the next spread; against
// the baseline of sending the book view one 'QLLT' 1 (the same turn asked
// for directly). Each turn lands, untimed, before the next one. Needs a
// display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <memory>

#include "tests/support/BookViewWindow.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/AutoFlipProc.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"

namespace {

constexpr int kPages = 40;
constexpr int kSpread = 5;  // the left page each step starts from

// Untimed: lets the last turn land, shows the starting spread again and
// handles what the loop has ready, so that the timed part finds it idle.
bool Reset(lt::test::BookViewWindow& w) {
  if (!w.Settle()) return false;
  w.view->ResetToPage(kSpread);
  w.Turn(3);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return true;
}

void BM_AutomaticStep(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CApp app;
  lt::test::BookViewWindow w(nullptr, 1000, 640);
  w.Open(kPages);
  TAutoFlipRecord record;
  record.lastPage = kPages - 1;
  for (auto _ : state) {
    state.PauseTiming();
    if (!Reset(w)) {
      state.SkipWithError("the turn never landed");
      break;
    }
    record.currentPage = kSpread + 1;
    auto proc = std::make_unique<CAutoFlipProc>(w.view, 0, record);
    proc->StartTimer();
    state.ResumeTiming();
    // The timer is due at once: one loop iteration fires it.
    while (proc->IsInstalled()) g_main_context_iteration(nullptr, FALSE);
    state.PauseTiming();
    if (w.view->getRPageNo() != kSpread + 3) state.SkipWithError("no turn started");
    state.ResumeTiming();
  }
  Reset(w);
}

void BM_SendTurnRight(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  CApp app;
  lt::test::BookViewWindow w(nullptr, 1000, 640);
  w.Open(kPages);
  for (auto _ : state) {
    state.PauseTiming();
    if (!Reset(w)) {
      state.SkipWithError("the turn never landed");
      break;
    }
    state.ResumeTiming();
    PPx::SysCarbonEvent turn(kEventClassFlipview, kFlipviewTurnRight);
    w.view->SendEvent(turn);
    state.PauseTiming();
    if (w.view->getRPageNo() != kSpread + 3) state.SkipWithError("no turn started");
    state.ResumeTiming();
  }
  Reset(w);
}

BENCHMARK(BM_AutomaticStep)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendTurnRight)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
