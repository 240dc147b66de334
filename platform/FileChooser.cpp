#include "platform/FileChooser.h"

#include <gtk/gtk.h>

namespace lt::gfx {
namespace {

SaveChooser& Replacement() {
  static SaveChooser chooser;
  return chooser;
}

OSStatus RunGtkSaveChooser(const std::string& suggestedName, WindowRef parent, SaveChoice* choice) {
  if (!gtk_init_check(nullptr, nullptr)) return paramErr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  OSStatus status = userCanceledErr;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    status = noErr;
    if (file) {
      gchar* dir = g_path_get_dirname(file);
      gchar* base = g_path_get_basename(file);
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

}  // namespace

OSStatus RunSaveChooser(const std::string& suggestedName, WindowRef parent, SaveChoice* choice) {
  if (!choice) return paramErr;
  if (Replacement()) return Replacement()(suggestedName, parent, choice);
  return RunGtkSaveChooser(suggestedName, parent, choice);
}

void SetSaveChooser(SaveChooser chooser) { Replacement() = std::move(chooser); }

}  // namespace lt::gfx
