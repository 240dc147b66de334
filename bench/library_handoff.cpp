// The library manager handing a book to the running viewer
// (launchViewer: is the viewer on the bus, then its open request with the
// launch-parameter text), measured until the viewer has taken the request,
// against the baseline of a D-Bus Peer.Ping to the viewer's name. The viewer
// runs on a session bus of its own and already shows the book. Needs a
// display.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>

#include <memory>
#include <string>

#include "library/app/AppController.h"
#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::library::kViewerAppId;

struct RunningViewer {
  RunningViewer() {
    bus = std::make_unique<lt::test::PrivateBus>();
    if (!bus->Ok()) return;
    book = lt::test::MakeTempDir("handoff") + "/Bench.opz";
    lt::test::WriteImageBookArchive(book, "BenchBook", 4, 200, 300);
    viewer = std::make_unique<lt::test::Child>(
        std::vector<std::string>{std::string(LT_BINARY_DIR) + "/leafturner", book});
    ready = lt::test::WaitFor([] { return lt::app::IsApplicationRunning(kViewerAppId); });
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ready = ready && connection;
  }
  ~RunningViewer() {
    if (viewer) {
      viewer->Signal(SIGTERM);
      viewer->Wait();
    }
    if (connection) g_object_unref(connection);
  }
  bool Call(const char* interface, const char* method, GVariant* args) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kViewerAppId, lt::app::ApplicationObjectPath(kViewerAppId).c_str(), interface,
        method, args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  std::unique_ptr<lt::test::PrivateBus> bus;
  std::unique_ptr<lt::test::Child> viewer;
  GDBusConnection* connection = nullptr;
  std::string book;
  bool ready = false;
};

RunningViewer& Viewer() {
  static RunningViewer viewer;
  return viewer;
}

void BM_LibraryHandsBookToViewer(benchmark::State& state) {
  RunningViewer& v = Viewer();
  if (!v.ready) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  AppController controller(nullptr);
  const std::string hint = lt::test::Delimited("|SubID|12");
  for (auto _ : state) {
    controller.launchViewer(v.book, false, hint);
    // The viewer answers this call from its main loop, after the open
    // request that came before it on the same connection.
    if (!v.Call("org.gtk.Actions", "List", nullptr)) {
      state.SkipWithError("the viewer did not answer");
      break;
    }
  }
}
BENCHMARK(BM_LibraryHandsBookToViewer)->MinTime(2.0);

void BM_PeerPingSameName(benchmark::State& state) {
  RunningViewer& v = Viewer();
  if (!v.ready) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  for (auto _ : state)
    if (!v.Call("org.freedesktop.DBus.Peer", "Ping", nullptr)) {
      state.SkipWithError("the ping failed");
      break;
    }
}
BENCHMARK(BM_PeerPingSameName)->MinTime(2.0);

}  // namespace
