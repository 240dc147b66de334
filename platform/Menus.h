// Contextual menus by number: the program registers each menu once; views
// pop one up by its number at the mouse. Also counts the tracked menus that
// are open now.
#pragma once
#include <gtk/gtk.h>

#include <functional>

namespace lt::gfx {

// Keeps a reference to menu under id; null forgets the id.
void SetContextMenu(short id, GtkMenu* menu);
// The menu registered under id, or null. The first request for an id that
// has no menu runs the maker, once, which may register the menus.
GtkMenu* GetContextMenu(short id);
// Sets what registers the menus when they are first asked for, so that they
// need not be built before the program's first window shows.
void SetContextMenuMaker(std::function<void()> make);
// Pops the menu up at the pointer for the button event that caused it (may be
// null), without a preselected item.
void PopupContextMenu(GtkMenu* menu, const GdkEvent* trigger);

// The window a contextual menu was last popped up over (null: none, or it
// is gone); its items act on that window.
void SetMenuOwner(GtkMenu* menu, GtkWindow* owner);
GtkWindow* GetMenuOwner(GtkMenu* menu);

// Counts menu in the open menus while it is shown (once per menu, however
// often it is called), and each of its submenus as a menu of its own (those
// added later too, from the next time menu shows). Contextual menus popped
// up here are tracked.
void TrackMenuOpening(GtkMenu* menu);
// The tracked menus shown now.
int OpenMenuCount();

}  // namespace lt::gfx
