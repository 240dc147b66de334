// Installing lays the resources out where the installed programs look for
// them: share/leafturner/resources beside their bin folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

TEST(ResourceInstallTest, ResourcesGoBesideTheInstalledPrograms) {
  const std::string prefix = lt::test::MakeTempDir("prefix");
  const std::string command = "cmake --install '" LT_BINARY_DIR
                              "' --component resources --prefix '" +
                              prefix + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The programs look in <their folder>/../share/leafturner/resources.
  const fs::path root = fs::path(prefix) / "share/leafturner/resources";
  for (const char* file :
       {"help/English/index.html", "ui/MenuBar.ui", "strings/English.lproj/2343.strings",
        "Badge.tiff", "Badge_mask.tiff", "AlbumBackground.jpg", "flipsnd.wav"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  // The source of the sample book and the desktop files are not resources.
  EXPECT_FALSE(fs::exists(root / "sample"));
  EXPECT_FALSE(fs::exists(root / "desktop"));
}
