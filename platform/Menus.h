// Contextual menus by number: the program registers each menu once; views
// pop one up by its number at the mouse.
#pragma once
#include <gtk/gtk.h>

namespace lt::gfx {

// Keeps a reference to menu under id; null forgets the id.
void SetContextMenu(short id, GtkMenu* menu);
// The menu registered under id, or null.
GtkMenu* GetContextMenu(short id);
// Pops the menu up at the pointer for the button event that caused it (may be
// null), without a preselected item.
void PopupContextMenu(GtkMenu* menu, const GdkEvent* trigger);

}  // namespace lt::gfx
