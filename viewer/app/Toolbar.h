// The window toolbar of the book window ('Mfrm') and of the zoom window
// ('Zoom'): page-turn and centerfold buttons, the address and find boxes,
// the zoom window's buttons. Clicks and typed text become the program's own
// events ('QLLT' to the book view, 'ZOMW' to the zoom window's image view,
// 'QLMF' to the book window); 'QLTB' events enable and disable items.
#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

constexpr OSType kToolbarKindMainframe = FourCC("Mfrm");
constexpr OSType kToolbarKindZoom = FourCC("Zoom");

// Every item's identifier is this prefix and its short name ("prev", ...).
inline constexpr const char* kToolbarItemPrefix = "com.quillmark.MacLT.toolbarItem.";
// The standard items of the allowed lists.
inline constexpr const char* kToolbarSeparator = "com.apple.hitoolbox.toolbar.separator";
inline constexpr const char* kToolbarSpace = "com.apple.hitoolbox.toolbar.space";
inline constexpr const char* kToolbarFlexibleSpace = "com.apple.hitoolbox.toolbar.flexiblespace";
inline constexpr const char* kToolbarCustomize = "com.apple.hitoolbox.toolbar.customize";
inline constexpr const char* kToolbarPrint = "com.apple.hitoolbox.toolbar.print";
inline constexpr const char* kToolbarFonts = "com.apple.hitoolbox.toolbar.fonts";

// The full identifier of a short item name.
std::string ToolbarItemId(const char* name);

// Builds the window's toolbar from the kind's default items and shows it
// below the window's menu bar; 0 on success, -1 for a window without a
// vertical box to hold it. Installs the 'QLTB' handler on the window's event
// target. Once per window.
OSStatus InstallToolbar(WindowRef window, OSType kind);
// The toolbar InstallToolbar gave the window; null when it has none.
GtkToolbar* GetWindowToolbar(WindowRef window);

// Append the kind's item lists; any other kind appends nothing.
void GetToolbarDefaultItems(std::vector<std::string>& items, OSType kind);
void GetToolbarAllowedItems(std::vector<std::string>& items, OSType kind);

// A new item for one of the program's identifiers, belonging to window; null
// for any other identifier (the standard items the caller makes itself).
// "stop" and "addrgo" stand in no list and are never asked for.
GtkToolItem* CreateToolbarItemForIdentifier(const std::string& identifier, WindowRef window);

// Enables or disables every item of the toolbar whose identifier equals
// identifier exactly.
void HandleToolbarEvent(GtkToolbar* toolbar, const PPx::CFString& identifier, bool enable);

// The identifier of an item made by this toolbar; empty for others.
std::string GetToolbarItemIdentifier(GtkToolItem* item);
// The first item of the toolbar with that identifier; null when none.
GtkToolItem* FindToolbarItem(GtkToolbar* toolbar, const std::string& identifier);
// The find box's search menu (items 1 to 4: 'SCAP', 'SCCP', 'SCMA', 'SCMC').
GtkMenu* GetFindBoxMenu(GtkToolItem* findbox);
// The address or find box's text field inside its item.
GtkEntry* GetToolbarEntry(GtkToolItem* item);
// Shows a book's location in the address box: its text there is for display
// (a file name that is not UTF-8 shows U+FFFD); Return on that unchanged
// text opens the location itself, byte for byte.
void ShowAddress(GtkEntry* entry, const PPx::CFString& location);
