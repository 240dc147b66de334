// Handing one book to the running viewer over the session bus, measured
// until the viewer has routed it: the open request with a launch-parameter
// text goes to the viewer, which finds the book's window, brings it forward
// and, as the book carries a publisher customisation, tells the library
// manager, whose id this program owns; the report's arrival ends the round.
// Baseline: a D-Bus Peer.Ping to the viewer's name. The viewer runs from a
// folder of its own on a session bus of its own. Needs a display.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BusViewer.h"
#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

using lt::bench::kViewerId;

constexpr const char* kLibraryId = "com.quillmark.macltlib";
constexpr const char* kPublisher =
    "<extension><publisher name=\"Quire Press\"/>"
    "<customized allow=\"yes\"><thumbnail image=\"cover/t.jpg\"/></customized></extension>";
constexpr const char* kApplicationXml =
    "<node><interface name='org.gtk.Application'><method name='Open'>"
    "<arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/></method></interface></node>";

// The library manager's side: counts the open requests (reports) it gets.
void OnLibraryCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant*, GDBusMethodInvocation* invocation, gpointer reports) {
  if (g_strcmp0(method, "Open") == 0) ++*static_cast<long*>(reports);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

struct RunningViewer : lt::bench::BusViewer {
  RunningViewer() {
    if (!Ok()) return;
    // Wakes the blocking loop turns below, so that their deadlines are seen.
    tick = g_timeout_add(
        100, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    const std::string dir = WriteBook(kPublisher);
    if (!OwnLibraryId()) return;
    StartViewer(
        {lt::test::LinkInto(std::string(LT_BINARY_DIR) + "/leafturner", dir + "/bin"), book});
    // Ready once the viewer runs and has reported the book's first open.
    ready = lt::test::WaitUntil([&] { return reports > 0; }, lt::test::kWaitDeadline,
                                [] { g_main_context_iteration(nullptr, TRUE); }) &&
            lt::app::IsApplicationRunning(kViewerId);
  }
  ~RunningViewer() {
    StopViewer();
    if (tick) g_source_remove(tick);
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    if (owner) g_bus_unown_name(owner);
  }
  bool OwnLibraryId() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplicationXml, nullptr);
    if (!node) return false;
    static const GDBusInterfaceVTable vtable = {&OnLibraryCall, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(
        connection, lt::app::ApplicationObjectPath(kLibraryId).c_str(), node->interfaces[0],
        &vtable, &reports, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner = g_bus_own_name_on_connection(connection, kLibraryId, G_BUS_NAME_OWNER_FLAGS_NONE,
                                         nullptr, nullptr, nullptr, nullptr);
    return registration &&
           lt::test::WaitUntil([] { return lt::app::IsApplicationRunning(kLibraryId); },
                               lt::test::kWaitDeadline,
                               [] { g_main_context_iteration(nullptr, FALSE); });
  }
  guint registration = 0, owner = 0, tick = 0;
  long reports = 0;
};

void BM_HandOverOneBook(benchmark::State& state) {
  RunningViewer* viewer = lt::bench::StartedViewer<RunningViewer>(state);
  if (!viewer) return;
  RunningViewer& v = *viewer;
  const std::string uri = lt::app::ItemUri(v.book);
  const std::string hint = lt::test::Delimited("SubID|S1|LibraryID|L1|UID|U1");
  for (auto _ : state) {
    const long before = v.reports;
    const char* uris[] = {uri.c_str(), nullptr};
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    if (!v.Call("org.gtk.Application", "Open",
                g_variant_new("(^assa{sv})", uris, hint.c_str(), &platform))) {
      state.SkipWithError("the open request failed");
      break;
    }
    // The viewer answers once it has queued the request; the round ends
    // when its report of the routed book arrives.
    if (!lt::test::WaitUntil([&] { return v.reports > before; }, std::chrono::seconds(10),
                             [] { g_main_context_iteration(nullptr, TRUE); })) {
      state.SkipWithError("the viewer did not report the book");
      break;
    }
  }
}
BENCHMARK(BM_HandOverOneBook)->MinTime(2.0);

void BM_PeerPingSameName(benchmark::State& state) {
  RunningViewer* viewer = lt::bench::StartedViewer<RunningViewer>(state);
  if (!viewer) return;
  RunningViewer& v = *viewer;
  for (auto _ : state)
    if (!v.Call("org.freedesktop.DBus.Peer", "Ping", nullptr)) {
      state.SkipWithError("the ping failed");
      break;
    }
}
BENCHMARK(BM_PeerPingSameName)->MinTime(2.0);

}  // namespace
