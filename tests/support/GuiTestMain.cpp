// Main of the test programs that need a display: a fresh HOME and XDG
// folders, as for every test program, and GTK initialised once before any
// test runs (not when only listing them). Without a display the program
// fails at once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/TestEnv.h"

int main(int argc, char** argv) {
  lt::test::UseFreshHome();
  ::testing::InitGoogleTest(&argc, argv);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);  // no accessibility bus in tests
  if (!GTEST_FLAG_GET(list_tests) && !gtk_init_check(&argc, &argv)) {
    g_warning("these tests need a display; none could be opened");
    lt::test::RemoveFreshHome();
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  lt::test::RemoveFreshHome();
  return rc;
}
