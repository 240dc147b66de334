// Test main: every test program runs with HOME and the XDG folders pointing
// into a fresh temporary folder, so no test reads or writes the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"

int main(int argc, char** argv) {
  lt::test::UseFreshHome();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  lt::test::RemoveFreshHome();
  return rc;
}
