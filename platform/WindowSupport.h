// What a GTK top-level window offers the views inside it: a root widget (a
// GtkFixed) that holds them, a port over a backing surface the size of that
// root that views draw into, and the window's event target.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

#include "platform/GraphicsTypes.h"
#include "platform/Port.h"

namespace PPx {
class EventTarget;
}

namespace lt::gfx {

// The widget whose coordinates are the window's coordinates. Made (a
// GtkFixed, the window's child) on first use when none was set.
GtkWidget* GetWindowRootWidget(WindowRef window);
// A window with a layout of its own names the widget that holds its views.
void SetWindowRootWidget(WindowRef window, GtkWidget* root);

// The window's port. Its surface follows the root widget's size (contents
// kept where they fit); null for a null window.
GrafPtr GetWindowPort(WindowRef window);
// The window's port as it is, whatever the window's size; null when the
// window has none yet.
GrafPtr CurrentWindowPort(WindowRef window);

// The window's event target: the one set with SetWindowEventTarget, else a
// plain target made on first use and kept until the window is destroyed.
// Its parent is the application target.
PPx::EventTarget* GetWindowEventTarget(WindowRef window);
void SetWindowEventTarget(WindowRef window, PPx::EventTarget* target);

// The work area of the main screen (the primary monitor, else the first):
// where a book window opens, over the whole of it. False without a display
// or monitor.
bool GetMainWorkArea(GdkRectangle* area);

// Position of the root widget's top-left corner on the screen.
bool GetWindowContentOrigin(WindowRef window, int* x, int* y);

// A GDK event's keyboard state as mouse events carry it: Control works as
// the command key (0x0100), Shift 0x0200, Caps Lock 0x0400, Alt as the
// option key (0x0800).
std::uint32_t MouseModifiers(guint state);
// True when the window's focus widget is a text field (an entry, a spin
// button, a text view): the keys that edit text are then the field's.
bool FocusIsTextField(GtkWindow* window);

// A GDK button number as mouse events number buttons: 1 primary,
// 2 secondary (right), 3 tertiary (middle).
std::uint16_t MouseButton(guint button);

// Paints at once what windows have queued for drawing, without dispatching
// any event: for a main thread that waits for another thread's frames.
// Nothing without an open display.
void PaintQueuedNow();

// Calls done once, on the main loop, when the next frame of widget's window
// has been painted (the paint phase of its frame clock has ended). False,
// and done is never called, when the widget is not on the screen; nor is it
// called when the window goes before its next frame.
bool AfterNextPaint(GtkWidget* widget, std::function<void()> done);

}  // namespace lt::gfx
