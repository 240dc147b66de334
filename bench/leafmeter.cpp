// What a page turn costs the main thread for reading statistics: queuing a
// page report and resuming the reporter (Leafmeter::PageFlipTrack), against
// posting one plain event to the main queue as the baseline. Each iteration
// times one call; the queues are emptied and the reporter suspended again
// outside the timed part, so every call finds it as it is between turns.
#include "viewer/app/Leafmeter.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>

#include "platform/events/EventQueue.h"
#include "tests/support/HttpTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr OSType kBenchClass = 0x62656e63;  // 'benc'

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PageFlipTrack(benchmark::State& state) {
  lt::test::HttpTestServer server;
  server.AddFile("/bOpen.cgi", "ok\r\n7000\r\n43200000\r\nK");
  auto* meter = new Leafmeter(false, 0, LThread::threadOption_Default, nullptr);
  meter->OpenTrack(CFAString(server.Url("").c_str()), "/b.opf");
  const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!(meter->IsVisitOpen() && meter->Suspended()) && g_get_monotonic_time() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  if (!meter->IsVisitOpen()) {
    state.SkipWithError("the open exchange failed");
    Leafmeter::FinishAll(0);
    return;
  }
  const CFAString left("http://qumark/p12.flp"), right("p13.flp");
  for (auto _ : state) {
    auto start = Clock::now();
    meter->PageFlipTrack(left, right);
    state.SetIterationTime(Seconds(start));
    CMsg msg;
    while (meter->PeekMessage(msg, Leafmeter::kMessageId, Leafmeter::kMessageId, true))
      delete reinterpret_cast<FlipData*>(msg.m_param2);
    meter->Suspend();
  }
  meter->Terminate();
  meter->Resume();
  Leafmeter::FinishAll(0);
}
BENCHMARK(BM_PageFlipTrack)->UseManualTime();

void BM_PostPlainEvent(benchmark::State& state) {
  for (auto _ : state) {
    auto start = Clock::now();
    lt::event::PostEvent(PPx::SysCarbonEvent(kBenchClass, 1));
    state.SetIterationTime(Seconds(start));
    lt::event::FlushEvents(kBenchClass, 1);
  }
}
BENCHMARK(BM_PostPlainEvent)->UseManualTime();

}  // namespace
