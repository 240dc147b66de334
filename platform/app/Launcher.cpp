#include "platform/app/Launcher.h"

#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/app/AppInstance.h"

namespace lt::app {

namespace {

struct BusRef {
  GDBusConnection* bus = SessionBus();
  ~BusRef() {
    if (bus) g_object_unref(bus);
  }
};

// An open request on its way. program: when not empty, the program to start
// should the id turn out to have no owner (the watch had not yet seen it go).
struct SentOpen {
  std::string appId, program;
  std::vector<std::string> items;
  std::string hint;
  int waitMs = 0;
  OpenDone done;
};

// How long an owner is given to answer an open request, at the least.
constexpr int kReplyWaitMs = 25000;

void Finished(const OpenDone& done, bool taken) {
  if (done) done(taken);
}

// The hint travels as a D-Bus string, which must be valid UTF-8; texts of
// our programs are. Others are refused here rather than by the bus.
bool HintSendable(const std::string& hint) {
  return g_utf8_validate(hint.data(), static_cast<gssize>(hint.size()), nullptr) &&
         hint.find('\0') == std::string::npos;
}

bool StartAndQueue(GDBusConnection* bus, const std::string& appId, const std::string& program,
                   const std::vector<std::string>& items, const std::string& hint, int waitMs,
                   OpenDone done);

void OnOpenDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SentOpen> sent(static_cast<SentOpen*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  // An owner that holds the request but answers late (busy opening a large
  // book) has taken it all the same.
  if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    if (error) g_error_free(error);
    Finished(sent->done, true);
    return;
  }
  g_debug("open request to %s: %s", sent->appId.c_str(), error->message);
  const bool noOwner = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                       g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  g_error_free(error);
  if (noOwner && !sent->program.empty() &&
      StartAndQueue(G_DBUS_CONNECTION(source), sent->appId, sent->program, sent->items, sent->hint,
                    sent->waitMs, sent->done))
    return;
  Finished(sent->done, false);
}

// The started program's own session: a terminal's hang-up or interrupt that
// ends the starter does not reach it.
void NewSession(gpointer) { setsid(); }

// Starts program as a background service, as this process's own child so
// that its end is seen: a program that dies before it takes its id is a
// failed start at once, not after the whole wait. The caller reaps the
// child (a child watch). False when it cannot be started.
bool Spawn(const std::string& program, GPid& pid) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  gchar* argv[] = {const_cast<gchar*>(program.c_str()),
                   const_cast<gchar*>("--gapplication-service"), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(
          nullptr, argv, nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDIN_FROM_DEV_NULL),
          &NewSession, nullptr, &pid, &error)) {
    g_warning("%s: %s", program.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

// Reaps a started program whenever it ends, in the thread-default context;
// ended (when given) is called then, with data.
void ReapLater(GPid pid, GChildWatchFunc ended = nullptr, gpointer data = nullptr,
               GDestroyNotify free = nullptr) {
  GSource* watch = g_child_watch_source_new(pid);
  if (!ended) ended = [](GPid child, gint, gpointer) { g_spawn_close_pid(child); };
  g_source_set_callback(watch, G_SOURCE_FUNC(ended), data, free);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(watch, context);
  g_main_context_unref(context);
  g_source_unref(watch);
}

bool SendOpenOn(GDBusConnection* bus, const std::string& appId,
                const std::vector<std::string>& items, const std::string& hint,
                const std::string& program = "", int waitMs = 0, SendWait wait = SendWait::Written,
                OpenDone done = {});

// Whether an application id has an owner, kept known by a watch of the bus:
// the owner's arrival and departure reach it as signals through the main
// context, so that asking costs no round trip.
struct OwnerWatch {
  enum class State { Unknown, Owned, NotOwned };
  GDBusConnection* bus = nullptr;
  guint id = 0;
  State state = State::Unknown;
  ~OwnerWatch() {
    if (bus) g_object_unref(bus);
  }
};

std::map<std::string, OwnerWatch*>& OwnerWatches() {
  static auto* watches = new std::map<std::string, OwnerWatch*>;
  return *watches;
}

void OnOwnerAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<OwnerWatch*>(data)->state = OwnerWatch::State::Owned;
}

void OnOwnerVanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<OwnerWatch*>(data)->state = OwnerWatch::State::NotOwned;
}

bool IsRunningOn(GDBusConnection* bus, const std::string& appId) {
  OwnerWatch*& watch = OwnerWatches()[appId];
  if (watch && watch->bus != bus) {
    g_bus_unwatch_name(watch->id);  // frees the old watch
    watch = nullptr;
  }
  if (!watch) {
    watch = new OwnerWatch;
    watch->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    watch->id = g_bus_watch_name_on_connection(
        bus, appId.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, &OnOwnerAppeared, &OnOwnerVanished,
        watch, [](gpointer data) { delete static_cast<OwnerWatch*>(data); });
  }
  if (watch->state != OwnerWatch::State::Unknown) return watch->state == OwnerWatch::State::Owned;
  // The watch has no answer yet: the bus is asked.
  return IsApplicationRunning(appId.c_str());
}

// A start of OpenInApplicationAsync that waits for its id on the bus, with
// the opens asked meanwhile.
struct PendingStart {
  struct Open {
    std::vector<std::string> items;
    std::string hint;
    OpenDone done;
  };
  std::string appId;
  int waitMs = 0;
  GPid pid = 0;  // the started program
  std::vector<Open> opens;
  GDBusConnection* bus = nullptr;
  guint watch = 0;
  GSource* deadline = nullptr;
  ~PendingStart() {
    if (watch) g_bus_unwatch_name(watch);
    if (deadline) {
      g_source_destroy(deadline);
      g_source_unref(deadline);
    }
    if (bus) g_object_unref(bus);
  }
};

// Kept to the end of the process: a start still pending at exit is left to
// the system rather than torn down after GLib's own state.
std::map<std::string, std::unique_ptr<PendingStart>>& PendingStarts() {
  static auto* starts = new std::map<std::string, std::unique_ptr<PendingStart>>;
  return *starts;
}

// Ends the pending start of appId: its opens are sent in order when the id
// appeared, dropped otherwise.
void FinishStart(const std::string& appId, bool appeared) {
  auto& starts = PendingStarts();
  auto it = starts.find(appId);
  if (it == starts.end()) return;
  std::unique_ptr<PendingStart> start = std::move(it->second);
  starts.erase(it);
  if (appeared) {
    // Hints were checked when the opens were queued: each request is sent,
    // and its reply calls its done.
    for (const auto& open : start->opens)
      SendOpenOn(start->bus, appId, open.items, open.hint, "", start->waitMs, SendWait::Written,
                 open.done);
  } else {
    g_warning("%s did not appear on the session bus; %zu open request(s) dropped", appId.c_str(),
              start->opens.size());
    for (const auto& open : start->opens) Finished(open.done, false);
  }
}

void OnNameAppeared(GDBusConnection*, const gchar* name, const gchar*, gpointer) {
  FinishStart(name, true);
}

// The program started for a pending start ended. One that handed its work
// to an owner that was already there ends at once too: the bus decides.
void OnStartedProgramEnded(GPid pid, gint status, gpointer data) {
  g_spawn_close_pid(pid);
  const std::string appId = *static_cast<const std::string*>(data);
  auto it = PendingStarts().find(appId);
  if (it == PendingStarts().end() || it->second->pid != pid) return;
  const bool owned = IsApplicationRunning(appId.c_str());
  if (!owned) g_warning("%s ended (wait status %d) before it took its id", appId.c_str(), status);
  FinishStart(appId, owned);
}

gboolean OnStartDeadline(gpointer data) {
  auto* start = static_cast<PendingStart*>(data);
  // The source ends with this call; the start must not destroy it again.
  g_source_unref(start->deadline);
  start->deadline = nullptr;
  FinishStart(std::string(start->appId), false);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string ApplicationObjectPath(const std::string& appId) {
  std::string path = "/" + appId;
  for (char& c : path)
    if (c == '.')
      c = '/';
    else if (c == '-')
      c = '_';
  return path;
}

std::string ItemUri(const std::string& item) {
  if (char* scheme = g_uri_parse_scheme(item.c_str())) {
    g_free(scheme);
    return item;
  }
  GFile* file = g_file_new_for_commandline_arg(item.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri ? uri : item;
  g_free(uri);
  g_object_unref(file);
  return out;
}

namespace {

bool SendOpenOn(GDBusConnection* bus, const std::string& appId,
                const std::vector<std::string>& items, const std::string& hint,
                const std::string& program, int waitMs, SendWait wait, OpenDone done) {
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& item : items) g_variant_builder_add(&uris, "s", ItemUri(item).c_str());
  if (!HintSendable(hint)) {
    g_variant_builder_clear(&uris);
    g_warning("launch parameters for %s are not UTF-8 text", appId.c_str());
    return false;
  }
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  g_dbus_connection_call(bus, appId.c_str(), ApplicationObjectPath(appId).c_str(),
                         "org.gtk.Application", "Open",
                         g_variant_new("(assa{sv})", &uris, hint.c_str(), &platform), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, std::max(kReplyWaitMs, waitMs), nullptr,
                         &OnOpenDone, new SentOpen{appId, program, items, hint, waitMs, done});
  // Waiting for the write hands the flush to the worker thread and from
  // there to a thread of GIO's pool, then back: several thread switches,
  // which cost more than the whole request on a busy machine.
  if (wait == SendWait::Queued) return true;
  // A request that was queued belongs to its reply, which tells done of a
  // failed write too.
  return g_dbus_connection_flush_sync(bus, nullptr, nullptr) || done;
}

}  // namespace

bool SendOpen(const std::string& appId, const std::vector<std::string>& items,
              const std::string& hint) {
  BusRef ref;
  return SendOpenOn(ref.bus, appId, items, hint);
}

bool StartService(const std::string& program, const std::string& appId, int waitMs) {
  GPid pid = 0;
  if (!Spawn(program, pid)) return false;
  const gint64 end = g_get_monotonic_time() + gint64(waitMs) * 1000;
  bool ended = false;
  while (!IsApplicationRunning(appId.c_str())) {
    if (!ended && ::waitpid(pid, nullptr, WNOHANG) == pid) {
      ended = true;
      g_spawn_close_pid(pid);
      continue;  // the bus is asked once more: it may have handed over
    }
    if (ended || g_get_monotonic_time() >= end) {
      if (!ended) ReapLater(pid);
      g_warning("%s did not appear on the session bus", appId.c_str());
      return false;
    }
    g_usleep(20 * 1000);
  }
  if (!ended) ReapLater(pid);
  return true;
}

bool OpenInApplication(const std::string& appId, const std::string& program,
                       const std::vector<std::string>& items, const std::string& hint, int waitMs) {
  if (!IsApplicationRunning(appId.c_str()) && !StartService(program, appId, waitMs)) return false;
  return SendOpen(appId, items, hint);
}

bool IsApplicationRunningWatched(const std::string& appId) {
  BusRef ref;
  return ref.bus && IsRunningOn(ref.bus, appId);
}

bool IsApplicationOwnerKnown(const std::string& appId) {
  auto it = OwnerWatches().find(appId);
  return it != OwnerWatches().end() && it->second &&
         it->second->state != OwnerWatch::State::Unknown;
}

namespace {

// Starts program for appId and queues the open behind it, or joins the
// start already pending.
bool StartAndQueue(GDBusConnection* bus, const std::string& appId, const std::string& program,
                   const std::vector<std::string>& items, const std::string& hint, int waitMs,
                   OpenDone done) {
  auto& starts = PendingStarts();
  if (auto it = starts.find(appId); it != starts.end()) {
    it->second->opens.push_back({items, hint, std::move(done)});
    return true;
  }
  GPid pid = 0;
  if (!Spawn(program, pid)) return false;
  auto start = std::make_unique<PendingStart>();
  PendingStart* p = start.get();
  p->appId = appId;
  p->pid = pid;
  ReapLater(pid, &OnStartedProgramEnded, new std::string(appId),
            [](gpointer d) { delete static_cast<std::string*>(d); });
  p->waitMs = waitMs;
  p->opens.push_back({items, hint, std::move(done)});
  p->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  starts.emplace(appId, std::move(start));
  p->deadline = g_timeout_source_new(static_cast<guint>(waitMs > 0 ? waitMs : 0));
  g_source_set_callback(p->deadline, &OnStartDeadline, p, nullptr);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(p->deadline, context);
  g_main_context_unref(context);
  // The watch reports the owner from the main context: at once when the
  // program already took the id, or when it does.
  p->watch = g_bus_watch_name_on_connection(p->bus, appId.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            &OnNameAppeared, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace

bool OpenInApplicationAsync(const std::string& appId, const std::string& program,
                            const std::vector<std::string>& items, const std::string& hint,
                            int waitMs, SendWait wait, OpenDone done) {
  if (!HintSendable(hint)) {
    g_warning("launch parameters for %s are not UTF-8 text", appId.c_str());
    return false;
  }
  auto& starts = PendingStarts();
  if (auto it = starts.find(appId); it != starts.end()) {
    it->second->opens.push_back({items, hint, std::move(done)});
    return true;
  }
  BusRef ref;
  if (!ref.bus) return false;
  // Sent at once when the id has an owner; should the owner have gone before
  // the watch saw it, the reply says so and the program is started then.
  if (IsRunningOn(ref.bus, appId))
    return SendOpenOn(ref.bus, appId, items, hint, program, waitMs, wait, std::move(done));
  return StartAndQueue(ref.bus, appId, program, items, hint, waitMs, std::move(done));
}

bool IsStartPending(const std::string& appId) { return PendingStarts().count(appId) > 0; }

bool SendOpenIfRunning(const std::string& appId, const std::vector<std::string>& items,
                       const std::string& hint) {
  auto& starts = PendingStarts();
  if (auto it = starts.find(appId); it != starts.end()) {
    it->second->opens.push_back({items, hint, {}});
    return true;
  }
  BusRef ref;
  return ref.bus && IsRunningOn(ref.bus, appId) && SendOpenOn(ref.bus, appId, items, hint);
}

}  // namespace lt::app
