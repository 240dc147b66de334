// User input seen by the idle timer: GDK input events count as activity.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/events/EventQueue.h"

namespace {

TEST(UserActivity, InputEventsRestartTheIdleClock) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(w);
  for (int i = 0; i < 20; ++i) lt::event::RunLoopTurn(10);
  lt::event::NoteUserActivity();
  g_usleep(150 * 1000);
  lt::event::RunLoopTurn(0);
  EXPECT_GE(lt::event::SecondsSinceUserActivity(), 0.1);

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
  key->key.keyval = GDK_KEY_a;
  gdk_event_set_device(
      key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_event_put(key);
  gdk_event_free(key);
  for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(10);
  EXPECT_LT(lt::event::SecondsSinceUserActivity(), 0.1);
  gtk_widget_destroy(w);
}

}  // namespace
