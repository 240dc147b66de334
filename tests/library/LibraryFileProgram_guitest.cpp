// The ltlibrary program keeps the library through its restarts, on a display
// and a session bus of the test's own: a library file found empty gives way
// to its backup with an alert; a save that fails at quit asks the user
// instead of losing the changes; books whose file names are no UTF-8 text
// are still found, and deleted, after a restart; where no file can be
// locked, two managers still never both save the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/DataFolderLock.h"
#include "library/app/LibrarySettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::DataFolderLock;
using lt::library::LibrarySettings;
using lt::test::Child;
using lt::test::FirstWindow;
using lt::test::NoWindow;
using lt::test::ReadFileBytes;
using lt::test::ShellLine;
using lt::test::WaitFor;

namespace {

constexpr const char* kTitle = "Mac LTLibrary";
constexpr const char* kAlert = "Notification";

class LibraryFileProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<lt::test::PrivateSession>();
    ASSERT_EQ(session->Error(), "");
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    dir = lt::test::MakeTempDir("libfile");
    shots = std::string(LT_BINARY_DIR) + "/library_shots";
    fs::create_directories(shots);
    file = *LTLibraryDataManager::GetMacLTLibXMLPath();
  }
  void TearDown() override {
    library.reset();
    session.reset();
  }

  // The default shelf with books at the given paths, shown as the table,
  // saved twice so that a backup is there.
  void WriteLibrary(const std::vector<std::string>& paths) {
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    shelf->setIsDefault(true);
    for (const auto& path : paths) {
      auto entry = InfoBook::initWithCategoryUUID(shelf->uuid());
      shelf->addBook(entry);
      entry->setTitle(fs::path(path).stem().string());
      entry->setPath(path);
      entry->setIsOnline(BoxedFlag::Int(0));
      entry->setIsFileFound(BoxedFlag::Int(1));
    }
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, *shelf->uuid());
    LibrarySettings::SetInteger(lt::library::MLVViewMode, 1);
    LibrarySettings::SetBool(lt::library::MLVStartAuto, false);
  }

  // The paths of the books a library file holds; none when it does not load.
  static std::optional<std::vector<std::string>> BooksIn(const std::string& path) {
    auto data = LTLibraryDataManager::ParseLibrary(ReadFileBytes(path));
    if (!data || !data->category) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& book : data->category->getAllBook())
      paths.push_back(book->path().value_or(""));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  void Start() {
    library = std::make_unique<Child>(
        std::vector<std::string>{std::string(LT_BINARY_DIR) + "/ltlibrary"});
  }
  std::string WaitForWindow(const std::string& title) {
    std::string window;
    WaitFor([&] { return !(window = FirstWindow(title)).empty(); });
    return window;
  }
  // Presses keys in the window titled title (a pattern: brackets escaped)
  // once it shows.
  bool Answer(const std::string& title, const std::string& keys, const std::string& shot = "") {
    const std::string window = WaitForWindow(title);
    if (window.empty()) return false;
    if (!shot.empty()) Screenshot(shot);
    ShellLine("timeout 10 xdotool windowfocus --sync " + window + " key " + keys);
    return WaitFor([&] { return NoWindow(title); });
  }
  // Asks the program to quit without waiting for the answer: the quit may
  // hold an alert up.
  static std::unique_ptr<Child> AskToQuit() {
    return lt::test::StartAction(lt::library::kLibraryAppId, "quit");
  }
  void Screenshot(const std::string& name) {
    ShellLine("timeout 20 import -window root '" + shots + "/" + name + ".png' 2>/dev/null");
  }

  std::unique_ptr<lt::test::PrivateSession> session;
  std::unique_ptr<Child> library;
  std::string dir, shots, file;
};

TEST_F(LibraryFileProgramTest, AnEmptyLibraryFileGivesWayToItsBackup) {
  const std::vector<std::string> paths{dir + "/a.opz", dir + "/b.opz"};
  WriteLibrary(paths);
  lt::test::WriteFileBytes(file, "");  // what a full disk leaves

  Start();
  ASSERT_TRUE(Answer(kAlert, "Return", "restored_from_backup")) << "the restore is told";
  ASSERT_FALSE(WaitForWindow(kTitle).empty());
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), paths);

  // Started again, the library is all there, with nothing to tell; two more
  // saves leave a backup holding the books.
  Start();
  ASSERT_FALSE(WaitForWindow(kTitle).empty());
  EXPECT_TRUE(NoWindow(kAlert));
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), paths);
  EXPECT_EQ(BooksIn(file + ".bak"), paths);
}

// Ended from outside (the session ends, the terminal it was started from
// closes), the library restored from the backup is saved without a word.
TEST_F(LibraryFileProgramTest, EndedFromOutsideItSavesTheLibrary) {
  const std::vector<std::string> paths{dir + "/a.opz"};
  WriteLibrary(paths);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    lt::test::WriteFileBytes(file, "");
    Start();
    ASSERT_TRUE(Answer(kAlert, "Return"));
    ASSERT_FALSE(WaitForWindow(kTitle).empty());
    library->Signal(sig);
    EXPECT_EQ(library->Wait(), 0);
    EXPECT_EQ(BooksIn(file), paths);
  }
}

TEST_F(LibraryFileProgramTest, AFailedSaveAtQuitAsksTheUser) {
  WriteLibrary({dir + "/a.opz"});
  fs::remove(file + ".bak");
  const std::string before = ReadFileBytes(file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  Start();
  ASSERT_FALSE(WaitForWindow(kTitle).empty());
  // The read-only file cannot be saved: the quit asks, and closing the
  // alert keeps the program running.
  auto quit = AskToQuit();
  ASSERT_TRUE(Answer(kAlert, "Escape", "save_failed_at_quit"));
  quit->Wait();
  EXPECT_TRUE(library->Running());
  EXPECT_EQ(ReadFileBytes(file), before);

  // The user makes the file writable and tries again: saved, and the
  // program ends.
  quit = AskToQuit();
  const std::string alert = WaitForWindow(kAlert);
  ASSERT_FALSE(alert.empty());
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  ShellLine("timeout 10 xdotool windowfocus --sync " + alert + " key Return");
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), std::vector<std::string>{dir + "/a.opz"});
  EXPECT_EQ(ReadFileBytes(file + ".bak"), before) << "the save before it is the backup";
}

TEST_F(LibraryFileProgramTest, BooksNamedInAnyBytesAreFoundAndDeletedAfterARestart) {
  const std::vector<std::string> paths{dir + "/bell\x07.opz", dir + "/caf\xe9.opz"};
  for (const auto& path : paths) lt::test::WriteImageBookArchive(path, "Book", 2, 100, 150);
  WriteLibrary(paths);

  Start();
  ASSERT_FALSE(WaitForWindow(kTitle).empty());
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), paths);

  // After the restart the files are found: deleting the books removes them.
  Start();
  const std::string window = WaitForWindow(kTitle);
  ASSERT_FALSE(window.empty());
  ShellLine("timeout 10 xdotool windowfocus --sync " + window + " mousemove --window " + window +
            " 450 124 click 1");
  ShellLine("timeout 10 xdotool key ctrl+a Delete");
  // Cancel is the default: Tab moves on to the destructive button.
  ASSERT_TRUE(Answer("Deleting Pagefold\\(s\\)", "Tab Return", "delete_question"));
  ASSERT_TRUE(Answer("Permanently Delete Pagefold\\(s\\)", "Tab Return"));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(paths[0]) && !fs::exists(paths[1]); }));
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), std::vector<std::string>{});
}

// Two library managers never share the data folder: one started on another
// session bus (another login, a remote session) hands its request to the
// one running when it can reach it, and otherwise says so and ends; either
// way it neither loads nor saves the library.
TEST_F(LibraryFileProgramTest, ASecondInstanceOnAnotherBusLeavesTheLibraryToTheFirst) {
  WriteLibrary({dir + "/a.opz"});
  library = std::make_unique<Child>(
      std::vector<std::string>{std::string(LT_BINARY_DIR) + "/ltlibrary", "--hidden"});
  const std::string lockFile = fs::path(file).parent_path() / DataFolderLock::kFileName;
  // The program makes the lock file as it starts: until then there is none
  // to read. Held, it names the program and the bus it answers on.
  const std::string bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(WaitFor([&] {
    if (!fs::exists(lockFile)) return false;
    const DataFolderLock::Holder holder = DataFolderLock::ParseHolder(ReadFileBytes(lockFile));
    return holder.pid == library->Pid() && holder.busAddress == bus;
  }));
  EXPECT_TRUE(NoWindow(kTitle));
  const std::string saved = ReadFileBytes(file);
  const std::string second = std::string(LT_BINARY_DIR) + "/ltlibrary";
  {
    lt::test::PrivateBus other;  // the later starts' own session bus
    ASSERT_TRUE(other.Ok());
    // A plain start asks the running one to show its window, and ends.
    Child plain({second});
    EXPECT_EQ(plain.Wait(), 0);
    EXPECT_FALSE(WaitForWindow(kTitle).empty());
    EXPECT_EQ(lt::test::Windows(kTitle).size(), 1u);

    // The running one cannot be reached: the start tells why and ends.
    const std::string held = ReadFileBytes(lockFile);
    lt::test::WriteFileBytes(lockFile, "pid 1\nhost elsewhere\nbus unix:path=/nonexistent\n");
    Child told({second});
    ASSERT_TRUE(Answer(kAlert, "Return", "library_in_use"));
    EXPECT_EQ(told.Wait(), 1);
    // Ended from outside (a logout) while it tells, it ends all the same.
    Child ended({second});
    ASSERT_FALSE(WaitForWindow(kAlert).empty());
    ended.Signal(SIGTERM);
    EXPECT_EQ(ended.Wait(), 1);
    EXPECT_TRUE(WaitFor([&] { return NoWindow(kAlert); }));
    lt::test::WriteFileBytes(lockFile, held);
  }
  EXPECT_EQ(ReadFileBytes(file), saved) << "the later starts saved nothing";
  EXPECT_TRUE(library->Running());
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_EQ(BooksIn(file), std::vector<std::string>{dir + "/a.opz"});
}

// Every file lock of the programs started while it lives fails, as on a
// file system that locks nothing (NFS without its lock daemon).
class NoFileLocks {
 public:
  NoFileLocks() {
    setenv("LD_PRELOAD", (std::string(LT_BINARY_DIR) + "/tests/standin/liblt_nolocks.so").c_str(),
           1);
#ifdef LT_SANITIZE
    // The sanitizer's runtime then no longer comes first.
    const char* asan = g_getenv("ASAN_OPTIONS");
    m_asan = asan ? asan : "";
    setenv("ASAN_OPTIONS",
           (m_asan + (m_asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
#endif
  }
  ~NoFileLocks() {
    unsetenv("LD_PRELOAD");
#ifdef LT_SANITIZE
    setenv("ASAN_OPTIONS", m_asan.c_str(), 1);
#endif
  }

 private:
  std::string m_asan;
};

// The lock's stand-in keeps the library to the first: a second start on
// another bus hands its request over and ends, and the stand-in goes with
// the first.
TEST_F(LibraryFileProgramTest, WhereNoFileCanBeLockedASecondStartStillLeavesTheLibraryToTheFirst) {
  WriteLibrary({dir + "/a.opz"});
  NoFileLocks noLocks;
  library = std::make_unique<Child>(
      std::vector<std::string>{std::string(LT_BINARY_DIR) + "/ltlibrary", "--hidden"});
  const std::string owner = fs::path(file).parent_path() / DataFolderLock::kOwnerFileName;
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(owner) &&
           DataFolderLock::ParseHolder(ReadFileBytes(owner)).pid == library->Pid();
  }));
  const std::string saved = ReadFileBytes(file);
  {
    lt::test::PrivateBus other;
    ASSERT_TRUE(other.Ok());
    Child second({std::string(LT_BINARY_DIR) + "/ltlibrary"});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_FALSE(WaitForWindow(kTitle).empty()) << "the first shows its window";
    EXPECT_EQ(lt::test::Windows(kTitle).size(), 1u);
  }
  EXPECT_EQ(ReadFileBytes(file), saved) << "the second start saved nothing";
  AskToQuit()->Wait();
  ASSERT_EQ(library->Wait(), 0);
  EXPECT_FALSE(fs::exists(owner));
}

// A manager whose file locks work and one whose locks fail (another host
// on the same folder) never share the library, whichever starts first: the
// second hands its request over and ends, and the stand-in goes with the
// first.
TEST_F(LibraryFileProgramTest, AManagerThatLocksAndOneThatCannotNeverShareTheLibrary) {
  WriteLibrary({dir + "/a.opz"});
  const std::string folder = fs::path(file).parent_path();
  const std::string owner = folder + "/" + DataFolderLock::kOwnerFileName;
  for (const bool firstLocks : {true, false}) {
    SCOPED_TRACE(firstLocks ? "the first locks" : "the second locks");
    {
      std::optional<NoFileLocks> noLocks;
      if (!firstLocks) noLocks.emplace();
      library = std::make_unique<Child>(
          std::vector<std::string>{std::string(LT_BINARY_DIR) + "/ltlibrary", "--hidden"});
    }
    const std::string held = firstLocks ? folder + "/" + DataFolderLock::kFileName : owner;
    ASSERT_TRUE(WaitFor([&] {
      return fs::exists(held) &&
             DataFolderLock::ParseHolder(ReadFileBytes(held)).pid == library->Pid();
    }));
    const std::string saved = ReadFileBytes(file);
    {
      lt::test::PrivateBus other;
      ASSERT_TRUE(other.Ok());
      std::optional<NoFileLocks> noLocks;
      if (firstLocks) noLocks.emplace();
      Child second({std::string(LT_BINARY_DIR) + "/ltlibrary"});
      EXPECT_EQ(second.Wait(), 0);
      EXPECT_FALSE(WaitForWindow(kTitle).empty()) << "the first shows its window";
      EXPECT_EQ(lt::test::Windows(kTitle).size(), 1u);
    }
    EXPECT_EQ(ReadFileBytes(file), saved) << "the second start saved nothing";
    AskToQuit()->Wait();
    ASSERT_EQ(library->Wait(), 0);
    EXPECT_FALSE(fs::exists(owner));
  }
}

// With no lock to be had at all, the program runs, tells so in its window,
// and never saves over the library another manager saved meanwhile.
TEST_F(LibraryFileProgramTest, WithNoLockToBeHadASaveNeverDropsAnothersBooks) {
  WriteLibrary({dir + "/a.opz"});
  // Restored from the backup, the library wants saving.
  lt::test::WriteFileBytes(file, "");
  const std::string owner = fs::path(file).parent_path() / DataFolderLock::kOwnerFileName;
  lt::test::WriteFileBytes(owner, "no holder named");
  NoFileLocks noLocks;
  Start();
  ASSERT_TRUE(Answer(kAlert, "Return"));
  ASSERT_FALSE(WaitForWindow(kTitle).empty());
  Screenshot("library_unlocked");

  // Another manager saves the library with a book added.
  LibraryData others;
  others.category = InfoCategory::createRootCategory("");
  auto shelf = InfoCategory::initWithName("My Pagefolds", others.category.get());
  shelf->setIsDefault(true);
  for (const std::string& path : {dir + "/a.opz", dir + "/b.opz"}) {
    auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
    book->setPath(path);
    shelf->addBook(book);
  }
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&others));
  const std::string theirs = ReadFileBytes(file);

  // The quit's save is refused, and the user is asked; ended from outside,
  // it ends without saving.
  auto quit = AskToQuit();
  ASSERT_TRUE(Answer(kAlert, "Escape", "save_refused_unlocked"));
  quit->Wait();
  EXPECT_TRUE(library->Running());
  library->Signal(SIGTERM);
  EXPECT_EQ(library->Wait(), 0);
  EXPECT_EQ(ReadFileBytes(file), theirs);
  EXPECT_EQ(BooksIn(file), (std::vector<std::string>{dir + "/a.opz", dir + "/b.opz"}));
}

}  // namespace
