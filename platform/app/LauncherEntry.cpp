/*
 * Broadcasts one count as a D-Bus signal: the connection reference taken from SessionBus is held
 * while the two properties are packed and emitted, then given back.
 */
#include "platform/app/LauncherEntry.h"

#include <gio/gio.h>

#include "platform/app/AppInstance.h"

namespace lt::app {

bool SendLauncherCount(const std::string& appUri, std::int64_t count, bool visible) {
  GDBusConnection* bus = SessionBus();
  if (!bus) return false;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
  GError* error = nullptr;
  // With no destination the signal goes to whoever listens; true means the connection accepted it,
  // not that a dock received it.
  const bool sent = g_dbus_connection_emit_signal(
      bus, nullptr, kLauncherEntryPath, kLauncherEntryInterface, "Update",
      g_variant_new("(sa{sv})", appUri.c_str(), &properties), &error);
  if (!sent) {
    g_message("launcher count not sent: %s", error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  g_object_unref(bus);
  return sent;
}

}  // namespace lt::app
