// What an installation gives the desktop: both programs' entries, their
// icons in the icon theme at every size, and the types of the files the
// viewer opens, the package document of an unpacked book among them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/app/ProgramIcon.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
using lt::test::ShellLine;

namespace {

TEST(DesktopEntries, InstallGivesEntriesIconsAndThePackageDocumentType) {
  const std::string prefix = lt::test::MakeTempDir("install");
  ASSERT_EQ(ShellLine(std::string("cmake --install ") + LT_BINARY_DIR +
                      " --component desktop --prefix " + prefix + " >/dev/null 2>&1; echo $?"),
            "0");
  const std::string share = prefix + "/share";
  for (const std::string name : {"leafturner", "ltlibrary"}) {
    const std::string entry = share + "/applications/" + name + ".desktop";
    ASSERT_TRUE(fs::exists(entry)) << entry;
    EXPECT_EQ(ShellLine("desktop-file-validate " + entry + " 2>&1"), "");
    const std::string text = lt::test::ReadFileBytes(entry);
    EXPECT_NE(text.find("\nIcon=" + name + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + name), std::string::npos) << text;
    for (int size : lt::app::kProgramIconSizes) {
      const std::string side = std::to_string(size);
      const std::string icon =
          share + "/icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png";
      gint w = 0, h = 0;
      EXPECT_TRUE(gdk_pixbuf_get_file_info(icon.c_str(), &w, &h)) << icon;
      EXPECT_EQ(w, size) << icon;
      EXPECT_EQ(h, size) << icon;
    }
    EXPECT_TRUE(fs::exists(share + "/icons/hicolor/scalable/apps/" + name + ".svg"));
  }

  // The viewer's entry opens a package document, which the type database
  // knows by its name; the entry's program is there (TryExec).
  const std::string bin = prefix + "/bin";
  fs::create_directories(bin);
  lt::test::WriteFileBytes(bin + "/leafturner", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin + "/leafturner", fs::perms::owner_all);
  ASSERT_EQ(
      ShellLine("update-mime-database " + share + "/mime >/dev/null 2>&1 && " +
                "update-desktop-database " + share + "/applications >/dev/null 2>&1; " + "echo $?"),
      "0");
  const std::string document = prefix + "/book.opf";
  lt::test::WriteFileBytes(document,
                           "<?xml version=\"1.0\"?>\n"
                           "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"/>\n");
  const std::string env = "env XDG_DATA_HOME=" + share + " XDG_DATA_DIRS=" + share +
                          ":/usr/share PATH=" + bin + ":/usr/bin:/bin ";
  EXPECT_EQ(ShellLine(env + "gio info -a standard::content-type " + document +
                      " 2>/dev/null | sed -n 's/^ *standard::content-type: //p'"),
            "application/oebps-package+xml");
  EXPECT_NE(ShellLine(env + "gio mime application/oebps-package+xml 2>/dev/null")
                .find("leafturner.desktop"),
            std::string::npos);
}

}  // namespace
