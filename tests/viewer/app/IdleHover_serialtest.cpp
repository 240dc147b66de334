// A book window under the real pointer: the hover feedback follows the
// pointer's moves, and once the pointer rests nothing polls it and the idle
// ticks stop.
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

  // A move while at rest still brings the feedback up to date.
  PointAt(g.book.left + 2, g.book.top + 2);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return ShowsCursor("sw-resize"); }));
}

}  // namespace
