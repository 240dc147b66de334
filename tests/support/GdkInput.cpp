/*
 * Makes GDK events by hand and delivers them by one of three routes: straight to a widget, through
 * gtk_main_do_event, or onto GDK's queue. The first skips GTK's choice of target, the second
 * applies grabs and focus, and the third waits until the main loop takes the event. Clicks at a
 * screen point first search the GDK window tree, then convert the point to the found window's
 * coordinates. The windows used must already exist, so widgets have to be realized before input is
 * sent.
 */
#include "tests/support/GdkInput.h"

#include <chrono>
#include <initializer_list>

#include "tests/support/Wait.h"

namespace lt::test {
namespace {

GdkDevice* Pointer(GdkWindow* window) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
}

GdkEvent* NewKeyEvent(GdkWindow* window, guint keyval, GdkEventType type = GDK_KEY_PRESS) {
  GdkEvent* event = gdk_event_new(type);
  // The event owns a reference to its window, which gdk_event_free drops; without the extra one
  // here the window would lose a reference it still needs.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.keyval = keyval;
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
  return event;
}

// The topmost visible descendant of `w` containing screen point (x, y).
GdkWindow* WindowAt(GdkWindow* w, int x, int y) {
  // GDK lists children topmost first, so the first hit is the one on top. The peeked list belongs
  // to GDK and must not be freed.
  for (GList* l = gdk_window_peek_children(w); l; l = l->next) {
    auto* c = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(c)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_origin(c, &cx, &cy);
    // The bounds are half open: a child at 100 with width 50 takes x from 100 to 149, so adjoining
    // windows do not both match.
    if (x >= cx && y >= cy && x < cx + gdk_window_get_width(c) && y < cy + gdk_window_get_height(c))
      return WindowAt(c, x, y);
  }
  // No visible child holds the point, so the window itself is the answer. The starting window's
  // own bounds are not tested, so a point outside it also ends here.
  return w;
}

GtkWidget* WidgetOf(GdkWindow* w) {
  gpointer data = nullptr;
  // GTK keeps the owning widget in the user data of a GDK window.
  gdk_window_get_user_data(w, &data);
  return data ? GTK_WIDGET(data) : nullptr;
}

}  // namespace

// Any type other than a motion is filled in as a button event, so pass only the types that use
// that layout.
GdkEvent* NewPointerEvent(GdkEventType type, GdkWindow* window, int x, int y, guint button) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  GdkEvent* ev = gdk_event_new(type);
  if (type == GDK_MOTION_NOTIFY) {
    ev->motion.window = GDK_WINDOW(g_object_ref(window));
    ev->motion.send_event = TRUE;
    ev->motion.time = GDK_CURRENT_TIME;
    ev->motion.x = x;
    ev->motion.y = y;
    ev->motion.x_root = ox + x;
    ev->motion.y_root = oy + y;
  } else {
    ev->button.window = GDK_WINDOW(g_object_ref(window));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.x_root = ox + x;
    ev->button.y_root = oy + y;
    ev->button.button = button;
  }
  gdk_event_set_device(ev, Pointer(window));
  return ev;
}

bool SendPointer(GtkWidget* widget, GdkEventType type, int x, int y, guint button) {
  GdkEvent* ev = NewPointerEvent(type, gtk_widget_get_window(widget), x, y, button);
  // This runs the widget's own handlers directly, so a grab held elsewhere does not redirect the
  // event.
  const bool handled = gtk_widget_event(widget, ev);
  gdk_event_free(ev);
  return handled;
}

void ClickWindow(GdkWindow* window, int x, int y, guint button) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* ev = NewPointerEvent(type, window, x, y, button);
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
}

GtkWidget* WidgetAt(GtkWindow* top, int x, int y) {
  return WidgetOf(WindowAt(gtk_widget_get_window(GTK_WIDGET(top)), x, y));
}

GtkWidget* ClickAt(GtkWindow* top, int x, int y, guint button) {
  GdkWindow* w = WindowAt(gtk_widget_get_window(GTK_WIDGET(top)), x, y);
  int ox = 0, oy = 0;
  gdk_window_get_origin(w, &ox, &oy);
  // Screen to window coordinates: with the origin at 300, a click at x 320 becomes 20.
  ClickWindow(w, x - ox, y - oy, button);
  return WidgetOf(w);
}

bool PressKey(GtkWidget* widget, guint keyval) {
  GdkEvent* ev = NewKeyEvent(gtk_widget_get_window(widget), keyval);
  const bool handled = gtk_widget_event(widget, ev);
  gdk_event_free(ev);
  return handled;
}

bool ReleaseKey(GtkWidget* widget, guint keyval) {
  GdkEvent* ev = NewKeyEvent(gtk_widget_get_window(widget), keyval, GDK_KEY_RELEASE);
  const bool handled = gtk_widget_event(widget, ev);
  gdk_event_free(ev);
  return handled;
}

// A key event with the key's hardware code and group, as the display reports it.
GdkEvent* NewHardwareKeyEvent(GdkWindow* window, guint keyval, GdkEventType type) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)),
                                    keyval, &keys, &n);
  GdkEvent* ev = NewKeyEvent(window, keyval, type);
  // A key value missing from the keymap leaves the code and group at zero, and the event is still
  // sent. Of several matching keys the first is used.
  if (n > 0) {
    ev->key.hardware_keycode = guint16(keys[0].keycode);
    ev->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  return ev;
}

void SendKey(GtkWidget* window, GdkEventType type, guint keyval, GdkModifierType state) {
  GdkEvent* ev = NewHardwareKeyEvent(gtk_widget_get_window(window), keyval, type);
  ev->key.state = state;
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

void TypeKey(GtkWidget* window, guint keyval, GdkModifierType state) {
  SendKey(window, GDK_KEY_PRESS, keyval, state);
  SendKey(window, GDK_KEY_RELEASE, keyval, state);
}

void PutKey(GdkWindow* window, guint keyval, GdkEventType type) {
  GdkEvent* ev = NewHardwareKeyEvent(window, keyval, type);
  // The queue receives a copy, so this event is still ours to free.
  gdk_event_put(ev);
  gdk_event_free(ev);
}

bool PopsUp(GtkWidget* menu, const std::function<void()>& open) {
  // The menu may need several tries, so open() must be fit to call repeatedly.
  return WaitUntil([&] { return bool(gtk_widget_get_visible(menu)); }, kWaitDeadline,
                   [&] {
                     open();
                     // A refused grab leaves the menu hidden at once; give a shown one a
                     // moment before trying again.
                     WaitUntil([&] { return bool(gtk_widget_get_visible(menu)); },
                               std::chrono::milliseconds(100), ContextTurn);
                   });
}

}  // namespace lt::test
