// The ltlibrary program on a display and a session bus of the test's own:
// one instance per user, whose hidden window a later plain start shows again
// and a later hidden start leaves hidden;
// closing the window leaves the program running; the quit action saves.
// With the real viewer beside it, reading a book opens it there, and the
// viewer's close report lets the library remove the unpacked copy.
// Books dragged with the real pointer, a cover or several selected table
// rows by one of them, land on the shelf of the outline they are dropped on.
// A term signal ends the program even while a panel runs modally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "platform/Preferences.h"
#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentMain.h"

namespace fs = std::filesystem;
using lt::test::Child;
using lt::test::FirstWindow;
using lt::test::NoWindow;
using lt::test::ShellLine;
using lt::test::WaitFor;
using lt::test::Windows;

namespace {

constexpr const char* kTitle = "Mac LTLibrary";

class LibraryProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<lt::test::PrivateSession>();
    ASSERT_EQ(session->Error(), "");
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    dir = lt::test::MakeTempDir("libprog");
    bin = dir + "/bin";
    lt::test::LinkInto(std::string(LT_BINARY_DIR) + "/ltlibrary", bin);
    shots = std::string(LT_BINARY_DIR) + "/library_shots";
    fs::create_directories(shots);
  }
  void TearDown() override {
    // Programs started in the background end with their bus and display.
    library.reset();
    session.reset();
  }
  static bool Quit(const char* appId) { return lt::test::ActivateAction(appId, "quit"); }
  // A start with --hidden while the program runs ends at once and leaves
  // the running instance's window hidden.
  void StartHiddenShowsNoWindow() {
    Child hidden({bin + "/ltlibrary", "--hidden"});
    EXPECT_EQ(hidden.Wait(), 0);
    // A call the running instance answers from its main loop after whatever
    // the hidden start sent it.
    EXPECT_TRUE(lt::test::CallActions(lt::library::kLibraryAppId, "List"));
    // Given a moment to show up, the window stays hidden.
    EXPECT_FALSE(lt::test::WaitUntil([] { return !FirstWindow(kTitle).empty(); },
                                     std::chrono::seconds(2), [] { usleep(100 * 1000); }));
    EXPECT_TRUE(library->Running());
  }
  void Screenshot(const std::string& name) {
    ShellLine("timeout 20 import -window root '" + shots + "/" + name + ".png' 2>/dev/null");
    EXPECT_GT(fs::file_size(shots + "/" + name + ".png"), 0u);
  }

  // A library of three books on the default shelf and an empty shelf
  // "Target" inside it, shown as covers or as the table.
  void WriteLibrary(bool listMode) {
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    shelf->setIsDefault(true);
    auto target = InfoCategory::initWithName("Target", shelf.get());
    targetId = *target->uuid();
    for (const char* title : {"Alpha", "Beta", "Gamma"}) {
      auto entry = InfoBook::initWithCategoryUUID(shelf->uuid());
      shelf->addBook(entry);
      entry->setTitle(title);
      entry->setPath(dir + "/" + title + ".opz");
      entry->setIsOnline(lt::library::BoxedFlag::Int(0));
    }
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    using lt::library::LibrarySettings;
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, *shelf->uuid());
    LibrarySettings::SetInteger(lt::library::MLVViewMode, listMode ? 1 : 0);
  }
  // Starts the program and returns its window.
  std::string StartShown() {
    library = std::make_unique<Child>(std::vector<std::string>{bin + "/ltlibrary"});
    std::string window;
    WaitFor([&] { return !(window = FirstWindow(kTitle)).empty(); });
    if (window.empty()) return window;
    // Open the default shelf's row by its expander to show "Target".
    ShellLine("timeout 10 xdotool windowfocus --sync " + window + " mousemove --window " + window +
              " 12 124 click 1");
    return window;
  }
  // Presses the first button at (x0, y0) of the window and moves the
  // pointer in short steps with pauses to (x1, y1) before releasing it,
  // the way a hand drags: the toolkit needs motion events on the source
  // and on the target to start and to follow the drag.
  static void Drag(const std::string& window, int x0, int y0, int x1, int y1) {
    const std::string move = "timeout 10 xdotool mousemove --window " + window + " ";
    ShellLine(move + std::to_string(x0) + " " + std::to_string(y0));
    ShellLine("sleep 0.3; xdotool mousedown 1; sleep 0.3");
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
      ShellLine(move + std::to_string(x0 + (x1 - x0) * i / kSteps) + " " +
                std::to_string(y0 + (y1 - y0) * i / kSteps) + "; sleep 0.15");
    ShellLine("sleep 0.5; xdotool mouseup 1; sleep 0.5");
  }
  // Quits the program and returns the titles its saved library has on the
  // shelf "Target".
  std::vector<std::string> SavedTargetTitles() {
    std::vector<std::string> titles;
    EXPECT_TRUE(Quit(lt::library::kLibraryAppId));
    EXPECT_EQ(library->Wait(), 0);
    auto saved = LTLibraryDataManager::loadLibraryData();
    if (!saved || !saved->category) return titles;
    InfoCategory* target = saved->category->searchCategoryWithID(targetId);
    if (!target) return titles;
    for (const auto& book : target->books()) titles.push_back(book->title().value_or(""));
    std::sort(titles.begin(), titles.end());
    return titles;
  }

  std::unique_ptr<lt::test::PrivateSession> session;
  std::unique_ptr<Child> library;
  std::string dir, bin, shots;
  std::int32_t targetId = -1;
};

TEST_F(LibraryProgramTest, ClosedWindowHidesAndASecondStartShowsIt) {
  library = std::make_unique<Child>(std::vector<std::string>{bin + "/ltlibrary", "--hidden"});
  ASSERT_TRUE(WaitFor([] { return lt::app::IsApplicationRunning(lt::library::kLibraryAppId); }));
  EXPECT_TRUE(Windows(kTitle).empty()) << "the login start stays hidden";
  StartHiddenShowsNoWindow();

  Child second({bin + "/ltlibrary"});
  EXPECT_EQ(second.Wait(), 0);
  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = FirstWindow(kTitle)).empty(); }));
  Screenshot("second_start");

  // Ctrl+W closes the window the way the window manager's close does.
  ShellLine("timeout 10 xdotool windowfocus --sync " + window + " key ctrl+w");
  ASSERT_TRUE(WaitFor([] { return NoWindow(kTitle); }));
  EXPECT_TRUE(library->Running());
  StartHiddenShowsNoWindow();

  Child third({bin + "/ltlibrary"});
  EXPECT_EQ(third.Wait(), 0);
  EXPECT_TRUE(WaitFor([] { return !FirstWindow(kTitle).empty(); }));

  // Quitting saves the library and the settings.
  ASSERT_TRUE(Quit(lt::library::kLibraryAppId));
  EXPECT_EQ(library->Wait(), 0);
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  EXPECT_EQ(saved->category->children().at(0)->name(), "My Pagefolds");
  EXPECT_TRUE(lt::prefs::GetNumber(lt::library::kLibraryDomain, lt::library::MLVViewMode));
}

TEST_F(LibraryProgramTest, ReadOpensTheBookInTheViewerAndItsCloseReportCleansUp) {
  lt::test::LinkInto(std::string(LT_BINARY_DIR) + "/leafturner", bin);
  const std::string book = dir + "/Alpha.opz";
  lt::test::WriteImageBookArchive(book, "AlphaBook", 4, 200, 300);
  LibraryData lib;
  lib.category = InfoCategory::createRootCategory("");
  auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
  shelf->setIsDefault(true);
  auto entry = InfoBook::initWithCategoryUUID(shelf->uuid());
  shelf->addBook(entry);
  entry->setTitle("Alpha");
  entry->setPath(book);
  entry->setIsOnline(lt::library::BoxedFlag::Int(0));
  entry->setBookID("AlphaBook");
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  using lt::library::LibrarySettings;
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, *shelf->uuid());
  LibrarySettings::SetInteger(lt::library::MLVViewMode, 1);
  LibrarySettings::SetBool(lt::library::MLVCloseBookOption, true);

  library = std::make_unique<Child>(std::vector<std::string>{bin + "/ltlibrary"});
  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = FirstWindow(kTitle)).empty(); }));
  // Double-click on the book's row of the table (right of the outline,
  // below the menu bar, the toolbar and the table's header).
  ShellLine("timeout 10 xdotool windowfocus --sync " + window + " mousemove --window " + window +
            " 450 124 click --repeat 2 --delay 100 1");
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Alpha").empty(); })) << "the viewer shows the book";
  Screenshot("read_in_viewer");
  const std::string unpacked = OpzWorkFolder() + "AlphaBook";
  EXPECT_TRUE(fs::exists(unpacked));

  // The viewer quits: its close report reaches the library, and the
  // unpacked copy goes.
  ASSERT_TRUE(Quit(lt::library::kViewerAppId));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(unpacked); }));
  EXPECT_TRUE(library->Running());
  ASSERT_TRUE(Quit(lt::library::kLibraryAppId));
  EXPECT_EQ(library->Wait(), 0);
  // The book was marked read.
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  auto books = saved->category->getAllBook();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]->readStatus()->value, 1);
}

TEST_F(LibraryProgramTest, TableKeysAboutPanelAndPreferencesFromTheWindow) {
  LibraryData lib;
  lib.category = InfoCategory::createRootCategory("");
  auto shelf = InfoCategory::initWithName("My Pagefolds", lib.category.get());
  shelf->setIsDefault(true);
  int n = 0;
  for (const char* title : {"Older", "Newer"}) {
    auto entry = InfoBook::initWithCategoryUUID(shelf->uuid());
    shelf->addBook(entry);
    entry->setTitle(std::string(title));
    entry->setPath(dir + "/" + title + ".opz");
    entry->setIsOnline(lt::library::BoxedFlag::Int(0));
    entry->setAddDate(lt::library::LibNow() + std::chrono::seconds(++n));
  }
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  using lt::library::LibrarySettings;
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, *shelf->uuid());
  LibrarySettings::SetInteger(lt::library::MLVViewMode, 1);
  LibrarySettings::SetBool(lt::library::MLVStartAuto, false);

  library = std::make_unique<Child>(std::vector<std::string>{bin + "/ltlibrary"});
  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = FirstWindow(kTitle)).empty(); }));
  // The number of the program's visible windows, -1 when the search did
  // not answer.
  auto programWindows = [] {
    auto shown = lt::test::SearchWindows("--class ltlibrary");
    return shown ? static_cast<int>(shown->size()) : -1;
  };
  int alone = -1;
  ASSERT_TRUE(WaitFor([&] { return (alone = programWindows()) >= 0; }));

  // The first row of the table ("Newer") selected; Down moves to "Older",
  // and Delete asks whether to remove it (Escape cancels).
  ShellLine("timeout 10 xdotool windowfocus --sync " + window + " mousemove --window " + window +
            " 450 124 click 1");
  ShellLine("timeout 10 xdotool key Down");
  ShellLine("timeout 10 xdotool key Delete");
  ASSERT_TRUE(WaitFor([&] { return programWindows() > alone; })) << "the removal question";
  Screenshot("delete_question");
  ShellLine("timeout 10 xdotool key Escape");
  ASSERT_TRUE(WaitFor([&] { return programWindows() == alone; }));

  // The menus' mnemonics: Alt+V opens View, T chooses Thumbnails.
  ShellLine("timeout 10 xdotool windowfocus --sync " + window + " key alt+v");
  lt::test::PumpFor(300);
  ShellLine("timeout 10 xdotool key t");
  lt::test::PumpFor(300);
  Screenshot("thumbnails_by_mnemonic");

  // The program menu's first item is the about panel; a click on its
  // picture closes it.
  auto chooseFromProgramMenu = [&](const std::string& downs) {
    ShellLine("timeout 10 xdotool windowfocus --sync " + window + " mousemove --window " + window +
              " 20 10 click 1");
    lt::test::PumpFor(300);
    ShellLine("timeout 10 xdotool key " + downs + " Return");
  };
  chooseFromProgramMenu("Down");
  std::string about;
  ASSERT_TRUE(WaitFor([&] { return !(about = FirstWindow("About Mac LTLibrary")).empty(); }));
  Screenshot("about_panel");
  ShellLine("timeout 10 xdotool mousemove --window " + about + " 180 120 click 1");
  ASSERT_TRUE(WaitFor([] { return NoWindow("About Mac LTLibrary"); }));

  // Its second item opens the preferences window.
  chooseFromProgramMenu("Down Down");
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Preferences").empty(); }));
  Screenshot("preferences");

  ASSERT_TRUE(Quit(lt::library::kLibraryAppId));
  EXPECT_EQ(library->Wait(), 0);
  EXPECT_EQ(LibrarySettings::Integer(lt::library::MLVViewMode), 0) << "Thumbnails chosen";
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  auto books = saved->category->getAllBook();
  ASSERT_EQ(books.size(), 2u) << "nothing removed";
  for (const auto& b : books) {
    ASSERT_TRUE(b->isSelected()) << b->title().value_or("");
    EXPECT_EQ(b->isSelected()->value, b->title() == "Older" ? 1 : 0) << b->title().value_or("");
  }
}

TEST_F(LibraryProgramTest, EndsOnATermSignalWhileAPanelRunsModally) {
  WriteLibrary(false);
  ASSERT_FALSE(StartShown().empty());
  // The add-book panel runs until it is closed; the request that opens it
  // gets its answer only then, so it is not waited for.
  auto addBook = lt::test::StartAction(lt::library::kLibraryAppId, "add-book");
  ASSERT_TRUE(WaitFor([] { return !FirstWindow("Add Book").empty(); }));
  Screenshot("add_book_before_term");
  library->Signal(SIGTERM);
  EXPECT_EQ(library->Wait(), 0);
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  EXPECT_EQ(saved->category->getAllBook().size(), 3u);
}

TEST_F(LibraryProgramTest, WithoutAViewerTheBrowserGetsItsDownloadPage) {
  // A stand-in browser, the desktop's handler of web addresses.
  const std::string log = dir + "/browser.log";
  const std::string script = dir + "/browser.sh";
  lt::test::WriteFileBytes(script, "#!/bin/sh\necho \"$1\" >> '" + log + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  const std::string apps = std::string(getenv("XDG_DATA_HOME")) + "/applications";
  fs::create_directories(apps);
  lt::test::WriteFileBytes(apps + "/standin-browser.desktop",
                           "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + script +
                               " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  lt::test::WriteFileBytes(std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list",
                           "[Default Applications]\nx-scheme-handler/http=standin-browser.desktop\n"
                           "x-scheme-handler/https=standin-browser.desktop\n");

  library = std::make_unique<Child>(std::vector<std::string>{bin + "/ltlibrary", "--hidden"});
  ASSERT_TRUE(WaitFor([] { return lt::app::IsApplicationRunning(lt::library::kLibraryAppId); }));
  // A request to read an online book that is not in the library.
  ASSERT_TRUE(lt::app::SendOpen(lt::library::kLibraryAppId, {"http://127.0.0.1:9/shelf/Web.opf"},
                                lt::test::Delimited("SubID|4")));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
  EXPECT_EQ(lt::test::ReadFileBytes(log), "http://127.0.0.1:9/ltv/downloads.php\n");
  // The book was added all the same.
  ASSERT_TRUE(Quit(lt::library::kLibraryAppId));
  EXPECT_EQ(library->Wait(), 0);
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  EXPECT_EQ(saved->category
                ->searchBookLevel(0, true, "url", std::string("http://127.0.0.1:9/shelf/Web.opf"))
                .size(),
            1u);
}

// The row of "Target" in the outline, below the default shelf's.
constexpr int kOutlineX = 80, kTargetRowY = 147;

TEST_F(LibraryProgramTest, ACoverDraggedOntoAShelfLandsThere) {
  WriteLibrary(false);
  const std::string window = StartShown();
  ASSERT_FALSE(window.empty());
  Screenshot("drag_cover_before");
  Drag(window, 484, 200, kOutlineX, kTargetRowY);
  Screenshot("drag_cover_after");
  EXPECT_EQ(SavedTargetTitles(), std::vector<std::string>{"Alpha"});
}

TEST_F(LibraryProgramTest, PressingOneOfSeveralSelectedRowsDragsThemAll) {
  WriteLibrary(true);
  const std::string window = StartShown();
  ASSERT_FALSE(window.empty());
  // Select the first two rows (the table shows the newest first) with a
  // click and a Shift-click, then drag by the second.
  ShellLine("timeout 10 xdotool mousemove --window " + window +
            " 330 124 click 1 sleep 0.3 "
            "keydown shift mousemove --window " +
            window + " 330 147 click 1 keyup shift");
  Screenshot("drag_rows_before");
  Drag(window, 330, 147, kOutlineX, kTargetRowY);
  Screenshot("drag_rows_after");
  EXPECT_EQ(SavedTargetTitles(), (std::vector<std::string>{"Beta", "Gamma"}));
}

}  // namespace
