// Synthetic GDK input for gui tests: button presses, releases, motions and
// key presses made as the X server would report them, delivered to one
// widget or through GTK's own dispatch. They never move the display's shared
// pointer, so tests running side by side on one display cannot take each
// other's input.
#pragma once
#include <gtk/gtk.h>

#include <functional>

namespace lt::test {

// A button press or release (GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE) or a motion
// (GDK_MOTION_NOTIFY) at (x, y) in `window`'s coordinates; the screen
// coordinates follow from the window's origin. Free it with gdk_event_free.
GdkEvent* NewPointerEvent(GdkEventType type, GdkWindow* window, int x, int y, guint button = 1);

// Delivers a pointer event to `widget` at (x, y) of its window; returns
// whether a handler took it.
bool SendPointer(GtkWidget* widget, GdkEventType type, int x, int y, guint button = 1);

// A press and a release at (x, y) of `window`, through gtk_main_do_event (GTK
// finds the widget, grabs and menus included).
void ClickWindow(GdkWindow* window, int x, int y, guint button = 1);

// The widget whose GDK window an X pointer event at screen point (x, y) lands
// in: the topmost visible window under `top`'s containing it, searched the way
// GDK routes pointer events (input-only windows included, such as an entry's
// icon); null where the window has no widget.
GtkWidget* WidgetAt(GtkWindow* top, int x, int y);

// A press and a release at screen point (x, y), delivered to the window
// WidgetAt finds as ClickWindow does; returns that window's widget.
GtkWidget* ClickAt(GtkWindow* top, int x, int y, guint button = 1);

// A key press delivered to `widget`; returns whether a handler took it.
bool PressKey(GtkWidget* widget, guint keyval);
// The same for a key release.
bool ReleaseKey(GtkWidget* widget, guint keyval);

// A press and a release of a key, with modifiers `state`, as the display
// delivers them to the top-level `window` (with the key's hardware code, which
// key bindings and key equivalents look up), through GTK's own dispatch to
// the window's focus.
void TypeKey(GtkWidget* window, guint keyval, GdkModifierType state = GdkModifierType(0));
// One half of that: a press (GDK_KEY_PRESS) or a release (GDK_KEY_RELEASE)
// alone, as when a key went down in another window.
void SendKey(GtkWidget* window, GdkEventType type, guint keyval,
             GdkModifierType state = GdkModifierType(0));

// A key press (or, with type GDK_KEY_RELEASE, a release) put on GDK's queue
// for `window` with the key's hardware code, as if it came from the X server.
void PutKey(GdkWindow* window, guint keyval, GdkEventType type = GDK_KEY_PRESS);

// Calls open() until `menu` is on screen or the wait deadline has passed;
// returns whether it showed. A menu shows only when its pointer grab
// succeeds, and another test on the same display may hold the grab for a
// while, so one try is not enough.
bool PopsUp(GtkWidget* menu, const std::function<void()>& open);

}  // namespace lt::test
