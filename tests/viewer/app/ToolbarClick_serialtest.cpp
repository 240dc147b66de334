// The toolbars under the real pointer: a click on the window toolbar's
// "next" turns the sample book, and a customised book's own bar stands at
// its position code as the window system sees it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/DocumentAppFixture.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

// Last: the X headers define names that clash with the test framework's.
#include <gdk/gdkx.h>

namespace {

using lt::test::Shell;

class ToolbarClickTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    DocumentAppFixture::SetUp();
    main = app->DoNewCommand()->GetMainframe();
    gtk_widget_show(GTK_WIDGET(main->GetSysWindow()));
  }
  bool Open(const std::string& path) {
    main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    return lt::test::WaitUntil([&] { return !main->GetCurrentBookUrl().IsEmpty(); });
  }

  CMainframe* main = nullptr;
};

TEST_F(ToolbarClickTest, ClickOnNextTurnsTheSampleBook) {
  ASSERT_TRUE(Open(std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz"));
  CCustomFlipview* view = main->GetFlipView();
  GtkToolItem* next =
      FindToolbarItem(GetWindowToolbar(main->GetSysWindow()), ToolbarItemId("next"));
  ASSERT_TRUE(next);
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    return view->getLeftPageNo() == 1 && view->getRightPageNo() == 2 &&
           gtk_widget_is_sensitive(GTK_WIDGET(next));
  })) << view->getLeftPageNo()
      << "," << view->getRightPageNo();
  // The middle of the button on the screen.
  GtkWidget* top = GTK_WIDGET(main->GetSysWindow());
  int x = 0, y = 0, ox = 0, oy = 0;
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(next), &a);
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(GTK_WIDGET(next), top, a.width / 2, a.height / 2, &x, &y));
  gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
  Shell("xdotool mousemove --sync " + std::to_string(ox + x) + " " + std::to_string(oy + y) +
        " click 1");
  EXPECT_TRUE(lt::test::WaitUntil([&] {
    return view->getLeftPageNo() == 3 && view->getRightPageNo() == 4;
  })) << view->getLeftPageNo()
      << "," << view->getRightPageNo();
}

TEST_F(ToolbarClickTest, CustomisedBookShowsItsBarAtItsPosition) {
  const std::string dir = lt::test::MakeTempDir("toolbar-click");
  const std::string path = dir + "/custom.opz";
  lt::test::WriteImageBookArchive(
      path, "CustomBook", 4, 300, 400, 0, false, "",
      "<extension><customized allow=\"yes\"><toolbar float=\"yes\" size=\"1\" "
      "position=\"7\"/></customized></extension>");
  ASSERT_TRUE(Open(path));
  CCustomBtnWin* bar = nullptr;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    bar = main->GetFloatingToolbar();
    return bar && gtk_widget_get_mapped(GTK_WIDGET(bar->GetSysWindow()));
  }));
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const unsigned long xid =
      gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(bar->GetSysWindow())));
  int x = -1, y = -1, w = 0, h = 0;
  // Position code 4: centred at the bottom of the work area.
  EXPECT_TRUE(lt::test::WaitUntil([&] {
    std::string geometry = Shell("xdotool getwindowgeometry " + std::to_string(xid));
    std::sscanf(geometry.c_str() + std::min(geometry.find("Position: "), geometry.size()),
                "Position: %d,%d", &x, &y);
    std::sscanf(geometry.c_str() + std::min(geometry.find("Geometry: "), geometry.size()),
                "Geometry: %dx%d", &w, &h);
    return h == 30 && w > 0 && y == area.y + area.height - 30 && x == area.x + (area.width - w) / 2;
  })) << x
      << "," << y << " " << w << "x" << h;
  Shell("import -window root " + dir + "/custom-bar.png");
}

// The move button drags under the real pointer: a bar dropped with its
// bottom less than 10 pixels into the work area goes down to the area's top;
// one dropped lower stays where it was let go.
TEST_F(ToolbarClickTest, BarDroppedAtTheWorkAreasTopEdgeGoesToTheTop) {
  const std::string path = lt::test::MakeTempDir("toolbar-drop") + "/drop.opz";
  lt::test::WriteImageBookArchive(
      path, "DropBook", 4, 300, 400, 0, false, "",
      "<extension><customized allow=\"yes\"><toolbar float=\"yes\" size=\"0\" "
      "position=\"3\"/></customized></extension>");
  ASSERT_TRUE(Open(path));
  CCustomBtnWin* bar = nullptr;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    bar = main->GetFloatingToolbar();
    return bar && gtk_widget_get_mapped(GTK_WIDGET(bar->GetSysWindow()));
  }));
  GtkWindow* window = bar->GetSysWindow();
  GtkWidget* move = bar->GetButtonByID(CCustomBtnWin::kMoveButton);
  ASSERT_TRUE(move && gtk_widget_get_visible(move));
  GtkAllocation a{};
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    gtk_widget_get_allocation(move, &a);
    return a.width == 21;
  }));
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // Code 8: the middle of the work area's left edge.
  const int middle = area.y + (area.height - 21) / 2;
  int x = 0, y = 0;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    gtk_window_get_position(window, &x, &y);
    return y == middle;
  })) << y;

  struct Case {
    int bottomBelowTop;  // where the bar's bottom is let go
    int wantTop;
  } cases[] = {{5, area.y}, {15, area.y + 15 - 21}, {5, area.y}};
  const int px = area.x + 200, py = area.y + area.height - 40;
  for (const Case& c : cases) {
    gtk_window_get_position(window, &x, &y);
    // Pressed with the pointer well below, released where the bar's top
    // lands at the wanted height.
    Shell("xdotool mousemove --sync " + std::to_string(px) + " " + std::to_string(py));
    bar->DoMouseDown(CGPoint{a.x + a.width / 2.0, a.y + a.height / 2.0});
    const int dropTop = area.y + c.bottomBelowTop - 21;
    Shell("xdotool mousemove --sync " + std::to_string(px) + " " +
          std::to_string(py + dropTop - y));
    bar->DoTimer();  // the button is up: the drag ends here
    EXPECT_TRUE(lt::test::WaitUntil([&] {
      gtk_window_get_position(window, &x, &y);
      return y == c.wantTop;
    })) << c.bottomBelowTop
        << ": " << y;
    EXPECT_FALSE(bar->IsTimerInstalled());
  }
}

}  // namespace
