// The application controller's library window: the toolbar, the shelf
// outline (editing, new and removed shelves, drops of books), the book table
// (cells, editing, sorting by header, dragging, context menus), the shown
// books (filtering, title search, the sort menus), the switches between
// library and home page and between shelf and list mode, the zoom, the
// wallpaper panel, and the enabling of every command by one rule.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <utility>

#include "library/LTLibraryDataManager.h"
#include "library/app/AppController.h"
#include "library/app/BookListRules.h"
#include "library/app/CellEditing.h"
#include "library/app/ContextMenu.h"
#include "library/app/LibraryRequest.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "library/app/StretchView.h"
#include "library/app/TextMenus.h"

using namespace lt::library;
using booklist::Command;

namespace {

// The path is appended to WebHost() when the web view is first loaded, so it has to begin with a
// slash.
constexpr const char* kHomePage = "/library/us";
// The key under which BuildCommands hangs a Command, as an integer, on each action. One handler
// without captures can then serve every action by reading the value back.
constexpr const char* kCommandKey = "lt-command";
// The key under which a column's property name hangs on both the column and its cell renderer. The
// header click reads it from the column, the cell drawing from the renderer.
constexpr const char* kColumnKey = "lt-column";
// The one drag target, used by the book table as source and by the shelf outline as destination.
// The same-application flag keeps other programs from dropping on the outline, which matters
// because a drop takes its books from the controller's state and not from the data carried.
GtkTargetEntry kBookTargets[] = {{const_cast<gchar*>(kBooksDragType), GTK_TARGET_SAME_APP, 0}};
// The book table's rows hold nothing of their own: a row's place is its
// book's index in m_booksInView, so that a row comes or goes without
// renumbering the others.
enum { kBookRow, kBookColumns };
// Responses of the wallpaper dialog's own buttons. They are positive because GTK's predefined
// responses, such as GTK_RESPONSE_OK, are negative, so the two kinds cannot collide in
// changeWallpaper.
enum { kWallpaperBrowse = 1, kWallpaperDefault = 2 };

// An unset flag equals no value at all, not even 0: FlagIs(flag, 0) is false for a flag that was
// never set. A caller that wants unset and 0 treated alike has to test for both, as the
// read-status cell does.
bool FlagIs(const InfoBook::Flag& flag, int value) { return flag && flag->value == value; }

bool IsDeleteKey(guint keyval) {
  return keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete;
}

// The read-status marks of the table: an open ring for a read book, a full
// dot for an unread one.
GdkPixbuf* StatusMark(bool read) {
  // The new surface starts fully transparent, so only the mark itself is painted. The ring's outer
  // edge lies 4 + 0.75 = 4.75 pixels from the centre at (6, 6), which leaves it inside the 12
  // pixel square.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
  cairo_arc(cr, 6, 6, 4, 0, 2 * M_PI);
  if (read) {
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // The pixels are copied into the pixbuf, so the surface can be destroyed right after. The caller
  // owns the returned reference.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(s, 0, 0, 12, 12);
  cairo_surface_destroy(s);
  return pixbuf;
}

// Pairs an action's name with the command it runs. The name is what follows "lib." in the menu
// bar's items.
struct CommandName {
  const char* name;
  Command command;
};
// Both BuildCommands and validateItems walk this table, so a command added here gets its action
// and its enabling together. A name must match the "lib." name used in BuildWindow, as GTK shows a
// menu item without a matching action as disabled. Renaming a book and cancelling or resuming a
// download are not listed; the context menu assigns those.
constexpr CommandName kCommandNames[] = {
    {"read", Command::ReadBook},
    {"add-book", Command::OpenAddBookPanel},
    {"delete", Command::RemoveBook},
    {"properties", Command::OpenPropertyPanel},
    {"select-all", Command::SelectAllBooks},
    {"check", Command::CheckBooks},
    {"new-shelf", Command::CreateChildCategory},
    {"rename-shelf", Command::RenameCategory},
    {"delete-shelf", Command::RemoveCategory},
    {"library", Command::ViewLibrary},
    {"home", Command::ViewHome},
    {"thumbnails", Command::ShowShelf},
    {"detail", Command::ShowList},
    {"search", Command::DisplaySearchPanel},
    {"wallpaper", Command::ChangeWallpaper},
    {"help", Command::ShowHelp},
    {"customize-toolbar", Command::CustomizeToolbar},
};

}  // namespace

// ---- the window

void AppController::BuildWindow() {
  // Without an application the window is a plain top-level one, and the blocks below that need
  // m_app, the "app." actions and the menu bar, are skipped.
  m_firstWin = m_app ? gtk_application_window_new(m_app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Forgotten should the window be destroyed from outside (its display gone).
  g_signal_connect_swapped(m_firstWin, "destroy", G_CALLBACK(+[](AppController* me) {
                             // Raised before GTK takes the child widgets down. Selection signals
                             // sent while the outline and the table go away then reach neither
                             // filterBooks nor MirrorTableSelection, which would work on dying
                             // widgets.
                             me->m_fillingOutline = me->m_fillingTable = true;
                             // The other methods test these pointers before they touch a widget,
                             // so clearing them turns later calls into work on the data alone. A
                             // widget pointer added to the controller and tested in that way
                             // belongs in this list too.
                             me->m_firstWin = me->m_unlockedBar = me->m_stack = me->m_libraryBox =
                                 me->m_webBox = me->m_webView = me->m_categoryView =
                                     me->m_bookTable = me->m_shelfView = me->m_pageStack =
                                         me->m_shelfHeader = me->m_zoomSlider = me->m_tableScroll =
                                             me->m_toolbar = me->m_searchField = me->m_searchItem =
                                                 me->m_searchText = me->m_shelfToggle =
                                                     me->m_listToggle = nullptr;
                             // The map holds plain widget pointers, and validateItems would
                             // otherwise set the sensitivity of destroyed toolbar items.
                             me->m_toolItems.clear();
                           }),
                           this);
  gtk_window_set_title(GTK_WINDOW(m_firstWin), "Mac LTLibrary");
  BuildCommands();
  // The group's prefix makes the menu name "lib.read" resolve to the action "read" of
  // kCommandNames.
  gtk_widget_insert_action_group(m_firstWin, "lib", G_ACTION_GROUP(m_commands));
  // These actions belong to the application and outlive a window, so the lookup keeps a second
  // BuildWindow on the same application from adding them again.
  if (m_app && !g_action_map_lookup_action(G_ACTION_MAP(m_app), "download-list")) {
    // "app.download-list" shows the last check's offers: the Book menu's
    // "Download List..." item.
    GSimpleAction* list = g_simple_action_new("download-list", nullptr);
    g_signal_connect_swapped(list, "activate",
                             G_CALLBACK(+[](AppController* me) { me->showDownloadList(); }), this);
    g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(list));
    // The action map keeps a reference of its own, so the one from creation is dropped here. The
    // same holds for every action added below and in BuildCommands.
    g_object_unref(list);
    // "app.add-book": the add-book panel.
    GSimpleAction* add = g_simple_action_new("add-book", nullptr);
    g_signal_connect_swapped(add, "activate",
                             G_CALLBACK(+[](AppController* me) { me->openAddBookPanel(); }), this);
    g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(add));
    g_object_unref(add);
  }
  if (m_app && !gtk_application_get_menubar(m_app)) {
    // Every label has a mnemonic of its own within its menu (Alt and the
    // letter opens a menu of the bar, the letter alone chooses an item).
    std::string barTaken, taken;
    // Appends an item to a menu, choosing its mnemonic among the letters not yet in "taken". The
    // sections of one menu share that string, because they open as one menu and a letter must be
    // unique across them.
    auto add = [&taken](GMenu* menu, const std::string& text, const char* action) {
      g_menu_append(menu, booklist::WithMnemonic(text, taken).c_str(), action);
    };
    // Hangs a finished menu on the bar and then frees the letters for the next one. All items of a
    // menu must therefore be added before its submenu call, and two menus must not be filled in
    // turns. The bar's own titles keep their letters apart in barTaken.
    auto submenu = [&barTaken, &taken](GMenu* bar, const std::string& text, GMenu* menu) {
      g_menu_append_submenu(bar, booklist::WithMnemonic(text, barTaken).c_str(),
                            G_MENU_MODEL(menu));
      taken.clear();
    };
    GMenu* bar = g_menu_new();
    GMenu* program = g_menu_new();
    GMenu* about = g_menu_new();
    add(about, Localized("About Mac LTLibrary"), "lib.about");
    g_menu_append_section(program, nullptr, G_MENU_MODEL(about));
    GMenu* settings = g_menu_new();
    add(settings, Localized("Preferences") + "\u2026", "lib.preferences");
    g_menu_append_section(program, nullptr, G_MENU_MODEL(settings));
    // The program's own quit (Ctrl+Q): it asks as the session's end does.
    GMenu* quit = g_menu_new();
    add(quit, Localized("Quit"), "app.quit");
    g_menu_append_section(program, nullptr, G_MENU_MODEL(quit));
    submenu(bar, "Mac LTLibrary", program);
    GMenu* book = g_menu_new();
    add(book, Localized("Add Book"), "lib.add-book");
    add(book, Localized("Read"), "lib.read");
    add(book, Localized("Delete"), "lib.delete");
    add(book, Localized("Properties"), "lib.properties");
    add(book, Localized("Select All"), "lib.select-all");
    add(book, Localized("Check Book"), "lib.check");
    add(book, Localized("Download List") + "\u2026", "app.download-list");
    submenu(bar, Localized("Book"), book);
    GMenu* shelf = g_menu_new();
    add(shelf, Localized("Add Shelf"), "lib.new-shelf");
    add(shelf, Localized("Rename Shelf"), "lib.rename-shelf");
    add(shelf, Localized("Delete"), "lib.delete-shelf");
    submenu(bar, Localized("Shelf"), shelf);
    GMenu* view = g_menu_new();
    GMenu* places = g_menu_new();
    add(places, Localized("Library"), "lib.library");
    add(places, Localized("Home"), "lib.home");
    g_menu_append_section(view, nullptr, G_MENU_MODEL(places));
    GMenu* modes = g_menu_new();
    add(modes, Localized("Thumbnails"), "lib.thumbnails");
    add(modes, Localized("Detail"), "lib.detail");
    g_menu_append_section(view, nullptr, G_MENU_MODEL(modes));
    GMenu* sort = g_menu_new();
    for (const booklist::SortKey& k : booklist::SortKeys()) {
      GMenuItem* item =
          g_menu_item_new(booklist::WithMnemonic(Localized(k.title), taken).c_str(), nullptr);
      // All sort items share the one action "lib.sort" and differ by their target, the sort key.
      // GTK marks the item whose target equals the action's state, which validateItems keeps at
      // the current key.
      g_menu_item_set_action_and_target_value(item, "lib.sort", g_variant_new_string(k.key));
      g_menu_append_item(sort, item);
      g_object_unref(item);
    }
    g_menu_append_section(view, nullptr, G_MENU_MODEL(sort));
    GMenu* more = g_menu_new();
    add(more, Localized("Search") + "\u2026", "lib.search");
    add(more, Localized("Change Wallpaper") + "\u2026", "lib.wallpaper");
    add(more, Localized("Customize Toolbar") + "\u2026", "lib.customize-toolbar");
    g_menu_append_section(view, nullptr, G_MENU_MODEL(more));
    submenu(bar, Localized("View"), view);
    GMenu* help = g_menu_new();
    add(help, Localized("Mac LTLibrary Help"), "lib.help");
    submenu(bar, Localized("Help"), help);
    // The application takes its own reference to the bar, and each menu is held by the one it was
    // appended to. The loop below can therefore drop all the references from creation.
    gtk_application_set_menubar(m_app, G_MENU_MODEL(bar));
    for (GMenu* m :
         {program, about, settings, quit, book, shelf, places, modes, sort, more, view, help, bar})
      g_object_unref(m);
  }
  gtk_window_set_default_size(GTK_WINDOW(m_firstWin), 900, 600);
  g_signal_connect(m_firstWin, "delete-event", G_CALLBACK(&OnDeleteEvent), this);
  // A notice that came while the window was closed comes up with it.
  g_signal_connect_after(m_firstWin, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                           auto* me = static_cast<AppController*>(self);
                           if (me->m_notice) gtk_window_present(GTK_WINDOW(me->m_notice));
                         }),
                         this);

  // The menu hands over the clicked item along with the command, because contextOrderBy keeps the
  // sort direction on the item itself.
  m_contextMenu = std::make_unique<ContextMenu>(
      [this](Command command, GtkWidget* item) { RunCommand(command, item); });
  // m_iconOpen is the ring of a read book and m_iconClose the dot of an unread one. The table's
  // cells draw these two shared pixbufs, so no row makes its own.
  m_iconOpen = StatusMark(true);
  m_iconClose = StatusMark(false);

  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(m_firstWin), top);
  BuildToolbar();
  gtk_box_pack_start(GTK_BOX(top), m_toolbar, FALSE, FALSE, 0);
  // Shown only where the data folder could not be locked.
  m_unlockedBar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(m_unlockedBar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(m_unlockedBar), TRUE);
  g_signal_connect(m_unlockedBar, "response", G_CALLBACK(+[](GtkInfoBar* bar, gint, gpointer) {
                     // Closing the bar only hides it, so a later warnLibraryUnlocked can show the
                     // same widget again.
                     gtk_widget_hide(GTK_WIDGET(bar));
                   }),
                   nullptr);
  GtkWidget* unlockedText = gtk_label_new(
      Localized("The library's folder cannot be locked, so another Mac LTLibrary (on this or "
                "another computer) may be using this library. Use one at a time: while another "
                "has saved the library since this one started, this one does not save over it.")
          .c_str());
  gtk_label_set_line_wrap(GTK_LABEL(unlockedText), TRUE);
  gtk_label_set_xalign(GTK_LABEL(unlockedText), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_unlockedBar))),
                    unlockedText);
  gtk_box_pack_start(GTK_BOX(top), m_unlockedBar, FALSE, FALSE, 0);

  // The outer stack switches between the pages "library" and "home", while m_stack further down
  // switches between "shelf" and "list" inside the library page. libraryShown compares against the
  // name "library", so the names given here and the ones used by the view methods must stay the
  // same.
  m_pageStack = gtk_stack_new();
  gtk_box_pack_start(GTK_BOX(top), m_pageStack, TRUE, TRUE, 0);
  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  m_libraryBox = paned;
  gtk_stack_add_named(GTK_STACK(m_pageStack), paned, "library");
  m_webBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_stack_add_named(GTK_STACK(m_pageStack), m_webBox, "home");

  BuildOutline();
  GtkWidget* outlineScroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(outlineScroll), m_categoryView);
  gtk_widget_set_size_request(outlineScroll, 200, -1);
  // The outline's pane neither grows with the window nor shrinks below its requested 200 pixels.
  // The right pane takes the width gained or lost when the window is resized.
  gtk_paned_pack1(GTK_PANED(paned), outlineScroll, FALSE, FALSE);

  // The shelf header with the zoom, then the shelf view or the book table.
  GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  m_shelfHeader = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_halign(m_shelfHeader, GTK_ALIGN_END);
  // The range runs from 1.0 to 4.0 in steps of 0.1, and its value is passed unchanged to
  // setMagnification as the zoom factor.
  m_zoomSlider = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 1.0, 4.0, 0.1);
  gtk_scale_set_draw_value(GTK_SCALE(m_zoomSlider), FALSE);
  gtk_widget_set_size_request(m_zoomSlider, 140, -1);
  gtk_box_pack_start(GTK_BOX(m_shelfHeader), gtk_label_new("\u25AB"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_shelfHeader), m_zoomSlider, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_shelfHeader), gtk_label_new("\u25A1"), FALSE, FALSE, 4);
  g_signal_connect_swapped(m_zoomSlider, "value-changed", G_CALLBACK(+[](AppController* me) {
                             me->setMagnification(gtk_range_get_value(GTK_RANGE(me->m_zoomSlider)));
                           }),
                           this);
  gtk_box_pack_start(GTK_BOX(right), m_shelfHeader, FALSE, FALSE, 0);
  m_stack = gtk_stack_new();
  BuildShelfView();
  BuildBookTable();
  m_tableScroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(m_tableScroll), m_bookTable);
  gtk_stack_add_named(GTK_STACK(m_stack), m_tableScroll, "list");
  gtk_box_pack_start(GTK_BOX(right), m_stack, TRUE, TRUE, 0);
  gtk_paned_pack2(GTK_PANED(paned), right, TRUE, FALSE);
  // Only the contents are shown here; the window itself stays hidden until someone shows it. The
  // warning bar is hidden again right after, because showing everything has shown it as well.
  gtk_widget_show_all(top);
  gtk_widget_hide(m_unlockedBar);
  // This has to follow the showing of the contents: a GtkStack does not switch to a child that is
  // itself hidden.
  gtk_stack_set_visible_child_name(GTK_STACK(m_pageStack), "library");

  // The shelf view takes the first focus: focus on the outline would select
  // its first shelf, and no shelf is selected until the user picks one.
  gtk_widget_set_can_focus(m_shelfView, TRUE);
  gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_shelfView);

  // Ctrl+W asks the window to close, as the window manager's close does.
  GtkAccelGroup* accels = gtk_accel_group_new();
  // The closure is swapped, so the handler gets the window as its first argument. gtk_window_close
  // sends a delete event, which brings the key to OnDeleteEvent like any other close, and
  // returning TRUE ends the handling of the key.
  gtk_accel_group_connect(accels, GDK_KEY_w, GDK_CONTROL_MASK, GtkAccelFlags(0),
                          g_cclosure_new_swap(G_CALLBACK(+[](GtkWindow* w) -> gboolean {
                                                gtk_window_close(w);
                                                return TRUE;
                                              }),
                                              m_firstWin, nullptr));
  gtk_window_add_accel_group(GTK_WINDOW(m_firstWin), accels);
  g_object_unref(accels);
}

// The watch for other writers starts even when there is no window to show the warning in, since
// keeping saves apart does not depend on the bar.
void AppController::warnLibraryUnlocked() {
  LTLibraryDataManager::WatchForOtherWriters(true);
  if (m_unlockedBar) gtk_widget_show(m_unlockedBar);
}

// The action group is made once and outlives the window. When BuildWindow runs again it finds the
// group already there and only inserts it into the new window, so the handlers are not connected
// twice.
void AppController::BuildCommands() {
  if (m_commands) return;
  m_commands = g_simple_action_group_new();
  for (const CommandName& c : kCommandNames) {
    GSimpleAction* action = g_simple_action_new(c.name, nullptr);
    g_object_set_data(G_OBJECT(action), kCommandKey, GINT_TO_POINTER(static_cast<int>(c.command)));
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer self) {
          auto* me = static_cast<AppController*>(self);
          const auto command =
              static_cast<Command>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(a), kCommandKey)));
          // The command is judged again at the moment it runs. The enabled state dates from the
          // last validateItems, and that method does not look at m_loading, so this check is what
          // holds commands back while the library is being read.
          if (me->validate(command)) me->RunCommand(command, nullptr);
        }),
        this);
    g_action_map_add_action(G_ACTION_MAP(m_commands), G_ACTION(action));
    g_object_unref(action);
  }
  // The main menu's sort items: a check on the item of the current key.
  GSimpleAction* sort =
      g_simple_action_new_stateful("sort", G_VARIANT_TYPE_STRING, g_variant_new_string(""));
  g_signal_connect(sort, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* key, gpointer self) {
                     auto* me = static_cast<AppController*>(self);
                     if (!me->validate(Command::ContextOrderBy)) return;
                     const std::string wanted = g_variant_get_string(key, nullptr);
                     // Only a key found in SortKeys is sorted by; a target that matches none of
                     // them leaves everything as it is.
                     for (const booklist::SortKey& k : booklist::SortKeys()) {
                       if (wanted != k.key) continue;
                       // Each key remembers its own next direction as a tag, apart from the order
                       // in force. Tag 0 sorts ascending and becomes 1, tag 1 sorts descending and
                       // becomes 0. Choosing title, then size, then title again thus gives title
                       // ascending, size ascending, title descending.
                       auto it = std::find_if(me->m_menuSortTags.begin(), me->m_menuSortTags.end(),
                                              [&](const auto& t) { return t.first == wanted; });
                       if (it == me->m_menuSortTags.end())
                         it = me->m_menuSortTags.insert(it, {wanted, 0});
                       // The same switch as a pop-up menu's item.
                       const bool ascending = it->second == 0;
                       it->second = ascending ? 1 : 0;
                       me->setSortOrder(k.key, ascending);
                     }
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(m_commands), G_ACTION(sort));
  g_object_unref(sort);
  // The program menu's panels, usable at any time.
  GSimpleAction* about = g_simple_action_new("about", nullptr);
  g_signal_connect_swapped(
      about, "activate", G_CALLBACK(+[](AppController* me) { me->orderFrontAboutPanel(); }), this);
  g_action_map_add_action(G_ACTION_MAP(m_commands), G_ACTION(about));
  g_object_unref(about);
  GSimpleAction* preferences = g_simple_action_new("preferences", nullptr);
  g_signal_connect_swapped(preferences, "activate",
                           G_CALLBACK(+[](AppController* me) { me->showPreferencePanel(); }), this);
  g_action_map_add_action(G_ACTION_MAP(m_commands), G_ACTION(preferences));
  g_object_unref(preferences);
}

// The common end of the action group and the context menus. It checks nothing itself, so a caller
// must have validated the command or have offered only what applies. The item matters to
// ContextOrderBy alone and is null for the action group.
void AppController::RunCommand(Command command, GtkWidget* item) {
  switch (command) {
    case Command::ViewHome:
      viewHome();
      break;
    case Command::ViewLibrary:
      viewLibrary();
      break;
    case Command::ReadBook:
      readBook();
      break;
    case Command::OpenAddBookPanel:
      openAddBookPanel();
      break;
    case Command::CheckBooks:
      checkBooks();
      break;
    case Command::DisplayViewMenu:
      displayViewMenu();
      break;
    case Command::SearchBook:
      // The text is taken from the toolbar's search field; the search panel calls searchBook
      // directly with its own field.
      if (m_searchField) searchBook(GTK_ENTRY(m_searchField));
      break;
    case Command::DisplaySearchPanel:
      displaySearchPanel();
      break;
    case Command::CreateChildCategory:
      createChildCategory();
      break;
    case Command::RenameCategory:
      renameCategory();
      break;
    case Command::RemoveCategory:
      removeCategory();
      break;
    case Command::RemoveBook:
      removeBook();
      break;
    case Command::OpenPropertyPanel:
      openPropertyPanel();
      break;
    case Command::SelectAllBooks:
      selectAllBooks();
      break;
    case Command::ContextOrderBy:
      contextOrderBy(item);
      break;
    case Command::ShowShelf:
      showShelf();
      break;
    case Command::ShowList:
      showList();
      break;
    case Command::CancelDownloadBook:
      cancelDownloadBook();
      break;
    case Command::ResumeDownloadBook:
      resumeDownloadBook();
      break;
    case Command::ChangeWallpaper:
      changeWallpaper();
      break;
    case Command::ShowHelp:
      showHelp();
      break;
    case Command::RenameBook:
      renameBook();
      break;
    case Command::CustomizeToolbar:
      customizeToolbar();
      break;
    case Command::None:
    // None stands on menu items that have nothing to do at present, and SubmenuAction takes no
    // step of its own, so both end here without effect.
    case Command::SubmenuAction:
      break;
  }
}

// Gathers in one place everything booklist::Validate may ask about the window, so that toolbar,
// menus and actions are judged by the same facts. Without a table the counts stay as WindowState
// sets them at first.
booklist::WindowState AppController::windowState() const {
  booklist::WindowState state;
  state.libraryShown = libraryShown();
  state.listMode = m_isListMode;
  // By the table's selected rows, which follow the shelf view's selection.
  if (m_bookTable) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
    // Only rows already in the table are counted. While a long list is still being filled, a
    // selected book whose row has not come yet is not part of this number.
    state.selectedBooks = gtk_tree_selection_count_selected_rows(selection);
    if (state.selectedBooks == 1) {
      // GTK returns a list of paths that the caller owns, so the paths are freed together with the
      // list. Exactly one row is selected here, which is why the first element can be read without
      // a test.
      GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
      const int row = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(rows->data))[0];
      g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
      if (auto book = BookAt(row))
        state.selectedDownloading = FlagIs(book->downloadInProgress(), 1);
    }
  }
  // GLib lists the user's languages with the preferred one first, and only that first one decides
  // whether help counts as available.
  const gchar* const* names = g_get_language_names();
  state.helpLanguage = names && names[0] && booklist::HelpLanguage(names[0]);
  return state;
}

// The check to use before running a command. It adds the loading test to the rule that
// validateItems applies, so a button may look enabled during the load and still do nothing.
bool AppController::validate(Command command) const {
  // Nothing acts on a library still being read.
  if (m_loading) return false;
  return booklist::Validate(command, windowState());
}

// Brings every control in line with the window: toolbar items, actions, the checked sort item and
// the two mode buttons. The methods that change the page, the mode, the selection or the order
// call it last, once the new state can be read. One snapshot serves all controls, so they cannot
// disagree.
void AppController::validateItems() {
  const booklist::WindowState state = windowState();
  for (const auto& [command, item] : m_toolItems)
    gtk_widget_set_sensitive(item, booklist::Validate(command, state));
  if (m_commands) {
    for (const CommandName& c : kCommandNames)
      if (GAction* a = g_action_map_lookup_action(G_ACTION_MAP(m_commands), c.name))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(a), booklist::Validate(c.command, state));
    if (GAction* a = g_action_map_lookup_action(G_ACTION_MAP(m_commands), "sort")) {
      g_simple_action_set_enabled(G_SIMPLE_ACTION(a),
                                  booklist::Validate(Command::ContextOrderBy, state));
      // The state is set to the key as SortKeys spells it, because GTK compares it with the item's
      // target exactly while m_orderBy is matched here without regard to case. An order that is no
      // menu key leaves the string empty and no item checked.
      std::string key;
      for (const booklist::SortKey& k : booklist::SortKeys())
        if (EqualsIgnoringCase(k.key, m_orderBy)) key = k.key;
      g_simple_action_set_state(G_SIMPLE_ACTION(a), g_variant_new_string(key.c_str()));
    }
  }
  if (m_shelfToggle && m_listToggle) {
    // Setting a toggle button from code sends "toggled" just as a click does. The flag is up
    // around both calls so that the two can be told apart.
    m_switching = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_shelfToggle), !m_isListMode);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_listToggle), m_isListMode);
    m_switching = false;
  }
}

// ---- showing

bool AppController::libraryShown() const {
  // Before the window is built and after it is destroyed the library counts as the page shown, as
  // it does when the stack names no child.
  if (!m_pageStack) return true;
  const gchar* name = gtk_stack_get_visible_child_name(GTK_STACK(m_pageStack));
  return !name || std::string_view(name) == "library";
}

// The focus goes to the view of the current mode, so that the keys act on the books and not on the
// page just left.
void AppController::viewLibrary() {
  if (m_pageStack) gtk_stack_set_visible_child_name(GTK_STACK(m_pageStack), "library");
  if (m_firstWin)
    gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_isListMode ? m_bookTable : m_shelfView);
  validateItems();
}

// If the page was not loaded yet, this asks for it, unless an idle for it is already waiting. The
// focus moves only when the web view exists; on the first visit it is still to be made, and the
// box stays empty until the idle has run.
void AppController::viewHome() {
  if (m_pageStack) gtk_stack_set_visible_child_name(GTK_STACK(m_pageStack), "home");
  if (!m_webView && !m_homeIdle && m_webBox) LoadHomePageSoon();
  if (m_firstWin && m_webView) gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_webView);
  validateItems();
}

// Leaves list mode. The zoom header is shown again because it acts on the shelf view only. The
// mode flag is set first, since validateItems reads it at the end.
void AppController::showShelf() {
  m_isListMode = false;
  if (m_stack) gtk_stack_set_visible_child_name(GTK_STACK(m_stack), "shelf");
  if (m_shelfHeader) gtk_widget_show(m_shelfHeader);
  if (m_firstWin && m_shelfView) gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_shelfView);
  if (m_shelfView) gtk_widget_queue_draw(m_shelfView);
  validateItems();
}

// The table is filled and given the books' selection before the stack turns to it, so the list
// never appears with old rows. The zoom header goes away because it has no effect on a table.
void AppController::showList() {
  m_isListMode = true;
  if (m_shelfHeader) gtk_widget_hide(m_shelfHeader);
  RefillTable();
  SelectTableRowsFromBooks();
  if (m_stack) gtk_stack_set_visible_child_name(GTK_STACK(m_stack), "list");
  if (m_firstWin && m_bookTable) gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_bookTable);
  validateItems();
}

// Despite its name this opens no menu: it switches from list mode to shelf mode or back.
void AppController::displayViewMenu() {
  if (m_isListMode)
    showShelf();
  else
    showList();
}

// The value is kept in m_zoomValue even when there is no shelf view to apply it to.
void AppController::setMagnification(double zoom) {
  m_zoomValue = static_cast<float>(zoom);
  if (m_stretchView) m_stretchView->setMagnification(zoom);
}

// ---- the home page

void AppController::LoadHomePage() {
  // The home page is hidden at start: its web view is made once the window
  // is first shown and has had its turn, so that the web engine neither
  // delays the window nor runs for a program that stays hidden.
  g_signal_connect_swapped(m_firstWin, "map", G_CALLBACK(+[](AppController* me) {
                             if (!me->m_webView && !me->m_homeIdle) me->LoadHomePageSoon();
                           }),
                           this);
}

// Callers test m_homeIdle and m_webView first, as this method does not: called twice in a row it
// would queue two idles and forget the first one's id.
void AppController::LoadHomePageSoon() {
  m_homeIdle = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* me = static_cast<AppController*>(data);
        // The source ends when this function returns, so its id is forgotten first. A stale id
        // would make viewHome and the map handler believe that a load is still waiting.
        me->m_homeIdle = 0;
        // Looked at again because time has passed since the idle was queued: the window may have
        // been destroyed in between, which clears m_webBox.
        if (!me->m_webView && me->m_webBox) {
          me->m_webView = webkit_web_view_new();
          // A page's request for a new window: a link the user clicked opens
          // in the browser (web addresses only); nothing else happens.
          g_signal_connect(
              me->m_webView, "decide-policy",
              G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                // Returning FALSE leaves every other decision, such as following a link within the
                // page, to WebKit's default.
                if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                const gchar* uri =
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (uri && booklist::NewWindowOpensBrowser(
                               uri, webkit_navigation_action_is_user_gesture(action)))
                  static_cast<AppController*>(self)->OpenUrl(uri);
                // The request is turned down whether or not the browser was opened, so the page
                // never gets a window of its own. TRUE tells WebKit that the decision has been
                // made here.
                webkit_policy_decision_ignore(decision);
                return TRUE;
              }),
              me);
          // There is no web page document: a new view is never made.
          g_signal_connect(me->m_webView, "create",
                           G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                          gpointer) -> GtkWidget* { return nullptr; }),
                           nullptr);
          gtk_box_pack_start(GTK_BOX(me->m_webBox), me->m_webView, TRUE, TRUE, 0);
          // The window's contents were shown before this view existed, so it has to be shown on
          // its own.
          gtk_widget_show(me->m_webView);
          webkit_web_view_load_uri(WEBKIT_WEB_VIEW(me->m_webView), (WebHost() + kHomePage).c_str());
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// ---- the shelf outline

void AppController::BuildOutline() {
  // A row holds the shelf's name and its id, not a pointer to the shelf. Handlers read the id and
  // look the shelf up in m_rootCategory, so a row left over from a removed shelf finds nothing and
  // cannot lead to freed memory.
  m_categoryStore = gtk_tree_store_new(kShelfColumns, G_TYPE_STRING, G_TYPE_INT);
  m_categoryView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_categoryStore));
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(m_categoryView), FALSE);
  m_nameRenderer = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
      Localized("Shelves").c_str(), m_nameRenderer, "text", kShelfName, nullptr);
  // Every shelf's name is editable but the top-level default shelf's.
  gtk_tree_view_column_set_cell_data_func(
      column, m_nameRenderer,
      [](GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
         gpointer self) {
        auto* me = static_cast<AppController*>(self);
        gint id = -1;
        gtk_tree_model_get(model, iter, kShelfId, &id, -1);
        InfoCategory* shelf =
            me->m_rootCategory ? me->m_rootCategory->searchCategoryWithID(id) : nullptr;
        // The renderer is shared by all rows, so "editable" is set again for every row drawn. A
        // row whose id finds no shelf is not editable.
        g_object_set(cell, "editable",
                     shelf && !booklist::IsFixedShelf(*shelf, me->defaultCategory()), nullptr);
      },
      this, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(m_categoryView), column);
  ReturnKeepsFocus(m_categoryView, m_nameRenderer);
  g_signal_connect(
      m_nameRenderer, "edited",
      G_CALLBACK(+[](GtkCellRendererText*, gchar* path, gchar* text, gpointer self) {
        auto* me = static_cast<AppController*>(self);
        GtkTreeIter iter;
        // The path comes as text, such as "0:2" for the third child of the first row. GTK does not
        // write the typed name into the store; renameShelf does that once it has accepted the
        // name.
        if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(me->m_categoryStore), &iter, path))
          return;
        gint id = -1;
        gtk_tree_model_get(GTK_TREE_MODEL(me->m_categoryStore), &iter, kShelfId, &id, -1);
        me->renameShelf(id, text);
      }),
      this);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_categoryView)), "changed",
                   G_CALLBACK(&OnOutlineChanged), this);
  // While a shelf's name is edited the selection stays, also through the
  // click that ends the edit; a refill of the outline may change it.
  gtk_tree_selection_set_select_function(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(m_categoryView)),
      +[](GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        return !me->m_editingShelf || me->m_fillingOutline;
      },
      this, nullptr);
  // A new edit takes back an end still waiting in the idle queue. Without this, the idle of the
  // previous edit would clear m_editingShelf in the middle of the new one and the selection could
  // move away.
  g_signal_connect_swapped(m_nameRenderer, "editing-started", G_CALLBACK(+[](AppController* me) {
                             me->m_editingShelf = true;
                             if (me->m_shelfEditEnd) g_source_remove(me->m_shelfEditEnd);
                             me->m_shelfEditEnd = 0;
                           }),
                           this);
  for (const char* signal : {"edited", "editing-canceled"})
    g_signal_connect_swapped(m_nameRenderer, signal, G_CALLBACK(+[](AppController* me) {
                               // The flag falls in an idle and not at once, because the click that
                               // ended the edit is still being handled and would otherwise select
                               // another row. One waiting idle is enough, however often the
                               // signals come.
                               if (me->m_shelfEditEnd) return;
                               me->m_shelfEditEnd = g_idle_add(
                                   [](gpointer data) -> gboolean {
                                     auto* c = static_cast<AppController*>(data);
                                     c->m_shelfEditEnd = 0;
                                     c->m_editingShelf = false;
                                     return G_SOURCE_REMOVE;
                                   },
                                   me);
                             }),
                             this);
  // The right button selects the row under it and opens the shelf menu.
  g_signal_connect(
      m_categoryView, "button-press-event",
      G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) -> gboolean {
        // Returning FALSE leaves all other presses to the tree view, and TRUE below keeps its own
        // handling from the right button.
        if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_SECONDARY) return FALSE;
        GtkTreePath* path = nullptr;
        // The shelf being renamed keeps the selection.
        if (!static_cast<AppController*>(self)->m_editingShelf &&
            gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(w), int(e->x), int(e->y), &path, nullptr,
                                          nullptr, nullptr)) {
          GtkTreeSelection* s = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
          if (!gtk_tree_selection_path_is_selected(s, path))
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(w), path, nullptr, FALSE);
          gtk_tree_path_free(path);
        }
        // Called after the selection was moved, since it sets up the menu from the selected shelf.
        // A click below the rows moves nothing, so the menu then acts on the shelf that was
        // selected before.
        static_cast<AppController*>(self)->categoryIsSelected(reinterpret_cast<GdkEvent*>(e));
        return TRUE;
      }),
      this);
  // Backspace and Delete remove the shelf; other keys do nothing (Tab still
  // moves the focus).
  g_signal_connect(m_categoryView, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
                     if (IsDeleteKey(e->keyval)) {
                       // No check is needed here: removeCategory itself returns when nothing is
                       // selected or the default shelf is, and asks the user before it removes
                       // anything.
                       static_cast<AppController*>(self)->removeCategory();
                       return TRUE;
                     }
                     return e->keyval != GDK_KEY_Tab && e->keyval != GDK_KEY_ISO_Left_Tab;
                   }),
                   this);

  // Books dropped onto a shelf; a drop between rows is refused.
  gtk_drag_dest_set(m_categoryView, GtkDestDefaults(0), kBookTargets, 1, GDK_ACTION_COPY);
  // Finds the row a drop would land on, or null for a foreign drag, a place without a row, or a
  // place between two rows. Motion and drop both ask it, so the highlight and the acceptance
  // agree. The caller frees the returned path.
  auto dropPlace = [](GtkWidget* w, GdkDragContext* ctx, gint x, gint y,
                      GtkTreeViewDropPosition* pos) -> GtkTreePath* {
    GtkTreePath* path = nullptr;
    if (gtk_drag_dest_find_target(w, ctx, nullptr) == GDK_NONE ||
        !gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(w), x, y, &path, pos))
      return nullptr;
    if (*pos == GTK_TREE_VIEW_DROP_BEFORE || *pos == GTK_TREE_VIEW_DROP_AFTER) {
      gtk_tree_path_free(path);
      return nullptr;
    }
    return path;
  };
  // The signal handlers must convert to plain function pointers and so cannot capture the lambda
  // above. A static variable can be used in them without a capture.
  static decltype(+dropPlace) place = +dropPlace;
  g_signal_connect(m_categoryView, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time,
                                  gpointer) -> gboolean {
                     GtkTreeViewDropPosition pos{};
                     GtkTreePath* path = place(w, ctx, x, y, &pos);
                     // A null path takes the highlight away and an action of 0 tells the source
                     // that a drop is refused here. The handler still returns TRUE, because it has
                     // answered for the whole outline.
                     gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(w), path, pos);
                     gdk_drag_status(ctx, path ? GDK_ACTION_COPY : GdkDragAction(0), time);
                     if (path) gtk_tree_path_free(path);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(
      m_categoryView, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, guint, gpointer) {
        gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(w), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
      }),
      nullptr);
  g_signal_connect(m_categoryView, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time,
                                  gpointer) -> gboolean {
                     GtkTreeViewDropPosition pos{};
                     GtkTreePath* path = place(w, ctx, x, y, &pos);
                     if (!path) return FALSE;
                     gtk_tree_path_free(path);
                     // Asking for the data is what brings "drag-data-received", where the books
                     // are actually added. The drop itself changes nothing yet.
                     gtk_drag_get_data(w, ctx, gtk_drag_dest_find_target(w, ctx, nullptr), time);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(m_categoryView, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint y,
                                  GtkSelectionData*, guint, guint time, gpointer self) {
                     // What the drag carries is not read: the books come from
                     // the controller's own state.
                     GtkTreeViewDropPosition pos{};
                     GtkTreePath* path = nullptr;
                     bool ok = false;
                     if (gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(w), x, y, &path, &pos)) {
                       // The place is looked up anew from the coordinates, since nothing was kept
                       // from the motion. Here positions between rows are not filtered out
                       // beforehand, which is why acceptDrop refuses them itself.
                       ok = static_cast<AppController*>(self)->acceptDrop(path, pos);
                       gtk_tree_path_free(path);
                     }
                     gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(w), nullptr,
                                                     GTK_TREE_VIEW_DROP_BEFORE);
                     // The drag has to be finished on failure too, or the source would wait for
                     // its end. The FALSE says that the source need not delete anything, as books
                     // are put on a further shelf and not moved.
                     gtk_drag_finish(ctx, ok, FALSE, time);
                   }),
                   this);
}

// Changes made while the outline is being refilled are ignored; the code doing the refill decides
// whether the book list has to follow.
void AppController::OnOutlineChanged(GtkTreeSelection*, gpointer self) {
  auto* me = static_cast<AppController*>(self);
  if (!me->m_fillingOutline) me->filterBooks();
}

// Adds one shelf and then its children below the new row, so the rows come out in the order of the
// tree. A missing name shows as empty text and a missing id is stored as -1.
void AppController::AddOutlineRows(GtkTreeIter* parent, const InfoCategory* category) {
  GtkTreeIter row;
  gtk_tree_store_append(m_categoryStore, &row, parent);
  gtk_tree_store_set(m_categoryStore, &row, kShelfName, category->name().value_or("").c_str(),
                     kShelfId, category->uuid().value_or(-1), -1);
  for (const auto& child : category->children()) AddOutlineRows(&row, child.get());
}

// Rebuilds the whole outline from the shelves while keeping the selection and the open rows. Both
// are remembered by shelf id, because paths and iterators lose their meaning once the store is
// cleared. The book list is not refreshed here; a caller whose change affects it calls
// filterBooks.
void AppController::ReloadOutline() {
  if (!m_categoryStore) return;
  std::optional<std::int32_t> selected = selectedShelf();
  // The open rows stay open.
  std::set<std::int32_t> expanded;
  if (m_categoryView)
    gtk_tree_view_map_expanded_rows(
        GTK_TREE_VIEW(m_categoryView),
        [](GtkTreeView* view, GtkTreePath* path, gpointer data) {
          GtkTreeIter iter;
          gint id = -1;
          GtkTreeModel* model = gtk_tree_view_get_model(view);
          if (gtk_tree_model_get_iter(model, &iter, path))
            gtk_tree_model_get(model, &iter, kShelfId, &id, -1);
          static_cast<std::set<std::int32_t>*>(data)->insert(id);
        },
        &expanded);
  // While this is up, clearing and selecting do not start filterBooks through OnOutlineChanged,
  // and the selection may move even during a name edit.
  m_fillingOutline = true;
  gtk_tree_store_clear(m_categoryStore);
  // The default shelf is the one top-level row, and every other shown shelf hangs below it.
  if (InfoCategory* def = defaultCategory()) AddOutlineRows(nullptr, def);
  for (std::int32_t id : expanded) {
    GtkTreeIter iter;
    // A shelf removed since the rows were noted has no row any more and is passed over.
    if (!FindRow(id, &iter)) continue;
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_categoryStore), &iter);
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(m_categoryView), path);
    gtk_tree_path_free(path);
  }
  if (selected) selectShelf(selected);
  m_fillingOutline = false;
}

// Returns null when no shelf is selected, when no shelves are loaded, or when the selected id is
// no longer in the tree. Callers have to test the result.
InfoCategory* AppController::SelectedCategory() const {
  const auto id = selectedShelf();
  return id && m_rootCategory ? m_rootCategory->searchCategoryWithID(*id) : nullptr;
}

void AppController::StartEditing(std::int32_t id) {
  // After the current event: an editor started inside the end of another
  // would be closed by it.
  m_editShelf = id;
  // An idle that is already waiting picks up the id just stored, so of several calls in one turn
  // the last shelf is the one edited.
  if (m_editIdle) return;
  m_editIdle = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        me->m_editIdle = 0;
        GtkTreeIter iter;
        // The row may have vanished since the request, for example through a reload of the outline
        // or the end of the window. The edit is then dropped quietly.
        if (!me->m_categoryView || !me->FindRow(me->m_editShelf, &iter)) return G_SOURCE_REMOVE;
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(me->m_categoryStore), &iter);
        // The parents must be open before the cursor is set, as a row inside a closed parent has
        // no cell to place an editor in.
        gtk_tree_view_expand_to_path(GTK_TREE_VIEW(me->m_categoryView), path);
        gtk_widget_grab_focus(me->m_categoryView);
        gtk_tree_view_set_cursor_on_cell(
            GTK_TREE_VIEW(me->m_categoryView), path,
            gtk_tree_view_get_column(GTK_TREE_VIEW(me->m_categoryView), 0), me->m_nameRenderer,
            TRUE);
        gtk_tree_path_free(path);
        return G_SOURCE_REMOVE;
      },
      this);
}

// Makes a shelf under the selected one and opens its name for editing at once. If the user cancels
// that edit, the shelf stays with the name NewChildName gave it.
void AppController::createChildCategory() {
  InfoCategory* parent = SelectedCategory();
  if (!parent) return;
  // The loader drops shelves deeper than it allows: none is made there.
  int depth = 1;
  // Counts the selected shelf and all its ancestors: a shelf with two ancestors gives 3. That is
  // compared with the loader's limit, so a shelf is refused here and not lost at the next load.
  for (const InfoCategory* up = parent; up->parent(); up = up->parent()) ++depth;
  if (depth > LTLibraryDataManager::kMaxShelfDepth) {
    std::string message = Localized(
        "A shelf can hold shelves at most %d levels deep. No shelf was "
        "added.");
    // A translation that lacks the placeholder is shown as it is, without the number.
    if (const std::size_t at = message.find("%d"); at != std::string::npos)
      message.replace(at, 2, std::to_string(LTLibraryDataManager::kMaxShelfDepth));
    Alert(Localized("Notification"), message, {Localized("OK")});
    return;
  }
  auto shelf = InfoCategory::initWithName(booklist::NewChildName(*parent), parent);
  shelf->setDate(LibNow());
  // The reload restores the old selection, which is the parent, so the new shelf has to be
  // selected after it. That later selection happens with m_fillingOutline down and therefore also
  // brings the new shelf's books into view.
  ReloadOutline();
  selectShelf(shelf->uuid());
  StartEditing(*shelf->uuid());
}

// Only opens the editor. The new name arrives through the "edited" signal in renameShelf, which
// does the checking.
void AppController::renameCategory() {
  if (InfoCategory* shelf = SelectedCategory();
      shelf && !booklist::IsFixedShelf(*shelf, defaultCategory()))
    StartEditing(*shelf->uuid());
}

// Called with what the user typed into the outline. Returns true only if the name was taken over.
// The shelf is found and tested again because the tree may have changed while the editor was open.
bool AppController::renameShelf(std::int32_t id, const std::string& name) {
  InfoCategory* shelf = m_rootCategory ? m_rootCategory->searchCategoryWithID(id) : nullptr;
  if (!shelf || booklist::IsFixedShelf(*shelf, defaultCategory())) return false;
  // A shelf without a name would show as a blank row: asked again, as for
  // a duplicate.
  const bool blank = booklist::Trimmed(name).empty();
  if (blank || booklist::SiblingHasName(*shelf, name)) {
    Alert(Localized("Notification"),
          Localized(blank ? "A shelf needs a name. Please enter one."
                          : "Duplicate Shelf Name Found. Please Choose Different Name."),
          {Localized("OK")});
    // The shelf is selected and its editor opened again so that the user can correct the name.
    // This runs inside the end of the first edit, which is why the reopening goes through the idle
    // of StartEditing.
    selectShelf(id);
    StartEditing(id);
    return false;
  }
  shelf->setName(name);
  GtkTreeIter iter;
  // Only this row's text changes, so the open rows and the selection need no restoring. Without a
  // row to be found, the shelf is still renamed.
  if (FindRow(id, &iter)) gtk_tree_store_set(m_categoryStore, &iter, kShelfName, name.c_str(), -1);
  return true;
}

// Removes the selected shelf with all shelves below it, after asking. The default shelf and a
// shelf without a parent are never removed. The order of the steps matters: the books are released
// first, then the tree changes, then the outline and the list follow.
void AppController::removeCategory() {
  InfoCategory* shelf = SelectedCategory();
  InfoCategory* def = defaultCategory();
  if (!shelf || !def || shelf == def || !shelf->parent()) return;
  if (AskDestructive(Localized("Removing Shelf from Leafturner Library"),
                     Localized("The shelves under this shelf will also be deleted. Are you sure?"),
                     {Localized("OK"), Localized("Cancel")}, 0, 1) != 0)
    return;
  // The books stay in the library (on the default shelf) and forget the
  // removed shelves.
  std::vector<const InfoCategory*> removed{shelf};
  // Collects the shelf and all its descendants, level by level. The list grows while it is walked,
  // so the loop goes by index: an iterator could be left dangling when push_back moves the
  // elements.
  for (std::size_t i = 0; i < removed.size(); ++i)
    for (const auto& child : removed[i]->children()) removed.push_back(child.get());
  // Done while the shelves still exist, because both the list of books and the id to forget are
  // read from them.
  for (const InfoCategory* gone : removed)
    for (const auto& book : gone->books())
      if (gone->uuid()) book->removeFromCategory(*gone->uuid());
  InfoCategory* parent = shelf->parent();
  // Parent and id are read before the removal, after which "shelf" must not be used any more.
  const auto parentId = parent->uuid();
  parent->removeSubCategory(shelf);
  // The parent's books show in place of the removed shelf's.
  m_fillingOutline = true;
  // The parent is selected before the reload so that ReloadOutline finds and restores that
  // selection. The flag keeps this step from filling the list; filterBooks below does it once,
  // when the tree and the outline agree.
  selectShelf(parentId);
  m_fillingOutline = false;
  ReloadOutline();
  filterBooks();
}

// Sets the shelf menu up for the selected shelf and pops it up at the pointer. The items are
// looked up by their untranslated titles. Without an event, or with an outline not yet on screen,
// the items are set and no menu opens.
void AppController::categoryIsSelected(const GdkEvent* event) {
  if (!m_contextMenu) return;
  GtkWidget* menu = m_contextMenu->categoryMenu();
  InfoCategory* shelf = SelectedCategory();
  // No selection counts as fixed, so Delete and Rename get nothing to do. Add Shelf only needs a
  // shelf to add to, which may also be the default one.
  const bool fixed =
      !shelf || shelf == defaultCategory() || booklist::IsFixedShelf(*shelf, defaultCategory());
  ContextMenu::setAction(ContextMenu::itemWithTitle(menu, "Delete"),
                         fixed ? Command::None : Command::RemoveCategory);
  ContextMenu::setAction(ContextMenu::itemWithTitle(menu, "Rename Shelf"),
                         fixed ? Command::None : Command::RenameCategory);
  ContextMenu::setAction(ContextMenu::itemWithTitle(menu, "Add Shelf"),
                         shelf ? Command::CreateChildCategory : Command::None);
  if (event && m_categoryView && gtk_widget_get_realized(m_categoryView))
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

// Puts the dragged books on the shelf at the given row and returns whether the drop was taken. It
// depends on setDraggedRows having been called when the drag began.
bool AppController::acceptDrop(GtkTreePath* path, GtkTreeViewDropPosition position) {
  if (!path || position == GTK_TREE_VIEW_DROP_BEFORE || position == GTK_TREE_VIEW_DROP_AFTER)
    return false;
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(m_categoryStore), &iter, path)) return false;
  gint id = -1;
  gtk_tree_model_get(GTK_TREE_MODEL(m_categoryStore), &iter, kShelfId, &id, -1);
  InfoCategory* shelf = m_rootCategory ? m_rootCategory->searchCategoryWithID(id) : nullptr;
  if (!shelf) return false;
  // The choice depends on the mode: list mode has dragged row numbers, which are indexes into
  // m_booksInView. The books are added to the target and stay on the shelf they came from, in
  // keeping with the copy action of the drag.
  for (const auto& book : booklist::BooksToDrop(m_isListMode, m_draggedRows, m_booksInView))
    shelf->addBook(book);
  // The target may be the very shelf on display, so the list is built again.
  filterBooks();
  return true;
}

// ---- the book table

std::shared_ptr<InfoBook> AppController::BookAt(int row) const {
  // Turns a table row into its book. Rows outside the list, including the -1 used for "no row",
  // give null, so callers can pass a row on without checking it first.
  if (row < 0 || static_cast<std::size_t>(row) >= m_booksInView.size()) return nullptr;
  return m_booksInView[static_cast<std::size_t>(row)];
}

void AppController::BuildBookTable() {
  // A GtkListStore must have at least one column. No value is ever put into it here; the number of
  // rows is all that the view takes from the store.
  m_bookStore = gtk_list_store_new(kBookColumns, G_TYPE_INT);
  m_bookTable = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_bookStore));
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(m_bookTable), FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)),
                              GTK_SELECTION_MULTIPLE);
  struct Column {
    const char* id;
    const char* title;
    bool sortable;
  };
  // Each column names the book property it shows.
  static const Column columns[] = {
      {"readStatus", "Read Status", true}, {"title", "Title", true}, {"url", "URL", true},
      {"addDate", "Date", true},           {"size", "Size", true},   {"isOnline", "Online", true},
      {"downloadStatus", "Status", false},
  };
  for (const Column& c : columns) {
    const bool status = std::string_view(c.id) == "readStatus";
    GtkCellRenderer* cell = status ? gtk_cell_renderer_pixbuf_new() : gtk_cell_renderer_text_new();
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(column, Localized(c.title).c_str());
    gtk_tree_view_column_pack_start(column, cell, TRUE);
    gtk_tree_view_column_set_resizable(column, TRUE);
    // GObject keeps the bare pointer and frees nothing, which works because the ids are string
    // literals and last as long as the program.
    g_object_set_data(G_OBJECT(column), kColumnKey, const_cast<char*>(c.id));
    g_object_set_data(G_OBJECT(cell), kColumnKey, const_cast<char*>(c.id));
    gtk_tree_view_column_set_cell_data_func(
        column, cell,
        [](GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
           gpointer self) {
          auto* me = static_cast<AppController*>(self);
          // The row number comes from the path, not from the store, and leads to the book through
          // BookAt. This function runs for every cell drawn or measured, so it has to stay quick
          // and must not change the model.
          GtkTreePath* place = gtk_tree_model_get_path(model, iter);
          const gint row = place ? gtk_tree_path_get_indices(place)[0] : -1;
          if (place) gtk_tree_path_free(place);
          const std::string_view id =
              static_cast<const char*>(g_object_get_data(G_OBJECT(cell), kColumnKey));
          auto book = me->BookAt(row);
          if (id == "readStatus") {
            // The ring needs a flag that is set and not 0. An unset flag, a 0 and a missing book
            // all show the dot.
            g_object_set(cell, "pixbuf",
                         book && !FlagIs(book->readStatus(), 0) && book->readStatus()
                             ? me->m_iconOpen
                             : me->m_iconClose,
                         nullptr);
            return;
          }
          std::string text;
          if (!book) {
          } else if (id == "title") {
            text = book->title().value_or("");
          } else if (id == "url") {
            text = book->url().value_or("");
          } else if (id == "addDate") {
            if (book->addDate()) {
              // Shown in local time through localtime_r, which fills a variable of its own and not
              // a shared one. The text has 16 characters for a four-digit year and fits the buffer
              // easily.
              const std::time_t t = std::chrono::system_clock::to_time_t(*book->addDate());
              char buf[32];
              std::tm tm{};
              localtime_r(&t, &tm);
              std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
              text = buf;
            }
          } else if (id == "size") {
            // The text and the question whether the download is complete come from one look at the
            // received bytes, so the cell cannot show one thing and the ending go by another.
            const booklist::SizeCell size = booklist::SizeCellFor(*book, me->ReceivedBytes(*book));
            text = size.text;
            // The download has all it expects: its state ends after this
            // redraw, and its row follows.
            if (size.endsDownload) me->m_endingDownloads.push_back(book);
            if (size.endsDownload && !me->m_endDownloadIdle)
              me->m_endDownloadIdle = g_idle_add(
                  [](gpointer data) -> gboolean {
                    auto* c = static_cast<AppController*>(data);
                    c->m_endDownloadIdle = 0;
                    // The list is taken over before the loop, so that a redraw caused by
                    // bookChanged can queue books again without disturbing it. The entries are
                    // weak references: a book removed meanwhile is skipped and not kept alive.
                    const auto ending = std::move(c->m_endingDownloads);
                    c->m_endingDownloads.clear();
                    for (const auto& weak : ending) {
                      auto b = weak.lock();
                      // Judged anew, since the state may have changed between the drawing and this
                      // idle. It also settles duplicates: a book drawn twice is listed twice, and
                      // the second entry finds the flag already cleared.
                      if (!b || !FlagIs(b->downloadInProgress(), 1) ||
                          !booklist::SizeCellFor(*b, c->ReceivedBytes(*b)).endsDownload)
                        continue;
                      b->setDownloadInProgress(BoxedFlag::Int(0));
                      c->bookChanged(b);
                    }
                    return G_SOURCE_REMOVE;
                  },
                  me);
          } else if (id == "isOnline") {
            text = booklist::OnlineCellFor(*book);
          } else if (id == "downloadStatus") {
            text = booklist::DownloadStatusCellFor(*book);
          }
          // Set even when the text is empty. One renderer draws all rows of the column, and
          // without this a row with nothing to show would repeat the text of the row drawn before
          // it.
          g_object_set(cell, "text", text.c_str(), nullptr);
        },
        this, nullptr);
    if (std::string_view(c.id) == "title") {
      // Editable only while a rename runs: a click on the cell then never
      // starts an edit in place of a double click's read.
      m_titleColumn = column;
      m_titleCell = cell;
      // Both ways an edit can end close the cell again. The handler is swapped, so it receives the
      // renderer itself and works for either signal although their arguments differ.
      for (const char* signal : {"edited", "editing-canceled"})
        g_signal_connect(cell, signal, G_CALLBACK(+[](GtkCellRenderer* r) {
                           g_object_set(r, "editable", FALSE, nullptr);
                         }),
                         nullptr);
      g_signal_connect(
          cell, "edited",
          G_CALLBACK(+[](GtkCellRendererText*, gchar* path, gchar* text, gpointer self) {
            auto* me = static_cast<AppController*>(self);
            GtkTreePath* p = gtk_tree_path_new_from_string(path);
            // The row is resolved to its book at this point; a row that no longer exists gives no
            // book and the typed title is dropped.
            auto book = me->BookAt(gtk_tree_path_get_indices(p)[0]);
            if (book) {
              book->setTitle(std::string(text));
              // The row is measured again: the column widens for a longer title.
              GtkTreeIter iter;
              GtkTreeModel* model = GTK_TREE_MODEL(me->m_bookStore);
              if (gtk_tree_model_get_iter(model, &iter, p))
                gtk_tree_model_row_changed(model, p, &iter);
              if (me->m_shelfView) gtk_widget_queue_draw(me->m_shelfView);
            }
            gtk_tree_path_free(p);
          }),
          this);
    }
    if (c.sortable) {
      gtk_tree_view_column_set_clickable(column, TRUE);
      // With the table sorted ascending by title, a click on Title gives descending, and a click
      // on Date after that gives dates ascending. This goes by the order in force, unlike the sort
      // menus, which remember a direction for each item.
      g_signal_connect(column, "clicked", G_CALLBACK(+[](GtkTreeViewColumn* col, gpointer self) {
                         auto* me = static_cast<AppController*>(self);
                         const std::string key =
                             static_cast<const char*>(g_object_get_data(G_OBJECT(col), kColumnKey));
                         // The same column again turns the order round.
                         const bool ascending =
                             EqualsIgnoringCase(key, me->m_orderBy) ? !me->m_ascendOption : true;
                         me->setSortOrder(key, ascending);
                       }),
                       this);
    }
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_bookTable), column);
  }

  g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)), "changed",
                           G_CALLBACK(+[](AppController* me) {
                             // The flag is up whenever the code itself changes rows or restores a
                             // selection. Without the test, the half-finished state would be
                             // written back to the books and wipe their selection.
                             if (!me->m_fillingTable) me->MirrorTableSelection();
                           }),
                           this);
  // While a press keeps the selection, the table's own press handling may
  // not change it.
  gtk_tree_selection_set_select_function(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)),
      +[](GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer self) -> gboolean {
        // As long as m_keptSelectionRow is set, every change of the selection is refused, also one
        // made by code. Code that wants to select during a press must first set it back to -1, as
        // the release handler does.
        return static_cast<AppController*>(self)->m_keptSelectionRow < 0;
      },
      this, nullptr);
  g_signal_connect(m_bookTable, "button-press-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) -> gboolean {
                     auto* me = static_cast<AppController*>(self);
                     // Clears what an earlier press may have left behind, so that the selection is
                     // never blocked for longer than one press.
                     me->m_keptSelectionRow = -1;
                     // GTK's own double and triple click events are passed over; IsDoubleClick
                     // decides from the plain presses.
                     if (e->type != GDK_BUTTON_PRESS) return FALSE;
                     if (e->button != GDK_BUTTON_PRIMARY) {
                       me->CancelSlowRename();
                       return FALSE;
                     }
                     // Row coordinates are only valid in the bin window. Presses elsewhere, such
                     // as on a column header, are left to the table.
                     if (e->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w))) return FALSE;
                     GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
                     GtkTreePath* path = nullptr;
                     GtkTreeViewColumn* column = nullptr;
                     // Beside the rows no path is filled in and the row is -1. "path" then stays
                     // null, which is why the later code tests it before freeing.
                     const int row =
                         gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(w), int(e->x), int(e->y),
                                                       &path, &column, nullptr, nullptr)
                             ? gtk_tree_path_get_indices(path)[0]
                             : -1;
                     const GdkModifierType mods =
                         GdkModifierType(e->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
                     // A second, slow click on the title of the one selected row renames
                     // its book, unless it turns out to be a double click.
                     const bool second = row >= 0 && !mods && column == me->m_titleColumn &&
                                         gtk_tree_selection_count_selected_rows(selection) == 1 &&
                                         gtk_tree_selection_path_is_selected(selection, path);
                     // Every new press ends a waiting rename; if this press begins another,
                     // m_renameRow is set again below.
                     me->CancelSlowRename();
                     // A double click anywhere on a row reads its book, and ends the wait
                     // for a rename that its first click began. It is judged by the
                     // presses' event times, not by timers, which a busy loop runs late:
                     // the table's own row activation counts presses by such a timer.
                     if (me->IsDoubleClick(w, e, mods || !me->BookAt(row) ? -1 : row)) {
                       // The first press of the pair has already selected the row, so readBook
                       // finds the book through the selection.
                       if (me->validate(Command::ReadBook)) me->readBook();
                     } else if (second) {
                       // Only noted here. The wait itself starts at the release, so that a press
                       // that turns into a drag does not open an editor.
                       me->m_renameRow = row;
                     }
                     // Clicks with Ctrl or Shift, and clicks beside the rows, follow the
                     // table's own selection rules.
                     if (mods || !me->BookAt(row)) {
                       if (path) gtk_tree_path_free(path);
                       // Returning TRUE skips the table's own press handling, which would have
                       // taken the focus, so that is done by hand.
                       gtk_widget_grab_focus(w);
                       me->itemInListIsSelected(row, mods);
                       return TRUE;
                     }
                     me->m_anchorRow = row;
                     // A press on one of several selected rows may be the start of a drag of them
                     // all. The selection is therefore frozen until the release, or until the drag
                     // begins. FALSE below still lets the table see the press, which it needs to
                     // recognise the drag.
                     if (gtk_tree_selection_count_selected_rows(selection) > 1 &&
                         gtk_tree_selection_path_is_selected(selection, path))
                       me->m_keptSelectionRow = row;
                     gtk_tree_path_free(path);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(m_bookTable, "button-release-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) -> gboolean {
                     auto* me = static_cast<AppController*>(self);
                     if (e->button != GDK_BUTTON_PRIMARY) return FALSE;
                     if (me->m_renameRow >= 0 && !me->m_renameTimer) {
                       // Renaming waits until no double click can follow.
                       gint doubleClick = 400;
                       g_object_get(gtk_widget_get_settings(w), "gtk-double-click-time",
                                    &doubleClick, nullptr);
                       // The wait is the desktop's double click time plus 50 milliseconds, so 450
                       // for a setting of 400. A second press within that time cancels the timer
                       // through CancelSlowRename.
                       me->m_renameTimer = g_timeout_add(
                           guint(doubleClick) + 50,
                           [](gpointer data) -> gboolean {
                             auto* c = static_cast<AppController*>(data);
                             c->m_renameTimer = 0;
                             const int pending = c->m_renameRow;
                             c->m_renameRow = -1;
                             const BookList selected = c->SelectedBooks();
                             // The book is renamed only if it is still the one selected book and
                             // still in the pressed row. If the list or the selection changed
                             // during the wait, nothing happens.
                             if (selected.size() == 1 && selected[0] == c->BookAt(pending))
                               c->renameBook();
                             return G_SOURCE_REMOVE;
                           },
                           me);
                     }
                     const int row = me->m_keptSelectionRow;
                     // A negative row means that the press did not freeze the selection, and the
                     // release has nothing to settle.
                     if (row < 0) return FALSE;
                     // A click without a drag selects the pressed row alone.
                     me->m_keptSelectionRow = -1;
                     GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
                     GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
                     // The freeze has been lifted just above, otherwise the select function would
                     // refuse both this and the next call.
                     gtk_tree_selection_unselect_all(selection);
                     gtk_tree_selection_select_path(selection, path);
                     gtk_tree_path_free(path);
                     return FALSE;
                   }),
                   this);
  // The right button opens the table's context menu.
  g_signal_connect(m_bookTable, "button-press-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) -> gboolean {
                     if (e->type != GDK_BUTTON_PRESS || e->button != GDK_BUTTON_SECONDARY ||
                         e->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(w)))
                       return FALSE;
                     // The press handler connected earlier returns FALSE for this button, so the
                     // event gets as far as here. The coordinates are those of the bin window, as
                     // the lookup of the row requires.
                     static_cast<AppController*>(self)->showListContextMenu(
                         reinterpret_cast<GdkEvent*>(e), e->x, e->y);
                     return TRUE;
                   }),
                   this);
  // Backspace and Delete remove, Ctrl+A selects all, Return reads, the
  // arrows, Page Up/Down, Home and End move the selection as the table does;
  // other keys do nothing (Tab still moves the focus).
  g_signal_connect(
      m_bookTable, "key-press-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter ||
            e->keyval == GDK_KEY_ISO_Enter) {
          // A rename still waiting is dropped, or its editor would open on top of the reading that
          // starts now.
          me->CancelSlowRename();
          if (me->validate(Command::ReadBook)) me->readBook();
          return TRUE;
        }
        if (IsDeleteKey(e->keyval)) {
          me->removeBook();
          return TRUE;
        }
        if ((e->state & GDK_CONTROL_MASK) && (e->keyval == GDK_KEY_a || e->keyval == GDK_KEY_A)) {
          me->selectAllBooks();
          return TRUE;
        }
        switch (e->keyval) {
          case GDK_KEY_Up:
          case GDK_KEY_KP_Up:
          case GDK_KEY_Down:
          case GDK_KEY_KP_Down:
          case GDK_KEY_Page_Up:
          case GDK_KEY_KP_Page_Up:
          case GDK_KEY_Page_Down:
          case GDK_KEY_KP_Page_Down:
          case GDK_KEY_Home:
          case GDK_KEY_KP_Home:
          case GDK_KEY_End:
          case GDK_KEY_KP_End:
            me->CancelSlowRename();
            // The cursor is placed first and FALSE then lets the table do the moving, so the step
            // starts from the selected row and not from wherever the cursor was last.
            me->PutCursorOnSelection();
            return FALSE;
          default:
            return e->keyval != GDK_KEY_Tab && e->keyval != GDK_KEY_ISO_Left_Tab;
        }
      }),
      this);
  // Rows dragged onto a shelf of the outline.
  gtk_tree_view_enable_model_drag_source(GTK_TREE_VIEW(m_bookTable), GDK_BUTTON1_MASK, kBookTargets,
                                         1, GDK_ACTION_COPY);
  g_signal_connect(
      m_bookTable, "drag-begin", G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, gpointer self) {
        std::vector<int> rows;
        // The rows are noted when the drag begins; the drop takes its books from this list through
        // acceptDrop. The paths are the caller's and are freed with the list.
        GList* selected = gtk_tree_selection_get_selected_rows(
            gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), nullptr);
        for (GList* l = selected; l; l = l->next)
          rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0]);
        g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
        auto* me = static_cast<AppController*>(self);
        me->setDraggedRows(std::move(rows));
        // The drag settles what the frozen selection was for. Left in place, the next release
        // would reduce the selection to one row.
        me->m_keptSelectionRow = -1;
        me->CancelSlowRename();
      }),
      this);
  g_signal_connect(m_bookTable, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                                  gpointer self) {
                     // The last dragged book's id; a drop reads the controller's own state.
                     auto* me = static_cast<AppController*>(self);
                     std::string id;
                     if (!me->m_draggedRows.empty())
                       if (auto book = me->BookAt(me->m_draggedRows.back()))
                         id = std::to_string(book->uuid().value_or(-1));
                     // The 8 is the size of a unit in bits, so the id travels as plain bytes. With
                     // no dragged row the data is empty, and a book without an id is sent as "-1".
                     gtk_selection_data_set(data, gdk_atom_intern_static_string(kBooksDragType), 8,
                                            reinterpret_cast<const guchar*>(id.data()),
                                            static_cast<gint>(id.size()));
                   }),
                   this);
}

namespace {
// A slice of the table's fill: a turn of the main loop's share.
constexpr gint64 kTableFillSliceUs = 8000;

// Empties a store no view shows, a slice a turn, and lets go of it.
void EmptySoon(GtkListStore* store) {
  // The caller's reference to the store passes to the idle source, whose destroy notifier drops it
  // when the source ends. The store must no longer be attached to a view, which would otherwise
  // follow each removal.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* store = static_cast<GtkListStore*>(data);
        auto* model = GTK_TREE_MODEL(store);
        const gint64 end = g_get_monotonic_time() + kTableFillSliceUs;
        GtkTreeIter iter;
        for (int n = 0; gtk_tree_model_get_iter_first(model, &iter); ++n) {
          // The clock is read only at every 64th row, since reading it for each one would cost
          // time of its own. Because row 0 is never tested, every turn removes some rows and the
          // work comes to an end.
          if (n > 0 && (n & 63) == 0 && g_get_monotonic_time() >= end) return G_SOURCE_CONTINUE;
          gtk_list_store_remove(store, &iter);
        }
        return G_SOURCE_REMOVE;
      },
      store, g_object_unref);
}
}  // namespace

// Throws the rows away and starts again from m_booksInView, which the caller must have set and
// sorted before. Only the first kFirstTableRows rows are there on return; the rest follow in idle
// turns.
void AppController::RefillTable() {
  if (!m_bookStore) return;
  m_fillingTable = true;
  if (m_tableRows > kFirstTableRows && m_bookTable) {
    // A long table is emptied away from the view, which would follow each
    // row's going: the view takes a new store at once.
    GtkListStore* old = m_bookStore;
    // The reference to the old store is handed on to EmptySoon, and the view lets go of its own
    // when it takes the new model. The flag is up because changing the model clears the selection,
    // which must not reach the books.
    m_bookStore = gtk_list_store_new(kBookColumns, G_TYPE_INT);
    gtk_tree_view_set_model(GTK_TREE_VIEW(m_bookTable), GTK_TREE_MODEL(m_bookStore));
    EmptySoon(old);
  } else {
    gtk_list_store_clear(m_bookStore);
  }
  // m_tableRows is the number of rows in the store, and they always stand for the first books of
  // m_booksInView. The methods that insert, remove or select rows rely on this.
  m_tableRows = 0;
  m_fillingTable = false;
  // The largest time value marks the first call of a fill, which is bounded by a number of rows
  // and not by the clock.
  FillTable(G_MAXINT64);
}

// Appends rows until the list is complete or the share of this call is used up. A finite argument
// is a moment on the monotonic clock at which to stop. It carries on at m_tableRows, so a fill can
// be continued at any time.
void AppController::FillTable(gint64 untilMonotonicUs) {
  if (!m_bookStore) return;
  m_fillingTable = true;
  GtkTreeSelection* selection =
      m_bookTable ? gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)) : nullptr;
  // The first call of a fill adds kFirstTableRows, later ones what their
  // time allows.
  const bool first = untilMonotonicUs == G_MAXINT64;
  for (std::size_t added = 0; m_tableRows < m_booksInView.size(); ++added) {
    if (first ? added == kFirstTableRows
              : added > 0 && (added & 63) == 0 && g_get_monotonic_time() >= untilMonotonicUs)
      break;
    // The first -1 is the position and means the end; the second closes the empty list of column
    // values.
    gtk_list_store_insert_with_values(m_bookStore, nullptr, -1, -1);
    // A row comes with its book's selection.
    if (selection && FlagIs(m_booksInView[m_tableRows]->isSelected(), 1)) {
      GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(m_tableRows), -1);
      gtk_tree_selection_select_path(selection, path);
      gtk_tree_path_free(path);
    }
    ++m_tableRows;
  }
  m_fillingTable = false;
  if (m_tableRows < m_booksInView.size()) {
    // A fill that is already waiting is not queued a second time: when the table is refilled
    // before the old fill has ended, the same idle goes on with the new list.
    if (!m_tableFillIdle)
      m_tableFillIdle = g_idle_add(
          +[](gpointer self) -> gboolean {
            auto* me = static_cast<AppController*>(self);
            // Each turn works for about 8 milliseconds and then gives the main loop back, so the
            // window keeps reacting while a long list comes in.
            me->FillTable(g_get_monotonic_time() + kTableFillSliceUs);
            if (me->m_tableRows < me->m_booksInView.size()) return G_SOURCE_CONTINUE;
            me->m_tableFillIdle = 0;
            return G_SOURCE_REMOVE;
          },
          this);
  } else if (m_tableFillIdle) {
    // Reached when the list is complete while an idle is still registered, either from within that
    // idle's last turn or because a refill brought a short list. GLib allows a source to be
    // removed from its own callback.
    g_source_remove(m_tableFillIdle);
    m_tableFillIdle = 0;
  }
}

void AppController::PutCursorOnSelection() {
  // The table moves from its cursor: a selection made otherwise than by a
  // click (a context menu, the shelf view, a search) takes it there first.
  GtkTreeView* table = GTK_TREE_VIEW(m_bookTable);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(table);
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(table, &cursor, nullptr);
  // Nothing needs to move if the cursor already stands on a selected row. A table without a cursor
  // gives a null path, which counts as not on the selection.
  const bool onSelection = cursor && gtk_tree_selection_path_is_selected(selection, cursor);
  if (cursor) gtk_tree_path_free(cursor);
  if (onSelection) return;
  GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
  if (rows) {
    // The cursor moves without changing the selection.
    GtkTreePath* first = static_cast<GtkTreePath*>(rows->data);
    // Setting the cursor selects its row alone, so the other rows are selected again afterwards
    // from these paths. They still belong to "rows" and are freed with it at the end. The flag
    // hides the moment with one selected row from MirrorTableSelection.
    std::vector<GtkTreePath*> kept;
    for (GList* r = rows; r; r = r->next) kept.push_back(static_cast<GtkTreePath*>(r->data));
    m_fillingTable = true;
    gtk_tree_view_set_cursor(table, first, nullptr, FALSE);
    for (GtkTreePath* p : kept) gtk_tree_selection_select_path(selection, p);
    m_fillingTable = false;
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

// Carries the selection from the books to the table, the reverse of MirrorTableSelection. Rows
// that should not be selected are explicitly unselected, so it also corrects a table that shows an
// older selection.
void AppController::SelectTableRowsFromBooks() {
  if (!m_bookTable) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
  m_fillingTable = true;
  // The rows still to come take their selection as they come.
  for (std::size_t i = 0; i < m_tableRows; ++i) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
    if (FlagIs(m_booksInView[i]->isSelected(), 1))
      gtk_tree_selection_select_path(selection, path);
    else
      gtk_tree_selection_unselect_path(selection, path);
    gtk_tree_path_free(path);
  }
  m_fillingTable = false;
}

// Runs after every change of selection the user or selectRows makes in the table. It writes a 1 or
// 0 to every book that has a row, then lets the shelf view and the commands follow.
void AppController::MirrorTableSelection() {
  // The table's selection is the books' own: the shelf view shows it too.
  // The books whose rows are still to come keep theirs.
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
  for (std::size_t i = 0; i < m_tableRows; ++i) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
    m_booksInView[i]->setIsSelected(
        BoxedFlag::Int(gtk_tree_selection_path_is_selected(selection, path) ? 1 : 0));
    gtk_tree_path_free(path);
  }
  if (m_stretchView) m_stretchView->setImageForBooks(m_booksInView);
  validateItems();
}

// Replaces the selection by the given rows. m_fillingTable stays down on purpose of effect: each
// change goes through MirrorTableSelection and so reaches the books and the shelf view.
void AppController::selectRows(const std::vector<int>& rows) {
  if (!m_bookTable) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
  gtk_tree_selection_unselect_all(selection);
  for (int r : rows) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(r, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
  }
}

// Applies a click to the selection by the usual rules for Shift, Ctrl and neither. Shift wins when
// both are held. The plain and the Ctrl click move the anchor, while the Shift click leaves it
// where it was.
void AppController::itemInListIsSelected(int row, GdkModifierType state) {
  if (!m_bookTable) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
  // Beside the rows: nothing stays selected.
  if (!BookAt(row)) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  if (state & GDK_SHIFT_MASK) {
    // The rows from the last clicked one to this one join the selection.
    int anchor = BookAt(m_anchorRow) ? m_anchorRow : row;
    GtkTreePath* from = gtk_tree_path_new_from_indices(std::min(anchor, row), -1);
    GtkTreePath* to = gtk_tree_path_new_from_indices(std::max(anchor, row), -1);
    // With the anchor at row 5, a Shift click on row 2 adds rows 2 to 5, and another on row 7 adds
    // 5 to 7 while 2 to 4 stay selected. If the anchor no longer names a book, the clicked row
    // alone is added.
    gtk_tree_selection_select_range(selection, from, to);
    gtk_tree_path_free(from);
    gtk_tree_path_free(to);
  } else if (state & GDK_CONTROL_MASK) {
    if (gtk_tree_selection_path_is_selected(selection, path))
      gtk_tree_selection_unselect_path(selection, path);
    else
      gtk_tree_selection_select_path(selection, path);
    m_anchorRow = row;
  } else {
    gtk_tree_selection_unselect_all(selection);
    gtk_tree_selection_select_path(selection, path);
    m_anchorRow = row;
  }
  gtk_tree_path_free(path);
}

// Opens the title of the one selected book for editing. It works in list mode only, since the
// editor lives in the table's cell, and with exactly one row selected. The new title is stored by
// the "edited" handler of BuildBookTable.
void AppController::renameBook() {
  CancelSlowRename();
  if (!m_bookTable || !m_titleCell || !m_isListMode) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
  if (gtk_tree_selection_count_selected_rows(selection) != 1) return;
  GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
  // The path is copied because the list it came from is freed before the cursor is set.
  GtkTreePath* path = gtk_tree_path_copy(static_cast<GtkTreePath*>(rows->data));
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  // The cell is opened just for this edit and must be editable before the cursor call, which is
  // what starts the editor. The handlers for the end of an edit close it again.
  g_object_set(m_titleCell, "editable", TRUE, nullptr);
  gtk_widget_grab_focus(m_bookTable);
  gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(m_bookTable), path, m_titleColumn, m_titleCell,
                                   TRUE);
  gtk_tree_path_free(path);
  // No editor came (the table not shown): the cell stays closed to clicks.
  GtkWidget* top = gtk_widget_get_toplevel(m_bookTable);
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  if (!focus || !GTK_IS_ENTRY(focus) || !gtk_widget_is_ancestor(focus, m_bookTable))
    g_object_set(m_titleCell, "editable", FALSE, nullptr);
}

// Tells whether this press completes a double click on the given row, and remembers it for the
// next call. It must therefore be called exactly once for each press. A row of -1 never makes a
// double click and cannot begin one.
bool AppController::IsDoubleClick(GtkWidget* table, const GdkEventButton* e, int row) {
  gint time = 400, distance = 5;
  g_object_get(gtk_widget_get_settings(table), "gtk-double-click-time", &time,
               "gtk-double-click-distance", &distance, nullptr);
  // A press that completed a double click cannot be the first of another, so three quick clicks
  // read the book once. Across the clock's wrap, a press at 4294967290 followed by one at 100
  // gives an interval of 106 milliseconds.
  const TablePress last = m_lastTablePress;
  // Unsigned subtraction keeps the interval right across the clock's wrap.
  const bool isDouble = row >= 0 && last.row == row && !last.secondOfDouble &&
                        guint32(e->time - last.time) <= guint32(time) &&
                        std::abs(e->x - last.x) <= distance && std::abs(e->y - last.y) <= distance;
  m_lastTablePress = {e->time, e->x, e->y, row, isDouble};
  return isDouble;
}

// Gives up a rename at either stage: the row noted at the press and the timer started at the
// release. Calling it with nothing waiting does no harm.
void AppController::CancelSlowRename() {
  m_renameRow = -1;
  if (m_renameTimer) g_source_remove(m_renameTimer);
  m_renameTimer = 0;
}

// Chooses and sets up the menu for a right click: the book menu over a book, the layout menu
// elsewhere. The selection is settled first, because the commands act on the selected books and
// not on the one under the pointer.
void AppController::showListContextMenu(const GdkEvent* event, double x, double y) {
  if (!m_contextMenu || !m_bookTable) return;
  GtkTreePath* path = nullptr;
  std::shared_ptr<InfoBook> book;
  if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(m_bookTable), int(x), int(y), &path, nullptr,
                                    nullptr, nullptr)) {
    book = BookAt(gtk_tree_path_get_indices(path)[0]);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
    // A click on an unselected row makes it the only selected one.
    if (book && !gtk_tree_selection_path_is_selected(selection, path)) {
      gtk_tree_selection_unselect_all(selection);
      gtk_tree_selection_select_path(selection, path);
    }
    gtk_tree_path_free(path);
  }
  GtkWidget* menu = nullptr;
  if (book) {
    menu = m_contextMenu->bookMenu();
    // Counted after the selection was adjusted. A right click on one of several selected rows
    // keeps them all, so the count tells whether the menu is about one book or many.
    const int count = gtk_tree_selection_count_selected_rows(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)));
    auto set = [menu](const char* key, Command command) {
      ContextMenu::setAction(ContextMenu::itemWithTitle(menu, key), command);
    };
    // Renaming needs the table's title cell, so the item is made visible for a menu opened from
    // the table.
    gtk_widget_show(ContextMenu::itemWithTitle(menu, "Rename"));
    set("Rename", count == 1 ? Command::RenameBook : Command::None);
    if (count >= 2) {
      // These commands are about a single book. With several selected, only Delete still has
      // something to do.
      for (const char* key : {"Read", "Properties", "Cancel", "Resume"}) set(key, Command::None);
      set("Delete", Command::RemoveBook);
    } else if (count == 1) {
      // A book being downloaded can be cancelled, one whose download can go on can be resumed, and
      // only a book that is neither can be read.
      const bool downloading = FlagIs(book->downloadInProgress(), 1);
      const bool resumable = FlagIs(book->willResume(), 1);
      set("Cancel", downloading ? Command::CancelDownloadBook : Command::None);
      set("Resume", resumable ? Command::ResumeDownloadBook : Command::None);
      set("Read", !downloading && !resumable ? Command::ReadBook : Command::None);
      set("Properties", Command::OpenPropertyPanel);
      set("Delete", Command::RemoveBook);
    }
  } else {
    menu = m_contextMenu->layoutMenu();
  }
  // Without an event, or before the table is on screen, the menu's items are set but nothing pops
  // up.
  if (event && gtk_widget_get_realized(m_bookTable))
    gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

// ---- the shown books

void AppController::SortBooksInView() {
  // An order by whether a book's file is found waits for the start's file
  // checks; any other leaves them to their slices (for a large library,
  // seconds of checks in one turn).
  if (EqualsIgnoringCase(m_orderBy, "isFileFound")) FinishBookChecks();
  // Books added within the same second: the later one counts as newer.
  if (!m_ascendOption && EqualsIgnoringCase(m_orderBy, "addDate"))
    std::reverse(m_booksInView.begin(), m_booksInView.end());
  // The reversal above works because books of equal value keep their order in the sort. If A and B
  // were added in the same second, A first, the list goes in as B, A and B stays ahead when the
  // newest come first.
  booklist::SortBooks(m_booksInView, m_orderBy, m_ascendOption);
}

// Shows the selected shelf's books afresh, which also ends a search. With no shelf selected, the
// list stays as it is. The list is sorted before the table is filled, as the rows stand for
// positions in it.
void AppController::filterBooks() {
  InfoCategory* shelf = SelectedCategory();
  if (!shelf) return;
  ++m_listFills;
  // The shelf's own books: a book of a sub-shelf only shows there, where
  // removing it from the shown shelf takes it off.
  m_booksInCategory = shelf->books();
  // Two lists are kept: m_booksInCategory in the shelf's own order, used for searches and for ties
  // in sorting, and m_booksInView in the order shown. Only the second may be sorted.
  m_booksInView = m_booksInCategory;
  m_viewIsSearch = false;
  m_shelfViewMoved = false;
  SortBooksInView();
  RefillTable();
  SelectTableRowsFromBooks();
  if (m_stretchView) m_stretchView->setImageForBooks(m_booksInView);
  validateItems();
}

// ---- the shown books, one book at a time

std::size_t AppController::ShelfOrder(const InfoBook& book) const {
  // Asked only of books with equal sort values, a few times a change: a
  // pass over the pointers costs less than keeping a map of them all.
  for (std::size_t i = 0; i < m_booksInCategory.size(); ++i)
    if (m_booksInCategory[i].get() == &book) return i;
  // A book that is not on the shelf is placed behind all the others.
  return m_booksInCategory.size();
}

// Gives the index at which a book belongs in m_booksInView under the current order. The book
// itself must not be in that list, which is why bookChanged takes it out first. "newest" is for a
// book just added, which counts as the last on the shelf without being looked up.
std::size_t AppController::RowFor(const InfoBook& book, bool newest) const {
  // A search's result keeps its order: a book joins it last.
  if (m_viewIsSearch) return m_booksInView.size();
  // As SortBooksInView sorts: books of equal values by the shelf's order,
  // the later first when the newest come first.
  const bool laterFirst = !m_ascendOption && EqualsIgnoringCase(m_orderBy, "addDate");
  const std::size_t order = newest ? m_booksInCategory.size() : ShelfOrder(book);
  return booklist::SortedPosition(m_booksInView, book, m_orderBy, m_ascendOption,
                                  [&](const InfoBook& other, const InfoBook&) {
                                    if (newest) return !laterFirst;
                                    // Answers whether the other book comes before this one when
                                    // their values are equal. For a book in shelf place 3 with
                                    // equals in places 1 and 5, the order is 1, 3, 5, or 5, 3, 1
                                    // when the later comes first.
                                    const std::size_t x = ShelfOrder(other);
                                    return laterFirst ? x > order : x < order;
                                  });
}

// Finds a book by identity, not by its contents, and returns -1 when it is not shown. The result
// is an index into m_booksInView and may lie beyond the rows the table has so far.
std::ptrdiff_t AppController::RowOf(const InfoBook* book) const {
  for (std::size_t i = 0; i < m_booksInView.size(); ++i)
    if (m_booksInView[i].get() == book) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Puts a book into the list and, if its place lies in the filled part, a row into the table. With
// 500 of 2000 rows filled, a book at 700 joins only the list and gets its row from the fill, while
// one at 500 or before gets it now.
void AppController::InsertRow(std::size_t row, const std::shared_ptr<InfoBook>& book) {
  m_booksInView.insert(m_booksInView.begin() + static_cast<std::ptrdiff_t>(row), book);
  // Among the rows still to come, the fill brings it.
  if (!m_bookStore || row > m_tableRows) return;
  ++m_tableRows;
  // Selecting the new row would otherwise start MirrorTableSelection, which goes through all the
  // rows, for a selection the book already has.
  m_fillingTable = true;
  gtk_list_store_insert_with_values(m_bookStore, nullptr, static_cast<gint>(row), -1);
  if (FlagIs(book->isSelected(), 1) && m_bookTable) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(row), -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)), path);
    gtk_tree_path_free(path);
  }
  m_fillingTable = false;
}

// The counterpart of InsertRow: the book leaves the list in any case, and a row leaves the table
// only if it had come already. List, store and m_tableRows must change together, or the rows would
// show the wrong books.
void AppController::RemoveRow(std::size_t row) {
  m_booksInView.erase(m_booksInView.begin() + static_cast<std::ptrdiff_t>(row));
  GtkTreeIter iter;
  if (!m_bookStore || row >= m_tableRows ||
      !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(m_bookStore), &iter, nullptr,
                                     static_cast<gint>(row)))
    return;
  --m_tableRows;
  m_fillingTable = true;
  gtk_list_store_remove(m_bookStore, &iter);
  m_fillingTable = false;
}

// Takes a new book into the shown list without building the list again. Nothing happens if the
// selected shelf does not hold the book or the book is already shown.
void AppController::bookAdded(const std::shared_ptr<InfoBook>& book) {
  InfoCategory* shelf = SelectedCategory();
  if (!book || !shelf || !shelf->uuid() || !book->isBookBelongsToCategory(*shelf->uuid()) ||
      RowOf(book.get()) >= 0)
    return;
  m_booksInCategory.push_back(book);
  // During a search the book is noted for the shelf but shown only if its title matches the last
  // keyword.
  if (m_viewIsSearch && booklist::SearchTitles({book}, m_lastKeyword).empty()) return;
  InsertRow(RowFor(*book, true), book);
  ViewsFollowSoon(true);
}

// Call this after a book's data changed. If its place in the order stays the same, only its row is
// redrawn, so the selection and the cursor are left alone; otherwise the row moves.
void AppController::bookChanged(const std::shared_ptr<InfoBook>& book) {
  const std::ptrdiff_t row = book ? RowOf(book.get()) : -1;
  if (row < 0) return;
  const auto at = static_cast<std::size_t>(row);
  // Out of the list, the book finds its place among the others again; a
  // search's result is in the shelf's order, which a change leaves.
  std::size_t place = at;
  if (!m_viewIsSearch) {
    // The place is worked out on the list alone, and the book is put back before the table is
    // touched. With five books, one at index 1 that now sorts last gets place 4 among the other
    // four, which is also its index after the removal and insertion below.
    m_booksInView.erase(m_booksInView.begin() + row);
    place = RowFor(*book, false);
    m_booksInView.insert(m_booksInView.begin() + row, book);
  }
  if (place == at) {
    GtkTreeIter iter;
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(at), -1);
    // While the table is still being filled, the row may not exist yet. It then needs no redraw,
    // as it comes with the new data.
    if (m_bookStore && gtk_tree_model_get_iter(GTK_TREE_MODEL(m_bookStore), &iter, path))
      gtk_tree_model_row_changed(GTK_TREE_MODEL(m_bookStore), path, &iter);
    gtk_tree_path_free(path);
    ViewsFollowSoon(false);
  } else {
    RemoveRow(at);
    InsertRow(place, book);
    ViewsFollowSoon(true);
  }
}

// Takes the book out of the shelf's list even when it is not shown, for instance during a search
// that does not match it. A later search would bring it back otherwise.
void AppController::bookRemoved(const std::shared_ptr<InfoBook>& book) {
  if (!book) return;
  std::erase(m_booksInCategory, book);
  const std::ptrdiff_t row = RowOf(book.get());
  if (row < 0) return;
  RemoveRow(static_cast<std::size_t>(row));
  ViewsFollowSoon(true);
}

// Gathers the changes of one turn into a single update. A change that moved or added a book is
// remembered until the update runs, so a later call that reports only progress cannot weaken it.
void AppController::ViewsFollowSoon(bool moved) {
  m_shelfViewMoved = m_shelfViewMoved || moved;
  if (m_viewsIdle) return;
  // After the turn's other events, before the redraw: the downloads that
  // end together are followed by one update of the shelf view and of the
  // commands.
  m_viewsIdle = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        me->m_viewsIdle = 0;
        // Read and cleared in one step, so that changes made from here on count for the next
        // update. Moved books need the shelf view's list set anew; otherwise refreshing the
        // progress is enough.
        const bool moved = std::exchange(me->m_shelfViewMoved, false);
        if (me->m_stretchView && moved) me->m_stretchView->setImageForBooks(me->m_booksInView);
        if (me->m_stretchView && !moved) me->m_stretchView->updateDownloadProgress();
        if (me->m_shelfView) gtk_widget_queue_draw(me->m_shelfView);
        me->validateItems();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Filters the shelf by title for either search field. Leading and trailing blanks are ignored, and
// an empty keyword brings the whole shelf back through filterBooks.
void AppController::searchBook(GtkEntry* sender) {
  if (!sender) return;
  const std::string keyword = booklist::Trimmed(gtk_entry_get_text(sender));
  m_lastKeyword = keyword;
  // A search from the panel is copied to the toolbar's field so that both show the same keyword.
  // The comparison avoids setting a text that is already there, which would send change signals
  // for nothing.
  if (sender == GTK_ENTRY(m_searchField2) && m_searchField &&
      keyword != gtk_entry_get_text(GTK_ENTRY(m_searchField)))
    gtk_entry_set_text(GTK_ENTRY(m_searchField), keyword.c_str());
  if (keyword.empty()) {
    filterBooks();
    return;
  }
  // The search always starts from the whole shelf and not from the last result, so a shortened
  // keyword finds books again that a longer one had left out.
  m_booksInView = booklist::SearchTitles(m_booksInCategory, keyword);
  // From now on RowFor and bookChanged leave the order alone. filterBooks clears the flag again.
  m_viewIsSearch = true;
  RefillTable();
  SelectTableRowsFromBooks();
  if (m_stretchView) m_stretchView->setImageForBooks(m_booksInView);
  validateItems();
}

// Opens the search panel and stays here until it is closed, running the main loop meanwhile.
// Nothing opens once m_endingRuns is set, since such a nested loop would hold up the end of the
// program.
void AppController::displaySearchPanel() {
  if (m_endingRuns) return;
  if (!m_searchPanel) {
    m_searchPanel = gtk_dialog_new_with_buttons(
        Localized("Search").c_str(), m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr,
        GTK_DIALOG_MODAL, Localized("Close").c_str(), GTK_RESPONSE_CLOSE, nullptr);
    // Closing only hides the panel, so it is built once and used again. The hidden state is also
    // what ends the loop below.
    g_signal_connect(m_searchPanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    g_signal_connect(m_searchPanel, "response", G_CALLBACK(gtk_widget_hide), nullptr);
    m_searchField2 = gtk_search_entry_new();
    g_object_set(m_searchField2, "margin", 10, nullptr);
    // The search entry sends "search-changed" shortly after the typing pauses, and Return sends
    // "activate" at once, so the user need not wait.
    for (const char* signal : {"search-changed", "activate"})
      g_signal_connect(m_searchField2, signal, G_CALLBACK(+[](GtkEntry* e, gpointer self) {
                         static_cast<AppController*>(self)->searchBook(e);
                       }),
                       this);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(m_searchPanel))),
                      m_searchField2);
    gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(m_searchPanel)));
  }
  gtk_entry_set_text(GTK_ENTRY(m_searchField2), m_lastKeyword.c_str());
  gtk_widget_show(m_searchPanel);
  gtk_widget_grab_focus(m_searchField2);
  // Runs until the panel is hidden.
  while (!m_endingRuns && m_searchPanel && gtk_widget_get_visible(m_searchPanel))
    g_main_context_iteration(nullptr, TRUE);
}

// The common way to a new order for the column headers, the menu bar and the context menu. It
// records the order, sorts the shown books and brings the table, the header arrow, the shelf view
// and the commands in line.
void AppController::setSortOrder(const std::string& key, bool ascending) {
  m_orderBy = key;
  m_ascendOption = ascending;
  m_compareMethod = booklist::CompareFor(key);
  // The shown books only: a search result stays one.
  if (EqualsIgnoringCase(key, "isFileFound")) FinishBookChecks();
  booklist::SortBooks(m_booksInView, key, ascending);
  RefillTable();
  SelectTableRowsFromBooks();
  if (m_bookTable) {
    GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(m_bookTable));
    for (GList* l = columns; l; l = l->next) {
      auto* column = GTK_TREE_VIEW_COLUMN(l->data);
      const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(column), kColumnKey));
      // The arrow goes to the column of the current key and away from all others. An order without
      // a column of its own, such as isFileFound, leaves no arrow at all.
      const bool on = id && EqualsIgnoringCase(id, key);
      gtk_tree_view_column_set_sort_indicator(column, on);
      if (on)
        gtk_tree_view_column_set_sort_order(column,
                                            ascending ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING);
    }
    // Only the list belongs to the caller; the columns in it belong to the table.
    g_list_free(columns);
  }
  if (m_stretchView) m_stretchView->setImageForBooks(m_booksInView);
  validateItems();
}

// The first use of an item sorts ascending and the next one descending, whatever was chosen in
// between. Called without an item, as the action group would do, it does nothing.
void AppController::contextOrderBy(GtkWidget* item) {
  if (!item) return;
  // The item's tag is its own direction switch.
  const bool ascending = ContextMenu::tag(item) == 0;
  ContextMenu::setTag(item, ascending ? 1 : 0);
  const booklist::SortKey* key = booklist::SortKeyForTitle(ContextMenu::title(item));
  if (!key) return;
  setSortOrder(key->key, ascending);
}

// ---- the wallpaper

void AppController::BuildWallpaperPanel() {
  // Every method that needs the panel or its entry calls this first, so the panel is made on first
  // use and only once.
  if (m_wallpaperPanel) return;
  m_wallpaperPanel = gtk_dialog_new_with_buttons(
      Localized("Change Wallpaper").c_str(), m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr,
      GTK_DIALOG_MODAL, Localized("Browse...").c_str(), kWallpaperBrowse,
      Localized("Use Default").c_str(), kWallpaperDefault, Localized("Cancel").c_str(),
      GTK_RESPONSE_CANCEL, Localized("OK").c_str(), GTK_RESPONSE_OK, nullptr);
  // Together with the entry's "activates default" setting below, this makes Return in the path
  // field the same as a click on OK.
  gtk_dialog_set_default_response(GTK_DIALOG(m_wallpaperPanel), GTK_RESPONSE_OK);
  g_signal_connect(m_wallpaperPanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                   nullptr);
  m_wallpaperPath = GTK_ENTRY(gtk_entry_new());
  OfferCopyPasteCut(GTK_WIDGET(m_wallpaperPath));
  gtk_entry_set_activates_default(m_wallpaperPath, TRUE);
  gtk_widget_set_size_request(GTK_WIDGET(m_wallpaperPath), 360, -1);
  g_object_set(m_wallpaperPath, "margin", 10, nullptr);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(m_wallpaperPanel))),
                    GTK_WIDGET(m_wallpaperPath));
  gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(m_wallpaperPanel)));
}

GtkEntry* AppController::wallpaperPath() {
  // Building the panel first means the entry can be asked for before the panel was ever opened.
  BuildWallpaperPanel();
  return m_wallpaperPath;
}

// Shows the panel and handles its buttons until it is hidden. The path field starts empty each
// time. As in displaySearchPanel, the end of the program stops the loop.
void AppController::changeWallpaper() {
  if (m_endingRuns) return;
  BuildWallpaperPanel();
  gtk_entry_set_text(m_wallpaperPath, "");
  gtk_widget_show(m_wallpaperPanel);
  while (!m_endingRuns && m_wallpaperPanel && gtk_widget_get_visible(m_wallpaperPanel)) {
    const gint response = gtk_dialog_run(GTK_DIALOG(m_wallpaperPanel));
    // After browsing, the panel is still visible, so the loop runs the dialog again with the
    // chosen path filled in. The other answers all hide the panel, which ends the loop; closing
    // the window counts as cancelling.
    if (response == kWallpaperBrowse)
      openImageBrowser();
    else if (response == kWallpaperDefault)
      useDefaultWallpaper();
    else if (response == GTK_RESPONSE_OK)
      confirmChangeWallpaper();
    else
      gtk_widget_hide(m_wallpaperPanel);
  }
}

// Lets the user pick a picture and only writes its path into the field. The wallpaper changes when
// the panel is confirmed with OK.
void AppController::openImageBrowser() {
  BuildWallpaperPanel();
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      Localized("Open").c_str(), GTK_WINDOW(m_wallpaperPanel), GTK_FILE_CHOOSER_ACTION_OPEN,
      Localized("Cancel").c_str(), GTK_RESPONSE_CANCEL, Localized("Open").c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "jpg, png, bmp, tiff");
  // These patterns distinguish upper and lower case, so both spellings are listed. A mixed one
  // such as "photo.Jpg" is not offered, though its path can be typed.
  for (const char* pattern :
       {"*.jpg", "*.png", "*.bmp", "*.tiff", "*.JPG", "*.PNG", "*.BMP", "*.TIFF"})
    gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // GTK gives no name for a choice without a local path, and the field then keeps its text. The
    // returned string is the caller's to free.
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      gtk_entry_set_text(m_wallpaperPath, file);
      g_free(file);
    }
  }
  gtk_widget_destroy(chooser);
}

// Takes over the path in the field. The panel is hidden before the path is tested, so the dialog
// closes whether or not the file can be used.
void AppController::confirmChangeWallpaper() {
  BuildWallpaperPanel();
  const std::string path = booklist::Trimmed(gtk_entry_get_text(m_wallpaperPath));
  gtk_widget_hide(m_wallpaperPanel);
  // An unreadable path only closes the panel.
  if (path.empty() || ::access(path.c_str(), R_OK) != 0) return;
  // The path is stored first and then handed to the shelf view, so the choice is kept even when
  // there is no view at the moment. Only read access was tested, not whether the file holds a
  // picture.
  LibrarySettings::SetText(MLVWallpaperPath, path);
  if (m_stretchView) m_stretchView->setBgImage(path);
}

// Resets the stored path and the shelf view together. It does not need the panel and does not
// build one.
void AppController::useDefaultWallpaper() {
  if (m_wallpaperPanel) gtk_widget_hide(m_wallpaperPanel);
  LibrarySettings::SetText(MLVWallpaperPath, "");
  if (m_stretchView) m_stretchView->useDefaultBg();
}
