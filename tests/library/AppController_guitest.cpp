// The library manager's controller in this process: start-up from stored and
// missing settings, saving, quitting, the reset, the repair of interrupted
// downloads, moving downloads, window closing, reading books and acting on
// requests. A private session bus stands in for the user's; a test
// application on it plays the viewer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "platform/AsciiCase.h"
#include "platform/FolderLock.h"
#include "platform/Preferences.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/FindWidget.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::LibrarySettings;
using lt::test::Delimited;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

class AppControllerTest : public lt::test::LibraryHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LibraryHomeTest::SetUp());
    temp = docs + "/.tmp/QuillMark/";
  }

  AppController& Start(GtkApplication* app = nullptr) {
    controller = std::make_unique<AppController>(app);
    controller->setAlertHandler(
        [this](const std::string& t, const std::string& m, const std::vector<std::string>& b) {
          alerts.push_back({t, m, b});
          return alertAnswer;
        });
    controller->setUrlOpener([this](const std::string& u) { urls.push_back(u); });
    controller->setViewerProgram(std::string());  // no viewer installed
    controller->awakeFromNib();
    return *controller;
  }

  // A library file with shelves "A" (with child "B") below the default
  // shelf, and the given books on the default shelf.
  void WriteLibrary(const std::vector<std::shared_ptr<InfoBook>>& books = {},
                    std::int32_t* idA = nullptr, std::int32_t* idB = nullptr,
                    std::int32_t* idDefault = nullptr) {
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto def = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    def->setIsDefault(true);
    auto a = InfoCategory::initWithName("A", def.get());
    auto b = InfoCategory::initWithName("B", a.get());
    a->setState(1);
    if (idA) *idA = *a->uuid();
    if (idB) *idB = *b->uuid();
    if (idDefault) *idDefault = *def->uuid();
    for (const auto& book : books) {
      book->setOneCategory(*def->uuid());
      def->addBook(book);
    }
    lib.subscriptions = std::vector<std::shared_ptr<InfoSubscription>>{
        InfoSubscription::initWithPublisherName("p", "1", std::string("http://h/l.csv"))};
    ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  }

  std::shared_ptr<InfoBook> Book(const std::string& title, const std::string& path) {
    auto book = InfoBook::initWithUUID(InfoBook::bookUUIDCount() + 1);
    InfoBook::setBookUUIDCount(*book->uuid());
    book->setTitle(title);
    book->setPath(path);
    book->setIsOnline(BoxedFlag::Int(0));
    return book;
  }

  // A read book whose unpacked copy's package document names the cover
  // image coverPath, which holds "PNGDATA" when it stays inside the copy.
  std::shared_ptr<InfoBook> Unpacked(const std::string& title, const std::string& file,
                                     const std::string& id, const std::string& coverPath) {
    auto book = Book(title, file);
    book->setIsFileFound(BoxedFlag::Int(1));
    book->setReadStatus(BoxedFlag::Int(1));
    book->setBookID(id);
    book->setOpfName("book.opf");
    fs::create_directories(temp + "OPZ/" + id + "/img");
    WriteFileBytes(temp + "OPZ/" + id + "/book.opf",
                   "<package><thumbnail image=\"" + coverPath + "\"/>");
    WriteFileBytes(temp + "OPZ/" + id + "/img/cover.png", "PNGDATA");
    return book;
  }

  std::shared_ptr<InfoBook> Find(const std::string& title) {
    for (const auto& b : controller->defaultCategory()->books())
      if (b->title() == title) return b;
    return nullptr;
  }

  std::string temp;
  std::vector<std::string> urls;
  int alertAnswer = 0;
};

TEST_F(AppControllerTest, FirstStartUsesTheRegisteredDefaults) {
  AppController& c = Start();
  EXPECT_FALSE(c.isListMode());
  EXPECT_FLOAT_EQ(c.zoomValue(), 1.8f);
  EXPECT_EQ(c.orderBy(), "addDate");
  EXPECT_FALSE(c.ascendOption());
  EXPECT_EQ(c.compareMethod(), "compare:");
  EXPECT_FALSE(c.selectedShelf());
  EXPECT_TRUE(c.booksInView().empty());
  ASSERT_TRUE(c.defaultCategory());
  EXPECT_EQ(c.defaultCategory()->name(), "My Pagefolds");
  EXPECT_TRUE(c.defaultCategory()->isDefault());
  EXPECT_EQ(c.checkIntervalSeconds(), 30u * 60);
  // Start at login is on by default, hidden.
  std::string entry = ReadFileBytes(lt::library::LoginItemPath());
  EXPECT_NE(entry.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\" --hidden"),
            std::string::npos)
      << entry;
  // Showing the window gives no shelf the focus-selection.
  gtk_widget_show(c.firstWin());
  lt::test::PumpFor(100);
  EXPECT_FALSE(c.selectedShelf());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(AppControllerTest, StoredSettingsAreRestored) {
  std::int32_t idA = 0, idB = 0;
  auto book = Book("t", "/nowhere.opz");
  WriteLibrary({book}, &idA, &idB);
  struct Case {
    const char* sortType;
    const char* method;
    long long lastShelf;  // 0: the shelf B
    int viewMode;
    bool selected;
  };
  for (const Case& k : {Case{"Title", "caseInsensitiveCompare:", 0, 1, true},
                        Case{"URL", "caseInsensitiveCompare:", 999, 0, false},
                        Case{"size", "compare:", 0, 0, true}}) {
    LibrarySettings::SetText(lt::library::MLVSortType, k.sortType);
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, k.lastShelf ? k.lastShelf : idB);
    LibrarySettings::SetInteger(lt::library::MLVViewMode, k.viewMode);
    LibrarySettings::SetReal(lt::library::MLVZoomValue, 2.5);
    LibrarySettings::SetBool(lt::library::MLVStartAuto, false);
    AppController& c = Start();
    EXPECT_EQ(c.compareMethod(), k.method) << k.sortType;
    EXPECT_EQ(c.isListMode(), k.viewMode == 1);
    EXPECT_FLOAT_EQ(c.zoomValue(), 2.5f);
    EXPECT_EQ(c.selectedShelf().has_value(), k.selected);
    if (k.selected) {
      EXPECT_EQ(*c.selectedShelf(), idB);
    }
    EXPECT_EQ(c.subscriptionList().size(), 1u);
    EXPECT_FALSE(fs::exists(lt::library::LoginItemPath()));
    // "A" was stored open: restored with a found last shelf, and recorded again.
    c.saveCategoryState(c.defaultCategory());
    EXPECT_EQ(c.rootCategory()->searchCategoryWithID(idA)->state(), k.selected ? 1 : 0);
    controller.reset();
  }
}

// The start lists the shown shelf's books once (each listing of a large
// library takes long), in either view, with the selection they were saved with.
TEST_F(AppControllerTest, TheStartListsTheShownShelfOnce) {
  std::int32_t idDefault = 0;
  auto chosen = Book("chosen", "/nowhere/1.opz");
  chosen->setIsSelected(BoxedFlag::Int(1));
  WriteLibrary({chosen, Book("other", "/nowhere/2.opz")}, nullptr, nullptr, &idDefault);
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, idDefault);
  for (int viewMode : {0, 1}) {
    SCOPED_TRACE(viewMode);
    LibrarySettings::SetInteger(lt::library::MLVViewMode, viewMode);
    AppController& c = Start();
    EXPECT_EQ(c.listFills(), 1);
    EXPECT_EQ(c.selectedShelf(), idDefault);
    ASSERT_EQ(c.booksInView().size(), 2u);
    GtkTreeView* table = GTK_TREE_VIEW(c.bookTable());
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(table), nullptr), 2);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(table)), 1);
    ASSERT_EQ(c.SelectedBooks().size(), 1u);
    EXPECT_EQ(c.SelectedBooks()[0]->title(), "chosen");
    controller.reset();
  }
}

TEST_F(AppControllerTest, QuitDuringADownloadAsksAndHasSavedOnCancel) {
  auto book = Book("downloading", docs + "/d.opz");
  book->setDownloadInProgress(BoxedFlag::Int(1));
  std::int32_t idA = 0;
  WriteLibrary({book}, &idA);
  AppController& c = Start();
  // The crash repair at start clears the flag of a missing file: a download
  // starts again now.
  Find("downloading")->setDownloadInProgress(BoxedFlag::Int(1));
  Find("downloading")->setTitle("changed");
  c.selectShelf(idA);
  c.showList();

  // The periodic save waits while a download runs.
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  auto loaded = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(loaded && loaded->category);
  EXPECT_TRUE(loaded->category->searchBookLevel(0, true, "title", std::string("changed")).empty());

  alertAnswer = 1;  // Cancel
  EXPECT_FALSE(c.applicationShouldTerminate());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "Book(s) download is in progress. Quit anyway?");
  EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Quit", "Cancel"}));
  loaded = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(loaded && loaded->category);
  EXPECT_EQ(loaded->category->searchBookLevel(0, true, "title", std::string("changed")).size(), 1u);
  EXPECT_EQ(LibrarySettings::Integer(lt::library::MLVViewMode), 1);
  EXPECT_EQ(LibrarySettings::Integer(lt::library::MLVLastShelf), idA);
  // The shelf states were recorded: "A" is collapsed in this outline.
  EXPECT_EQ(loaded->category->searchCategoryWithID(idA)->state(), 0);

  alertAnswer = 0;  // Quit
  EXPECT_TRUE(c.applicationShouldTerminate());
  // Nothing runs: the periodic save writes.
  Find("changed")->setDownloadInProgress(BoxedFlag::Int(0));
  Find("changed")->setTitle("again");
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  loaded = LTLibraryDataManager::loadLibraryData();
  EXPECT_EQ(loaded->category->searchBookLevel(0, true, "title", std::string("again")).size(), 1u);
}

TEST_F(AppControllerTest, ResetAtQuitKeepsMarkedFoldersLinkTargetsAndBookFiles) {
  const std::string opz = temp + "OPZ/";
  fs::create_directories(opz + "plain/sub");
  WriteFileBytes(opz + "plain/sub/a.opf", "x");
  fs::create_directories(opz + "open");
  WriteFileBytes(opz + "open/b.opf", "x");
  ASSERT_TRUE(lt::fs::SetFolderLocked(opz + "open", true));
  const std::string outside = lt::test::MakeTempDir("outside");
  WriteFileBytes(outside + "/keep.txt", "x");
  fs::create_directory_symlink(outside, opz + "link");
  WriteFileBytes(opz + "loose.opf", "x");
  const std::string bookFile = docs + "/book.opz";
  WriteFileBytes(bookFile, "opz");
  WriteLibrary({Book("b", bookFile)});
  LibrarySettings::SetBool(lt::library::MLVCloseLibOption, true);

  AppController& c = Start();
  ASSERT_EQ(c.defaultCategory()->books().size(), 1u);
  EXPECT_TRUE(c.applicationShouldTerminate());
  EXPECT_TRUE(alerts.empty());
  EXPECT_FALSE(fs::exists(opz + "plain"));
  EXPECT_FALSE(fs::exists(opz + "loose.opf"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(opz + "link")));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(opz + "open/b.opf"));
  EXPECT_TRUE(fs::exists(bookFile));
  EXPECT_TRUE(c.defaultCategory()->children().empty());
  EXPECT_TRUE(c.defaultCategory()->books().empty());
  EXPECT_TRUE(c.subscriptionList().empty());
  // And the emptied library is what was saved.
  auto loaded = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(loaded && loaded->category);
  EXPECT_TRUE(loaded->category->getAllBook().empty());
}

TEST_F(AppControllerTest, StartRepairsInterruptedDownloadsAndLoadsUnpackedCovers) {
  const std::string present = docs + "/present.opz";
  WriteFileBytes(present, "opz");
  auto crashedMissing = Book("crashedMissing", docs + "/missing.opz");
  crashedMissing->setDownloadInProgress(BoxedFlag::Int(1));
  crashedMissing->setWillResume(BoxedFlag::Int(1));
  auto crashedPresent = Book("crashedPresent", present);
  crashedPresent->setDownloadInProgress(BoxedFlag::Int(1));
  auto gone = Book("gone", docs + "/gone.opz");
  gone->setIsFileFound(BoxedFlag::Int(1));
  auto unpacked = Unpacked("unpacked", present, "ID1", "img\\cover.png");
  auto escaping = Unpacked("escaping", present, "ID2", "../ID1/img/cover.png");
  WriteLibrary({crashedMissing, crashedPresent, gone, unpacked, escaping});

  Start();
  // Interrupted downloads are repaired before anything else runs.
  EXPECT_EQ(Find("crashedMissing")->downloadInProgress()->value, 0);
  EXPECT_EQ(Find("crashedMissing")->willResume()->value, 1);
  EXPECT_EQ(Find("crashedPresent")->downloadInProgress()->value, 0);
  EXPECT_EQ(Find("crashedPresent")->willResume()->value, 0);
  EXPECT_EQ(Find("crashedPresent")->isFileFound()->value, 1);
  // No shelf is shown: the file checks and covers follow without any help.
  ASSERT_TRUE(lt::test::Pump([&] { return Find("unpacked")->tempThumbnail() != nullptr; }));
  EXPECT_TRUE(lt::test::Pump([&] { return Find("gone")->isFileFound()->value == 0; }));
  EXPECT_EQ(*Find("unpacked")->tempThumbnail(), "PNGDATA");
  EXPECT_EQ(Find("unpacked")->useThumb(), 3);
  EXPECT_FALSE(Find("escaping")->tempThumbnail());
}

// The file checks left for after the first frame never show through: the
// shown shelf's covers are there at once, and a save or a sort by whether
// the file is found right after the start see every check done; other
// sorts and the download queue leave them to their turns.
TEST_F(AppControllerTest, FileChecksLeftForLaterAreDoneWhereTheyCount) {
  const std::string present = docs + "/present.opz";
  WriteFileBytes(present, "opz");
  auto shown = Book("present", present);
  shown->setIsFileFound(BoxedFlag::Int(1));
  auto gone = Book("gone", docs + "/gone.opz");
  gone->setIsFileFound(BoxedFlag::Int(1));
  auto cover = Unpacked("cover", present, "ID1", "img/cover.png");
  std::int32_t idA = 0, idB = 0, idDefault = 0;
  WriteLibrary({shown, gone, cover}, &idA, &idB, &idDefault);

  {
    SCOPED_TRACE("saved right after the start");
    Start();
    ASSERT_TRUE(lt::test::PeriodicSave(*controller));
    auto loaded = LTLibraryDataManager::loadLibraryData();
    ASSERT_TRUE(loaded && loaded->category);
    for (const auto& b : loaded->category->getAllBook())
      EXPECT_EQ(b->isFileFound()->value, b->title() == "gone" ? 0 : 1) << *b->title();
    controller.reset();
    WriteLibrary({shown, gone, cover}, &idA, &idB, &idDefault);
  }
  {
    SCOPED_TRACE("the default shelf shown");
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, idDefault);
    AppController& c = Start();
    ASSERT_TRUE(Find("cover")->tempThumbnail());
    EXPECT_EQ(*Find("cover")->tempThumbnail(), "PNGDATA");
    // An order by title leaves the checks to their turns: a large
    // library's would hold the window for seconds.
    g_action_group_activate_action(c.commands(), "sort", g_variant_new_string("title"));
    c.filterBooks();
    EXPECT_EQ(Find("gone")->isFileFound()->value, 1);
    // Ascending by whether the file is found: the missing book comes first.
    g_action_group_activate_action(c.commands(), "sort", g_variant_new_string("isFileFound"));
    ASSERT_EQ(c.booksInView().size(), 3u);
    EXPECT_EQ(c.booksInView().front()->title(), "gone");
    controller.reset();
    WriteLibrary({shown, gone, cover}, &idA, &idB, &idDefault);
  }
  {
    SCOPED_TRACE("a download queue made right after the start");
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, -1);
    AppController& c = Start();
    // The queue needs none of the checks: a large library's would hold
    // its first download for seconds. Their turns still come.
    ASSERT_TRUE(c.downloadQueue());
    EXPECT_EQ(Find("gone")->isFileFound()->value, 1);
    EXPECT_TRUE(lt::test::Pump([&] { return Find("gone")->isFileFound()->value == 0; }));
    EXPECT_TRUE(Find("cover")->tempThumbnail());
  }
}

TEST_F(AppControllerTest, ChangingTheDownloadFolderMovesOnlyItsOwnFiles) {
  const std::string oldDir = lt::test::MakeTempDir("old") + "/";
  const std::string newDir = lt::test::MakeTempDir("new") + "/";
  const std::string elsewhere = lt::test::MakeTempDir("else") + "/";
  WriteFileBytes(oldDir + "a.opz", "a");
  WriteFileBytes(oldDir + "clash.opz", "old");
  WriteFileBytes(newDir + "clash.opz", "new");
  WriteFileBytes(elsewhere + "c.opz", "c");
  WriteLibrary({Book("a", oldDir + "a.opz"), Book("clash", oldDir + "clash.opz"),
                Book("c", elsewhere + "c.opz")});
  AppController& c = Start();
  LibrarySettings::SetText(lt::library::MLVDownloadPath, newDir);
  c.updateDownloadPath(oldDir);
  EXPECT_EQ(Find("a")->path(), newDir + "a.opz");
  EXPECT_EQ(ReadFileBytes(newDir + "a.opz"), "a");
  EXPECT_EQ(Find("clash")->path(), oldDir + "clash.opz");
  EXPECT_EQ(ReadFileBytes(newDir + "clash.opz"), "new");
  EXPECT_EQ(Find("c")->path(), elsewhere + "c.opz");
}

TEST_F(AppControllerTest, ClosingTheWindowHidesItAndActivationShowsIt) {
  AppController& c = Start();
  c.applicationWillBecomeActive();
  EXPECT_TRUE(gtk_widget_get_visible(c.firstWin()));
  gtk_window_close(GTK_WINDOW(c.firstWin()));
  lt::test::PumpFor(50);
  ASSERT_TRUE(GTK_IS_WINDOW(c.firstWin()));
  EXPECT_FALSE(gtk_widget_get_visible(c.firstWin()));
  c.applicationWillBecomeActive();
  EXPECT_TRUE(gtk_widget_get_visible(c.firstWin()));
}

// An attribute of a menu item; a label as shown, without its mnemonic mark.
std::string MenuAttribute(GMenuModel* menu, int i, const char* attribute) {
  gchar* text = nullptr;
  g_menu_model_get_item_attribute(menu, i, attribute, "s", &text);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::string ShownLabel(GMenuModel* menu, int i) {
  std::string out;
  const std::string label = MenuAttribute(menu, i, G_MENU_ATTRIBUTE_LABEL);
  for (std::size_t k = 0; k < label.size(); ++k) {
    if (label[k] == '_' && k + 1 < label.size() && label[k + 1] != '_') continue;
    out += label[k];
    if (label[k] == '_') ++k;
  }
  return out;
}

// The items of a menu, its sections opened up.
void MenuItems(GMenuModel* menu, std::vector<std::pair<GMenuModel*, int>>& out) {
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      MenuItems(section, out);
      g_object_unref(section);
    } else {
      out.emplace_back(menu, i);
    }
  }
}

// Every menu of the bar gives each of its items a letter of its own, and
// one item quits (its label as the interface's language writes it).
void CheckMenus(GtkApplication* app, const std::string& quitLabel) {
  GMenuModel* bar = gtk_application_get_menubar(app);
  ASSERT_TRUE(bar);
  // Each label of a menu has a mark of its own before a letter or digit.
  auto marks = [](const std::vector<std::pair<GMenuModel*, int>>& items) {
    std::set<char> letters;
    for (const auto& [menu, i] : items) {
      const std::string label = MenuAttribute(menu, i, G_MENU_ATTRIBUTE_LABEL);
      const std::size_t at = label.find('_');
      EXPECT_TRUE(at != std::string::npos && at + 1 < label.size() &&
                  lt::ascii::IsAlnum(label[at + 1]))
          << label;
      if (at != std::string::npos && at + 1 < label.size()) {
        EXPECT_TRUE(letters.insert(lt::ascii::Lower(label[at + 1])).second) << label;
      }
    }
  };
  std::vector<std::pair<GMenuModel*, int>> top;
  MenuItems(bar, top);
  marks(top);
  bool quit = false;
  for (const auto& [menu, i] : top) {
    GMenuModel* sub = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU);
    ASSERT_TRUE(sub);
    std::vector<std::pair<GMenuModel*, int>> items;
    MenuItems(sub, items);
    marks(items);
    for (const auto& [m, k] : items)
      quit = quit || (ShownLabel(m, k) == quitLabel &&
                      MenuAttribute(m, k, G_MENU_ATTRIBUTE_ACTION) == "app.quit");
    g_object_unref(sub);
  }
  EXPECT_TRUE(quit);
}

// LANGUAGE set for a test's lifetime, and put back.
struct Language {
  bool had = g_getenv("LANGUAGE") != nullptr;
  std::string saved = had ? g_getenv("LANGUAGE") : "";
  explicit Language(const char* name) { setenv("LANGUAGE", name, 1); }
  ~Language() {
    if (had)
      setenv("LANGUAGE", saved.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
};

TEST_F(AppControllerTest, MenusHaveMnemonicsAndAQuitItem) {
  GtkApplication* app = gtk_application_new("com.quillmark.test.keys", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  Start(app);
  CheckMenus(app, "Quit");
  controller.reset();
  g_object_unref(app);
}

TEST_F(AppControllerTest, GermanMenusHaveMnemonicsAndAQuitItem) {
  Language german("de_DE");
  GtkApplication* app = gtk_application_new("com.quillmark.test.keys", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  Start(app);
  CheckMenus(app, "Beenden");
  controller.reset();
  g_object_unref(app);
}

// Under a German interface every text the window asks its message table
// for (menu bar, toolbar, context menus, list columns, the toolbar palette)
// has a German translation.
TEST_F(AppControllerTest, GermanInterfaceTranslatesEveryTextOfTheWindow) {
  Language german("de_DE");
  GtkApplication* app = gtk_application_new("com.quillmark.test.german", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  AppController& c = Start(app);
  c.customizeToolbar();
  ASSERT_TRUE(c.customizeDialog());
  GMenuModel* bar = gtk_application_get_menubar(app);
  ASSERT_TRUE(bar);
  EXPECT_EQ(ShownLabel(bar, 1), "Buch");
  EXPECT_EQ(lt::library::UntranslatedTexts(), std::vector<std::string>{});
  controller.reset();
  g_object_unref(app);
}

TEST_F(AppControllerTest, BookMenuDownloadListShowsTheOffersPanel) {
  GtkApplication* app = gtk_application_new("com.quillmark.test.menu", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  AppController& c = Start(app);
  GMenuModel* bar = gtk_application_get_menubar(app);
  ASSERT_TRUE(bar);
  auto label = MenuAttribute;
  GMenuModel* book = nullptr;
  for (int i = 0; i < g_menu_model_get_n_items(bar) && !book; ++i)
    if (ShownLabel(bar, i) == "Book")
      book = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
  ASSERT_TRUE(book);
  int item = -1;
  for (int i = 0; i < g_menu_model_get_n_items(book); ++i)
    if (ShownLabel(book, i) == "Download List\u2026") item = i;
  ASSERT_GE(item, 0);
  EXPECT_EQ("app.download-list", label(book, item, G_MENU_ATTRIBUTE_ACTION));
  g_object_unref(book);

  g_action_group_activate_action(G_ACTION_GROUP(app), "download-list", nullptr);
  ASSERT_TRUE(c.downloadQueue() && c.downloadQueue()->downloadPanel());
  EXPECT_TRUE(gtk_widget_get_visible(c.downloadQueue()->downloadPanel()));
  controller.reset();
  g_object_unref(app);
}

TEST_F(AppControllerTest, AboutPanelRunsUntilClickedAndHelpOpensInTheBrowser) {
  AppController& c = Start();
  bool shown = false;
  std::pair<AppController*, bool*> context{&c, &shown};
  g_timeout_add(
      50,
      +[](gpointer d) -> gboolean {
        auto* me = static_cast<std::pair<AppController*, bool*>*>(d);
        *me->second = true;
        me->first->tryCloseAboutPanel();
        return G_SOURCE_REMOVE;
      },
      &context);
  c.orderFrontAboutPanel();  // returns once the panel is closed
  EXPECT_TRUE(shown);
  // It shows the version the package's Info.plist gives.
  GtkWidget* version = lt::test::FindNamed(c.aboutPanel(), "aboutVersion");
  ASSERT_TRUE(version);
  const std::string plist =
      lt::test::ReadFileBytes(std::string(LT_SOURCE_RESOURCES) + "/Contents/Info.plist");
  auto value = [&](const std::string& key) {
    const std::size_t at = plist.find("<string>", plist.find("<key>" + key + "</key>")) + 8;
    return plist.substr(at, plist.find("</string>", at) - at);
  };
  EXPECT_EQ(std::string("Version ") + value("CFBundleShortVersionString") + "." +
                value("CFBundleVersion"),
            gtk_label_get_text(GTK_LABEL(version)));

  c.showHelp();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].rfind("file:///", 0), 0u) << urls[0];
  EXPECT_NE(urls[0].find("/English.lproj/MacLT%20Help/Mac_LT.htm"), std::string::npos) << urls[0];
}

TEST_F(AppControllerTest, ReadingBooks) {
  const std::string file = docs + "/r.opz";
  WriteFileBytes(file, "opz");
  auto sub = Book("sub", file);
  sub->setSubscriptionID("12");
  auto missing = Book("missing", docs + "/missing.opz");
  WriteLibrary({sub, missing});
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, 1);
  AppController& c = Start();
  ASSERT_EQ(c.booksInView().size(), 2u);

  // No viewer installed: its download page opens instead.
  Find("sub")->setIsSelected(BoxedFlag::Int(1));
  c.readBook();
  EXPECT_EQ(urls, std::vector<std::string>{"http://127.0.0.1:9/ltv/downloads.php"});
  EXPECT_FALSE(Find("sub")->readStatus() && Find("sub")->readStatus()->value == 1)
      << "not opened, so not read";

  // A running viewer gets the book and "␁SubID␁12".
  lt::test::StandInViewer viewer;
  c.readBook();
  ASSERT_TRUE(lt::test::Pump([&] { return !viewer.opened.empty(); }));
  EXPECT_EQ(viewer.opened[0], file);
  EXPECT_EQ(viewer.hints[0], Delimited("|SubID|12"));

  // The list mode reads only with exactly one row selected; a missing
  // file is told.
  c.showList();
  c.selectRows({0, 1});
  c.readBook();
  c.selectRows({});
  c.readBook();
  EXPECT_TRUE(alerts.empty());
  int missingRow = c.booksInView()[0]->title() == "missing" ? 0 : 1;
  c.selectRows({missingRow});
  c.readBook();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Notification");
  EXPECT_EQ(alerts[0].message,
            "Unable to read the book. The book file does not exist at the given location");
  lt::test::PumpFor(100);
  EXPECT_EQ(viewer.opened.size(), 1u);
}

TEST_F(AppControllerTest, RequestsChangeTheLibrary) {
  auto book = Book("b", docs + "/b.opz");
  book->setBookID("ID1");
  auto other = Book("o", docs + "/o.opz");
  other->setBookID("../OPZ");
  WriteLibrary({book, other});
  fs::create_directories(temp + "OPZ/ID1/pages");
  WriteFileBytes(temp + "OPZ/ID1/book.opf", "x");
  AppController& c = Start();
  lt::test::StandInViewer viewer;

  // A close report deletes the unpacked copy only with "CloseBookOption".
  const std::string closeReport = Delimited("SubID||LibraryID||UID||OpenBookStatus|no");
  c.getUrl({docs + "/b.opz"}, closeReport);
  EXPECT_EQ(c.aeURL(), docs + "/b.opz");
  EXPECT_EQ(c.aeParamData(), closeReport);
  EXPECT_TRUE(fs::exists(temp + "OPZ/ID1"));
  LibrarySettings::SetBool(lt::library::MLVCloseBookOption, true);
  ASSERT_TRUE(lt::fs::SetFolderLocked(temp + "OPZ/ID1", true));
  c.getUrl({docs + "/b.opz"}, closeReport);
  EXPECT_TRUE(fs::exists(temp + "OPZ/ID1"));  // open in the viewer
  ASSERT_TRUE(lt::fs::SetFolderLocked(temp + "OPZ/ID1", false));
  c.getUrl({docs + "/b.opz"}, closeReport);
  EXPECT_FALSE(fs::exists(temp + "OPZ/ID1"));
  // A book id that is not one name never reaches outside OPZ/.
  c.getUrl({docs + "/o.opz"}, closeReport);
  EXPECT_TRUE(fs::exists(temp + "OPZ"));

  // Subscriptions, once.
  c.getUrl({"/x"}, Delimited("SubURL|pub, 12 ,http://h/new.csv"));
  c.getUrl({"/x"}, Delimited("SubURL|pub,12,HTTP://H/NEW.CSV"));
  ASSERT_EQ(c.subscriptionList().size(), 2u);
  EXPECT_EQ(c.subscriptionList()[1]->subscriptionID(), "12");

  // A report of an online document book adds it without starting the viewer.
  c.getUrl({"http://127.0.0.1:9/shelf/Online.opf"}, Delimited("OpenBookStatus|yes"));
  auto added = Find("Online");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->url(), "http://127.0.0.1:9/shelf/Online.opf");
  EXPECT_EQ(added->isOnline()->value, 1);
  lt::test::PumpFor(200);
  EXPECT_TRUE(viewer.opened.empty());
  EXPECT_TRUE(urls.empty());
}

}  // namespace
