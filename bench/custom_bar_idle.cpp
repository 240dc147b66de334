// The processor time a book window costs at rest over 10 s with a docked
// button bar (its 0.02 s glue timer running), against the same window
// without a bar. Each benchmark reports the process's processor seconds as
// "cpu_s"; the goal is a ratio of at most 1.1. The silent update check is
// turned off, so that neither run fetches anything; compare the medians of
// --benchmark_repetitions=3 (the first run also pays for loading themes and
// fonts).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>

#include <memory>

#include "platform/CFData.h"
#include "platform/Preferences.h"
#include "platform/events/EventQueue.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/XML.h"

namespace {

constexpr double kRestSeconds = 10;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Turns the main loop as the program does, for a while of wall time.
void RunLoopFor(double seconds) {
  const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
  while (g_get_monotonic_time() < end) lt::event::RunLoopTurn(50);
}

void AtRest(benchmark::State& state, bool withBar) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  auto app = std::make_unique<DocumentApp>();
  CMainframe* main = app->DoNewCommand()->GetMainframe();
  gtk_widget_show(GTK_WIDGET(main->GetSysWindow()));
  std::unique_ptr<CBookCustomization> custom;
  std::unique_ptr<CCustomBtnWin> bar;
  if (withBar) {
    const char* doc =
        "<package><metadata/><manifest/><spine/><extension><customized allow=\"yes\">"
        "<toolbar float=\"no\" size=\"1\"/></customized></extension></package>";
    CXML xml;
    xml.OpenData(PPx::CFData(std::string(doc)), "", "");
    custom = std::make_unique<CBookCustomization>();
    custom->ParsePackage(xml, "/books/bench.opf");
    bar.reset(CCustomBtnWin::GetANewWindow());
    bar->SetupButtons(custom.get(), main->GetSysWindow());
    bar->Show();
  }
  RunLoopFor(1);  // the windows settle
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    RunLoopFor(kRestSeconds);
    state.counters["cpu_s"] = ProcessCpuSeconds() - start;
  }
  bar.reset();
  app->GetDocumentAt(0)->CloseDocument();
  app.reset();
}

void BM_WindowAtRest(benchmark::State& state) { AtRest(state, false); }
void BM_DockedBarAtRest(benchmark::State& state) { AtRest(state, true); }
BENCHMARK(BM_WindowAtRest)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DockedBarAtRest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
