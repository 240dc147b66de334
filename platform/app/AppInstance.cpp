#include "platform/app/AppInstance.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace lt::app {

AppInstance::AppInstance(const char* appId, std::string lockFolder)
    : m_appId(appId), m_lockFolder(std::move(lockFolder)) {}

AppInstance::~AppInstance() {
  if (m_registering.joinable()) m_registering.join();
  if (m_registerError) g_error_free(m_registerError);
  if (m_app) {
    g_signal_handlers_disconnect_by_data(m_app, this);
    g_object_unref(m_app);
  }
  if (m_guardFd >= 0) ::close(m_guardFd);  // releases the lock
}

bool AppInstance::TakeGuard() {
  std::error_code ec;
  std::filesystem::create_directories(m_lockFolder, ec);
  std::string path = m_lockFolder + "/" + m_appId + ".instance";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no place for a guard: the bus alone decides
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_guardFd = fd;
  return true;
}

void AppInstance::MakeApplication() {
  if (m_app) return;
  m_app = g_application_new(m_appId.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(m_app, "open", G_CALLBACK(OnOpen), this);
  g_signal_connect(m_app, "activate", G_CALLBACK(OnActivate), this);
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(OnQuit), this);
  g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(quit));
  g_object_unref(quit);
}

void AppInstance::BeginRegister() {
  if (m_registering.joinable() || m_registered) return;
  // The classes the thread uses are made here first. GObject deadlocks when
  // one thread first registers a type while another, initialising a class
  // that names it, waits for it: GTK's start, under way on the calling
  // thread meanwhile, names the application type.
  for (GType type : {G_TYPE_APPLICATION, G_TYPE_SIMPLE_ACTION, G_TYPE_DBUS_CONNECTION})
    g_type_class_unref(g_type_class_ref(type));
  // The application object is made there too. Its bus objects dispatch
  // their calls to the global default main context (this thread pushes
  // none), so the open and activate requests of later starts still reach
  // the main loop.
  m_registering = std::thread([this] {
    MakeApplication();
    m_registered = g_application_register(m_app, nullptr, &m_registerError);
  });
}

AppInstance::Role AppInstance::Register() {
  if (m_registering.joinable()) {
    m_registering.join();
  } else {
    MakeApplication();
    g_clear_error(&m_registerError);
    m_registered = g_application_register(m_app, nullptr, &m_registerError);
  }
  if (!m_registered) {
    // Registration failed on a bus that answers: treat it as unreachable.
    if (m_registerError) g_warning("%s", m_registerError->message);
    g_clear_error(&m_registerError);
    return TakeGuard() ? Role::Primary : Role::Blocked;
  }
  if (g_application_get_is_remote(m_app)) return Role::Remote;
  return TakeGuard() ? Role::Primary : Role::Blocked;
}

bool AppInstance::Forward(const std::vector<std::string>& paths, const std::string& hint) {
  if (!m_app || !g_application_get_is_remote(m_app)) return false;
  if (paths.empty()) {
    g_application_activate(m_app);
  } else {
    std::vector<GFile*> files;
    for (const auto& p : paths) files.push_back(g_file_new_for_commandline_arg(p.c_str()));
    g_application_open(m_app, files.data(), static_cast<gint>(files.size()), hint.c_str());
    for (GFile* f : files) g_object_unref(f);
  }
  GDBusConnection* bus = g_application_get_dbus_connection(m_app);
  return !bus || g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void AppInstance::OpenLocally(const std::vector<std::string>& paths, const std::string& hint) {
  if (paths.empty()) return;
  if (m_open) m_open(paths, hint);
}

void AppInstance::Release() {
  if (m_released) return;
  m_released = true;
  if (m_app && m_registered && !g_application_get_is_remote(m_app)) {
    if (GDBusConnection* bus = g_application_get_dbus_connection(m_app)) {
      // The application's objects stay exported until it goes, but calls to
      // the name reach whoever owns it next. A bus that does not answer
      // within a second leaves the name to the process's end.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", m_appId.c_str()), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
  }
  if (m_guardFd >= 0) ::close(m_guardFd);  // releases the lock
  m_guardFd = -1;
}

void AppInstance::OnOpen(GApplication*, GFile** files, gint count, gchar* hint, gpointer self) {
  auto* me = static_cast<AppInstance*>(self);
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    // A web address stays an address, even where a local stand-in path for
    // it could be had.
    gchar* p = g_file_has_uri_scheme(files[i], "file") ? g_file_get_path(files[i]) : nullptr;
    if (p) {
      paths.emplace_back(p);
      g_free(p);
    } else if (gchar* uri = g_file_get_uri(files[i])) {
      paths.emplace_back(uri);
      g_free(uri);
    }
  }
  if (me->m_open) me->m_open(paths, hint ? hint : "");
}

void AppInstance::OnActivate(GApplication*, gpointer self) {
  auto* me = static_cast<AppInstance*>(self);
  if (me->m_activate) me->m_activate();
}

void AppInstance::OnQuit(GSimpleAction*, GVariant*, gpointer self) {
  auto* me = static_cast<AppInstance*>(self);
  if (me->m_quit) me->m_quit();
}

namespace {
GDBusConnection* g_sessionBus = nullptr;  // UseSessionBus's choice
}  // namespace

GDBusConnection* SessionBus() {
  if (g_sessionBus) return G_DBUS_CONNECTION(g_object_ref(g_sessionBus));
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

void UseSessionBus(GDBusConnection* connection) {
  if (connection) g_object_ref(connection);
  if (g_sessionBus) g_object_unref(g_sessionBus);
  g_sessionBus = connection;
}

bool IsApplicationRunning(const char* appId) {
  GDBusConnection* bus = SessionBus();
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", appId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr);
  bool owned = false;
  if (reply) {
    gboolean b = FALSE;
    g_variant_get(reply, "(b)", &b);
    owned = b;
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

}  // namespace lt::app
