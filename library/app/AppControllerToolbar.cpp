// The application controller's toolbar: its items, made once and shown in
// the order and style the user chose, the search item's text form, and the
// dialog that adds, removes and orders the items. The set is saved with the
// window's settings whenever it changes and restored at start.
#include <algorithm>

#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "library/app/ToolbarSet.h"

using namespace lt::library;
using booklist::Command;
namespace tb = lt::library::toolbar;

namespace {

// Both keys store plain pointer data on an item: the command as an integer packed into the
// pointer, the id as the address of its characters. Nothing is copied, so the id strings must live
// as long as the items do.
constexpr const char* kCommandKey = "lt-command";
constexpr const char* kItemKey = "lt-toolbar-item";
// The search field's width in characters: about 200 pixels.
constexpr int kSearchChars = 18;
// A fixed space: about the width of an item.
constexpr int kSpaceWidth = 32;
// The label column is shown and the id column stays hidden for IdAt to read. The last name is the
// number of columns, so a new column goes before it and needs a type in NewList.
enum { kListLabel, kListId, kListColumns };

// IconAndLabel leaves the switch by its break and gets the style after it, as would a value
// outside the three.
GtkToolbarStyle StyleFor(tb::Display display) {
  switch (display) {
    case tb::Display::IconOnly:
      return GTK_TOOLBAR_ICONS;
    case tb::Display::LabelOnly:
      return GTK_TOOLBAR_TEXT;
    case tb::Display::IconAndLabel:
      break;
  }
  return GTK_TOOLBAR_BOTH;
}

// The result carries a floating reference that the toolbar takes over on insertion. Unlike the
// items BuildToolbar makes, a spacer has no other owner, so taking it out of the toolbar ends it
// and ApplyToolbar makes a new one for each place.
GtkToolItem* NewSpacer(const std::string& id) {
  GtkToolItem* item = gtk_separator_tool_item_new();
  if (id != tb::kSeparator) gtk_separator_tool_item_set_draw(GTK_SEPARATOR_TOOL_ITEM(item), FALSE);
  if (id == tb::kFlexibleSpace) gtk_tool_item_set_expand(item, TRUE);
  if (id == tb::kSpace) gtk_widget_set_size_request(GTK_WIDGET(item), kSpaceWidth, -1);
  return item;
}

// The selected row's index of a list view, -1 for none.
int SelectedIndex(GtkWidget* view) {
  // This call works for a selection of at most one row, which is the mode a new tree view has and
  // NewList leaves in place. The lists are flat, so the first number of the path is the row
  // itself.
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model,
                                       &iter))
    return -1;
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return index;
}

// Selects the row nearest to the index asked for. With 3 rows left, index 3 becomes 2, so a
// selection survives the removal of the last row. The empty list is turned away first because the
// clamp's upper bound would be -1, below its lower one.
void SelectIndex(GtkWidget* view, int index) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  const int rows = gtk_tree_model_iter_n_children(model, nullptr);
  if (rows == 0) return;
  GtkTreePath* path = gtk_tree_path_new_from_indices(std::clamp(index, 0, rows - 1), -1);
  gtk_tree_selection_select_path(selection, path);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

// An empty string stands for "no such row", which also covers the -1 of SelectedIndex;
// CustomizeAdd relies on that to do nothing without a selection.
std::string IdAt(GtkWidget* view, int index) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter iter;
  if (index < 0 || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return "";
  gchar* id = nullptr;
  // The model hands out its own copy of the string, so it is copied into the result and then
  // freed.
  gtk_tree_model_get(model, &iter, kListId, &id, -1);
  std::string out = id ? id : "";
  g_free(id);
  return out;
}

GtkWidget* NewList(const char* name, const std::string& title) {
  GtkListStore* store = gtk_list_store_new(kListColumns, G_TYPE_STRING, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The view holds its own reference to the store, so dropping this one leaves the store to live
  // exactly as long as the view.
  g_object_unref(store);
  gtk_widget_set_name(view, name);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(
                                                       title.c_str(), gtk_cell_renderer_text_new(),
                                                       "text", kListLabel, nullptr));
  return view;
}

}  // namespace

// ---- the items

void AppController::BuildToolbar() {
  // The items are built before ApplyToolbar runs at the end, because that call looks them up by id
  // among those already remembered. An item remembered after it would be missing until the next
  // change of the set.
  m_toolbar = gtk_toolbar_new();
  // A right click on the toolbar offers to customize it.
  g_signal_connect(
      m_toolbar, "popup-context-menu",
      G_CALLBACK(+[](GtkToolbar* bar, gint, gint, gint button, gpointer self) -> gboolean {
        GtkWidget* menu = gtk_menu_new();
        GtkWidget* item =
            gtk_menu_item_new_with_label((Localized("Customize Toolbar") + "\u2026").c_str());
        g_signal_connect_swapped(
            item, "activate", G_CALLBACK(+[](AppController* me) { me->customizeToolbar(); }), self);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show_all(menu);
        gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(bar), nullptr);
        // GTK hides a menu before it activates the chosen item, so destroying the menu right here
        // would pull it away in the middle of that work. The idle callback destroys it once
        // control is back in the main loop.
        g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkWidget* m) {
                           g_idle_add(
                               [](gpointer w) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(w));
                                 return G_SOURCE_REMOVE;
                               },
                               m);
                         }),
                         nullptr);
        // This is a copy of the event that belongs to the caller, or null when no event is being
        // handled, hence the check before it is freed.
        GdkEvent* event = gtk_get_current_event();
        gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
        if (event) gdk_event_free(event);
        (void)button;
        // Tells GTK that the popup request has been handled.
        return TRUE;
      }),
      this);

  // Every item is made once; the chosen ones stand in the toolbar.
  auto remember = [this](const char* id, Command command, GtkToolItem* item) {
    // Everything that is to appear inside the item must be in it by now, since the item and its
    // children are shown here once. The command ties the item to toolbarItem, the id ties it to
    // ApplyToolbar.
    g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(static_cast<int>(command)));
    g_object_set_data(G_OBJECT(item), kItemKey, const_cast<char*>(id));
    // Turns the floating reference into one the controller owns. ApplyToolbar removes every item
    // from the toolbar, and without this reference an item would be destroyed by its first
    // removal.
    g_object_ref_sink(item);
    gtk_widget_show_all(GTK_WIDGET(item));
    m_toolItems.emplace_back(command, GTK_WIDGET(item));
    m_ownedToolItems.push_back(GTK_WIDGET(item));
  };
  auto button = [&](const char* id, Command command, const char* label, const char* tip,
                    const char* icon) {
    GtkToolItem* item = gtk_tool_button_new(
        gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR), Localized(label).c_str());
    gtk_tool_item_set_tooltip_text(item, Localized(tip).c_str());
    g_signal_connect(item, "clicked", G_CALLBACK(+[](GtkToolButton* b, gpointer self) {
                       auto* me = static_cast<AppController*>(self);
                       // The handler is a plain C callback and cannot capture the command, so it
                       // reads back the number that remember stored on the button.
                       const auto command = static_cast<Command>(
                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), kCommandKey)));
                       // Validity is asked again at the click, so a command that has become
                       // unavailable does not run even if the button still looks active.
                       if (me->validate(command)) me->RunCommand(command, nullptr);
                     }),
                     this);
    remember(id, command, item);
  };
  button(tb::kLibrary, Command::ViewLibrary, "Library", "View the pagefolds library", "folder");
  button(tb::kHome, Command::ViewHome, "Home", "View the home URL", "go-home");
  button(tb::kAddBook, Command::OpenAddBookPanel, "Add Book", "Add new book into the library",
         "list-add");
  button(tb::kCheckBook, Command::CheckBooks, "Check Book", "Check for new book(s) available",
         "view-refresh");
  button(tb::kCustomize, Command::CustomizeToolbar, "Customize", "Customize the toolbar",
         "preferences-system");

  // The view mode: two linked toggle buttons over the item's label.
  GtkToolItem* mode = gtk_tool_item_new();
  gtk_tool_item_set_tooltip_text(mode, Localized("Switch the view mode for library").c_str());
  GtkWidget* modeBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(linked), "linked");
  m_shelfToggle = gtk_toggle_button_new_with_label(Localized("Thumbnails").c_str());
  m_listToggle = gtk_toggle_button_new_with_label(Localized("Detail").c_str());
  for (GtkWidget* toggle : {m_shelfToggle, m_listToggle}) {
    gtk_box_pack_start(GTK_BOX(linked), toggle, FALSE, FALSE, 0);
    g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkToggleButton* t, gpointer self) {
                       auto* me = static_cast<AppController*>(self);
                       // The toggled signal also fires when code sets a button. While m_switching
                       // is on, such a change is taken as display only and does not switch the
                       // view again.
                       if (me->m_switching) return;
                       // One of the two is always selected: a click on the
                       // selected one keeps it so.
                       if (!gtk_toggle_button_get_active(t)) {
                         // True when the button just released belongs to the view now shown. In
                         // list mode the list button gives true == true and is pressed again
                         // below; the shelf button gives false == true and stays released.
                         const bool current =
                             (GTK_WIDGET(t) == me->m_listToggle) == me->m_isListMode;
                         // Pressing the button again emits toggled from inside this handler; the
                         // flag makes that nested call return at once.
                         me->m_switching = true;
                         if (current) gtk_toggle_button_set_active(t, TRUE);
                         me->m_switching = false;
                         return;
                       }
                       if (GTK_WIDGET(t) == me->m_shelfToggle)
                         me->showShelf();
                       else
                         me->showList();
                     }),
                     this);
  }
  gtk_box_pack_start(GTK_BOX(modeBox), linked, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(modeBox), gtk_label_new(Localized("Change View").c_str()), FALSE,
                     FALSE, 0);
  gtk_container_add(GTK_CONTAINER(mode), modeBox);
  // GTK asks for this proxy when the item may have to go into the toolbar's overflow menu. A plain
  // tool item holding custom widgets has no proxy of its own, so one is made here, and TRUE says
  // that the request was answered.
  g_signal_connect(
      mode, "create-menu-proxy", G_CALLBACK(+[](GtkToolItem* item, gpointer self) -> gboolean {
        GtkWidget* proxy = gtk_menu_item_new_with_label(Localized("Change View").c_str());
        g_signal_connect_swapped(proxy, "activate", G_CALLBACK(+[](AppController* me) {
                                   if (me->validate(Command::DisplayViewMenu))
                                     me->displayViewMenu();
                                 }),
                                 self);
        gtk_tool_item_set_proxy_menu_item(item, "lt-view", proxy);
        return TRUE;
      }),
      this);
  // Called after the toggles are packed, so that they are shown together with the item.
  remember(tb::kViewMode, Command::DisplayViewMenu, mode);

  // The search field: 30 to 200 pixels wide. A toolbar without room shows it
  // as a menu item that opens the search panel; a toolbar of labels only
  // shows it as a button that brings the field back.
  GtkToolItem* search = gtk_tool_item_new();
  gtk_tool_item_set_tooltip_text(search, Localized("Search for book title in Library").c_str());
  GtkWidget* forms = gtk_stack_new();
  // The stack then takes the size of the form it shows, so the text button does not reserve the
  // wider field's room.
  gtk_stack_set_homogeneous(GTK_STACK(forms), FALSE);
  m_searchField = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(m_searchField), kSearchChars);
  gtk_widget_set_size_request(m_searchField, 30, -1);
  gtk_widget_set_valign(m_searchField, GTK_ALIGN_CENTER);
  gtk_stack_add_named(GTK_STACK(forms), m_searchField, "field");
  m_searchText = gtk_button_new_with_label(Localized("Search").c_str());
  gtk_button_set_relief(GTK_BUTTON(m_searchText), GTK_RELIEF_NONE);
  g_signal_connect_swapped(m_searchText, "clicked", G_CALLBACK(+[](AppController* me) {
                             if (me->validate(Command::SearchBook))
                               me->searchMenuFormRepresentationClicked();
                           }),
                           this);
  gtk_stack_add_named(GTK_STACK(forms), m_searchText, "text");
  gtk_container_add(GTK_CONTAINER(search), forms);
  // The first signal comes a short while after typing pauses, the second at once on Return. Both
  // end in searchBook, so the same text can be searched twice in a row and that call must bear
  // repetition.
  for (const char* signal : {"search-changed", "activate"})
    g_signal_connect(m_searchField, signal, G_CALLBACK(+[](GtkEntry* e, gpointer self) {
                       static_cast<AppController*>(self)->searchBook(e);
                     }),
                     this);
  g_signal_connect(search, "create-menu-proxy",
                   G_CALLBACK(+[](GtkToolItem* item, gpointer self) -> gboolean {
                     GtkWidget* proxy = gtk_menu_item_new_with_label(Localized("Search").c_str());
                     g_signal_connect_swapped(proxy, "activate", G_CALLBACK(+[](AppController* me) {
                                                if (me->validate(Command::DisplaySearchPanel))
                                                  me->displaySearchPanel();
                                              }),
                                              self);
                     gtk_tool_item_set_proxy_menu_item(item, "lt-search", proxy);
                     return TRUE;
                   }),
                   this);
  // The field, or in a toolbar of labels only its button.
  g_signal_connect_swapped(search, "toolbar-reconfigured",
                           G_CALLBACK(+[](AppController* me) { me->ShowSearchForm(); }), this);
  m_searchItem = GTK_WIDGET(search);
  remember(tb::kSearch, Command::SearchBook, search);

  // This applies the saved choice without writing it back, which setToolbarItems and
  // setToolbarDisplay would do. The stored number is clamped before the cast so that it names a
  // display: a saved 7 becomes 2, a saved -1 becomes 0.
  ApplyToolbar(tb::Parsed(LibrarySettings::Text(MLVToolbarItems)),
               static_cast<tb::Display>(
                   std::clamp<long long>(LibrarySettings::Integer(MLVToolbarDisplay), 0, 2)));
}

// Reads the style from the toolbar and not from m_toolbarDisplay, so it must run after the style
// is set. Before BuildToolbar has made both forms it does nothing.
void AppController::ShowSearchForm() {
  if (!m_searchField || !m_searchText) return;
  GtkWidget* forms = gtk_widget_get_parent(m_searchField);
  const bool text = m_toolbar && gtk_toolbar_get_style(GTK_TOOLBAR(m_toolbar)) == GTK_TOOLBAR_TEXT;
  gtk_stack_set_visible_child(GTK_STACK(forms), text ? m_searchText : m_searchField);
}

// The one place where the toolbar's contents change; it saves nothing. The set and display are
// recorded even while no toolbar exists. The argument can be m_toolbarItems itself, as
// setToolbarDisplay passes it, so the loop below reads the member and not the argument.
void AppController::ApplyToolbar(const std::vector<std::string>& items, tb::Display display) {
  m_toolbarItems = tb::Sanitized(items);
  m_toolbarDisplay = display;
  if (!m_toolbar) return;
  // Out with every item (the made ones are kept), in with the chosen.
  GList* children = gtk_container_get_children(GTK_CONTAINER(m_toolbar));
  // The list of children is a separate copy, so removing widgets while walking it is sound. Made
  // items live on through the reference taken in remember, while spacers end here.
  for (GList* l = children; l; l = l->next)
    gtk_container_remove(GTK_CONTAINER(m_toolbar), GTK_WIDGET(l->data));
  g_list_free(children);
  for (const std::string& id : m_toolbarItems) {
    GtkToolItem* item = nullptr;
    // The comparison is by text, not by address. A spacer's id matches no made item and leaves the
    // pointer null. A made item is a single widget and can stand in one place, so its id must not
    // occur twice in the set.
    for (GtkWidget* made : m_ownedToolItems)
      if (id == static_cast<const char*>(g_object_get_data(G_OBJECT(made), kItemKey)))
        item = GTK_TOOL_ITEM(made);
    if (!item) item = NewSpacer(id);
    gtk_widget_show_all(GTK_WIDGET(item));
    // Position -1 appends, so the order of the ids becomes the order in the toolbar.
    gtk_toolbar_insert(GTK_TOOLBAR(m_toolbar), item, -1);
  }
  gtk_toolbar_set_style(GTK_TOOLBAR(m_toolbar), StyleFor(display));
  ShowSearchForm();
  validateItems();
}

// Applying comes first because it reduces the request to the set really used; that result, not the
// argument, is then saved and listed in the dialog.
void AppController::setToolbarItems(const std::vector<std::string>& items) {
  ApplyToolbar(items, m_toolbarDisplay);
  LibrarySettings::SetText(MLVToolbarItems, tb::Joined(m_toolbarItems));
  FillCustomizeLists();
}

// Setting the combo box emits its changed signal, whose handler calls this method. The round ends
// there because m_toolbarDisplay already holds the new value and the handler ignores an equal one;
// updating the combo box before applying would start a second round.
void AppController::setToolbarDisplay(tb::Display display) {
  ApplyToolbar(m_toolbarItems, display);
  LibrarySettings::SetInteger(MLVToolbarDisplay, static_cast<int>(display));
  if (m_showCombo)
    gtk_combo_box_set_active(GTK_COMBO_BOX(m_showCombo), static_cast<int>(m_toolbarDisplay));
}

// Finds the widget even when the item is not in the toolbar at present, since every made item
// stays in the list. A command without an item gives null.
GtkWidget* AppController::toolbarItem(Command command) const {
  for (const auto& [c, item] : m_toolItems)
    if (c == command) return item;
  return nullptr;
}

// A toolbar of labels shows the button in place of the field, so the display changes to icons
// first, and that change is saved like one made in the dialog. The field is visible again when the
// call returns and can then take the focus.
void AppController::searchMenuFormRepresentationClicked() {
  setToolbarDisplay(tb::Display::IconOnly);
  if (m_firstWin && m_searchField) gtk_window_set_focus(GTK_WINDOW(m_firstWin), m_searchField);
}

// ---- the customizing dialog

void AppController::customizeToolbar() {
  // The dialog is built at the first call and afterwards hidden and shown again. It does not
  // block: the toolbar changes behind it with each click.
  if (m_endingRuns) return;
  if (!m_customizeDialog) {
    m_customizeDialog = gtk_dialog_new_with_buttons(
        Localized("Customize Toolbar").c_str(), m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr,
        GTK_DIALOG_DESTROY_WITH_PARENT, Localized("Default Set").c_str(), 1,
        Localized("Done").c_str(), GTK_RESPONSE_CLOSE, nullptr);
    // Without this handler, closing the window would destroy the dialog instead of keeping it for
    // the next opening.
    g_signal_connect(m_customizeDialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                     nullptr);
    // The dialog goes down with its parent window. Clearing the four pointers makes
    // FillCustomizeLists and setToolbarDisplay skip the lost widgets and lets a later call build
    // the dialog anew.
    g_signal_connect(m_customizeDialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* me = static_cast<AppController*>(self);
                       me->m_customizeDialog = me->m_availableList = me->m_shownList =
                           me->m_showCombo = nullptr;
                     }),
                     this);
    g_signal_connect(m_customizeDialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer self) {
                       // Response 1 is the default set button, which restores the items but not
                       // the display and leaves the dialog open. Any other response hides it.
                       if (response == 1)
                         static_cast<AppController*>(self)->setToolbarItems(tb::DefaultItems());
                       else
                         gtk_widget_hide(GTK_WIDGET(d));
                     }),
                     this);
    GtkWidget* grid = gtk_grid_new();
    g_object_set(grid, "margin", 10, "row-spacing", 6, "column-spacing", 10, nullptr);
    auto scrolled = [](GtkWidget* list) {
      GtkWidget* s = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s), GTK_POLICY_NEVER,
                                     GTK_POLICY_AUTOMATIC);
      gtk_widget_set_size_request(s, 180, 260);
      gtk_widget_set_hexpand(s, TRUE);
      gtk_widget_set_vexpand(s, TRUE);
      gtk_container_add(GTK_CONTAINER(s), list);
      return s;
    };
    m_availableList = NewList("available", Localized("Available Items"));
    m_shownList = NewList("toolbar", Localized("Toolbar"));
    gtk_grid_attach(GTK_GRID(grid), scrolled(m_availableList), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), scrolled(m_shownList), 2, 0, 1, 1);
    GtkWidget* moves = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_valign(moves, GTK_ALIGN_CENTER);
    struct Move {
      const char* name;
      const char* label;
      void (*run)(AppController*);
    };
    // The table is static because each button keeps the address of its entry and reads it at a
    // click, long after this method has returned.
    static const Move kMoves[] = {
        {"add", "Add", [](AppController* me) { me->CustomizeAdd(); }},
        {"remove", "Remove", [](AppController* me) { me->CustomizeRemove(); }},
        {"up", "Move Up", [](AppController* me) { me->CustomizeMove(-1); }},
        {"down", "Move Down", [](AppController* me) { me->CustomizeMove(1); }},
    };
    for (const Move& m : kMoves) {
      GtkWidget* b = gtk_button_new_with_label(Localized(m.label).c_str());
      gtk_widget_set_name(b, m.name);
      g_object_set_data(G_OBJECT(b), "lt-move", const_cast<Move*>(&m));
      g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
                         static_cast<const Move*>(g_object_get_data(G_OBJECT(b), "lt-move"))
                             ->run(static_cast<AppController*>(self));
                       }),
                       this);
      gtk_box_pack_start(GTK_BOX(moves), b, FALSE, FALSE, 0);
    }
    gtk_grid_attach(GTK_GRID(grid), moves, 1, 0, 1, 1);
    // A double click adds or removes the item.
    g_signal_connect_swapped(m_availableList, "row-activated",
                             G_CALLBACK(+[](AppController* me) { me->CustomizeAdd(); }), this);
    g_signal_connect_swapped(m_shownList, "row-activated",
                             G_CALLBACK(+[](AppController* me) { me->CustomizeRemove(); }), this);
    GtkWidget* show = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(show), gtk_label_new(Localized("Show:").c_str()), FALSE, FALSE, 0);
    m_showCombo = gtk_combo_box_text_new();
    gtk_widget_set_name(m_showCombo, "show");
    // The row number is cast straight to a display and back, so the labels must stand in the order
    // of the enum's values.
    for (const char* label : {"Icon & Text", "Icon Only", "Text Only"})
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_showCombo), Localized(label).c_str());
    g_signal_connect(m_showCombo, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer self) {
                       auto* me = static_cast<AppController*>(self);
                       const int active = gtk_combo_box_get_active(c);
                       // A combo box without a chosen row reports -1, which is no display. An
                       // equal value is the echo of a change already applied.
                       if (active >= 0 && active != static_cast<int>(me->m_toolbarDisplay))
                         me->setToolbarDisplay(static_cast<tb::Display>(active));
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(show), m_showCombo, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), show, 0, 1, 3, 1);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(m_customizeDialog))),
                      grid);
    gtk_widget_show_all(grid);
  }
  // Brings the combo box up to date on every opening; its handler sees the value already in force
  // and does nothing.
  gtk_combo_box_set_active(GTK_COMBO_BOX(m_showCombo), static_cast<int>(m_toolbarDisplay));
  FillCustomizeLists();
  gtk_window_present(GTK_WINDOW(m_customizeDialog));
}

void AppController::FillCustomizeLists() {
  if (!m_customizeDialog) return;
  // The selections are read before the lists are cleared, as clearing loses them.
  const int available = SelectedIndex(m_availableList), shown = SelectedIndex(m_shownList);
  auto fill = [](GtkWidget* view, const std::vector<std::string>& ids) {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    gtk_list_store_clear(store);
    for (const std::string& id : ids)
      gtk_list_store_insert_with_values(store, nullptr, -1, kListLabel,
                                        Localized(tb::PaletteLabel(id)).c_str(), kListId,
                                        id.c_str(), -1);
  };
  // What is not in the toolbar yet, and spaces and separators always.
  std::vector<std::string> offered;
  // An item already in the toolbar is left out unless it is repeatable, so it cannot be added a
  // second time from this list.
  for (const std::string& id : tb::AllowedItems())
    if (tb::Repeatable(id) ||
        std::find(m_toolbarItems.begin(), m_toolbarItems.end(), id) == m_toolbarItems.end())
      offered.push_back(id);
  fill(m_availableList, offered);
  fill(m_shownList, m_toolbarItems);
  // The position is restored, not the item. After the third of five entries is removed, the former
  // fourth is selected, and repeated clicks on Remove work down the list. A list that had no
  // selection gets none.
  if (available >= 0) SelectIndex(m_availableList, available);
  if (shown >= 0) SelectIndex(m_shownList, shown);
}

// With three items and the second selected, the index is 1, the new id goes in at 2 and the former
// third moves to 3. The change is made on a copy and goes through setToolbarItems, so the toolbar,
// settings and lists change together.
void AppController::CustomizeAdd() {
  const std::string id = IdAt(m_availableList, SelectedIndex(m_availableList));
  if (id.empty()) return;
  // After the toolbar's selected item, else at its end.
  std::vector<std::string> items = m_toolbarItems;
  const int after = SelectedIndex(m_shownList);
  const int at = after >= 0 ? after + 1 : static_cast<int>(items.size());
  items.insert(items.begin() + at, id);
  setToolbarItems(items);
  // Refilling restored the old position; selecting the new item instead makes the next addition
  // follow it, so several items come out in the order they were added.
  SelectIndex(m_shownList, at);
}

void AppController::CustomizeRemove() {
  const int index = SelectedIndex(m_shownList);
  // Covers a list without a selection and a row beyond the current set, either of which would make
  // the erase invalid.
  if (index < 0 || static_cast<std::size_t>(index) >= m_toolbarItems.size()) return;
  std::vector<std::string> items = m_toolbarItems;
  items.erase(items.begin() + index);
  setToolbarItems(items);
}

// Swaps the selected item with its neighbour, -1 towards the start and 1 towards the end. At
// either end the target falls outside the set and nothing happens.
void AppController::CustomizeMove(int delta) {
  const int index = SelectedIndex(m_shownList);
  const int to = index + delta;
  // The index needs its own check: without a selection it is -1, and moving down would give a
  // target of 0, which looks valid.
  if (index < 0 || to < 0 || static_cast<std::size_t>(to) >= m_toolbarItems.size()) return;
  std::vector<std::string> items = m_toolbarItems;
  std::swap(items[static_cast<std::size_t>(index)], items[static_cast<std::size_t>(to)]);
  setToolbarItems(items);
  // The selection follows the item to its new row, so another click moves the same item on.
  SelectIndex(m_shownList, to);
}
