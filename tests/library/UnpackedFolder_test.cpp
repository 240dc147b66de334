// The unpack folder as the library manager clears and moves it: folders in
// use stay with their lock files, links are never followed, overlapping
// folders are refused, and a move to another file system keeps everything.
#include "library/app/UnpackedFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/FolderLock.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;
namespace unpacked = lt::library::unpacked;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

// Writes a file, making its folders first.
void Write(const std::string& path, const std::string& bytes) {
  // An existing folder is no error here, so one book can be given several files.
  fs::create_directories(fs::path(path).parent_path());
  WriteFileBytes(path, bytes);
}

// A book folder with a file, and its lock file; marked in use when asked.
void Book(const std::string& opz, const std::string& name, bool inUse) {
  // The paths are joined as plain text, so opz has to end in a slash. The lock file lies beside
  // the book's folder, which makes each book two entries of the unpack folder.
  Write(opz + name + "/book.opf", name);
  Write(opz + name + ".lock", inUse ? "1" : "0");
  if (inUse) {
    ASSERT_TRUE(lt::fs::SetFolderLocked(opz + name, true));
  }
}

TEST(UnpackedFolder, OverlapIsJudgedByRealPaths) {
  const std::string base = lt::test::MakeTempDir("overlap");
  fs::create_directories(base + "/t/OPZ");
  // alias/OPZ and t/OPZ are now one folder under two spellings, which a comparison of the texts
  // would take for two.
  fs::create_directory_symlink(base + "/t", base + "/alias");
  struct Case {
    std::string a, b;
    bool overlap;
  };
  // Overlap means the same folder or one inside the other, whichever comes first. OPZ2 merely
  // begins with the same letters as OPZ and is a sibling. The inner, deeper and u folders are
  // never made, so a path that does not exist must be judged too.
  for (const Case& c : {Case{base + "/t/OPZ/", base + "/t/OPZ/inner/OPZ/", true},
                        {base + "/t/OPZ/", base + "/alias/OPZ/", true},
                        {base + "/t/OPZ/deeper/OPZ/", base + "/t/OPZ/", true},
                        {base + "/t/OPZ/", base + "/t/OPZ2/", false},
                        {base + "/t/OPZ/", base + "/u/OPZ/", false}})
    EXPECT_EQ(unpacked::Overlap(c.a, c.b), c.overlap) << c.a << " " << c.b;
}

TEST(UnpackedFolder, MoveKeepsBooksInUseAndRefusesOverlaps) {
  const std::string base = lt::test::MakeTempDir("move");
  const std::string from = base + "/old/OPZ/", to = base + "/new/OPZ/";
  Book(from, "Closed", false);
  Book(from, "Open", true);
  // The target's parent is made but not its OPZ folder, which the move has to create.
  fs::create_directories(base + "/new");

  // The target would lie inside the source. The refusal must come before any folder is made, or
  // inner would be left behind.
  EXPECT_EQ(unpacked::Move(from, from + "inner/").moved, 0u);
  EXPECT_FALSE(fs::exists(from + "inner"));

  // The source has four entries: Closed, Closed.lock, Open and Open.lock. A lock file counts like
  // its book, so two move and two are in use, and the source stays because it is not empty.
  const unpacked::MoveReport report = unpacked::Move(from, to);
  EXPECT_EQ(report.moved, 2u);
  EXPECT_EQ(report.inUse, 2u);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_FALSE(report.sourceRemoved);
  EXPECT_EQ(ReadFileBytes(to + "Closed/book.opf"), "Closed");
  EXPECT_TRUE(fs::exists(to + "Closed.lock"));
  EXPECT_EQ(ReadFileBytes(from + "Open/book.opf"), "Open");
  EXPECT_TRUE(fs::exists(from + "Open.lock"));
  EXPECT_TRUE(lt::fs::IsFolderLocked(from + "Open"));

  // Once the book is closed the rest follows, and the old folder goes.
  ASSERT_TRUE(lt::fs::SetFolderLocked(from + "Open", false));
  // The target exists by now and holds Closed, so this move has to add Open and its lock file to
  // it.
  const unpacked::MoveReport rest = unpacked::Move(from, to);
  EXPECT_EQ(rest.moved, 2u);
  EXPECT_TRUE(rest.sourceRemoved);
  EXPECT_FALSE(fs::exists(base + "/old/OPZ"));
  EXPECT_EQ(ReadFileBytes(to + "Open/book.opf"), "Open");

  // Nothing in use: one rename; a link moves as a link.
  const std::string third = base + "/third/OPZ/";
  fs::create_directories(base + "/third");
  fs::create_directory_symlink(base + "/third", to + "Link");
  const unpacked::MoveReport whole = unpacked::Move(to, third);
  EXPECT_TRUE(whole.sourceRemoved);
  EXPECT_TRUE(fs::is_symlink(third + "Link"));
  EXPECT_EQ(ReadFileBytes(third + "Closed/book.opf"), "Closed");
}

TEST(UnpackedFolder, MoveToAnotherFileSystemCopiesWhole) {
  struct stat tmp, shm;
  const std::string base = lt::test::MakeTempDir("xdev");
  // A rename cannot cross file systems, so different device numbers are needed to reach the
  // copying path.
  if (::stat(base.c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system";
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char other[] = "/dev/shm/lt-xdev-XXXXXX";
  ASSERT_TRUE(::mkdtemp(other));
  const std::string from = base + "/OPZ/", to = std::string(other) + "/OPZ/";
  Book(from, "Closed", false);
  Book(from, "Open", true);
  Write(from + "Closed/images/p1.jpg", std::string(100000, 'x'));
  const unpacked::MoveReport report = unpacked::Move(from, to);
  // Closed counts once however many files are below it; its lock file is the second.
  EXPECT_EQ(report.moved, 2u);
  EXPECT_EQ(report.failed, 0u);
  EXPECT_EQ(ReadFileBytes(to + "Closed/images/p1.jpg").size(), 100000u);
  EXPECT_FALSE(fs::exists(from + "Closed"));
  EXPECT_TRUE(fs::exists(from + "Open/book.opf"));
  fs::remove_all(other);
}

TEST(UnpackedFolder, ClearFollowsNoLinkAndKeepsBooksInUse) {
  const std::string base = lt::test::MakeTempDir("clear");
  const std::string opz = base + "/OPZ/";
  Book(opz, "Closed", false);
  Book(opz, "Open", true);
  Write(base + "/outside/keep.txt", "keep");
  fs::create_directory_symlink(base + "/outside", opz + "Link");
  // Of the five entries Closed, its lock file and the link go, while Open and its lock file stay.
  EXPECT_EQ(unpacked::Clear(opz), 2u);
  EXPECT_FALSE(fs::exists(opz + "Closed"));
  EXPECT_FALSE(fs::exists(opz + "Closed.lock"));
  // symlink_status looks at the link itself, where a plain exists would answer for the folder it
  // leads to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(opz + "Link")));
  EXPECT_EQ(ReadFileBytes(base + "/outside/keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(opz + "Open/book.opf"));
  EXPECT_TRUE(fs::exists(opz + "Open.lock"));

  // A linked unpack folder is not entered.
  fs::create_directory_symlink(base + "/outside", base + "/LinkedOPZ");
  // With a slash at the end the system resolves the link even when asked about the link itself, so
  // the check has to cope with that slash.
  EXPECT_EQ(unpacked::Clear(base + "/LinkedOPZ/"), 0u);
  EXPECT_EQ(ReadFileBytes(base + "/outside/keep.txt"), "keep");
}

}  // namespace
