/*
 * Restricts the context menus of GTK text widgets through signal handlers. Read-only texts get
 * handlers that answer the mouse and keyboard requests themselves, so no menu comes up. For an
 * entry GTK builds its menu first, then KeepCopyPasteCut empties it and puts back the items
 * ItemKind recognises. The numbers ItemKind returns also set the order in which they go back.
 */
#include "library/app/TextMenus.h"

#include <cstring>
#include <string>

namespace lt::library {

namespace {

// Which of Copy (0), Paste (1) and Cut (2) an entry's own menu item is: by
// the clipboard signal GTK keeps on the item, else by its English title.
int ItemKind(GtkWidget* item) {
  static const char* const kSignals[3] = {"copy-clipboard", "paste-clipboard", "cut-clipboard"};
  static const char* const kTitles[3] = {"Copy", "Paste", "Cut"};
  const char* signal = static_cast<const char*>(
      g_object_get_qdata(G_OBJECT(item), g_quark_from_static_string("gtk-signal")));
  std::string title;
  if (!signal && GTK_IS_MENU_ITEM(item))
    if (const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
      for (const char* c = label; *c; ++c)
        if (*c != '_') title += *c;
  // A signal, when the item has one, decides alone; the title counts only without one. By then
  // "_Copy" has become "Copy".
  for (int i = 0; i < 3; ++i)
    if (signal ? std::strcmp(signal, kSignals[i]) == 0 : title == kTitles[i]) return i;
  return -1;
}

void KeepCopyPasteCut(GtkEntry*, GtkWidget* popup, gpointer) {
  if (!GTK_IS_MENU(popup)) return;
  GtkWidget* found[3] = {};
  GList* items = gtk_container_get_children(GTK_CONTAINER(popup));
  for (GList* l = items; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    const int kind = ItemKind(item);
    // The added reference keeps the item alive when the container drops its own below. A second
    // item of the same kind gets none and is not put back.
    if (kind >= 0 && !found[kind]) found[kind] = GTK_WIDGET(g_object_ref(item));
    gtk_container_remove(GTK_CONTAINER(popup), item);
  }
  g_list_free(items);
  for (GtkWidget* item : found) {
    if (!item) continue;
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
    g_object_unref(item);
  }
}

gboolean SwallowMenuButton(GtkWidget*, GdkEventButton* e, gpointer) {
  // TRUE ends the handling of a menu click here; other clicks go on to the widget, so text can
  // still be selected.
  return gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(e));
}

}  // namespace

void NoTextMenu(GtkWidget* text) {
  if (!text) return;
  g_signal_connect(text, "button-press-event", G_CALLBACK(SwallowMenuButton), nullptr);
  // The menu key (and Shift+F10) ask the same way.
  g_signal_connect(text, "popup-menu",
                   G_CALLBACK(+[](GtkWidget*, gpointer) -> gboolean { return TRUE; }), nullptr);
}

void OfferCopyPasteCut(GtkWidget* entry) {
  if (entry && GTK_IS_ENTRY(entry))
    g_signal_connect(entry, "populate-popup", G_CALLBACK(KeepCopyPasteCut), nullptr);
}

}  // namespace lt::library
