// The viewer's menu bar: its description (resources/ui/MenuBar.ui) is checked
// once at start, and every book window gets its own copy whose items send
// their commands to the window's event target (and on to the application).
// A bar's menus are built when first wanted: when one opens, when the window
// first hears a key, or through BuildMenubarMenus.
// Item states follow command status requests each time a menu opens and
// before a key equivalent acts. The contextual menus of the book come from
// resources/ui/ContextMenus.ui and act on the window they were opened over.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/GraphicsTypes.h"

namespace PPx {
class EventTarget;
}

// Checks that the menu-bar description can be read; throws PPx::DataError
// ('misd', "MBAR resource not found") when it cannot.
void InitMenubar();

// A new menu bar for a window whose commands go to target. Items without a
// status handler are shown disabled, as the old menus' automatic disabling
// did. Null when the description cannot be read.
GtkWidget* MakeMenubar(GtkWindow* window, PPx::EventTarget* target);
// Builds the menus of a bar made by MakeMenubar that are not built yet.
void BuildMenubarMenus(GtkWidget* menubar);

// A new menu item with label whose command goes to the same target as the
// items of sibling's menu bar; null when sibling has no target. The caller
// inserts it into a menu.
GtkWidget* MakeCommandItemLike(GtkWidget* sibling, const std::string& label, OSType command);

// Reads the contextual menus (300 outside the pages, 301 on a picture, 302
// on a page, 304 on a bookmark tab) and registers them by number; their
// items' commands go to the window the menu pops up over. False when the
// description cannot be read.
bool InitContextMenus();

// The number of the menu holding item (its description id "menuNNN"), 0 for
// a menu without one.
short MenuIDOf(GtkWidget* item);
// The item lies in a menu bar (in one of its menus or their submenus).
bool IsInMenubar(GtkWidget* item);
// Sets a check item's mark without running its command.
void SetMenuItemMark(GtkWidget* item, bool on);
// Asks for the status of the command items of a menu bar or menu and of
// their submenus, as when each opens: of those whose command wanted
// accepts, all when it is empty.
void UpdateMenuStatus(GtkWidget* menu, const std::function<bool(OSType)>& wanted = {});
