#include "platform/app/Launcher.h"

#include <gio/gio.h>
#include <unistd.h>

#include "platform/app/AppInstance.h"

namespace lt::app {

namespace {

struct BusRef {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ~BusRef() {
    if (bus) g_object_unref(bus);
  }
};

void OnOpenDone(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    g_debug("open request to %s: %s", static_cast<char*>(data), error->message);
    g_error_free(error);
  }
  g_free(data);
}

// The started program's own session: a terminal's hang-up or interrupt that
// ends the starter does not reach it.
void NewSession(gpointer) { setsid(); }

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

bool SendOpen(const std::string& appId, const std::vector<std::string>& items,
              const std::string& hint) {
  BusRef ref;
  if (!ref.bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& item : items) g_variant_builder_add(&uris, "s", ItemUri(item).c_str());
  // The hint travels as a D-Bus string, which must be valid UTF-8; texts
  // of our programs are. Others are refused here rather than by the bus.
  if (!g_utf8_validate(hint.data(), static_cast<gssize>(hint.size()), nullptr) ||
      hint.find('\0') != std::string::npos) {
    g_variant_builder_clear(&uris);
    g_warning("launch parameters for %s are not UTF-8 text", appId.c_str());
    return false;
  }
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  g_dbus_connection_call(
      ref.bus, appId.c_str(), ApplicationObjectPath(appId).c_str(), "org.gtk.Application", "Open",
      g_variant_new("(assa{sv})", &uris, hint.c_str(), &platform), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &OnOpenDone, g_strdup(appId.c_str()));
  return g_dbus_connection_flush_sync(ref.bus, nullptr, nullptr);
}

bool StartService(const std::string& program, const std::string& appId, int waitMs) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  gchar* argv[] = {const_cast<gchar*>(program.c_str()),
                   const_cast<gchar*>("--gapplication-service"), nullptr};
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD the program is started through an intermediate
  // child that ends at once: nothing is left for this process to reap.
  if (!g_spawn_async(
          nullptr, argv, nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL),
          &NewSession, nullptr, nullptr, &error)) {
    g_warning("%s: %s", program.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  const gint64 end = g_get_monotonic_time() + gint64(waitMs) * 1000;
  while (!IsApplicationRunning(appId.c_str())) {
    if (g_get_monotonic_time() >= end) {
      g_warning("%s did not appear on the session bus", appId.c_str());
      return false;
    }
    g_usleep(20 * 1000);
  }
  return true;
}

bool OpenInApplication(const std::string& appId, const std::string& program,
                       const std::vector<std::string>& items, const std::string& hint, int waitMs) {
  if (!IsApplicationRunning(appId.c_str()) && !StartService(program, appId, waitMs)) return false;
  return SendOpen(appId, items, hint);
}

}  // namespace lt::app
