// A book window under the real pointer: the hover feedback follows the
// pointer's moves, events that move nothing under the pointer leave the
// feedback as it is, and once the pointer rests nothing polls it and the
// idle ticks stop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "tests/support/DocumentAppFixture.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

// Last: the X headers define names that clash with the test framework's.
#include <gdk/gdkx.h>

namespace {

using lt::test::Shell;

class IdleHoverTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    DocumentAppFixture::SetUp();
    main = app->DoNewCommand()->GetMainframe();
    gtk_widget_show(GTK_WIDGET(main->GetSysWindow()));
  }

  // Moves the display's pointer to view point (x, y).
  void PointAt(int x, int y) {
    GtkWidget* top = GTK_WIDGET(main->GetSysWindow());
    int tx = 0, ty = 0, ox = 0, oy = 0;
    ASSERT_TRUE(
        gtk_widget_translate_coordinates(main->GetFlipView()->GetSysView(), top, x, y, &tx, &ty));
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    Shell("xdotool mousemove --sync " + std::to_string(ox + tx) + " " + std::to_string(oy + ty));
  }

  bool ShowsCursor(const char* name) {
    GdkWindow* gw = gtk_widget_get_window(main->GetFlipView()->GetSysView());
    GdkCursor* shown = gdk_window_get_cursor(gw);
    GdkCursor* expected = gdk_cursor_new_from_name(gdk_window_get_display(gw), name);
    const bool same = expected && shown == expected;
    if (expected) g_object_unref(expected);
    return same;
  }

  // Hands the view's window the crossing and configure events GDK gives it
  // when a popup or a menu maps over the pointer and goes again, or when
  // the window is restacked: the pointer stays where it is.
  void EventsThatMoveNothing() {
    GtkWidget* widget = main->GetFlipView()->GetSysView();
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(main->GetSysWindow()));
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    double x = 0, y = 0, rx = 0, ry = 0;
    gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
    gdk_window_get_device_position_double(gdk_get_default_root_window(), pointer, &rx, &ry,
                                          nullptr);
    for (GdkEventType type : {GDK_LEAVE_NOTIFY, GDK_ENTER_NOTIFY}) {
      GdkEvent* e = gdk_event_new(type);
      e->crossing.window = GDK_WINDOW(g_object_ref(window));
      e->crossing.x = x;
      e->crossing.y = y;
      e->crossing.x_root = rx;
      e->crossing.y_root = ry;
      e->crossing.mode = GDK_CROSSING_NORMAL;
      e->crossing.detail = GDK_NOTIFY_NONLINEAR;
      gdk_event_set_device(e, pointer);
      gdk_event_put(e);
      gdk_event_free(e);
    }
    GdkEvent* e = gdk_event_new(GDK_CONFIGURE);
    e->configure.window = GDK_WINDOW(g_object_ref(top));
    gdk_window_get_position(top, &e->configure.x, &e->configure.y);
    e->configure.width = gdk_window_get_width(top);
    e->configure.height = gdk_window_get_height(top);
    gdk_event_put(e);
    gdk_event_free(e);
  }

  CMainframe* main = nullptr;
};

TEST_F(IdleHoverTest, HoverFollowsThePointerAndNothingPollsItAtRest) {
  main->OpenExistingFile(
      PPx::CFString::FromUtf8(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz"), "", "",
      "", "");
  CCustomFlipview* view = main->GetFlipView();
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    return view->getLeftPageNo() == 1 && view->getRightPageNo() == 2 && !view->IsFlipping() &&
           view->HoverOn();
  })) << view->getLeftPageNo()
      << "," << view->getRightPageNo() << " flipping " << view->IsFlipping() << " hover "
      << view->HoverOn();
  Shell("xdotool windowactivate --sync " +
        std::to_string(
            gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(main->GetSysWindow())))) +
        " 2>/dev/null");
  const auto& g = view->getGeometry();
  // Over the bottom right hold corner: the grab cursor, with no click.
  PointAt(g.book.right - 3, g.book.bottom - 3);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return ShowsCursor("se-resize"); }));
  // Into the page: the corner's cursor goes.
  PointAt((g.rightPage.left + g.rightPage.right) / 2, (g.rightPage.top + g.rightPage.bottom) / 2);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !ShowsCursor("se-resize"); }));

  // The pointer rests: no hover update is due, and the idle ticks stop.
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !view->HoverDue() && !app->IsIdleTimerRunning(); }));
  lt::test::TurnFor(std::chrono::milliseconds(1500), lt::test::LoopTurn);
  EXPECT_FALSE(view->HoverDue());
  EXPECT_FALSE(app->IsIdleTimerRunning());

  // Feedback set since the last update (by a click's outcome, or by hand as
  // here) stays through events that moved nothing under the pointer: each
  // asks for an update, which finds the pointer where it was.
  const CGPoint corner{double(g.book.right - 3), double(g.book.bottom - 3)};
  view->UpdateCursor(corner);
  ASSERT_TRUE(ShowsCursor("se-resize"));
  EventsThatMoveNothing();
  EXPECT_TRUE(lt::test::WaitUntil([&] { return view->HoverDue(); }));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !view->HoverDue(); }));
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_TRUE(ShowsCursor("se-resize"));

  // A move while at rest still brings the feedback up to date.
  PointAt(g.book.left + 2, g.book.top + 2);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return ShowsCursor("sw-resize"); }));
}

}  // namespace
