// The dialogs of a book window as a keyboard user meets them: each closes
// with Escape and belongs to the book window it was called up over; those
// without another way out have Close; the about window leaves the menus and
// Ctrl+Q to the book window; and each menu of the menu bar and of the
// context menus gives a letter to one item only.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/ui/Window.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/GdkInput.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/tools/BookmarkDialogs.h"

namespace {

using lt::test::CommandCode;
using lt::test::FindCommandItem;
using lt::test::PumpAppUntil;

// The dialog window on screen; null when none is.
GtkWindow* ShownDialog() {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !found; l = l->next) {
    GtkWindow* top = GTK_WINDOW(l->data);
    PPx::Window* object = PPx::Window::GetWindowObject(top);
    if (object && object->IsDialog() && gtk_widget_get_visible(GTK_WIDGET(top))) found = top;
  }
  g_list_free(tops);
  return found;
}

// The button of that label in a window; null when there is none.
GtkWidget* ButtonLabelled(GtkWidget* root, const std::string& label) {
  if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) &&
      label == gtk_button_get_label(GTK_BUTTON(root)))
    return root;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* l = children; l && !found; l = l->next)
      found = ButtonLabelled(GTK_WIDGET(l->data), label);
    g_list_free(children);
  }
  return found;
}

class DialogKeysTest : public lt::test::BookWindowFixture {
 protected:
  static void SetUpTestSuite() {
    BookWindowFixture::SetUpTestSuite();
    BookmarkDialogsInitialization();
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    const std::string dir = lt::test::MakeTempDir("dialog-keys");
    ASSERT_NO_FATAL_FAILURE(OpenBook(lt::test::WritePictureBookFolder(dir + "/book", 8)));
    Show(4);  // two pages facing
  }
  void TearDown() override {
    if (w) EndWindow();
  }
  GtkWidget* Item(const char* command) {
    GtkWidget* item = FindCommandItem(w->GetMenubar(), command);
    EXPECT_TRUE(item) << command;
    return item;
  }
  // Chooses command's menu item and waits for its dialog.
  GtkWindow* Open(const char* command) {
    GtkWidget* item = Item(command);
    if (!item) return nullptr;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    EXPECT_TRUE(PumpAppUntil([] { return ShownDialog() != nullptr; })) << command;
    return ShownDialog();
  }
  // The item's state after its status request, as the menu asks before it
  // shows.
  bool Enabled(const char* command) {
    GtkWidget* item = Item(command);
    if (!item) return false;
    gtk_widget_set_sensitive(item, TRUE);
    EXPECT_EQ(UpdateStatus(CommandCode(command), item), noErr) << command;
    return gtk_widget_get_sensitive(item);
  }
};

TEST_F(DialogKeysTest, EveryDialogClosesWithEscapeAndStaysOverItsBookWindow) {
  const struct {
    const char* command;
    const char* dialog;
  } dialogs[] = {
      {"TSrc", "Find"},           {"abou", "About"},          {"VIFL", "Page Information"},
      {"BALF", "Add Bookmark"},   {"BDBS", "Bookmark Style"}, {"OpSA", "Audio Effects"},
      {"HpUd", "Software Update"}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.dialog);
    GtkWindow* dialog = Open(d.command);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(gtk_window_get_transient_for(dialog), w->GetSysWindow());
    ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    lt::test::TypeKey(GTK_WIDGET(dialog), GDK_KEY_Escape);
    if (!PumpAppUntil([] { return ShownDialog() == nullptr; })) {
      ADD_FAILURE() << "Escape left it open";
      PPx::Window::GetWindowObject(dialog)->DoWindowClose();  // the next starts afresh
      PumpAppUntil([] { return ShownDialog() == nullptr; });
    }
    EXPECT_FALSE(app->MenuCmdsDisabled()) << "the menus stay locked";
  }
  // The two that have no OK or Cancel close with a button of their own.
  for (const char* command : {"abou", "HpUd"}) {
    SCOPED_TRACE(command);
    GtkWindow* dialog = Open(command);
    ASSERT_TRUE(dialog);
    GtkWidget* close = ButtonLabelled(GTK_WIDGET(dialog), "Close");
    ASSERT_TRUE(close);
    gtk_button_clicked(GTK_BUTTON(close));
    EXPECT_TRUE(PumpAppUntil([] { return ShownDialog() == nullptr; }));
    EXPECT_FALSE(app->MenuCmdsDisabled());
  }
}

// With the about window up (behind the book window, say), the book window's
// New, Open and Quit stay offered and Ctrl+Q quits.
TEST_F(DialogKeysTest, AboutLeavesTheMenusAndQuitToTheBookWindow) {
  GtkWindow* about = Open("abou");
  ASSERT_TRUE(about);
  gtk_window_present(w->GetSysWindow());
  for (const char* command : {"new ", "open", "quit"}) EXPECT_TRUE(Enabled(command)) << command;
  // The window takes in the key equivalents of menus built meanwhile at
  // idle time.
  ASSERT_TRUE(lt::test::PumpAppUntilIdle());
  lt::test::TypeKey(GTK_WIDGET(w->GetSysWindow()), GDK_KEY_q, GDK_CONTROL_MASK);
  EXPECT_TRUE(app->IsQuitting());
  EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
  w = nullptr;
}

// The first letter after "_" in a label, lower-cased; 0 when it has none.
char Mnemonic(const std::string& label) {
  for (std::size_t k = 0; k + 1 < label.size(); ++k) {
    if (label[k] != '_') continue;
    if (label[k + 1] != '_') return lt::ascii::Lower(label[k + 1]);
    ++k;  // "__" is a plain underscore
  }
  return 0;
}

// Every item of every menu of the menu bar and of the context menus has a
// mnemonic no other item of its menu has; an item whose text changes is
// checked with each of its texts, in each language the program has them
// in. Items of lists made at run time (recent books, bookmarks) have none.
TEST(MenuMnemonics, EachLetterOncePerMenu) {
  std::vector<std::string> toolbarTexts;
  for (const char* language : {"English", "German"}) {
    const std::map<int, PPx::CFString> table = ParseStringTable(lt::test::ReadAll(
        PPx::WindowDescriptionFolder() + "/../strings/" + language + ".lproj/2344.strings"));
    for (int item : {19, 20}) {
      ASSERT_TRUE(table.count(item)) << language << " 2344/" << item;
      toolbarTexts.push_back(table.at(item).GetUtf8());
    }
  }
  const std::map<std::string, std::vector<std::string>> texts = {{"cmd:HdTb", toolbarTexts}};
  const std::vector<std::string> listed = {"cmd:ClMu", "cmd:BFTB"};
  int menus = 0;
  for (const char* file : {"MenuBar.ui", "ContextMenus.ui"}) {
    const std::string path = PPx::WindowDescriptionFolder() + "/" + file;
    GError* error = nullptr;
    GtkBuilder* builder = gtk_builder_new();
    ASSERT_TRUE(gtk_builder_add_from_file(builder, path.c_str(), &error))
        << (error ? error->message : path);
    GSList* objects = gtk_builder_get_objects(builder);
    for (GSList* o = objects; o; o = o->next) {
      if (!GTK_IS_MENU_SHELL(o->data)) continue;
      ++menus;
      const std::string id =
          std::string(file) + " " + gtk_buildable_get_name(GTK_BUILDABLE(o->data));
      std::map<char, std::pair<GtkMenuItem*, std::string>> taken;
      GList* children = gtk_container_get_children(GTK_CONTAINER(o->data));
      for (GList* c = children; c; c = c->next) {
        if (!GTK_IS_MENU_ITEM(c->data) || GTK_IS_SEPARATOR_MENU_ITEM(c->data)) continue;
        GtkMenuItem* item = GTK_MENU_ITEM(c->data);
        const std::string name = gtk_widget_get_name(GTK_WIDGET(item));
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
        const std::string label = gtk_menu_item_get_label(item);
        auto alternatives = texts.count(name) ? texts.at(name) : std::vector<std::string>{label};
        for (const std::string& text : alternatives) {
          const char letter = gtk_menu_item_get_use_underline(item) ? Mnemonic(text) : 0;
          EXPECT_NE(letter, 0) << id << ": \"" << text << "\" has no mnemonic";
          if (!letter) continue;
          auto [at, fresh] = taken.emplace(letter, std::make_pair(item, text));
          if (!fresh && at->second.first != item)
            ADD_FAILURE() << id << ": \"" << text << "\" and \"" << at->second.second << "\" share "
                          << letter;
        }
      }
      g_list_free(children);
    }
    g_slist_free(objects);
    g_object_unref(builder);
  }
  EXPECT_GE(menus, 6 + 7) << "the bar and its menus, the context menus and their submenus";
}

}  // namespace
