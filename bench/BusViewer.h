// The viewer program running on a session bus of its own, for the benchmarks
// that hand it books: the bus, the connection the calls go out on, the book
// handed over, and synchronous calls to the viewer's application object.
#pragma once
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace lt::bench {

inline constexpr const char* kViewerId = "com.quillmark.macleafturner";

class BusViewer {
 public:
  // Starts the bus and connects to it; Ok() says whether both worked.
  BusViewer() {
    bus = std::make_unique<lt::test::PrivateBus>();
    if (bus->Ok()) connection = lt::app::SessionBus();
  }
  // Ends the viewer, then lets go of the connection and the bus.
  ~BusViewer() {
    StopViewer();
    if (connection) g_object_unref(connection);
  }
  BusViewer(const BusViewer&) = delete;
  BusViewer& operator=(const BusViewer&) = delete;

  bool Ok() const { return connection != nullptr; }
  // Writes the four-page book to hand over, with the package extension
  // given, into a fresh folder, which it returns.
  std::string WriteBook(const std::string& extension = "") {
    const std::string dir = lt::test::MakeTempDir("handoff");
    book = dir + "/Bench.opz";
    lt::test::WriteImageBookArchive(book, "BenchBook", 4, 200, 300, 0, false, "", extension);
    return dir;
  }
  void StartViewer(const std::vector<std::string>& argv) {
    viewer = std::make_unique<lt::test::Child>(argv);
  }
  void StopViewer() {
    if (!viewer) return;
    viewer->Signal(SIGTERM);
    viewer->Wait();
    viewer.reset();
  }
  // Calls method of interface on the viewer's application object and waits
  // for the reply (at most 10 s); false when none came.
  bool Call(const char* interface, const char* method, GVariant* args) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kViewerId, lt::app::ApplicationObjectPath(kViewerId).c_str(), interface, method,
        args, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

  std::unique_ptr<lt::test::PrivateBus> bus;
  std::unique_ptr<lt::test::Child> viewer;
  // The process's session bus connection, which the program's launch calls
  // use too: the viewer reads what comes on it in the order it was sent.
  GDBusConnection* connection = nullptr;
  std::string book;
  // Set by the subclass once its viewer runs as its benchmarks need.
  bool ready = false;
};

// The program's one viewer of type Viewer, started on first use; null, with
// the benchmark skipped, when it did not start.
template <class Viewer>
Viewer* StartedViewer(benchmark::State& state) {
  static Viewer viewer;
  if (viewer.ready) return &viewer;
  state.SkipWithError("the viewer did not start");
  return nullptr;
}

}  // namespace lt::bench
