// The full-screen window hides when the viewer goes to the background (no
// window of the program keeps the keyboard focus), and stays while focus
// passes to another window of the program. Focus is the display's own, so
// this test runs alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/Wait.h"
#include "viewer/app/FullScreen.h"

// Last: the X headers define names that clash with the test framework's.
#include <gdk/gdkx.h>

namespace {

void Shell(const std::string& command) {
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p)) {
    }
    pclose(p);
  }
}

TEST(FullScreenFocus, HidesWhenTheViewerGoesToTheBackground) {
  auto screen = std::make_unique<CFullScreen>(Rect{0, 0, 300, 400});
  GtkWindow* window = screen->GetSysWindow();
  screen->Show();
  gtk_window_present(window);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_window_is_active(window); }));

  // Another window of the program takes the focus: the window stays.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_window_is_active(GTK_WINDOW(other)); }));
  lt::test::TurnFor(std::chrono::milliseconds(400), lt::test::LoopTurn);
  EXPECT_TRUE(screen->IsVisible());

  // The focus leaves the program: to the root window, with the pointer
  // away from the program's windows (else the focus follows the pointer
  // into the window under it).
  GdkWindow* rootWindow = gdk_get_default_root_window();
  const int far_x = gdk_window_get_width(rootWindow) - 2,
            far_y = gdk_window_get_height(rootWindow) - 2;
  Shell("xdotool mousemove " + std::to_string(far_x) + " " + std::to_string(far_y) +
        " windowfocus " + std::to_string(gdk_x11_window_get_xid(rootWindow)));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !screen->IsVisible(); }));
  gtk_widget_destroy(other);
}

}  // namespace
