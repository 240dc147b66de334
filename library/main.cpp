// The library manager's program: one instance per user on the session bus.
// A plain start shows the library window; a start with --hidden (the login
// item) or as a background service (by the viewer) keeps it hidden; a later
// plain start shows the running instance's window, a later hidden one leaves
// it as it is. Books and requests handed over the bus go to the controller's
// request handler.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/app/AppController.h"

namespace {

struct Program {
  std::unique_ptr<AppController> controller;
  bool hidden = false;
  bool quitting = false;
  bool namesFiles = false;  // the command line names files to open
};

void Quit(GApplication* app, Program* program) {
  if (program->quitting || !program->controller) return;
  if (!program->controller->applicationShouldTerminate()) return;
  program->quitting = true;
  program->controller->endModalRuns();
  g_application_quit(app);
}

void OnStartup(GApplication* app, gpointer data) {
  auto* program = static_cast<Program*>(data);
  program->controller = std::make_unique<AppController>(GTK_APPLICATION(app));
  program->controller->awakeFromNib();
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

void OnActivate(GApplication*, gpointer data) {
  auto* program = static_cast<Program*>(data);
  // The login item's start stays hidden once; later starts show the window.
  if (program->hidden) {
    program->hidden = false;
    return;
  }
  if (program->controller) program->controller->applicationWillBecomeActive();
}

void OnOpen(GApplication*, GFile** files, gint count, gchar* hint, gpointer data) {
  auto* program = static_cast<Program*>(data);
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
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gapplication-service") == 0) DetachFromStarter();
  Program program;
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
  g_object_unref(app);
  return status;
}
