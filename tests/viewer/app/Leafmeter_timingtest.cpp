// A statistics server that never answers: the main loop keeps its ticks,
// the report is given up after its time-out, and the program's end waits
// no longer than that (a stop cuts a transfer short at once).
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/core/HttpDownload.h"

namespace {

using Clock = std::chrono::steady_clock;

long long Ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Records the longest gap between the ticks of a 20 ms main-loop timer.
struct TickWatch {
  TickWatch() : last(Clock::now()) { id = g_timeout_add(20, &Tick, this); }
  ~TickWatch() { g_source_remove(id); }
  static gboolean Tick(gpointer self) {
    auto* w = static_cast<TickWatch*>(self);
    w->longest = std::max(w->longest, Ms(w->last));
    w->last = Clock::now();
    return G_SOURCE_CONTINUE;
  }
  guint id;
  Clock::time_point last;
  long long longest = 0;
};

class LeafmeterHang : public ::testing::Test {
 protected:
  void SetUp() override { server.AddHang("/bOpen.cgi"); }
  void TearDown() override {
    lt::http::SetPostTimeouts(10000, 30000);
    Leafmeter::FinishAll(0);
  }

  Leafmeter* StartOpen() {
    auto* meter = new Leafmeter(false, 0, LThread::threadOption_Default, nullptr);
    meter->OpenTrack(CFAString(server.Url("").c_str()), "/b.opf");
    EXPECT_TRUE(lt::test::Pump([&] { return server.RequestCount() >= 1; }));
    return meter;
  }

  lt::test::HttpTestServer server;
};

TEST_F(LeafmeterHang, ReportIsAbandonedAfterItsTimeOutWithoutStallingTheLoop) {
  lt::http::SetPostTimeouts(10000, 1500);
  auto start = Clock::now();
  Leafmeter* meter = StartOpen();
  meter->CloseTrack();
  meter->Terminate();
  TickWatch ticks;
  ASSERT_TRUE(lt::test::Pump([] { return Leafmeter::LiveCount() == 0; }));
  long long took = Ms(start);
  EXPECT_GE(took, 1400) << "given up before its time-out";
  EXPECT_LT(took, 8000) << "not given up at its time-out";
  EXPECT_LT(ticks.longest, 200) << "the main loop stalled";
  EXPECT_EQ(server.RequestCount(), 1u) << "no visit: the close report is not sent";
}

TEST_F(LeafmeterHang, ProgramEndStopsAHangingReport) {
  Leafmeter* meter = StartOpen();  // the default 30 s time-out
  meter->CloseTrack();
  meter->Terminate();
  auto start = Clock::now();
  EXPECT_TRUE(Leafmeter::FinishAll(300));
  EXPECT_LT(Ms(start), 5000) << "the stop did not end the transfer";
  EXPECT_EQ(Leafmeter::LiveCount(), 0);
}

}  // namespace
