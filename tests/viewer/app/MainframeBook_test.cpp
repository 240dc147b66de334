// Typed addresses, the lock file beside an unpacked book folder, and what
// program start clears in the OPZ work folder and the cache folder, only
// when no other viewer runs on the home folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BookLimits.h"
#include "platform/FolderLock.h"
#include "platform/RunLock.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentMain.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/ExtractBook.h"

namespace fs = std::filesystem;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

// Whether the file system under dir keeps user attributes (the locked mark).
bool MarksWork(const std::string& dir) {
  std::string probe = dir + "/probe";
  fs::create_directories(probe);
  bool ok = lt::fs::SetFolderLocked(probe, true);
  fs::remove(probe);
  return ok;
}

CFAString Text(const std::string& utf8) { return CFAString(PPx::CFString::FromUtf8(utf8)); }

TEST(CheckAddressBarFileName, WebLikeAddressesBecomeHttpUrls) {
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"WWW.x.org/b.opf", "http://WWW.x.org/b.opf"},
      {"  www.x.org/b.opf\t", "http://www.x.org/b.opf"},  // stripped when prefixed
      {"Books/b.opf", "http://Books/b.opf"},
      {"/home/u/b.opf", "/home/u/b.opf"},
      {"  /home/u/b.opf", "  /home/u/b.opf"},  // left as it was, unstripped
      {"file:///home/u/b.opf", "file:///home/u/b.opf"},
      {"FILE:/x/b.opf", "FILE:/x/b.opf"},
      {"http://x.org/b.opz", "http://x.org/b.opz"},
      {"https://x.org/b.opz", "https://x.org/b.opz"},
      {"", ""},
  };
  for (const auto& c : cases) {
    PPx::CFString path(c.typed);
    CMainframe::CheckAddressBarFileName(path);
    EXPECT_EQ(path.GetUtf8(), c.expected) << "typed: '" << c.typed << "'";
  }
}

class LockFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = lt::test::MakeTempDir("opz");
    book = work + "/Book";
    fs::create_directories(book);
    package = book + "/Book.opf";
    WriteFileBytes(package, "<package/>");
  }
  std::string LockText() { return ReadFileBytes(book + ".lock"); }
  std::string work, book, package;
};

TEST_F(LockFolderTest, CountsWindowsAndMarksTheFolderWhileAnyHasIt) {
  const bool marks = MarksWork(work);
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 1);
  EXPECT_EQ(LockText(), "1");
  if (marks) {
    EXPECT_TRUE(lt::fs::IsFolderLocked(book));
  }
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 2);
  EXPECT_EQ(LockText(), "2");
  if (marks) {
    EXPECT_TRUE(lt::fs::IsFolderLocked(book));
  }
  EXPECT_EQ(CMainframe::LockFolder(Text(package), false), 1);
  if (marks) {
    EXPECT_TRUE(lt::fs::IsFolderLocked(book)) << "one window still has the folder";
  }
  EXPECT_EQ(CMainframe::LockFolder(Text(package), false), 0);
  EXPECT_EQ(LockText(), "0");
  EXPECT_FALSE(lt::fs::IsFolderLocked(book));
}

TEST_F(LockFolderTest, NeverCountsBelowZero) {
  EXPECT_EQ(CMainframe::LockFolder(Text(package), false), 0) << "no lock file yet";
  EXPECT_EQ(LockText(), "0");
  WriteFileBytes(book + ".lock", "-5");  // left by an older writer
  EXPECT_EQ(CMainframe::LockFolder(Text(package), false), 0);
  EXPECT_EQ(LockText(), "0");
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 1);
  WriteFileBytes(book + ".lock", "7 windows");
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 8) << "the leading number counts";
  EXPECT_EQ(LockText(), "8");
}

TEST_F(LockFolderTest, PathsWithoutAFolderCountNothing) {
  EXPECT_EQ(CMainframe::LockFolder("Book.opf", true), 0);
  EXPECT_EQ(CMainframe::LockFolder(Text(work + "/Missing/Book.opf"), true), 0);
  EXPECT_FALSE(fs::exists(work + "/Missing.lock"));
  // A lock file that is a link is not written through.
  fs::create_symlink(work + "/elsewhere", book + ".lock");
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 0);
  EXPECT_FALSE(fs::exists(work + "/elsewhere"));
}

// Another process keeps the lock file locked (stopped or stuck): the count
// is given up after its deadline, changed in neither direction, and had
// again once the file is free.
TEST_F(LockFolderTest, AFileLockKeptElsewhereIsWaitedForOnlyUntilTheDeadline) {
  ASSERT_EQ(CMainframe::LockFolder(Text(package), true), 1);
  const int other = ::open((book + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  // Let go long after the deadline, or as soon as the count gave up.
  std::promise<void> gaveUp;
  std::thread keeper([&other, done = gaveUp.get_future()] {
    done.wait_for(std::chrono::milliseconds(CMainframe::kFolderCountWaitMs * 5));
    ::flock(other, LOCK_UN);
  });
  const int counted = CMainframe::LockFolder(Text(package), true);
  const int uncounted = CMainframe::LockFolder(Text(package), false);
  gaveUp.set_value();
  keeper.join();
  ::close(other);
  EXPECT_EQ(counted, -1);
  EXPECT_EQ(uncounted, -1);
  EXPECT_EQ(LockText(), "1");
  EXPECT_EQ(CMainframe::LockFolder(Text(package), true), 2);
}

TEST(ClearDeadLock, UnlocksBookFoldersAndDeletesLockFilesAndDeadUnpacks) {
  std::string work = OpzWorkFolder();
  fs::create_directories(work + "Kept/images");
  WriteFileBytes(work + "Kept/Kept.opf", "<package/>");
  WriteFileBytes(work + "Kept.lock", "3");
  lt::fs::SetFolderLocked(work + "Kept", true);
  WriteFileBytes(work + "stray.txt", "x");
  // A killed unpack's hidden folders, and something that only looks similar.
  fs::create_directories(work + ".Kept.unpack-a1B2c3/images");
  fs::create_directories(work + ".Kept.unpack-Zz9yY8.old");
  fs::create_directories(work + ".hidden-notes");
  // A link to a folder elsewhere: the link goes, the folder stays.
  std::string outside = lt::test::MakeTempDir("outside");
  WriteFileBytes(outside + "/keep.txt", "x");
  fs::create_symlink(outside, work + "link");
  // A book not opened for longer than the unpacked cache keeps one.
  fs::create_directories(work + "Stale/images");
  WriteFileBytes(work + "Stale/Stale.opf", "<package/>");
  const std::time_t opened = std::time(nullptr) - lt::limits::kUnpackedCacheMaxAgeSeconds - 60;
  timespec times[2] = {{opened, 0}, {opened, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, (work + "Stale").c_str(), times, AT_SYMLINK_NOFOLLOW));

  ClearDeadLock();

  EXPECT_TRUE(fs::exists(work + "Kept/Kept.opf")) << "the unpacked book stays";
  EXPECT_FALSE(lt::fs::IsFolderLocked(work + "Kept"));
  EXPECT_FALSE(fs::exists(work + "Kept.lock"));
  EXPECT_FALSE(fs::exists(work + "stray.txt"));
  // The dead unpacks go on a thread of their own.
  EXPECT_TRUE(lt::test::WaitUntil(
      [&] {
        return !fs::exists(work + ".Kept.unpack-a1B2c3") &&
               !fs::exists(work + ".Kept.unpack-Zz9yY8.old") &&
               ExtractBook::StaleWorkFolders(work).empty();
      },
      lt::test::kWaitDeadline, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
  EXPECT_FALSE(fs::exists(work + "Stale")) << "an unpacked book past its age stays";
  EXPECT_TRUE(fs::exists(work + ".hidden-notes"));
  EXPECT_FALSE(fs::symlink_status(work + "link").type() == fs::file_type::symlink);
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
}

// Deleting a killed unpack's folders can take minutes on a slow disk: the
// start does not wait for it. The deletion here is held until the call has
// returned (or a deadline has passed).
std::atomic<bool> g_clearReturned{false}, g_removedBeforeReturn{false};
std::atomic<int> g_removed{0};
void RemoveOnceClearReturned(const std::string& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g_clearReturned && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!g_clearReturned) g_removedBeforeReturn = true;
  fs::remove_all(folder);
  ++g_removed;
}

TEST(ClearDeadLock, DoesNotWaitForTheDeadUnpacksToBeDeleted) {
  std::string work = OpzWorkFolder();
  fs::create_directories(work + ".Slow.unpack-Qw3rT5/deep/er");
  struct Restore {
    ~Restore() { SetStaleFolderRemover(nullptr); }
  } restore;
  g_clearReturned = g_removedBeforeReturn = false;
  g_removed = 0;
  SetStaleFolderRemover(&RemoveOnceClearReturned);
  ClearDeadLock();
  g_clearReturned = true;
  EXPECT_TRUE(
      lt::test::WaitUntil([] { return g_removed == 1; }, lt::test::kWaitDeadline,
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
  EXPECT_FALSE(g_removedBeforeReturn) << "the start waited for the deletion";
  EXPECT_FALSE(fs::exists(work + ".Slow.unpack-Qw3rT5"));
}

// Dead unpacks a start beside another viewer set out to delete.
std::mutex g_besideLock;
std::vector<std::string> g_removedBeside;
void RecordRemovalBeside(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_besideLock);
  g_removedBeside.push_back(folder);
}

// What a running viewer has in the work and cache folders: a book it shows
// (the folder's mark and lock file), a book it is unpacking (the hidden
// folder) and a file it cached.
class ClearLastRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = OpzWorkFolder();
    cache = StringFunc::GetCacheDir().GetUtf8();
    marks = MarksWork(work);
  }
  void TearDown() override { SetStaleFolderRemover(nullptr); }
  // No start beside another viewer set out to delete its unpack. The
  // deletion runs on a thread of its own: by the time a later start's
  // deletion has ended, an earlier one's would have been recorded.
  static void ExpectNoRemovalBeside() {
    std::lock_guard<std::mutex> hold(g_besideLock);
    EXPECT_TRUE(g_removedBeside.empty());
    g_removedBeside.clear();
  }
  void MakeWhatAViewerUses() {
    fs::create_directories(work + "Open");
    WriteFileBytes(work + "Open/Open.opf", "<package/>");
    WriteFileBytes(work + "Open.lock", "1");
    lt::fs::SetFolderLocked(work + "Open", true);
    fs::create_directories(work + ".Big.unpack-Ab1Cd2/images");
    WriteFileBytes(work + ".Big.unpack-Ab1Cd2/images/1.jpg", "x");
    fs::create_directories(cache);
    WriteFileBytes(cache + "page.jpg", "x");
  }
  void ExpectLeft(const char* when) {
    SCOPED_TRACE(when);
    if (marks) {
      EXPECT_TRUE(lt::fs::IsFolderLocked(work + "Open"));
    }
    EXPECT_EQ(ReadFileBytes(work + "Open.lock"), "1");
    EXPECT_TRUE(fs::exists(work + ".Big.unpack-Ab1Cd2/images/1.jpg"));
    EXPECT_TRUE(fs::exists(cache + "page.jpg"));
  }
  void ExpectCleared(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(fs::exists(work + "Open/Open.opf")) << "the unpacked book stays";
    EXPECT_FALSE(lt::fs::IsFolderLocked(work + "Open"));
    EXPECT_FALSE(fs::exists(work + "Open.lock"));
    EXPECT_FALSE(fs::exists(cache + "page.jpg"));
    EXPECT_TRUE(lt::test::WaitUntil(
        [&] { return !fs::exists(work + ".Big.unpack-Ab1Cd2"); }, lt::test::kWaitDeadline,
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
  }
  std::string work, cache;
  bool marks = false;
};

TEST_F(ClearLastRunTest, OnlyAViewerAloneOnTheHomeFolderClears) {
  MakeWhatAViewerUses();  // left by a run that ended
  std::unique_ptr<lt::fs::RunLock> first, second, third, fourth;
  EXPECT_TRUE(ClearLastRun(first));
  EXPECT_TRUE(first) << "a viewer holds its share for its whole run";
  ExpectCleared("the first viewer, alone");

  // The first viewer unpacks and shows books; others start beside it,
  // unable to reach it over a bus.
  MakeWhatAViewerUses();
  SetStaleFolderRemover(&RecordRemovalBeside);
  EXPECT_FALSE(ClearLastRun(second));
  EXPECT_TRUE(second);
  ExpectLeft("a second viewer beside the first");
  first.reset();
  EXPECT_FALSE(ClearLastRun(third)) << "the second viewer still runs";
  ExpectLeft("a third viewer beside the second");

  // Once no viewer runs, the next start clears what they left.
  second.reset();
  third.reset();
  SetStaleFolderRemover(nullptr);
  EXPECT_TRUE(ClearLastRun(fourth));
  ExpectCleared("a viewer alone again");
  ExpectNoRemovalBeside();
}

// A lock file that cannot be locked must not stop the start; not knowing
// whether another viewer runs, it clears nothing.
TEST_F(ClearLastRunTest, ALockFileThatCannotBeLockedLeavesEverything) {
  fs::create_directories(RunLockPath());  // a folder where the file belongs
  MakeWhatAViewerUses();
  SetStaleFolderRemover(&RecordRemovalBeside);
  std::unique_ptr<lt::fs::RunLock> share;
  EXPECT_FALSE(ClearLastRun(share));
  EXPECT_FALSE(share);
  ExpectLeft("a start without the lock");

  // Once the file can be locked, a start alone clears.
  share.reset();
  fs::remove(RunLockPath());
  SetStaleFolderRemover(nullptr);
  EXPECT_TRUE(ClearLastRun(share));
  ExpectCleared("a start with the lock");
  ExpectNoRemovalBeside();
}

}  // namespace
