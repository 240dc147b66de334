// The preferences window over the library window's fixture: its controls
// and the settings they store, the download and temporary folders (typed,
// chosen, moved, refused), clearing and resetting, and the subscription
// table with its sheet.
#include <sys/stat.h>

#include <filesystem>

#include "library/app/PreferenceController.h"
#include "platform/FolderLock.h"
#include "tests/library/LibraryWindowFixture.h"
#include "tests/support/OpzWriter.h"

namespace fs = std::filesystem;
using lt::library::LibrarySettings;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

// Writes a file, making its folders first.
void Write(const std::string& path, const std::string& bytes) {
  // WriteFileBytes is given a path whose folders may not exist yet; folders already there are left
  // as they are.
  fs::create_directories(fs::path(path).parent_path());
  WriteFileBytes(path, bytes);
}

// The alert texts the tests expect, compared in full. The first three are matched against an
// alert's message, kContainsOPZ against its title.
constexpr const char* kMoveDownloads =
    "The Destination Download Path Has Changed. Do you want to move all downloaded files to new "
    "folder?";
constexpr const char* kNoAccess =
    "The selected directory either does not exist or does not have access permission.";
constexpr const char* kCannotMove =
    "Cannot move OPZ: The destination folder is the same as or subfolder of the source folder.";
constexpr const char* kContainsOPZ = "The folder already contains a folder named OPZ.";

// Drives the window through its controls and the controller's own methods. The inherited answers
// hold the button for each coming alert in turn, 1 being "No"; a test that queues none counts on
// "Yes". What was shown collects in alerts, which a test clears before it counts again.
class PreferencesTest : public lt::test::LibraryWindowTest {
 protected:
  // Uses the controller a test has already started, or starts one. A test that needs books or
  // subscriptions in place before the window opens therefore calls Start() itself, prepares them,
  // and calls Open() last.
  PreferenceController& Open() {
    AppController& c = controller ? *controller : Start();
    Show();
    g_action_group_activate_action(c.commands(), "preferences", nullptr);
    PreferenceController* p = c.preferenceController();
    EXPECT_TRUE(p && p->loaded());
    return *p;
  }
  // Needs a started controller, so Control() and the helpers built on it are for use after Open().
  PreferenceController& Prefs() { return *controller->preferenceController(); }
  GtkWidget* Control(const char* name) { return Prefs().control(name); }
  // Only sets the text and presses no key; the test then calls the method that takes the new value
  // over.
  void Type(const char* field, const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(Control(field)), text.c_str());
  }
  std::string FieldText(const char* field) { return gtk_entry_get_text(GTK_ENTRY(Control(field))); }
  // Reads the rows from the combo box's model, so they are checked without opening the list.
  // Column 0 holds the shown text; the model hands out a copy of it, which is freed in each turn.
  std::vector<std::string> Titles(const char* popUp) {
    std::vector<std::string> out;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(Control(popUp)));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
      gchar* text = nullptr;
      gtk_tree_model_get(model, &it, 0, &text, -1);
      out.push_back(text ? text : "");
      g_free(text);
    }
    return out;
  }
  // GTK returns a new string, to be freed, or null when no row is active; null becomes an empty
  // text here.
  std::string Active(const char* popUp) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(Control(popUp)));
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }
  // Taken from the controller's list and not from the table, so a test can tell a change of the
  // data from a change of the display.
  std::vector<std::string> Addresses() {
    std::vector<std::string> out;
    for (const auto& s : controller->subscriptionList())
      out.push_back(s->subscriptionURL().value_or(""));
    return out;
  }
  // The temporary folder in force before a test changes it; its OPZ/ subfolder holds the unpacked
  // books.
  std::string Temp() const { return docs + "/.tmp/QuillMark/"; }
};

// On a 1024 x 600 screen the panel is no larger than the screen and its
// lower part, the subscription buttons among it, scrolls into sight; on a
// tall one it shows everything at once.
TEST_F(PreferencesTest, ThePanelFitsALowScreenAndScrollsToItsButtons) {
  PreferenceController& p = Open();
  GtkWidget* panel = p.preferencePanel();
  GtkWidget* scroll = Control("preferenceScroll");
  ASSERT_TRUE(scroll);
  // The adjustment's upper is the height of the whole content and its page size the height in
  // view, so content taller than the page has to be scrolled.
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));
  // Where a button shows inside the scrolled part: its top and bottom.
  auto shownAt = [&](const char* name) {
    int x = 0, y = 0;
    // The position is relative to the scrolled window and so changes with scrolling: a negative
    // top lies above the visible part.
    gtk_widget_translate_coordinates(Control(name), scroll, 0, 0, &x, &y);
    return std::pair{y, y + gtk_widget_get_allocated_height(Control(name))};
  };
  // The whole button has to show. In a part 400 high, a button from 380 to 410 does not count as
  // in sight.
  auto inSight = [&](const char* name) {
    auto [top, bottom] = shownAt(name);
    return top >= 0 && bottom <= gtk_widget_get_allocated_height(scroll);
  };
  // The screen height is passed in, so low and tall screens can both be tried on one display. The
  // new size arrives only as the main loop runs, hence the wait.
  p.fitScreenHeight(600);
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    return gtk_widget_get_allocated_height(panel) <= 600 - PreferenceController::kScreenFrameRoom;
  })) << gtk_widget_get_allocated_height(panel);
  EXPECT_LE(gtk_widget_get_allocated_width(panel), 1024);
  // The furthest scroll position is upper minus page size: content 900 high in a view of 400 ends
  // at 500.
  gtk_adjustment_set_value(v, gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v));
  EXPECT_TRUE(lt::test::WaitUntil(
      [&] { return inSight("addSubscription") && inSight("removeSubscription"); }));

  p.fitScreenHeight(4000);
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    // All content fits when upper does not exceed the page size; the half pixel allows for
    // rounding. Asking for more than 600 as well makes the wait last until the panel has grown
    // from its low-screen size.
    return gtk_adjustment_get_upper(v) <= gtk_adjustment_get_page_size(v) + 0.5 &&
           gtk_widget_get_allocated_height(panel) > 600;
  })) << gtk_widget_get_allocated_height(panel);
  EXPECT_TRUE(inSight("addSubscription"));
}

TEST_F(PreferencesTest, ControlsStoreTheirSettingsAtOnce) {
  PreferenceController& p = Open();
  GtkWidget* panel = p.preferencePanel();
  EXPECT_TRUE(gtk_widget_get_visible(panel));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(panel)));

  EXPECT_EQ(Titles("maxDownload"), (std::vector<std::string>{"2", "3", "4"}));
  std::vector<std::string> minutes;
  for (int n = 1; n <= 60; ++n) minutes.push_back(std::to_string(n));
  EXPECT_EQ(Titles("chkInterval"), minutes);
  EXPECT_EQ(Active("maxDownload"), "2");
  EXPECT_EQ(Active("chkInterval"), "30");
  // The index counts from 0 and the titles from 1, so entry 4 is "5": five minutes, which the
  // controller reports as 300 seconds.
  gtk_combo_box_set_active(GTK_COMBO_BOX(Control("chkInterval")), 4);
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVChkInterval), "5");
  EXPECT_EQ(controller->checkIntervalSeconds(), 300u);
  // Index 2 in "2", "3", "4" is the last title, so "4" is stored.
  gtk_combo_box_set_active(GTK_COMBO_BOX(Control("maxDownload")), 2);
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVMaxDownload), "4");

  struct Box {
    const char* name;
    const char* key;
  };
  // Only the first element names Box; that fixes the list's type for the braced pairs after it.
  // Each box is checked against its setting and then flipped, so the loop holds whatever the
  // defaults are.
  for (const Box& b : {Box{"hideChkProgressBox", lt::library::MLVHideChkProgress},
                       {"downloadAutoBox", lt::library::MLVDownloadAuto},
                       {"downloadNotifyOption", lt::library::MLVDownloadNotify},
                       {"closeBookBox", lt::library::MLVCloseBookOption},
                       {"closeLibBox", lt::library::MLVCloseLibOption}}) {
    GtkToggleButton* box = GTK_TOGGLE_BUTTON(Control(b.name));
    const bool before = gtk_toggle_button_get_active(box);
    EXPECT_EQ(before, LibrarySettings::Bool(b.key)) << b.name;
    gtk_toggle_button_set_active(box, !before);
    EXPECT_EQ(LibrarySettings::Bool(b.key), !before) << b.name;
  }
  // Three boxes follow their settings each time the window opens.
  LibrarySettings::SetBool(lt::library::MLVDownloadAuto, false);
  gtk_window_close(GTK_WINDOW(panel));
  // gtk_window_close only schedules the closing, so the main loop has to turn before the panel is
  // hidden. The same widget is visible again after the action, so closing must not destroy it.
  lt::test::PumpFor(50);
  EXPECT_FALSE(gtk_widget_get_visible(panel));
  g_action_group_activate_action(controller->commands(), "preferences", nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(panel));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Control("downloadAutoBox"))));

  // Start at login, hidden by default: the autostart entry follows both boxes.
  const std::string entry = lt::library::LoginItemPath();
  // The entry goes through four states: hiding off drops --hidden from it, autostart off deletes
  // it, hiding on must not bring it back, and autostart on writes it again with --hidden, since
  // hiding is on by then.
  ASSERT_TRUE(fs::exists(entry));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control("hideWindowOption")), FALSE);
  EXPECT_FALSE(LibrarySettings::Bool(lt::library::MLVHideWindow));
  EXPECT_EQ(ReadFileBytes(entry).find("--hidden"), std::string::npos);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control("startAutoOption")), FALSE);
  EXPECT_FALSE(LibrarySettings::Bool(lt::library::MLVStartAuto));
  EXPECT_FALSE(fs::exists(entry));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control("hideWindowOption")), TRUE);
  EXPECT_FALSE(fs::exists(entry));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Control("startAutoOption")), TRUE);
  EXPECT_NE(ReadFileBytes(entry).find("--hidden"), std::string::npos);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(PreferencesTest, DownloadFolderIsCorrectedAskedAndMoved) {
  AppController& c = Start();
  const std::string first = docs + "/Pagefolds/";
  const std::string elsewhere = lt::test::MakeTempDir("elsewhere") + "/";
  fs::create_directories(first);
  Write(first + "stone.opz", "stone");
  Write(elsewhere + "apple.opz", "apple");
  auto stone = c.booksInView()[0], apple = c.booksInView()[1];
  // One book lies in the current download folder and one outside it, so the move has both a book
  // to take and a book to leave.
  stone->setPath(first + "stone.opz");
  apple->setPath(elsewhere + "apple.opz");
  PreferenceController& p = Open();
  EXPECT_EQ(FieldText("destinationDownload"), first);
  EXPECT_EQ(p.defaultDownloadPath(), first);

  // Typed without the final "/" and with blanks; "Yes" moves the books that
  // lay in the old folder, and only those.
  const std::string second = docs + "/Second Books";
  Type("downloadFolderField", "  " + second + "\n");
  p.changeDownloadPath();
  // Only the ends are trimmed and a "/" is added: the blank inside "Second Books" stays. Both
  // fields have to show the corrected path.
  EXPECT_EQ(FieldText("downloadFolderField"), second + "/");
  EXPECT_EQ(FieldText("destinationDownload"), second + "/");
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), second + "/");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, kMoveDownloads);
  // The book's stored path has to follow the file; otherwise the library would point to a place
  // where the file no longer is.
  EXPECT_EQ(stone->path(), second + "/stone.opz");
  EXPECT_EQ(ReadFileBytes(second + "/stone.opz"), "stone");
  EXPECT_EQ(apple->path(), elsewhere + "apple.opz");

  // "No" stores the folder and moves nothing.
  const std::string third = docs + "/third/";
  Type("downloadFolderField", third);
  answers = {1};
  p.changeDownloadPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), third);
  EXPECT_EQ(stone->path(), second + "/stone.opz");
  // The new folder is made even though nothing is moved into it.
  EXPECT_TRUE(fs::is_directory(third));

  // The same folder again: nothing happens. A name that differs only in
  // letter case is another folder, taken as one.
  alerts.clear();
  Type("downloadFolderField", third);
  p.changeDownloadPath();
  EXPECT_TRUE(alerts.empty());
  const std::string cased = docs + "/Third/";
  // From third the loop goes to Third and back to third. Each step counts as a change and asks
  // once, and the refusals below can expect third as the stored folder.
  for (const std::string& folder : {cased, third}) {
    alerts.clear();
    Type("downloadFolderField", folder);
    answers = {1};
    p.changeDownloadPath();
    ASSERT_EQ(alerts.size(), 1u) << folder;
    EXPECT_EQ(alerts[0].message, kMoveDownloads);
    EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), folder);
  }

  // Empty, relative or unusable folders are refused and nothing is stored.
  for (const char* bad : {"", "  ", "relative/books", "/proc/no-such-folder/"}) {
    alerts.clear();
    // No folder can be made under /proc, not even by root, so the last case does not depend on who
    // runs the test.
    Type("downloadFolderField", bad);
    p.changeDownloadPath();
    ASSERT_EQ(alerts.size(), 1u) << bad;
    EXPECT_EQ(alerts[0].message, kNoAccess) << bad;
    EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), third) << bad;
  }

  // A chosen folder, and ticking the default box brings the default back.
  alerts.clear();
  // One "No" for the chosen folder and one for the return to the default. Unticking the box asks
  // nothing and keeps the path, which is why two alerts are expected at the end.
  answers = {1, 1};
  // Takes the place of the folder dialog. The path comes back without its final "/", which the
  // stored setting must have.
  p.setFolderChooser([&](GtkWindow*, const std::string&) { return second; });
  p.openDownloadPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), second + "/");
  GtkToggleButton* useDefault = GTK_TOGGLE_BUTTON(Control("defaultDownloadPathOption"));
  gtk_toggle_button_set_active(useDefault, FALSE);
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), second + "/");
  gtk_toggle_button_set_active(useDefault, TRUE);
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVDownloadPath), first);
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(PreferencesTest, TemporaryFolderMovesAroundBooksInUse) {
  const std::string opz = Temp() + "OPZ/";
  const std::string outside = lt::test::MakeTempDir("outside");
  Write(outside + "/keep.txt", "keep");
  // The old folder holds a book that is closed, one in use with its lock file and folder lock, and
  // a link to a folder outside. Each has to be treated in its own way by the moves below.
  Write(opz + "Closed/book.opf", "closed");
  Write(opz + "Open/book.opf", "open");
  Write(opz + "Open.lock", "1");
  ASSERT_TRUE(lt::fs::SetFolderLocked(opz + "Open", true));
  fs::create_directory_symlink(outside, opz + "Link");
  PreferenceController& p = Open();
  EXPECT_EQ(FieldText("destinationTempFiles"), Temp());

  // Inside the old unpack folder: stored, then refused, nothing moved.
  Type("destinationTempFiles", opz + "inner");
  p.changeTempFilesPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVTempFilesPath), opz + "inner/");
  // The first alert asks whether to move; the refusal follows as the second, after "Yes".
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].message, kCannotMove);
  EXPECT_TRUE(fs::exists(opz + "Closed/book.opf"));
  // Takes inner out of the old folder again, so the next move finds only the entries set up above.
  // Nothing happens here if it does not exist.
  fs::remove(opz + "inner");

  // To a new folder: what is not in use moves, the book in use and its lock
  // file stay, and the old folder with them; the user is told.
  LibrarySettings::SetText(lt::library::MLVTempFilesPath, Temp());
  // A move starts from the folder in the setting, and the refused change left inner/ there. Hence
  // the line above puts back the folder where the files really lie.
  alerts.clear();
  const std::string a = lt::test::MakeTempDir("tempA") + "/";
  Type("destinationTempFiles", a);
  p.changeTempFilesPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVTempFilesPath), a);
  EXPECT_EQ(ReadFileBytes(a + "OPZ/Closed/book.opf"), "closed");
  // The link has to arrive as a link: following it would copy or move the outside files, and
  // keep.txt must stay where it is.
  EXPECT_TRUE(fs::is_symlink(a + "OPZ/Link"));
  EXPECT_EQ(ReadFileBytes(outside + "/keep.txt"), "keep");
  EXPECT_EQ(ReadFileBytes(opz + "Open/book.opf"), "open");
  EXPECT_TRUE(fs::exists(opz + "Open.lock"));
  EXPECT_FALSE(fs::exists(opz + "Closed"));
  ASSERT_EQ(alerts.size(), 2u);
  // The notice is recognized by the old folder's path in it and not by its full wording.
  EXPECT_NE(alerts[1].message.find(opz), std::string::npos) << alerts[1].message;

  // Chosen: its OPZ/ is made first, so the merge question follows; "No"
  // moves and removes nothing.
  alerts.clear();
  // "Yes" to moving, then "No" to merging with the OPZ folder found at the target.
  answers = {0, 1};
  const std::string b = lt::test::MakeTempDir("tempB");
  p.setFolderChooser([&](GtkWindow*, const std::string&) { return b; });
  p.openTempFilesPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVTempFilesPath), b + "/");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].title, kContainsOPZ);
  EXPECT_TRUE(fs::is_directory(b + "/OPZ"));
  EXPECT_TRUE(fs::exists(a + "OPZ/Closed/book.opf"));

  // "Yes" to it replaces entries of the same name; the emptied old folder goes.
  LibrarySettings::SetText(lt::library::MLVTempFilesPath, a);
  // The setting was put back to a, because the last change stored b although the files stayed in
  // a.
  const std::string c = lt::test::MakeTempDir("tempC") + "/";
  // A Closed folder waits at the target with another file in it. It has to be replaced as a whole:
  // were the two merged, stale.txt would still be there afterwards.
  Write(c + "OPZ/Closed/stale.txt", "stale");
  Type("destinationTempFiles", c);
  p.changeTempFilesPath();
  EXPECT_EQ(ReadFileBytes(c + "OPZ/Closed/book.opf"), "closed");
  EXPECT_FALSE(fs::exists(c + "OPZ/Closed/stale.txt"));
  EXPECT_TRUE(fs::is_symlink(c + "OPZ/Link"));
  EXPECT_FALSE(fs::exists(a + "OPZ"));

  // "No" to moving at all: the folder is stored, nothing moves.
  answers = {1};
  const std::string d = lt::test::MakeTempDir("tempD") + "/";
  Type("destinationTempFiles", d);
  p.changeTempFilesPath();
  EXPECT_EQ(LibrarySettings::Text(lt::library::MLVTempFilesPath), d);
  EXPECT_TRUE(fs::exists(c + "OPZ/Closed/book.opf"));
}

TEST_F(PreferencesTest, ClearingAndResetKeepBooksInUse) {
  const std::string opz = Temp() + "OPZ/";
  const std::string outside = lt::test::MakeTempDir("outside");
  Write(outside + "/keep.txt", "keep");
  Write(opz + "Closed/book.opf", "closed");
  // The lock files differ in content: "0" goes with the closed book and "1" with the one in use.
  // Clearing has to delete the first together with its folder and keep the second.
  Write(opz + "Closed.lock", "0");
  Write(opz + "Open/book.opf", "open");
  Write(opz + "Open.lock", "1");
  ASSERT_TRUE(lt::fs::SetFolderLocked(opz + "Open", true));
  fs::create_directory_symlink(outside, opz + "Link");
  PreferenceController& p = Open();

  // The first call uses up this "No" and must delete nothing; the second finds no answer queued
  // and counts as "Yes".
  answers = {1};
  p.deleteTempFiles();
  EXPECT_EQ(alerts.back().title, "Clear all the files in the temporary folder?");
  EXPECT_TRUE(fs::exists(opz + "Closed"));
  p.deleteTempFiles();
  EXPECT_FALSE(fs::exists(opz + "Closed"));
  EXPECT_FALSE(fs::exists(opz + "Closed.lock"));
  // symlink_status looks at the link itself. A plain exists() follows it, and so would tell about
  // the outside folder instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(opz + "Link")));
  EXPECT_EQ(ReadFileBytes(outside + "/keep.txt"), "keep");
  EXPECT_EQ(ReadFileBytes(opz + "Open/book.opf"), "open");
  EXPECT_TRUE(fs::exists(opz + "Open.lock"));

  // The reset empties the library and the table, and keeps the book in use.
  Write(opz + "Closed/book.opf", "closed");
  controller->subscriptionList().push_back(
      InfoSubscription::initWithPublisherName("P", "1", "http://127.0.0.1:9/s.csv"));
  // The subscription went straight into the controller's list while the window was open, so the
  // window has to read the list again before the reset.
  p.getSubscriptionList();
  answers = {1};
  p.deleteAllFiles();
  // After "No" the fixture's three books are still there.
  EXPECT_EQ(controller->defaultCategory()->books().size(), 3u);
  p.deleteAllFiles();
  EXPECT_EQ(alerts.back().title, "Are you sure you want to reset Leaf Turner Library?");
  EXPECT_TRUE(controller->defaultCategory()->books().empty());
  // The row count the controller gives and the rows the table's model holds are checked
  // separately, as the display could keep old rows after the list is emptied.
  EXPECT_EQ(p.numberOfRows(), 0);
  EXPECT_EQ(gtk_tree_model_iter_n_children(
                gtk_tree_view_get_model(GTK_TREE_VIEW(Control("subscriptionTable"))), nullptr),
            0);
  EXPECT_FALSE(fs::exists(opz + "Closed"));
  EXPECT_TRUE(fs::exists(opz + "Open/book.opf"));
}

TEST_F(PreferencesTest, SubscriptionTableAndSheet) {
  AppController& c = Start();
  // Five rows, P0 to P4 with addresses 0.csv to 4.csv, are added before the window opens, so the
  // table has them from the start.
  for (int i = 0; i < 5; ++i)
    c.subscriptionList().push_back(InfoSubscription::initWithPublisherName(
        "P" + std::to_string(i), std::to_string(i),
        "http://127.0.0.1:9/" + std::to_string(i) + ".csv"));
  PreferenceController& p = Open();
  GtkTreeView* table = GTK_TREE_VIEW(Control("subscriptionTable"));
  EXPECT_EQ(p.numberOfRows(), 5);
  EXPECT_EQ(p.objectValue("publisherName", 2), "P2");

  // Rows 1 and 3 selected: exactly those go.
  GtkTreeSelection* selection = gtk_tree_view_get_selection(table);
  for (int row : {1, 3}) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
  }
  // Removing by row number has to allow for the shift: once row 1 is gone, number 3 means P4 and
  // no longer P3. Rows 0, 2 and 4 must remain.
  p.removeSubscription();
  EXPECT_EQ(Addresses(),
            (std::vector<std::string>{"http://127.0.0.1:9/0.csv", "http://127.0.0.1:9/2.csv",
                                      "http://127.0.0.1:9/4.csv"}));
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(table), nullptr), 3);

  // Address edits: its own in other case is taken (trimmed); empty, another
  // row's or one that is not a web address is refused.
  EXPECT_TRUE(p.setObjectValue(" HTTP://127.0.0.1:9/0.CSV\n", "subscriptionURL", 0));
  // Blanks and the line break are cut off, but the letter case stays as typed. The row must not
  // count as a duplicate of itself.
  EXPECT_EQ(Addresses()[0], "HTTP://127.0.0.1:9/0.CSV");
  struct Refused {
    const char* text;
    const char* message;
  };
  for (const Refused& r :
       {Refused{"  ", "Please fill in the Subscription URL field"},
        {"http://127.0.0.1:9/2.CSV", "Duplicate found for the given subscription URL"},
        {"file:///etc/passwd",
         "The Subscription URL must be a web address beginning with http:// or https://"}}) {
    alerts.clear();
    // The column's name begins with a capital here and with a small letter above; both reach the
    // address column. A refused edit shows one alert and leaves the old address.
    EXPECT_FALSE(p.setObjectValue(r.text, "SubscriptionURL", 0)) << r.text;
    ASSERT_EQ(alerts.size(), 1u) << r.text;
    EXPECT_EQ(alerts[0].message, r.message);
    EXPECT_EQ(Addresses()[0], "HTTP://127.0.0.1:9/0.CSV");
  }
  // After the removal, row 2 is the one that was P4.
  EXPECT_TRUE(p.setObjectValue("Quill", "publisherName", 2));
  EXPECT_EQ(c.subscriptionList()[2]->publisherName(), "Quill");

  // Sorting by a column sorts the list itself.
  p.sortDescriptorsDidChange("publisherName", false);
  // The false asks for descending order, so "Quill" comes before "P2" and "P2" before "P0".
  EXPECT_EQ(c.subscriptionList()[0]->publisherName(), "Quill");
  EXPECT_EQ(c.subscriptionList()[2]->publisherName(), "P0");

  // Return ends a cell's edit; the table keeps the focus and moves nowhere.
  GtkWindow* panel = GTK_WINDOW(p.preferencePanel());
  // The cell's editor is placed on the table, so the table has to be on the screen before an edit
  // can start.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(table)); }));
  GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
  gtk_widget_grab_focus(GTK_WIDGET(table));
  // The final TRUE starts editing at once. The column at index 1 is the subscription ID, as the
  // value stored below shows.
  gtk_tree_view_set_cursor(table, path, gtk_tree_view_get_column(table, 1), TRUE);
  gtk_tree_path_free(path);
  GtkWidget* editor = nullptr;
  // The editor is a temporary entry that takes the focus, so it is found as the panel's focus
  // widget. It is kept in editor for the steps below.
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    editor = gtk_window_get_focus(panel);
    return editor && GTK_IS_ENTRY(editor);
  }));
  gtk_entry_set_text(GTK_ENTRY(editor), "77");
  // Stands for pressing Return in the entry, which ends the edit and stores the text.
  g_signal_emit_by_name(editor, "activate");
  lt::test::PumpFor(50);
  EXPECT_EQ(c.subscriptionList()[1]->subscriptionID(), "77");
  EXPECT_EQ(gtk_window_get_focus(panel), GTK_WIDGET(table));
  GtkTreePath* cursor = nullptr;
  // GTK hands out a new path here, which the test frees. The cursor must still be on row 1 and not
  // have gone on to row 2.
  gtk_tree_view_get_cursor(table, &cursor, nullptr);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 1);
  gtk_tree_path_free(cursor);

  // The sheet: empty and duplicate addresses keep it open with a message.
  p.addSubscription();
  GtkWidget* sheet = Control("addSubscriptionPanel");
  GtkWidget* error = Control("emptyFieldTxt");
  // The sheet opens with its message hidden; the message shows only after a refused confirmation.
  EXPECT_TRUE(gtk_widget_get_visible(sheet));
  EXPECT_FALSE(gtk_widget_get_visible(error));
  Type("newPublisherName", " Maker ");
  for (const Refused& r :
       {Refused{"", "Please fill in the Subscription URL field"},
        {"http://127.0.0.1:9/4.CSV", "Duplicate found for the given subscription URL"}}) {
    // The name typed above stays in its field through both refusals and is used by the
    // confirmation that succeeds. Unlike edits in the table, the sheet reports in its own label.
    Type("newSubscriptionURL", r.text);
    p.confirmAddSubscription();
    EXPECT_TRUE(gtk_widget_get_visible(sheet));
    EXPECT_TRUE(gtk_widget_get_visible(error));
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(error)), std::string(r.message));
  }
  Type("newSubscriptionID", "9");
  // The blank at the end has to be cut off, as do those around " Maker ". With the three rows left
  // in the list, the new one makes four.
  Type("newSubscriptionURL", "https://127.0.0.1:9/new.csv ");
  p.confirmAddSubscription();
  EXPECT_FALSE(gtk_widget_get_visible(sheet));
  ASSERT_EQ(c.subscriptionList().size(), 4u);
  const auto& added = *c.subscriptionList().back();
  EXPECT_EQ(added.publisherName(), "Maker");
  EXPECT_EQ(added.subscriptionID(), "9");
  EXPECT_EQ(added.subscriptionURL(), "https://127.0.0.1:9/new.csv");
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(table), nullptr), 4);
}

TEST(FolderChecks, CreatePathAndAccess) {
  const std::string base = lt::test::MakeTempDir("paths");
  // Each part followed by a "/" is made as a folder: of a/b/c these are a and b, while c might be
  // the name of a file.
  EXPECT_TRUE(PreferenceController::createPath(base + "/a/b/c"));
  EXPECT_TRUE(fs::is_directory(base + "/a/b"));
  EXPECT_FALSE(fs::exists(base + "/a/b/c")) << "a last part without '/' is not made";
  // Missing folders are made during the check, so a path that does not exist yet passes if it can
  // be created.
  EXPECT_TRUE(PreferenceController::isAccessibleDirectory(base + "/x/y/"));
  EXPECT_TRUE(fs::is_directory(base + "/x/y"));
  Write(base + "/file", "f");
  // A file in the folder's place is refused, and so is a path below it, since no folder can be
  // made inside a file.
  EXPECT_FALSE(PreferenceController::isAccessibleDirectory(base + "/file/"));
  EXPECT_FALSE(PreferenceController::isAccessibleDirectory(base + "/file/sub/"));
  fs::create_directory(base + "/locked");
  fs::permissions(base + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Root may write regardless of the permission bits, so the refusals are tested only where the
  // system really denies writing.
  if (::access((base + "/locked").c_str(), W_OK) != 0) {  // not when run as root
    EXPECT_FALSE(PreferenceController::isAccessibleDirectory(base + "/locked/"));
    EXPECT_FALSE(PreferenceController::isAccessibleDirectory(base + "/locked/new/"));
  }
  // Gives the owner full rights again, so that no read-only folder is left behind.
  fs::permissions(base + "/locked", fs::perms::owner_all);
}

}  // namespace
