// Responsiveness during an update check: the check runs against the local
// test server, which answers only after 5 s, while the main loop keeps a
// 10 ms timer; the longest gap between its firings is set against the idle
// timer's 100 ms tick. A check that waited on the main thread would show a
// gap of about 5 s. Needs a display (the update dialog is a window).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Preferences.h"
#include "tests/support/HttpTestServer.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/UpdateCheck.h"
#include "viewer/app/UpdateDlg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kIdleTickMs = 100.0;

struct GapMeter {
  Clock::time_point last = Clock::now();
  double longestMs = 0;
  static gboolean Tick(gpointer self) {
    auto* m = static_cast<GapMeter*>(self);
    const auto now = Clock::now();
    m->longestMs =
        std::max(m->longestMs, std::chrono::duration<double, std::milli>(now - m->last).count());
    m->last = now;
    return G_SOURCE_CONTINUE;
  }
};

void BM_MainLoopGapDuringSlowUpdateCheck(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  lt::test::HttpTestServer server;
  server.On(lt::update::kUpdatePath, [](const lt::test::HttpTestRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    lt::test::HttpTestResponse r;
    r.body = "<u><macleafturner><english><version id=\"0.1\"/></english></macleafturner></u>";
    return r;
  });
  lt::prefs::SetString(lt::update::kDomain, "UpdateBaseURL", server.Url("/"));
  lt::prefs::SetString(lt::update::kDomain, "CheckForUpdates", "1");
  auto app = std::make_unique<DocumentApp>();
  app->StopTimer();
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  double longest = 0, checkMs = 0;
  for (auto _ : state) {
    GapMeter meter;
    guint timer = g_timeout_add(10, &GapMeter::Tick, &meter);
    const auto start = Clock::now();
    meter.last = start;
    dialog->SetSilent(true);
    dialog->BtnOKClicked();
    while (dialog->IsChecking()) g_main_context_iteration(nullptr, TRUE);
    checkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_source_remove(timer);
    longest = std::max(longest, meter.longestMs);
  }
  state.counters["check_ms"] = checkMs;
  state.counters["longest_gap_ms"] = longest;
  state.counters["gap_per_idle_tick"] = longest / kIdleTickMs;
  app.reset();
  server.Stop();
}
BENCHMARK(BM_MainLoopGapDuringSlowUpdateCheck)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
