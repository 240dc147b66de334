// Finds a widget by its name below a window or widget, looking into
// containers and into the submenus of menu items.
#pragma once
#include <gtk/gtk.h>

namespace lt::test {

inline GtkWidget* FindNamed(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (GTK_IS_MENU_ITEM(widget))
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
      if (GtkWidget* found = FindNamed(sub, name)) return found;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = FindNamed(GTK_WIDGET(l->data), name);
  g_list_free(children);
  return found;
}

}  // namespace lt::test
