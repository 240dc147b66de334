/*
 * Runs modal GTK save and open dialogs, each behind a function that a caller can replace. The
 * public entry points reject a null result pointer, then call the replacement if one is set and
 * the GTK dialog otherwise. The GTK versions return paramErr when GTK cannot start, for instance
 * without a display, and treat every response but acceptance as a cancel.
 */
#include "platform/FileChooser.h"

#include <gtk/gtk.h>

namespace lt::gfx {
namespace {

// Built on first use, so a chooser can be set even while other static objects are still being
// constructed.
SaveChooser& Replacement() {
  static SaveChooser chooser;
  return chooser;
}

OSStatus RunGtkSaveChooser(const std::string& suggestedName, WindowRef parent, SaveChoice* choice) {
  if (!gtk_init_check(nullptr, nullptr)) return paramErr;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK itself asks before it accepts the name of an existing file, so callers of this dialog need
  // not ask again.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Stands for the Cancel button, Escape and closing the window alike; choice is then left as it
  // was.
  OSStatus status = userCanceledErr;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    status = noErr;
    if (file) {
      gchar* dir = g_path_get_dirname(file);
      gchar* base = g_path_get_basename(file);
      // The root becomes an empty folder, so that folder + "/" + name works everywhere: "/a.txt"
      // gives "" and "a.txt", "/home/a.txt" gives "/home" and "a.txt".
      choice->folder = std::string(dir) == "/" ? std::string() : std::string(dir);
      choice->name = base;
      g_free(dir);
      g_free(base);
      g_free(file);
    }
  }
  gtk_widget_destroy(dialog);
  return status;
}

OpenChooser& OpenReplacement() {
  static OpenChooser chooser;
  return chooser;
}

OSStatus RunGtkOpenChooser(WindowRef parent, std::vector<std::string>* chosen) {
  if (!gtk_init_check(nullptr, nullptr)) return paramErr;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("Open", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Keeps out remote locations, which may have no path to return.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  OSStatus status = userCanceledErr;
  if (response == GTK_RESPONSE_ACCEPT) {
    status = noErr;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
      // Paths are added after whatever chosen already holds. The string copies the name, so GTK's
      // own copy is freed here and the list nodes after the loop.
      chosen->emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(dialog);
  return status;
}

}  // namespace

OSStatus RunOpenChooser(WindowRef parent, std::vector<std::string>* chosen) {
  if (!chosen) return paramErr;
  if (OpenReplacement()) return OpenReplacement()(parent, chosen);
  return RunGtkOpenChooser(parent, chosen);
}

void SetOpenChooser(OpenChooser chooser) { OpenReplacement() = std::move(chooser); }

OSStatus RunSaveChooser(const std::string& suggestedName, WindowRef parent, SaveChoice* choice) {
  if (!choice) return paramErr;
  if (Replacement()) return Replacement()(suggestedName, parent, choice);
  return RunGtkSaveChooser(suggestedName, parent, choice);
}

void SetSaveChooser(SaveChooser chooser) { Replacement() = std::move(chooser); }

}  // namespace lt::gfx
