// The viewer's menu bar: its description (resources/ui/MenuBar.ui) is checked
// once at start, and every book window gets its own copy whose items send
// their commands to the window's event target (and on to the application).
// Item states follow command status requests each time a menu opens.
#pragma once
#include <gtk/gtk.h>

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

// A new menu item with label whose command goes to the same target as the
// items of sibling's menu bar; null when sibling has no target. The caller
// inserts it into a menu.
GtkWidget* MakeCommandItemLike(GtkWidget* sibling, const std::string& label, OSType command);
