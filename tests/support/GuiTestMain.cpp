// Main of the test programs that need a display: a fresh HOME and XDG
// folders, as for every test program, and GTK initialised once before any
// test runs (not when only listing them). A display server under load may
// refuse a connection for a moment, so opening it is retried up to the usual
// deadline; without a display the program then fails. Threads may use the
// display connection, as in the viewer.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/PortPreparation.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

int main(int argc, char** argv) {
  // As the viewer does: threads other than the main one may use the display.
  lt::gfx::AllowDisplayThreads();
  lt::test::UseFreshHome();
  ::testing::InitGoogleTest(&argc, argv);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);  // no accessibility bus in tests
  // As the viewer does: no GL. GDK reads the setting once, at its start; it
  // would otherwise load the GL driver for every display a test opens, and
  // unload it, with what it allocated, when the display closes.
  const bool skipGl = !g_getenv("GDK_GL");
  if (skipGl) g_setenv("GDK_GL", "disable", TRUE);
  if (!GTEST_FLAG_GET(list_tests) &&
      !lt::test::WaitUntil([&] { return gtk_init_check(&argc, &argv); }, lt::test::kWaitDeadline,
                           [] { g_usleep(100 * 1000); })) {
    g_warning("these tests need a display; none could be opened");
    lt::test::RemoveFreshHome();
    return 1;
  }
  if (skipGl) g_unsetenv("GDK_GL");  // programs the tests start decide for themselves
  int rc = RUN_ALL_TESTS();
  lt::test::RemoveFreshHome();
  return rc;
}
