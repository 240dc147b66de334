// The panels' automatic close against the display's real pointer (xdotool):
// a panel never hovered goes after 10 s; one under the pointer stays and
// goes within 10 s of the pointer leaving it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>

#include "library/LibraryPrefs.h"
#include "library/app/DownloadNotification.h"
#include "platform/Preferences.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Wait.h"

using lt::library::Downloadable;
using lt::library::DownloadNotification;
using Clock = std::chrono::steady_clock;

namespace {

using lt::test::Shell;

// With --sync, xdotool returns once the pointer has moved, so the code after the call can rely on
// its new place.
void MovePointer(int x, int y) {
  Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

class NotificationPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unlink(lt::prefs::DomainFile(lt::library::kLibraryDomain).c_str());
    // Parks the pointer in the screen's corner first, so that the panel does not open under it.
    MovePointer(0, 0);
    notification = std::make_unique<DownloadNotification>(DownloadNotification::Host{});
    Downloadable offer;
    offer.bookURL = "http://127.0.0.1:9/a.opz";
    offer.bookTitle = "A";
    notification->showDownloadable({offer});
    // Taken before the wait for the window, so the 12 s bound in the first test also counts the
    // time the panel needs to appear.
    opened = Clock::now();
    panel = notification->notificationPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(lt::test::Pump([&] {
      GdkWindow* w = gtk_widget_get_window(panel);
      return w && gdk_window_is_viewable(w);
    }));
  }
  void TearDown() override {
    MovePointer(0, 0);
    notification.reset();
    // Runs what is still queued in the main context, so none of it fires during the next test.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  bool Gone() const { return notification->notificationPanel() == nullptr; }

  std::unique_ptr<DownloadNotification> notification;
  GtkWidget* panel = nullptr;
  Clock::time_point opened;
};

TEST_F(NotificationPointerTest, PanelNeverHoveredGoesAfterTenSeconds) {
  // One second short of the limit; the Pump below then gives the close 5 s more to happen.
  lt::test::TurnFor(std::chrono::milliseconds(9000), lt::test::ContextTurn);
  EXPECT_FALSE(Gone());
  ASSERT_TRUE(lt::test::Pump([&] { return Gone(); }, std::chrono::seconds(5)));
  EXPECT_LT(Clock::now() - opened, std::chrono::milliseconds(12000));
  EXPECT_TRUE(notification->finishNotify());
}

TEST_F(NotificationPointerTest, PanelUnderThePointerStaysUntilItLeaves) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(panel), &ox, &oy);
  // The window's origin and xdotool's target are both screen coordinates, so the offsets put the
  // pointer inside the panel.
  MovePointer(ox + 110, oy + 30);
  // Past its first 10 s, and past a second turn of the timer.
  lt::test::TurnFor(std::chrono::milliseconds(21000), lt::test::ContextTurn);
  ASSERT_FALSE(Gone());
  MovePointer(0, 0);
  const auto left = Clock::now();
  // Waits longer than the bound below, so a close after 11 s is reported as late and not as
  // missing.
  ASSERT_TRUE(lt::test::Pump([&] { return Gone(); }, std::chrono::seconds(13)));
  EXPECT_LE(Clock::now() - left, std::chrono::milliseconds(10500));
}

}  // namespace
