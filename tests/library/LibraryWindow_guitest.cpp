// The library window as the user works it: shelves made, renamed and
// removed in the outline, books dropped onto shelves, sorting by the menus
// and the table's headers, the title search, the table's cells, menus, keys
// and editing, which commands are usable, the zoom and the wallpaper.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "library/app/BookProperty.h"
#include "tests/library/LibraryWindowFixture.h"
#include "tests/support/HttpTestServer.h"

using lt::library::BoxedFlag;
using lt::library::ContextMenu;
using lt::library::LibrarySettings;
using lt::library::booklist::Command;
using lt::test::LibraryWindowTest;

namespace {

TEST_F(LibraryWindowTest, ShelvesAreMadeRenamedAndRemoved) {
  AppController& c = Start();
  Show();
  c.selectShelf(shelfA);
  c.createChildCategory();
  InfoCategory* a = Shelf(shelfA);
  ASSERT_EQ(a->children().size(), 3u);
  const std::int32_t three = *a->children().back()->uuid();
  EXPECT_EQ(a->children().back()->name(), "Shelf #3");
  EXPECT_EQ(c.selectedShelf(), three);

  // A sibling's name in other case is refused and the editing goes on.
  TypeIntoEditor("SHELF #1");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "Duplicate Shelf Name Found. Please Choose Different Name.");
  EXPECT_EQ(Shelf(three)->name(), "Shelf #3");
  // A blank name is refused the same way.
  for (const char* blank : {"", " \t "}) {
    alerts.clear();
    TypeIntoEditor(blank);
    ASSERT_EQ(alerts.size(), 1u) << "'" << blank << "'";
    EXPECT_EQ(alerts[0].message, "A shelf needs a name. Please enter one.");
    EXPECT_EQ(Shelf(three)->name(), "Shelf #3");
  }
  alerts.resize(1);
  // Its own name in other case is accepted; Return ends the edit and the
  // outline keeps the focus and the shelf.
  TypeIntoEditor("SHELF #3");
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(Shelf(three)->name(), "SHELF #3");
  EXPECT_EQ(c.selectedShelf(), three);
  lt::test::PumpFor(100);
  EXPECT_FALSE(Editor());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(c.firstWin())), c.categoryView());

  // The default shelf keeps its name and place; its menu offers neither.
  c.selectShelf(defId);
  c.renameCategory();
  lt::test::PumpFor(100);
  EXPECT_FALSE(Editor());
  c.removeCategory();
  EXPECT_EQ(alerts.size(), 1u);
  GtkWidget* menu = c.contextMenu()->categoryMenu();
  c.categoryIsSelected(nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(ContextMenu::itemWithTitle(menu, "Delete")));
  EXPECT_FALSE(gtk_widget_get_sensitive(ContextMenu::itemWithTitle(menu, "Rename Shelf")));
  c.selectShelf(shelfA);
  c.categoryIsSelected(nullptr);
  EXPECT_TRUE(gtk_widget_get_sensitive(ContextMenu::itemWithTitle(menu, "Delete")));

  // Removing "A" takes its three children; the books stay on the default
  // shelf and forget the removed shelves, also after a restart.
  answers = {1};  // Cancel
  c.removeCategory();
  EXPECT_TRUE(Shelf(shelfA));
  c.removeCategory();
  EXPECT_EQ(alerts.back().title, "Removing Shelf from Leafturner Library");
  for (std::int32_t id : {shelfA, one, two, three}) EXPECT_FALSE(Shelf(id)) << id;
  EXPECT_EQ(c.selectedShelf(), defId);
  EXPECT_EQ(c.defaultCategory()->books().size(), 3u);
  EXPECT_EQ(c.booksInView().size(), 3u);
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  controller.reset();
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  EXPECT_FALSE(saved->category->searchCategoryWithID(shelfA));
  for (const auto& b : saved->category->getAllBook())
    EXPECT_FALSE(b->isBookBelongsToCategory(shelfA)) << b->title().value_or("");
  EXPECT_EQ(saved->category->getAllBook().size(), 3u);
}

// Shelves are made only as deep as the library file loads them, so that
// every saved shelf comes back.
TEST_F(LibraryWindowTest, ShelvesNestOnlyAsDeepAsTheLibraryLoads) {
  AppController& c = Start();
  c.selectShelf(shelfA);  // depth 2: the default shelf is 1
  for (int depth = 3; depth <= LTLibraryDataManager::kMaxShelfDepth; ++depth)
    c.createChildCategory();
  EXPECT_TRUE(alerts.empty());
  const auto deepest = c.selectedShelf();
  c.createChildCategory();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].message.find("64"), std::string::npos) << alerts[0].message;
  EXPECT_EQ(c.selectedShelf(), deepest);
  EXPECT_TRUE(Shelf(*deepest)->children().empty());

  ASSERT_TRUE(lt::test::PeriodicSave(c));
  controller.reset();
  auto saved = LTLibraryDataManager::loadLibraryData();
  ASSERT_TRUE(saved && saved->category);
  EXPECT_TRUE(saved->category->searchCategoryWithID(*deepest));
}

TEST_F(LibraryWindowTest, AShelfListsItsOwnBooksAndDeleteTakesThemOff) {
  AppController& c = Start(true);
  // "Apple" lies on the child "Shelf #1" only: "A" lists its own "Stone".
  auto apple = c.booksInView()[0];
  ASSERT_EQ(apple->title(), "Apple");
  Shelf(one)->addBook(apple);
  c.selectShelf(shelfA);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Stone"}));
  c.selectShelf(one);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Apple"}));
  // Delete on every shown book takes it off the shown shelf.
  for (std::int32_t id : {one, shelfA}) {
    c.selectShelf(id);
    c.selectRows({0});
    c.removeBook();
    EXPECT_TRUE(Shown().empty()) << id;
    EXPECT_TRUE(Shelf(id)->books().empty()) << id;
  }
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(c.defaultCategory()->books().size(), 3u);
}

TEST_F(LibraryWindowTest, DropsAddBooksOntoShelvesOnly) {
  AppController& c = Start(true);
  gtk_tree_view_expand_all(GTK_TREE_VIEW(c.categoryView()));
  c.selectRows({0, 2});
  c.setDraggedRows({0, 2, 9});
  GtkTreePath* target = RowOf(one);
  ASSERT_TRUE(target);
  EXPECT_FALSE(c.acceptDrop(target, GTK_TREE_VIEW_DROP_BEFORE));
  EXPECT_FALSE(c.acceptDrop(target, GTK_TREE_VIEW_DROP_AFTER));
  EXPECT_TRUE(Shelf(one)->books().empty());
  EXPECT_TRUE(c.acceptDrop(target, GTK_TREE_VIEW_DROP_INTO_OR_AFTER));
  EXPECT_TRUE(c.acceptDrop(target, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE));
  EXPECT_EQ(Shelf(one)->books().size(), 2u);
  gtk_tree_path_free(target);

  // In the shelf mode the selected books go.
  c.showShelf();
  for (const auto& b : c.booksInView())
    b->setIsSelected(BoxedFlag::Int(b->title() == "Rust" ? 1 : 0));
  GtkTreePath* second = RowOf(two);
  EXPECT_TRUE(c.acceptDrop(second, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE));
  gtk_tree_path_free(second);
  ASSERT_EQ(Shelf(two)->books().size(), 1u);
  EXPECT_EQ(Shelf(two)->books()[0]->title(), "Rust");
}

TEST_F(LibraryWindowTest, SortMenusAndHeaders) {
  AppController& c = Start(true);
  // Newest first at start, as after adding a book.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Apple", "Rust", "Stone"}));
  GtkWidget* layout = c.contextMenu()->layoutMenu();
  auto choose = [&](GtkWidget* menu, const char* title) {
    gtk_menu_item_activate(GTK_MENU_ITEM(ContextMenu::itemWithTitle(menu, title)));
  };
  choose(layout, "Title");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Apple", "Rust", "Stone"}));
  EXPECT_TRUE(c.ascendOption());
  choose(layout, "Title");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Stone", "Rust", "Apple"}));
  EXPECT_EQ(c.compareMethod(), "caseInsensitiveCompare:");
  // "Size" has its own switch: ascending.
  choose(layout, "Size");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Rust", "Apple", "Stone"}));
  EXPECT_EQ(c.orderBy(), "size");
  // The shelf view's layout menu sorts too, with switches of its own.
  choose(c.shelfView()->layoutMenu(), "Title");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Apple", "Rust", "Stone"}));
  EXPECT_EQ(c.shelfView()->booksInView(), c.booksInView());

  // The main menu: "Availability" puts the missing file first, with a check
  // on its item. (An order by it ends the start's file checks first, which
  // would find the books' files anew.)
  c.setSortOrder("isFileFound", true);
  for (const auto& b : c.booksInView()) b->setIsFileFound(BoxedFlag::Int(b->title() != "Rust"));
  g_action_group_activate_action(c.commands(), "sort", g_variant_new_string("isFileFound"));
  EXPECT_EQ(Shown()[0], "Rust");
  GVariant* state = g_action_group_get_action_state(c.commands(), "sort");
  EXPECT_STREQ(g_variant_get_string(state, nullptr), "isFileFound");
  g_variant_unref(state);

  // A header: ascending, then descending on a second click.
  GtkTreeViewColumn* size = nullptr;
  GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(c.bookTable()));
  for (GList* l = columns; l; l = l->next)
    if (std::string(gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(l->data))) == "Size")
      size = GTK_TREE_VIEW_COLUMN(l->data);
  g_list_free(columns);
  ASSERT_TRUE(size);
  gtk_button_clicked(GTK_BUTTON(gtk_tree_view_column_get_button(size)));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Rust", "Apple", "Stone"}));
  gtk_button_clicked(GTK_BUTTON(gtk_tree_view_column_get_button(size)));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Stone", "Apple", "Rust"}));
  EXPECT_EQ(gtk_tree_view_column_get_sort_order(size), GTK_SORT_DESCENDING);
}

TEST_F(LibraryWindowTest, TitleSearchShowsMatchesInStoredOrder) {
  AppController& c = Start(true);
  auto* field = GTK_ENTRY(c.searchField());
  // Stored order is Stone, Rust, Apple; sorted (newest first) Apple, Rust, Stone.
  gtk_entry_set_text(field, " ST ");
  c.searchBook(field);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Stone", "Rust"}));
  EXPECT_EQ(c.shelfView()->booksInView().size(), 2u);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(c.bookTable())),
                                           nullptr),
            2);
  // Sorting keeps the search result.
  gtk_menu_item_activate(
      GTK_MENU_ITEM(ContextMenu::itemWithTitle(c.contextMenu()->layoutMenu(), "Title")));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Rust", "Stone"}));
  gtk_entry_set_text(field, "");
  c.searchBook(field);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Apple", "Rust", "Stone"}));
  // Typing searches by itself.
  gtk_entry_set_text(field, "app");
  EXPECT_TRUE(lt::test::WaitUntil([&] { return Shown().size() == 1; }));
}

// Runs open(), which returns only once its panel is hidden; act() runs
// inside it as soon as ready() holds. Should the panel still be up at the
// deadline, close() ends it. Answers whether act() ran.
bool WhileModal(const std::function<void()>& open, const std::function<bool()>& ready,
                const std::function<void()>& act, const std::function<void()>& close) {
  struct State {
    const std::function<bool()>& ready;
    const std::function<void()>& act;
    const std::function<void()>& close;
    bool acted = false;
    guint poll = 0, watchdog = 0;
  } state{ready, act, close};
  state.poll = g_timeout_add(
      20,
      +[](gpointer d) -> gboolean {
        auto* s = static_cast<State*>(d);
        if (!s->ready()) return G_SOURCE_CONTINUE;
        s->poll = 0;
        s->acted = true;
        s->act();
        return G_SOURCE_REMOVE;
      },
      &state);
  state.watchdog = g_timeout_add(
      lt::test::kWaitDeadline.count(),
      +[](gpointer d) -> gboolean {
        auto* s = static_cast<State*>(d);
        s->watchdog = 0;
        s->close();
        return G_SOURCE_REMOVE;
      },
      &state);
  open();
  for (guint source : {state.poll, state.watchdog})
    if (source) g_source_remove(source);
  return state.acted;
}

TEST_F(LibraryWindowTest, SearchPanelSearchesAndMirrorsItsKeywordIntoTheToolbar) {
  AppController& c = Start(true);
  Show();
  auto* field = GTK_ENTRY(c.searchField());
  gtk_entry_set_text(field, "st");
  c.searchBook(field);
  // The toolbar's menu form of the search item opens the panel.
  GtkWidget* proxy =
      gtk_tool_item_retrieve_proxy_menu_item(GTK_TOOL_ITEM(c.toolbarItem(Command::SearchBook)));
  ASSERT_TRUE(proxy);
  auto panelUp = [&] { return c.searchPanel() && gtk_widget_get_mapped(c.searchPanel()); };
  auto hide = [&] { gtk_widget_hide(c.searchPanel()); };
  bool typed = WhileModal([&] { gtk_menu_item_activate(GTK_MENU_ITEM(proxy)); }, panelUp,
                          [&] {
                            GtkWidget* panel = c.searchPanel();
                            auto* own = GTK_ENTRY(c.searchPanelField());
                            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(panel)));
                            // The last keyword, ready to be typed over.
                            EXPECT_STREQ(gtk_entry_get_text(own), "st");
                            EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(panel)), GTK_WIDGET(own));
                            gtk_entry_set_text(own, " APP ");
                            g_signal_emit_by_name(own, "activate");
                            EXPECT_EQ(Shown(), std::vector<std::string>{"Apple"});
                            EXPECT_STREQ(gtk_entry_get_text(field), "APP");
                            gtk_window_close(GTK_WINDOW(panel));
                          },
                          hide);
  EXPECT_TRUE(typed);
  EXPECT_FALSE(gtk_widget_get_visible(c.searchPanel())) << "closing the window ends the panel";
  // The result stays; opened again the panel shows the keyword, and its
  // Close button ends it.
  EXPECT_EQ(Shown(), std::vector<std::string>{"Apple"});
  bool closed =
      WhileModal([&] { c.displaySearchPanel(); }, panelUp,
                 [&] {
                   EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(c.searchPanelField())), "APP");
                   gtk_dialog_response(GTK_DIALOG(c.searchPanel()), GTK_RESPONSE_CLOSE);
                 },
                 hide);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(gtk_widget_get_visible(c.searchPanel()));

  // With the home page shown the menu form opens nothing (the call returns
  // at once instead of waiting for a panel).
  c.viewHome();
  gtk_menu_item_activate(GTK_MENU_ITEM(proxy));
  EXPECT_FALSE(gtk_widget_get_visible(c.searchPanel()));
}

TEST_F(LibraryWindowTest, SearchMenuFormShowsIconsOnlyAndFocusesTheField) {
  AppController& c = Start();
  Show();
  ASSERT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(c.toolbar())), GTK_TOOLBAR_BOTH);
  ASSERT_NE(gtk_window_get_focus(GTK_WINDOW(c.firstWin())), c.searchField());
  c.searchMenuFormRepresentationClicked();
  EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(c.toolbar())), GTK_TOOLBAR_ICONS);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(c.firstWin())), c.searchField());
}

TEST_F(LibraryWindowTest, AQuitEndsThePanelThatRunsModally) {
  struct Panel {
    const char* name;
    void (AppController::*open)();
    std::function<GtkWidget*(AppController&)> window;
  };
  const Panel panels[] = {
      {"search", &AppController::displaySearchPanel, &AppController::searchPanel},
      {"wallpaper", &AppController::changeWallpaper,
       [](AppController& c) { return gtk_widget_get_toplevel(GTK_WIDGET(c.wallpaperPath())); }},
      {"add book", &AppController::openAddBookPanel, &AppController::addBookPanel},
      {"about", &AppController::orderFrontAboutPanel, &AppController::aboutPanel},
  };
  for (const Panel& p : panels) {
    AppController& c = Start();
    Show();
    bool forced = false;
    const bool ended = WhileModal(
        [&] { (c.*p.open)(); }, [&] { return p.window(c) && gtk_widget_get_mapped(p.window(c)); },
        [&] { c.endModalRuns(); },
        [&] {
          forced = true;
          if (GTK_IS_DIALOG(p.window(c)))
            gtk_dialog_response(GTK_DIALOG(p.window(c)), GTK_RESPONSE_DELETE_EVENT);
          gtk_widget_hide(p.window(c));
        });
    EXPECT_TRUE(ended) << p.name;
    EXPECT_FALSE(forced) << p.name << " still ran after the quit";
    EXPECT_FALSE(gtk_widget_get_visible(p.window(c))) << p.name;
    // Nothing starts another run: an alert answers its last button at once.
    EXPECT_EQ(c.Alert("", "Quit anyway?", {"Yes", "No"}), 1) << p.name;
    (c.*p.open)();
    EXPECT_FALSE(gtk_widget_get_visible(p.window(c))) << p.name;
  }
}

TEST_F(LibraryWindowTest, CommandsFollowTheWindowState) {
  AppController& c = Start(true);
  const Command items[] = {Command::ViewLibrary,      Command::ViewHome,
                           Command::OpenAddBookPanel, Command::CheckBooks,
                           Command::DisplayViewMenu,  Command::SearchBook};
  c.viewHome();
  EXPECT_FALSE(c.libraryShown());
  for (Command item : items)
    EXPECT_EQ(gtk_widget_get_sensitive(c.toolbarItem(item)), item == Command::ViewLibrary)
        << int(item);
  EXPECT_FALSE(Enabled("add-book"));
  EXPECT_FALSE(Enabled("read"));
  EXPECT_TRUE(Enabled("library"));
  // The Library button brings the library back.
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(c.toolbarItem(Command::ViewLibrary)))));
  EXPECT_TRUE(c.libraryShown());
  for (Command item : items)
    EXPECT_EQ(gtk_widget_get_sensitive(c.toolbarItem(item)), item != Command::ViewLibrary);

  c.selectRows({0, 1});
  EXPECT_FALSE(Enabled("read"));
  EXPECT_FALSE(Enabled("properties"));
  EXPECT_TRUE(Enabled("delete"));
  c.selectRows({1});
  EXPECT_TRUE(Enabled("read"));
  EXPECT_FALSE(Enabled("detail"));
  c.displayViewMenu();
  EXPECT_FALSE(c.isListMode());
  EXPECT_TRUE(Enabled("detail"));
  EXPECT_FALSE(Enabled("thumbnails"));

  const char* old = g_getenv("LANGUAGE");
  const std::string saved = old ? old : "";
  for (auto [language, on] : {std::pair{"fr_FR", false}, {"de_DE", true}, {"en", true}}) {
    setenv("LANGUAGE", language, 1);
    c.validateItems();
    EXPECT_EQ(Enabled("help"), on) << language;
  }
  if (old)
    setenv("LANGUAGE", saved.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST_F(LibraryWindowTest, TableMenusKeysAndEditing) {
  AppController& c = Start(true);
  Show();
  auto* table = c.bookTable();
  GtkWidget* menu = c.contextMenu()->bookMenu();
  auto sensitive = [&](const char* key) {
    return bool(gtk_widget_get_sensitive(ContextMenu::itemWithTitle(menu, key)));
  };
  // Three selected rows: a right click on one keeps them and offers Delete only.
  c.selectAllBooks();
  ASSERT_EQ(SelectedRows(), 3);
  auto [x, y] = TableRowPoint(1);
  c.showListContextMenu(nullptr, x, y);
  EXPECT_EQ(SelectedRows(), 3);
  EXPECT_TRUE(sensitive("Delete"));
  for (const char* key : {"Read", "Properties", "Cancel", "Resume"}) EXPECT_FALSE(sensitive(key));
  // On an unselected row: that row alone, and Read for a book at rest.
  c.selectRows({0});
  std::tie(x, y) = TableRowPoint(2);
  c.showListContextMenu(nullptr, x, y);
  EXPECT_EQ(SelectedRows(), 1);
  EXPECT_EQ(c.SelectedBooks()[0], c.booksInView()[2]);
  EXPECT_TRUE(sensitive("Read"));
  EXPECT_TRUE(sensitive("Properties"));
  EXPECT_FALSE(sensitive("Cancel"));
  // The selection is the books' own: the shelf view shows it.
  EXPECT_EQ(c.booksInView()[2]->isSelected()->value, 1);
  EXPECT_EQ(c.booksInView()[0]->isSelected()->value, 0);

  // Backspace asks to remove (the arrows move the selection when the
  // window has the keyboard: the program's own test presses them).
  gtk_widget_grab_focus(table);
  answers = {2};  // Cancel
  Press(table, GDK_KEY_BackSpace);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Deleting Pagefold(s)");
  EXPECT_EQ(c.booksInView().size(), 3u);
  Press(table, GDK_KEY_a, GDK_CONTROL_MASK);
  EXPECT_EQ(SelectedRows(), 3);

  // The title is edited in place.
  auto book = c.booksInView()[0];
  c.selectRows({0});
  c.renameBook();
  TypeIntoEditor("Renamed");
  EXPECT_EQ(book->title(), "Renamed");
}

TEST_F(LibraryWindowTest, TableClicksWithCtrlAndShiftToggleAndExtend) {
  AppController& c = Start(true);
  Show();
  GtkWidget* table = c.bookTable();
  GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(table));
  auto click = [&](int row, GdkModifierType state) {
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(GTK_TREE_VIEW(table), &visible);
    auto [x, y] = row >= 0 ? TableRowPoint(row) : std::pair{200.0, visible.height - 2.0};
    PressButton(table, GDK_BUTTON_PRIMARY, x, y, state, bin);
    ReleaseButton(table, GDK_BUTTON_PRIMARY, x, y, bin);
  };
  auto selected = [&] {
    std::vector<int> flags;
    for (const auto& b : c.booksInView()) flags.push_back(b->isSelected()->value);
    return flags;
  };
  using Flags = std::vector<int>;
  c.selectRows({0});
  // Ctrl toggles the row, with no menu; the books' flags follow.
  click(2, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (Flags{1, 0, 1}));
  click(2, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (Flags{1, 0, 0}));
  for (GtkWidget* menu : {c.contextMenu()->bookMenu(), c.contextMenu()->layoutMenu()})
    EXPECT_FALSE(gtk_widget_get_visible(menu));
  // Shift adds the rows from the last clicked one.
  click(2, GDK_CONTROL_MASK);
  click(1, GDK_CONTROL_MASK);
  click(0, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (Flags{0, 1, 1}));
  click(0, GDK_CONTROL_MASK);
  click(2, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(), (Flags{1, 1, 1}));
  EXPECT_EQ(SelectedRows(), 3);
  // A click beside the rows, with Ctrl or without, clears the selection.
  click(-1, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (Flags{0, 0, 0}));
  EXPECT_EQ(SelectedRows(), 0);
  c.selectRows({1});
  click(-1, GdkModifierType(0));
  EXPECT_EQ(SelectedRows(), 0);
}

TEST_F(LibraryWindowTest, DoubleClickAndReturnReadASlowSecondClickRenames) {
  AppController& c = Start(true);
  Show();
  GtkWidget* table = c.bookTable();
  GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(table));
  gint doubleClick = 400;
  g_object_get(gtk_widget_get_settings(table), "gtk-double-click-time", &doubleClick, nullptr);
  auto click = [&](int row) {
    auto [x, y] = TableCellPoint(row, 1);  // the title
    PressButton(table, GDK_BUTTON_PRIMARY, x, y, GdkModifierType(0), bin);
    ReleaseButton(table, GDK_BUTTON_PRIMARY, x, y, bin);
  };
  // Each read of these books without files ends in the alert that says so.
  auto reads = [&] {
    return std::count_if(alerts.begin(), alerts.end(), [](const auto& a) {
      return a.message.find("Unable to read the book") != std::string::npos;
    });
  };
  const std::string first = *c.booksInView()[0]->title();

  // A double click on the title of the selected row reads it on its second
  // press, and no rename follows. The presses' times tell, also when the
  // loop did not turn in the pause before (a busy machine runs timers late).
  click(0);
  ASSERT_EQ(SelectedRows(), 1);
  for (bool turns : {false, true}) {
    SCOPED_TRACE(turns ? "the loop turned" : "the loop was busy");
    const auto before = reads();
    Pause(doubleClick + 100, turns);
    click(0);
    EXPECT_EQ(reads(), before);
    click(0);
    EXPECT_EQ(reads(), before + 1);
    Pause(doubleClick + 200);
    EXPECT_FALSE(Editor());
    EXPECT_EQ(c.booksInView()[0]->title(), first);
  }

  // A second click after a pause renames.
  click(0);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return Editor() != nullptr; }));
  TypeIntoEditor("Slowly");
  EXPECT_EQ(c.booksInView()[0]->title(), "Slowly");
  EXPECT_EQ(reads(), 2);

  // Return reads the selected book.
  c.selectRows({1});
  gtk_widget_grab_focus(table);
  Press(table, GDK_KEY_Return);
  EXPECT_EQ(reads(), 3);

  // The book menu renames one book, not several.
  GtkWidget* menu = c.contextMenu()->bookMenu();
  GtkWidget* rename = ContextMenu::itemWithTitle(menu, "Rename");
  ASSERT_TRUE(rename);
  c.selectRows({0, 1});
  auto [x, y] = TableRowPoint(1);
  c.showListContextMenu(nullptr, x, y);
  EXPECT_FALSE(gtk_widget_get_sensitive(rename));
  std::tie(x, y) = TableRowPoint(2);
  c.showListContextMenu(nullptr, x, y);
  ASSERT_TRUE(gtk_widget_get_sensitive(rename));
  gtk_menu_item_activate(GTK_MENU_ITEM(rename));
  GtkTreeViewColumn* titles = gtk_tree_view_get_column(GTK_TREE_VIEW(table), 1);
  const int narrow = gtk_tree_view_column_get_width(titles);
  TypeIntoEditor("From the menu, a much longer title");
  EXPECT_EQ(c.booksInView()[2]->title(), "From the menu, a much longer title");
  // The column widens to show it whole.
  EXPECT_TRUE(
      lt::test::WaitUntil([&] { return gtk_tree_view_column_get_width(titles) > narrow + 50; }));
  EXPECT_EQ(reads(), 3);
}

TEST_F(LibraryWindowTest, TheShelfBeingRenamedKeepsTheSelection) {
  AppController& c = Start();
  Show();
  gtk_tree_view_expand_all(GTK_TREE_VIEW(c.categoryView()));
  c.selectShelf(one);
  c.renameCategory();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return Editor() != nullptr; }));
  c.selectShelf(two);
  EXPECT_EQ(c.selectedShelf(), one);
  // A click on another shelf ends the edit and keeps the renamed one.
  gtk_entry_set_text(Editor(), "Uno");
  GtkTreePath* other = RowOf(two);
  ASSERT_TRUE(other);
  GdkRectangle r;
  GtkTreeView* outline = GTK_TREE_VIEW(c.categoryView());
  gtk_tree_view_get_cell_area(outline, other, gtk_tree_view_get_column(outline, 0), &r);
  gtk_tree_path_free(other);
  GdkWindow* bin = gtk_tree_view_get_bin_window(outline);
  PressButton(c.categoryView(), GDK_BUTTON_PRIMARY, r.x + 10, r.y + r.height / 2.0,
              GdkModifierType(0), bin);
  ReleaseButton(c.categoryView(), GDK_BUTTON_PRIMARY, r.x + 10, r.y + r.height / 2.0, bin);
  EXPECT_EQ(Shelf(one)->name(), "Uno");
  EXPECT_EQ(c.selectedShelf(), one);
  // Once the edit has ended the selection moves again.
  lt::test::PumpFor(100);
  EXPECT_FALSE(Editor());
  c.selectShelf(two);
  EXPECT_EQ(c.selectedShelf(), two);
}

TEST_F(LibraryWindowTest, ViewSwitchAndTextMenus) {
  AppController& c = Start();
  Show();
  GtkToggleButton* shelf = GTK_TOGGLE_BUTTON(c.viewSwitch(0));
  GtkToggleButton* list = GTK_TOGGLE_BUTTON(c.viewSwitch(1));
  EXPECT_TRUE(gtk_toggle_button_get_active(shelf));
  EXPECT_FALSE(gtk_toggle_button_get_active(list));
  gtk_button_clicked(GTK_BUTTON(list));
  EXPECT_TRUE(c.isListMode());
  // A click on the selected segment keeps it selected.
  gtk_button_clicked(GTK_BUTTON(list));
  EXPECT_TRUE(c.isListMode());
  EXPECT_TRUE(gtk_toggle_button_get_active(list));
  EXPECT_FALSE(gtk_toggle_button_get_active(shelf));
  gtk_button_clicked(GTK_BUTTON(shelf));
  EXPECT_FALSE(c.isListMode());
  EXPECT_TRUE(gtk_toggle_button_get_active(shelf));

  // An editable field's menu: Copy, Paste and Cut, in that order.
  GtkWidget* field = GTK_WIDGET(c.wallpaperPath());
  struct Offer {
    std::vector<std::string> titles;
    GtkWidget* menu = nullptr;
  } offer;
  g_signal_connect_after(
      field, "populate-popup", G_CALLBACK(+[](GtkEntry*, GtkWidget* menu, gpointer data) {
        auto* out = static_cast<Offer*>(data);
        out->menu = menu;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = items; l; l = l->next) {
          std::string title;
          for (const char* t = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)); t && *t; ++t)
            if (*t != '_') title += *t;
          out->titles.push_back(title);
        }
        g_list_free(items);
      }),
      &offer);
  gtk_widget_realize(field);
  gboolean shown = FALSE;
  g_signal_emit_by_name(field, "popup-menu", &shown);
  // The menu comes once the clipboard's owner has said what it holds. The
  // owner may be another test's program on the shared display that ends
  // before it answers: GTK then gives up on it after 30 s, and the menu
  // comes all the same.
  ASSERT_TRUE(
      lt::test::WaitUntil([&] { return offer.menu != nullptr; }, 2 * lt::test::kWaitDeadline));
  EXPECT_EQ(offer.titles, (std::vector<std::string>{"Copy", "Paste", "Cut"}));
  if (offer.menu) gtk_menu_popdown(GTK_MENU(offer.menu));

  // The property panel's texts have none.
  c.setPropertyPanelRunner([](const InfoBook&) {});
  GtkWidget* panel = c.bookProperty()->buildPanel(*c.booksInView()[0], nullptr);
  std::vector<GtkWidget*> labels;
  std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && gtk_label_get_selectable(GTK_LABEL(w))) labels.push_back(w);
    if (GTK_IS_CONTAINER(w))
      gtk_container_foreach(
          GTK_CONTAINER(w),
          [](GtkWidget* child, gpointer f) {
            (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
          },
          &collect);
  };
  collect(panel);
  ASSERT_FALSE(labels.empty());
  gtk_widget_show_all(panel);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(labels[0]); }));
  PressButton(labels[0], GDK_BUTTON_SECONDARY);
  g_signal_emit_by_name(labels[0], "popup-menu", &shown);
  lt::test::PumpFor(100);
  EXPECT_EQ(gtk_menu_get_for_attach_widget(labels[0]), nullptr);
  gtk_widget_destroy(panel);
}

TEST_F(LibraryWindowTest, AClickOnTheAboutPictureClosesIt) {
  AppController& c = Start();
  Show();
  bool clicked = false;
  std::pair<AppController*, bool*> context{&c, &clicked};
  guint source = g_timeout_add(
      20,
      +[](gpointer d) -> gboolean {
        auto* me = static_cast<std::pair<AppController*, bool*>*>(d);
        GtkWidget* panel = me->first->aboutPanel();
        if (!panel || !gtk_widget_get_mapped(panel)) return G_SOURCE_CONTINUE;
        GtkWidget* image = nullptr;
        std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
          if (std::string_view(gtk_widget_get_name(w)) == "aboutImage") image = w;
          if (GTK_IS_CONTAINER(w))
            gtk_container_foreach(
                GTK_CONTAINER(w),
                [](GtkWidget* child, gpointer f) {
                  (*static_cast<std::function<void(GtkWidget*)>*>(f))(child);
                },
                &find);
        };
        find(panel);
        if (!image) return G_SOURCE_CONTINUE;
        *me->second = true;
        PressButton(image, GDK_BUTTON_PRIMARY);
        return G_SOURCE_REMOVE;
      },
      &context);
  // A watchdog: the panel would otherwise hold the test.
  struct Watchdog {
    AppController* c;
    guint id = 0;
  } watchdog{&c};
  watchdog.id = g_timeout_add(
      lt::test::kWaitDeadline.count(),
      +[](gpointer d) -> gboolean {
        auto* w = static_cast<Watchdog*>(d);
        w->id = 0;
        w->c->tryCloseAboutPanel();
        return G_SOURCE_REMOVE;
      },
      &watchdog);
  c.orderFrontAboutPanel();  // returns once the panel is closed
  EXPECT_TRUE(clicked);
  if (!clicked) g_source_remove(source);
  if (watchdog.id) g_source_remove(watchdog.id);
}

// A download shows what has arrived in the table's Size column and in its
// bar in the shelf view, and its state ends with it.
TEST_F(LibraryWindowTest, DownloadsShowWhatHasArrived) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  // After its first piece the body waits until the test has seen both
  // views show the download under way (or a deadline passes).
  std::atomic<bool> seen{false};
  server.On("/slow.opz", [&seen](const lt::test::HttpTestRequest&) {
    lt::test::HttpTestResponse r;
    r.body = std::string(12000, 'x');
    r.trickleBytes = 1000;
    r.tricklePause = std::chrono::milliseconds(20);
    r.afterFirstPiece = [&seen] {
      const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
      while (!seen && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return r;
  });
  LibrarySettings::SetText(lt::library::MLVDownloadPath, docs + "/dl/");
  AppController& c = Start(true);
  Show();
  c.downloadQueue()->downloadBookWithURL(server.Url("/slow.opz"), std::nullopt, false);
  std::shared_ptr<InfoBook> book;
  auto row = [&] {
    const auto& shown = c.booksInView();
    auto it = std::find(shown.begin(), shown.end(), book);
    return it == shown.end() ? -1 : int(it - shown.begin());
  };
  // The Size cell as the table draws it.
  auto sizeText = [&] {
    GtkTreeView* view = GTK_TREE_VIEW(c.bookTable());
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter it;
    if (row() < 0 || !gtk_tree_model_iter_nth_child(model, &it, nullptr, row()))
      return std::string();
    for (guint i = 0; i < gtk_tree_view_get_n_columns(view); ++i) {
      GtkTreeViewColumn* column = gtk_tree_view_get_column(view, int(i));
      const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(column), "lt-column"));
      if (!id || std::string(id) != "size") continue;
      gtk_tree_view_column_cell_set_cell_data(column, model, &it, FALSE, FALSE);
      GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
      gchar* text = nullptr;
      g_object_get(cells->data, "text", &text, nullptr);
      g_list_free(cells);
      std::string out = text ? text : "";
      g_free(text);
      return out;
    }
    return std::string();
  };
  auto partway = [](const std::string& text) {
    int percent = -1;
    return std::sscanf(text.c_str(), "%d %%", &percent) == 1 && text.back() == '%' && percent > 0 &&
           percent < 100;
  };
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    for (const auto& b : c.booksInView())
      if (b->url() == server.Url("/slow.opz")) book = b;
    return book && partway(sizeText());
  })) << sizeText();
  c.showShelf();
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    GtkWidget* bar = c.shelfView()->ProgressBarOf(*book);
    if (!bar) return false;
    const double f = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar));
    return f > 0 && f < 1;
  }));
  seen = true;
  EXPECT_TRUE(lt::test::WaitUntil([&] { return book->downloadInProgress()->value == 0; }));
}

TEST_F(LibraryWindowTest, ZoomAndWallpaper) {
  AppController& c = Start();
  gtk_range_set_value(GTK_RANGE(c.zoomSlider()), 2.5);
  EXPECT_FLOAT_EQ(c.zoomValue(), 2.5f);
  EXPECT_DOUBLE_EQ(c.shelfView()->metrics().zoom, 2.5);

  const std::string picture = docs + "/wall paper.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  ASSERT_EQ(cairo_surface_write_to_png(s, picture.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  using lt::library::MLVWallpaperPath;
  // A path that names no readable file changes nothing.
  gtk_entry_set_text(c.wallpaperPath(), (docs + "/none.png").c_str());
  c.confirmChangeWallpaper();
  EXPECT_EQ(LibrarySettings::Text(MLVWallpaperPath), "");
  EXPECT_TRUE(c.shelfView()->usesDefaultBackground());
  // A trailing space is trimmed.
  gtk_entry_set_text(c.wallpaperPath(), (picture + " \n").c_str());
  c.confirmChangeWallpaper();
  EXPECT_EQ(LibrarySettings::Text(MLVWallpaperPath), picture);
  EXPECT_FALSE(c.shelfView()->usesDefaultBackground());
  c.useDefaultWallpaper();
  EXPECT_EQ(LibrarySettings::Text(MLVWallpaperPath), "");
  EXPECT_TRUE(c.shelfView()->usesDefaultBackground());

  // A picture larger than any screen is kept scaled down, proportions kept:
  // it is drawn at every redraw.
  const std::string wide = docs + "/wide.png";
  s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8192, 64);
  ASSERT_EQ(cairo_surface_write_to_png(s, wide.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  gtk_entry_set_text(c.wallpaperPath(), wide.c_str());
  c.confirmChangeWallpaper();
  GdkPixbuf* kept = c.shelfView()->backgroundImage();
  ASSERT_TRUE(kept);
  EXPECT_EQ(gdk_pixbuf_get_width(kept), 4096);
  EXPECT_EQ(gdk_pixbuf_get_height(kept), 32);
}

}  // namespace
