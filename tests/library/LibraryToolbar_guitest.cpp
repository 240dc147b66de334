// The library window's toolbar as the user arranges it: items added,
// removed and ordered in the customizing dialog, the style, the set kept
// across a restart, and the search item's button in a toolbar of labels.
#include "library/app/ToolbarSet.h"
#include "tests/library/LibraryWindowFixture.h"
#include "tests/support/FindWidget.h"

namespace tb = lt::library::toolbar;
using lt::library::LibrarySettings;
using lt::library::booklist::Command;
using lt::test::LibraryWindowTest;

namespace {

void SelectRow(GtkWidget* list, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
  gtk_tree_path_free(path);
}

// The row of the list showing the item id.
int ListRow(GtkWidget* list, const std::string& id) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
  GtkTreeIter iter;
  int row = 0;
  for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter), ++row) {
    gchar* value = nullptr;
    gtk_tree_model_get(model, &iter, 1, &value, -1);
    const bool match = value && id == value;
    g_free(value);
    if (match) return row;
  }
  return -1;
}

class LibraryToolbarTest : public LibraryWindowTest {
 protected:
  // The toolbar's items in order, by the identifier of each made item; the
  // spaces and separators by kind.
  std::vector<std::string> Standing() {
    const std::pair<Command, const char*> made[] = {
        {Command::ViewLibrary, tb::kLibrary},        {Command::ViewHome, tb::kHome},
        {Command::OpenAddBookPanel, tb::kAddBook},   {Command::CheckBooks, tb::kCheckBook},
        {Command::DisplayViewMenu, tb::kViewMode},   {Command::SearchBook, tb::kSearch},
        {Command::CustomizeToolbar, tb::kCustomize},
    };
    std::vector<std::string> out;
    GtkToolbar* bar = GTK_TOOLBAR(controller->toolbar());
    for (int i = 0; i < gtk_toolbar_get_n_items(bar); ++i) {
      GtkToolItem* item = gtk_toolbar_get_nth_item(bar, i);
      std::string id = "?";
      for (auto [command, name] : made)
        if (GTK_WIDGET(item) == controller->toolbarItem(command)) id = name;
      if (GTK_IS_SEPARATOR_TOOL_ITEM(item))
        id = gtk_separator_tool_item_get_draw(GTK_SEPARATOR_TOOL_ITEM(item)) ? tb::kSeparator
             : gtk_tool_item_get_expand(item)                                ? tb::kFlexibleSpace
                                                                             : tb::kSpace;
      out.push_back(id);
    }
    return out;
  }
};

TEST_F(LibraryToolbarTest, ItemsAreAddedRemovedOrderedAndKeptAcrossARestart) {
  AppController& c = Start();
  Show();
  EXPECT_EQ(Standing(), tb::DefaultItems());
  c.customizeToolbar();
  GtkWidget* dialog = c.customizeDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(gtk_widget_get_visible(dialog));
  GtkWidget* available = lt::test::FindNamed(dialog, "available");
  GtkWidget* shown = lt::test::FindNamed(dialog, "toolbar");
  ASSERT_TRUE(available && shown);
  auto click = [&](const char* name) {
    gtk_button_clicked(GTK_BUTTON(lt::test::FindNamed(dialog, name)));
  };

  // Home goes; the customize item comes in after Library and moves first.
  SelectRow(shown, ListRow(shown, tb::kHome));
  click("remove");
  EXPECT_EQ(ListRow(shown, tb::kHome), -1);
  EXPECT_GE(ListRow(available, tb::kHome), 0);
  EXPECT_FALSE(gtk_widget_get_parent(c.toolbarItem(Command::ViewHome)));
  SelectRow(shown, ListRow(shown, tb::kLibrary));
  SelectRow(available, ListRow(available, tb::kCustomize));
  click("add");
  EXPECT_EQ(ListRow(available, tb::kCustomize), -1);
  click("up");
  // A second separator at the end.
  SelectRow(shown, int(c.toolbarItems().size()) - 1);
  SelectRow(available, ListRow(available, tb::kSeparator));
  click("add");
  const std::vector<std::string> arranged = {
      tb::kCustomize, tb::kLibrary,       tb::kSeparator, tb::kAddBook, tb::kCheckBook,
      tb::kViewMode,  tb::kFlexibleSpace, tb::kSpace,     tb::kSearch,  tb::kSeparator};
  EXPECT_EQ(c.toolbarItems(), arranged);
  EXPECT_EQ(Standing(), arranged);
  // The customize item opens the dialog.
  gtk_widget_hide(dialog);
  gtk_button_clicked(
      GTK_BUTTON(gtk_bin_get_child(GTK_BIN(c.toolbarItem(Command::CustomizeToolbar)))));
  EXPECT_TRUE(gtk_widget_get_visible(dialog));

  // Labels only: the search item is a button that brings back the field.
  gtk_combo_box_set_active(GTK_COMBO_BOX(lt::test::FindNamed(dialog, "show")), 2);
  EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(c.toolbar())), GTK_TOOLBAR_TEXT);
  EXPECT_TRUE(gtk_widget_get_child_visible(c.searchTextButton()));
  EXPECT_FALSE(gtk_widget_get_child_visible(c.searchField()));

  // Kept across a restart.
  controller.reset();
  AppController& again = StartController();
  Show();
  EXPECT_EQ(again.toolbarItems(), arranged);
  EXPECT_EQ(Standing(), arranged);
  EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(again.toolbar())), GTK_TOOLBAR_TEXT);
  gtk_button_clicked(GTK_BUTTON(again.searchTextButton()));
  EXPECT_EQ(gtk_toolbar_get_style(GTK_TOOLBAR(again.toolbar())), GTK_TOOLBAR_ICONS);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(again.firstWin())), again.searchField());
  EXPECT_EQ(again.toolbarDisplay(), tb::Display::IconOnly);

  // The default set comes back with its button.
  again.customizeToolbar();
  gtk_dialog_response(GTK_DIALOG(again.customizeDialog()), 1);
  EXPECT_EQ(again.toolbarItems(), tb::DefaultItems());
  EXPECT_EQ(Standing(), tb::DefaultItems());
  EXPECT_EQ(tb::Parsed(LibrarySettings::Text(lt::library::MLVToolbarItems)), tb::DefaultItems());
}

}  // namespace
