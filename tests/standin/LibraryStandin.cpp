// A stand-in for the library manager's program in tests: it owns the
// library manager's application id on the session bus and appends every
// open request it receives to the file named by $LT_STANDIN_LOG, one line
// per item: the item (a local path, or a URL), a tab, and the hint with "\"
// written "\\" and a line feed "\n". Its first line is "pid <pid>". A plain
// start shows a window, as a program started in the foreground would; a
// start with --gapplication-service shows none.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void Append(const std::string& line) {
  const char* log = g_getenv("LT_STANDIN_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

std::string Escaped(const char* hint) {
  std::string out;
  for (const char* p = hint; p && *p; ++p) {
    if (*p == '\\')
      out += "\\\\";
    else if (*p == '\n')
      out += "\\n";
    else
      out += *p;
  }
  return out;
}

void OnOpen(GApplication*, GFile** files, gint count, gchar* hint, gpointer) {
  std::string lines;
  for (gint i = 0; i < count; ++i) {
    gchar* item = g_file_has_uri_scheme(files[i], "file") ? g_file_get_path(files[i])
                                                          : g_file_get_uri(files[i]);
    lines += std::string(item ? item : "") + "\t" + Escaped(hint) + "\n";
    g_free(item);
  }
  Append(lines);
}

void OnActivate(GApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(app));
  gtk_window_set_title(GTK_WINDOW(window), "LTLibrary Stand-in");
  gtk_widget_show(window);
}

void OnStartup(GApplication* app, gpointer) {
  g_application_hold(app);  // runs until it is ended
  Append("pid " + std::to_string(getpid()) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("com.quillmark.macltlib", G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app, "startup", G_CALLBACK(OnStartup), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(OnOpen), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(OnActivate), nullptr);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
