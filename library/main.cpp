// The library manager's program: one instance per user on the session bus.
// A plain start shows the library window; a start with --hidden (the login
// item) or as a background service (by the viewer) keeps it hidden; a later
// plain start shows the running instance's window, a later hidden one leaves
// it as it is. Books and requests handed over the bus go to the controller's
// request handler.
// One instance per data folder as well: the folder's lock is taken before
// the library is loaded. A start that finds it held by an instance on another
// session bus (another login, a remote session, no bus) hands its request
// to that instance over its bus when it can reach it, else says so and ends.
// A folder that cannot be locked at all runs unlocked: the window says so,
// and saves never replace a library file another instance wrote since.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/app/AppController.h"
#include "library/app/DataFolderLock.h"
#include "library/app/MessagePack.h"
#include "platform/app/Launcher.h"
#include "platform/app/ProgramIcon.h"

namespace {

using lt::library::DataFolderLock;
using lt::library::Localized;

struct Program {
  // Declared first: held until the controller is gone.
  std::unique_ptr<DataFolderLock> lock;
  std::unique_ptr<AppController> controller;
  bool hidden = false;
  bool quitting = false;
  bool namesFiles = false;  // the command line names files to open
  bool service = false;     // started in the background (by the viewer)
  bool unlocked = false;    // the data folder could not be locked
  // The lock is held by another instance: who, as its file tells.
  std::optional<DataFolderLock::Holder> lockedOut;
  // The alert that tells so, while it is up.
  GtkWidget* lockedOutAlert = nullptr;
  int status = 0;
};

// The address of the session bus this process answers on, "" for none.
std::string OwnBusAddress(GApplication* app) {
  if (!g_application_get_dbus_connection(app)) return "";
  if (const char* env = g_getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return env;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string out = address ? address : "";
  g_free(address);
  return out;
}

// Takes the data folder's lock; false (program->lockedOut set) when another
// instance holds it. A folder that cannot be locked (program->unlocked set)
// or found (the controller tells that) runs unlocked.
bool TakeLock(GApplication* app, Program* program) {
  const std::optional<std::string> file = LTLibraryDataManager::GetMacLTLibXMLPath();
  if (!file) return true;
  const std::string folder = file->substr(0, file->rfind('/'));
  DataFolderLock::Holder holder;
  switch (DataFolderLock::Take(folder, OwnBusAddress(app), program->lock, &holder)) {
    case DataFolderLock::Result::HeldByOther:
      program->lockedOut = holder;
      return false;
    case DataFolderLock::Result::Unavailable:
      program->unlocked = true;
      break;
    case DataFolderLock::Result::Taken:
      break;
  }
  return true;
}

// Hands the request (Activate, or Open of uris with hint) to the instance
// holding the lock over its session bus, when it runs on this host on
// another bus this process can reach; true when it took the request.
bool HandToHolder(GApplication* app, const DataFolderLock::Holder& holder,
                  const std::vector<std::string>& uris, const std::string& hint, bool open) {
  if (holder.busAddress.empty() || holder.host != g_get_host_name() ||
      holder.busAddress == OwnBusAddress(app))
    return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      holder.busAddress.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_message("the running library manager's bus cannot be reached: %s",
              error ? error->message : "");
    if (error) g_error_free(error);
    return false;
  }
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  GVariant* args;
  if (open) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    args = g_variant_new("(assa{sv})", &list, hint.c_str(), &platform);
  } else {
    args = g_variant_new("(a{sv})", &platform);
  }
  const std::string objectPath = lt::app::ApplicationObjectPath(lt::library::kLibraryAppId);
  GVariant* reply =
      g_dbus_connection_call_sync(bus, lt::library::kLibraryAppId, objectPath.c_str(),
                                  "org.gtk.Application", open ? "Open" : "Activate", args, nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
  const bool taken = reply != nullptr;
  if (reply) g_variant_unref(reply);
  if (!taken) {
    g_message("the running library manager did not take the request: %s",
              error ? error->message : "");
    if (error) g_error_free(error);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return taken;
}

// A start locked out of the data folder: the request goes to the holder
// where it can, else the user is told; then the start ends.
void EndLockedOut(GApplication* app, Program* program, const std::vector<std::string>& uris,
                  const std::string& hint, bool open) {
  const DataFolderLock::Holder& holder = *program->lockedOut;
  // A hidden start asks nothing of the running instance.
  const bool asks = open || !program->hidden;
  if (asks && HandToHolder(app, holder, uris, hint, open)) {
    g_application_quit(app);
    return;
  }
  std::string who;
  if (holder.pid > 0)
    who = " (" + Localized("process") + " " + std::to_string(holder.pid) +
          (holder.host.empty() ? "" : " " + Localized("on") + " " + holder.host) + ")";
  std::string message = Localized(
      "Another Mac LTLibrary is using this library%@. Only one can use it at a time, so this "
      "one ends. Quit the other one first.");
  if (const std::size_t at = message.find("%@"); at != std::string::npos)
    message.replace(at, 2, who);
  g_warning("%s", message.c_str());
  program->status = program->hidden && !open ? 0 : 1;
  if (asks && !program->service && gdk_display_get_default()) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                               Localized("The library is in use").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Localized("Notification").c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), Localized("OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    program->lockedOutAlert = dialog;
    gtk_dialog_run(GTK_DIALOG(dialog));
    program->lockedOutAlert = nullptr;
    gtk_widget_destroy(dialog);
  }
  g_application_quit(app);
}

void Quit(GApplication* app, Program* program) {
  if (program->quitting || !program->controller) return;
  if (!program->controller->applicationShouldTerminate()) return;
  program->quitting = true;
  program->controller->endModalRuns();
  g_application_quit(app);
}

void OnStartup(GApplication* app, gpointer data) {
  auto* program = static_cast<Program*>(data);
  // Locked out: nothing is loaded; the request that follows decides.
  if (!TakeLock(app, program)) return;
  lt::app::UseProgramIcon("ltlibrary");
  program->controller = std::make_unique<AppController>(GTK_APPLICATION(app));
  program->controller->awakeFromNib();
  if (program->unlocked) program->controller->warnLibraryUnlocked();
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
                     auto* p = static_cast<Program*>(d);
                     Quit(g_application_get_default(), p);
                   }),
                   program);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const char* accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", accels);
}

void OnActivate(GApplication* app, gpointer data) {
  auto* program = static_cast<Program*>(data);
  if (program->lockedOut) {
    EndLockedOut(app, program, {}, "", false);
    return;
  }
  // The login item's start stays hidden once; later starts show the window.
  if (program->hidden) {
    program->hidden = false;
    return;
  }
  if (program->controller) program->controller->applicationWillBecomeActive();
}

void OnOpen(GApplication* app, GFile** files, gint count, gchar* hint, gpointer data) {
  auto* program = static_cast<Program*>(data);
  if (program->lockedOut) {
    std::vector<std::string> uris;
    for (gint i = 0; i < count; ++i) {
      gchar* uri = g_file_get_uri(files[i]);
      if (uri) uris.emplace_back(uri);
      g_free(uri);
    }
    EndLockedOut(app, program, uris, hint ? hint : "", true);
    return;
  }
  if (!program->controller) return;
  std::vector<std::string> items;
  for (gint i = 0; i < count; ++i) {
    // A local file comes as its path, any other address as it was given.
    gchar* p = g_file_has_uri_scheme(files[i], "file") ? g_file_get_path(files[i]) : nullptr;
    gchar* text = p ? p : g_file_get_uri(files[i]);
    if (text) items.emplace_back(text);
    g_free(text);
  }
  program->controller->getUrl(items, hint ? hint : "");
}

gint OnLocalOptions(GApplication* app, GVariantDict* options, gpointer data) {
  // Files given are opened, hidden or not; the flag only holds back the
  // window a plain start would show.
  auto* program = static_cast<Program*>(data);
  if (!g_variant_dict_contains(options, "hidden") || program->namesFiles) return -1;
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    g_printerr("%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // A hidden start hands nothing to a running instance: asking it to
  // activate would show its window.
  if (g_application_get_is_remote(app)) return 0;
  program->hidden = true;
  return -1;
}

// Every option of the program stands alone, so any other word names a file.
bool NamesFiles(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return i + 1 < argc;
    if (argv[i][0] != '-' || argv[i][1] == '\0') return true;
  }
  return false;
}

gboolean OnTerminate(gpointer data) {
  auto* program = static_cast<Program*>(data);
  // Ended from outside: saved as at quit, without asking.
  if (program->controller && !program->quitting) {
    program->quitting = true;
    program->controller->setAlertHandler(
        [](const std::string&, const std::string&, const std::vector<std::string>&) { return 0; });
    program->controller->applicationShouldTerminate(false);
  }
  // A panel or an alert up runs a loop of its own, which would hold the quit.
  if (program->controller) program->controller->endModalRuns();
  if (program->lockedOutAlert)
    gtk_dialog_response(GTK_DIALOG(program->lockedOutAlert), GTK_RESPONSE_OK);
  g_application_quit(g_application_get_default());
  // Kept until the end of main, which removes it.
  return G_SOURCE_CONTINUE;
}

// A start in the background (by the viewer) runs on with no terminal: its
// messages go to the system journal where there is one, and it lets go of
// the standard streams it inherited, so that whoever waits for them to
// close (a pipe of the starter's caller) is not held until this ends.
void DetachFromStarter() {
  g_log_set_writer_func(
      +[](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
        if (g_log_writer_journald(level, fields, n, nullptr) == G_LOG_WRITER_HANDLED)
          return G_LOG_WRITER_HANDLED;
        return G_LOG_WRITER_UNHANDLED;
      },
      nullptr, nullptr);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  ::close(null);
}

}  // namespace

int main(int argc, char** argv) {
  Program program;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gapplication-service") == 0) {
      DetachFromStarter();
      program.service = true;
    }
  program.namesFiles = NamesFiles(argc, argv);
  GtkApplication* app = gtk_application_new(lt::library::kLibraryAppId, G_APPLICATION_HANDLES_OPEN);
  g_application_add_main_option(G_APPLICATION(app), "hidden", 0, G_OPTION_FLAG_NONE,
                                G_OPTION_ARG_NONE, "Start without showing the window", nullptr);
  g_signal_connect(app, "handle-local-options", G_CALLBACK(&OnLocalOptions), &program);
  g_signal_connect(app, "startup", G_CALLBACK(&OnStartup), &program);
  g_signal_connect(app, "activate", G_CALLBACK(&OnActivate), &program);
  g_signal_connect(app, "open", G_CALLBACK(&OnOpen), &program);
  // A hang-up (the terminal it was started from closed) ends it as
  // SIGTERM does, with the library saved.
  std::vector<guint> signals;
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    signals.push_back(g_unix_signal_add(sig, &OnTerminate, &program));
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  for (guint source : signals) g_source_remove(source);
  program.controller.reset();
  program.lock.reset();
  g_object_unref(app);
  return program.status != 0 ? program.status : status;
}
