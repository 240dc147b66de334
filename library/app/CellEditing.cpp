#include "library/app/CellEditing.h"

namespace lt::library {

namespace {

constexpr const char* kReturnKey = "lt-return-pressed";

void OnEditingStarted(GtkCellRenderer*, GtkCellEditable* editable, gchar*, gpointer view) {
  if (!GTK_IS_ENTRY(editable)) return;
  g_signal_connect(editable, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer) {
                     g_object_set_data(G_OBJECT(entry), kReturnKey, GINT_TO_POINTER(1));
                   }),
                   nullptr);
  // After the view has taken the editor away: the focus goes back to the
  // view, even while its window is not the active one.
  g_signal_connect_after(editable, "remove-widget", G_CALLBACK(+[](GtkCellEditable* e, gpointer v) {
                           if (g_object_get_data(G_OBJECT(e), kReturnKey))
                             gtk_widget_grab_focus(GTK_WIDGET(v));
                         }),
                         view);
}

}  // namespace

void ReturnKeepsFocus(GtkWidget* view, GtkCellRenderer* cell) {
  if (view && cell) g_signal_connect(cell, "editing-started", G_CALLBACK(OnEditingStarted), view);
}

}  // namespace lt::library
