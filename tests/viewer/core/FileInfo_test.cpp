/*
 * Checks CFileInfo in two ways: as pure text handling, where paths are split and classified
 * without touching the disk, and against real files in a folder from MakeTempDir. The folder tests
 * build their trees with std::filesystem and check the outcome with it too, so creation and
 * removal are not judged by the class itself. Two kinds of outcome are kept apart: paths that
 * don't apply are ignored quietly, while an operation the system refuses throws PPx::OSError.
 */
#include "viewer/core/FileInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/PPxException.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Returning std::string makes EXPECT_EQ compare contents with the const char* values in the
// tables.
std::string U8(const PPx::CFString& s) { return s.GetUtf8(); }

// The temporary stream closes at the end of the statement, so the file is complete on return. The
// parent folder must exist; otherwise nothing is written and no error shows.
void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

// Holds a path and the parts expected from it, where an empty string means the part is absent.
struct PathParts {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
  const char* base;
};

// The last separator divides folder from name, and the last dot of the name divides base from
// extension, so the dot in the folder a.b plays no part. Without any separator, as in "page.flp",
// name and extension come back empty although the base name is still "page".
TEST(FileInfo, SplitsPathsAtEitherSeparator) {
  const PathParts cases[] = {
      {"C:\\books\\a.b\\page.flp", "C:/books/a.b", "page.flp", "flp", "page"},
      {"page.flp", "", "", "", "page"},
      {"/a/.profile", "/a", ".profile", "profile", ""},
      {"/file", "", "file", "", "file"},
      {"/a/b/", "/a/b", "", "", ""},
      {"/a/b.", "/a", "b.", "", "b"},
      {"http://host/x/y.tar.gz", "http://host/x", "y.tar.gz", "gz", "y.tar"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CFileInfo info(c.path);
    EXPECT_EQ(U8(info.GetDirPath()), c.dir);
    EXPECT_EQ(U8(info.GetFileName()), c.name);
    EXPECT_EQ(U8(info.GetExtension()), c.ext);
    EXPECT_EQ(U8(info.GetBaseName()), c.base);
  }
}

TEST(FileInfo, RemoteAndRelativeCompareExactly) {
  struct Case {
    const char* path;
    bool remote;
    bool relative;
  } cases[] = {
      {"  https://host/a", true, false},
      {"\tftp://h/x", true, false},
      {"file:///tmp/x", true, false},
      {"http://h", true, false},
      {"Https://host/a", false, true},
      {"HTTP://host/a", false, true},
      {"\\share\\x", false, false},
      {"/usr/x", false, false},
      {"C:/books", false, true},
      {"   ", false, true},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CFileInfo info(c.path);
    EXPECT_EQ(info.IsRemoteFile(), c.remote);
    EXPECT_EQ(info.IsRelative(), c.relative);
  }
}

TEST(FileInfo, SetFileIgnoresEmpty) {
  CFileInfo info("/a/b");
  // An empty path leaves the old one in place, so SetFile cannot be used to clear the object.
  info.SetFile("");
  EXPECT_EQ(U8(info.GetPath()), "/a/b");
  info.SetFile("/c");
  EXPECT_EQ(U8(info.GetPath()), "/c");
}

TEST(FileInfo, FileSystemQuestions) {
  fs::path dir = lt::test::MakeTempDir("fi");
  Touch(dir / "f.txt", "hello");
  CFileInfo file((dir / "f.txt").c_str()), folder(dir.c_str()), missing((dir / "nope").c_str()),
      empty;
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDir());
  EXPECT_EQ(file.GetFileSize(), 5u);
  EXPECT_TRUE(folder.IsDir());
  EXPECT_TRUE(folder.IsWritable());
  // A path to nothing and an object without a path must answer alike, and deleting either is a
  // quiet no-op.
  for (const CFileInfo* none : {&missing, &empty}) {
    EXPECT_FALSE(none->Exists());
    EXPECT_FALSE(none->IsDir());
    EXPECT_FALSE(none->IsWritable());
    EXPECT_EQ(none->GetFileSize(), 0u);
    EXPECT_NO_THROW(none->DeleteFile());
  }
  file.DeleteFile();
  EXPECT_FALSE(file.Exists());
  // The folder became empty when f.txt was deleted, so it needs this new file for its own deletion
  // to fail.
  Touch(dir / "g");
  EXPECT_THROW(folder.DeleteFile(), PPx::OSError);  // a folder only when empty
  EXPECT_TRUE(folder.Exists());
}

TEST(FileInfo, ForceDirectoriesCreatesOnlyMissingLevels) {
  fs::path dir = lt::test::MakeTempDir("force");
  fs::path deep = dir / "one" / "two" / "three";
  // Backslashes and surrounding blanks are normalised.
  std::string given = "  " + dir.string() + "\\one\\two\\three\t";
  CFileInfo::ForceDirectories(given.c_str());
  EXPECT_TRUE(fs::is_directory(deep));

  // Relative paths and URLs are ignored; otherwise folders named "relative" and "http:" would
  // appear in the working directory.
  CFileInfo::ForceDirectories("relative/path");
  EXPECT_FALSE(fs::exists("relative"));
  CFileInfo::ForceDirectories("http://host/x");
  EXPECT_FALSE(fs::exists("http:"));

  // A plain file stands where a folder level is needed, which is reported as an error and not
  // skipped.
  Touch(dir / "file");
  EXPECT_THROW(CFileInfo::ForceDirectories((dir / "file" / "sub").c_str()), PPx::OSError);
}

TEST(FileInfo, RemoveDirectoryNeverFollowsLinks) {
  fs::path dir = lt::test::MakeTempDir("rm");
  // This folder lies outside the one to be removed and is reached only through links at two
  // depths, so a recursive delete that followed any of them would lose its files.
  fs::path other = dir / "other";
  fs::create_directories(other / "inner");
  Touch(other / "keep.txt");
  Touch(other / "inner" / "keep2.txt");
  fs::path victim = dir / "victim";
  fs::create_directories(victim / "sub");
  Touch(victim / "sub" / "a");
  fs::create_directory_symlink(other, victim / "link");
  fs::create_directory_symlink(other, victim / "sub" / "link2");
  fs::create_symlink(other / "keep.txt", victim / "filelink");

  // A link to a folder given as the folder itself is not deleted through.
  fs::create_directory_symlink(other, dir / "alias");
  CFileInfo::RemoveDirectory((dir / "alias").c_str());
  EXPECT_TRUE(fs::exists(other / "keep.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "alias"));

  CFileInfo::RemoveDirectory((dir / "victim").c_str());
  // symlink_status looks at the entry itself, so a dangling link left under this name would still
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
  EXPECT_TRUE(fs::exists(other / "keep.txt"));
  EXPECT_TRUE(fs::exists(other / "inner" / "keep2.txt"));

  // Relative, missing and file paths do nothing.
  Touch(dir / "plain");
  CFileInfo::RemoveDirectory((dir / "plain").c_str());
  CFileInfo::RemoveDirectory((dir / "missing").c_str());
  CFileInfo::RemoveDirectory("rm");
  EXPECT_TRUE(fs::exists(dir / "plain"));
}

TEST(FileInfo, MakeFSRefResolvesByteAndWidePaths) {
  fs::path dir = lt::test::MakeTempDir("ref");
  fs::create_directories(dir / "a" / "\xE6\x9B\xB8" / "b");  // a CJK folder name
  Touch(dir / "a" / "\xE6\x9B\xB8" / "b" / "m.wav");
  Touch(dir / "plain.wav");

  FSRef ref;
  CFileInfo ascii((" " + (dir / "plain.wav").string()).c_str());
  ascii.MakeFSRefFromUnicodePath(&ref);
  // The reference holds the canonical path with links resolved, while the object keeps the
  // spelling it was given, apart from the blank in front.
  EXPECT_EQ(ref.path, fs::canonical(dir / "plain.wav").string());
  EXPECT_EQ(U8(ascii.GetPath()), (dir / "plain.wav").string());  // kept normalised

  CFileInfo wide((dir / "a" / "\xE6\x9B\xB8" / "b" / "m.wav").c_str());
  wide.MakeFSRefFromUnicodePath(&ref);
  EXPECT_EQ(ref.path, fs::canonical(dir / "a" / "\xE6\x9B\xB8" / "b" / "m.wav").string());

  // A preset value shows that a failed lookup writes nothing to the reference, so a caller must
  // not take its content as a sign of success.
  FSRef untouched{"unchanged"};
  CFileInfo missing((dir / "a" / "\xE6\x9B\xB8" / "zz" / "m.wav").c_str());
  missing.MakeFSRefFromUnicodePath(&untouched);
  EXPECT_EQ(untouched.path, "unchanged");
  CFileInfo none;
  none.MakeFSRefFromUnicodePath(&untouched);
  EXPECT_EQ(untouched.path, "unchanged");
}

}  // namespace
