// Handing one book to the running viewer over the session bus (the open
// request with a launch-parameter text, answered once the viewer has taken
// it), against the baseline of a D-Bus Peer.Ping to the same name. The
// viewer runs on a session bus of its own and shows the book, so each
// hand-over finds its window and only brings it forward. Needs a display.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>

#include <memory>
#include <string>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr const char* kViewerId = "com.quillmark.macleafturner";

struct RunningViewer {
  RunningViewer() {
    bus = std::make_unique<lt::test::PrivateBus>();
    if (!bus->Ok()) return;
    book = lt::test::MakeTempDir("handoff") + "/Bench.opz";
    lt::test::WriteImageBookArchive(book, "BenchBook", 4, 200, 300);
    viewer = std::make_unique<lt::test::Child>(
        std::vector<std::string>{std::string(LT_BINARY_DIR) + "/leafturner", book});
    ready = lt::test::WaitFor([] { return lt::app::IsApplicationRunning(kViewerId); });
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
        connection, kViewerId, lt::app::ApplicationObjectPath(kViewerId).c_str(), interface, method,
        args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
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

void BM_HandOverOneBook(benchmark::State& state) {
  RunningViewer& v = Viewer();
  if (!v.ready) {
    state.SkipWithError("the viewer did not start");
    return;
  }
  const std::string uri = lt::app::ItemUri(v.book);
  const std::string hint = lt::test::Delimited("SubID|S1|LibraryID|L1|UID|U1");
  for (auto _ : state) {
    const char* uris[] = {uri.c_str(), nullptr};
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    if (!v.Call("org.gtk.Application", "Open",
                g_variant_new("(^assa{sv})", uris, hint.c_str(), &platform))) {
      state.SkipWithError("the open request failed");
      break;
    }
  }
}
BENCHMARK(BM_HandOverOneBook)->MinTime(2.0);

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
