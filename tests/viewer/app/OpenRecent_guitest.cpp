// The Open Recent submenu of a book window: rebuilt from the list when its
// status is asked, its items reopen their books, 'ClMu' empties it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Preferences.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/FindWidget.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/PreferenceMgr.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, double seconds = 15) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    lt::event::RunLoopTurn(10);
  }
  return true;
}

using lt::test::FindNamed;

// The submenu's items: their labels, "-" for the separator.
std::vector<std::string> Labels(GtkWidget* menu) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    labels.push_back(
        GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  }
  g_list_free(children);
  return labels;
}

GtkWidget* ItemAt(GtkWidget* menu, int position) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  auto* item = static_cast<GtkWidget*>(g_list_nth_data(children, position - 1));
  g_list_free(children);
  return item;
}

class OpenRecentTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    DocumentAppFixture::SetUp();
    dir = lt::test::MakeTempDir("books");
  }
  std::string Book(const std::string& name) {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(path, name + "Book", 4, 200, 300);
    return path;
  }
  bool Open(CMainframe* w, const std::string& path) {
    w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    return PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; });
  }
  // Shows and hides the submenu without popping it up: its "show" asks for
  // the status of every item, as when the reader opens it.
  static void ShowMenu(GtkWidget* menu) {
    gtk_widget_show(menu);
    gtk_widget_hide(menu);
  }

  std::string dir;
};

TEST_F(OpenRecentTest, SubmenuListsBooksNewestFirstReopensThemAndClears) {
  std::string a = Book("A"), b = Book("B"), c = Book("C");
  CMainframe* w = app->DoNewCommand()->GetMainframe();
  GtkWidget* clear = FindNamed(w->GetMenubar(), "cmd:ClMu");
  ASSERT_TRUE(clear);
  GtkWidget* menu = gtk_widget_get_parent(clear);

  ShowMenu(menu);
  EXPECT_EQ(Labels(menu), std::vector<std::string>{"Clear Menu"});
  EXPECT_FALSE(gtk_widget_get_sensitive(clear)) << "no list: nothing to clear";

  for (const auto& book : {a, b, c}) ASSERT_TRUE(Open(w, book)) << book;
  ShowMenu(menu);
  ShowMenu(menu);  // a second rebuild replaces, never adds
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{c, b, a, "-", "Clear Menu"}));
  EXPECT_TRUE(gtk_widget_get_sensitive(clear));

  // While the menus are locked every item is disabled.
  app->DisableMenuCmds(true);
  ShowMenu(menu);
  for (int i : {1, 2, 3, 5}) EXPECT_FALSE(gtk_widget_get_sensitive(ItemAt(menu, i))) << i;
  app->DisableMenuCmds(false);

  // Item 3 is entry 2: book A, opened in place of C.
  gtk_menu_item_activate(GTK_MENU_ITEM(ItemAt(menu, 3)));
  ASSERT_TRUE(PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == a; }));
  EXPECT_STREQ(gtk_window_get_title(w->GetSysWindow()), "A");
  ShowMenu(menu);
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{a, c, b, "-", "Clear Menu"}));

  gtk_menu_item_activate(GTK_MENU_ITEM(clear));
  ShowMenu(menu);
  EXPECT_EQ(Labels(menu), std::vector<std::string>{"Clear Menu"});
  EXPECT_FALSE(gtk_widget_get_sensitive(clear));

  // The cleared state is what quitting writes.
  app->SaveOpenRecentList();
  EXPECT_EQ(lt::prefs::GetStringArray("com.quillmark.macleafturner", "openrecent"),
            std::vector<std::string>{});
}

TEST_F(OpenRecentTest, ChoiceOutsideTheListOrWithoutAWindowIsHandledSafely) {
  std::string a = Book("Solo");
  app->AddOpenRecent(PPx::CFString::FromUtf8(a));
  app->OnOpenRecentSelected(1);
  app->OnOpenRecentSelected(-1);
  EXPECT_EQ(app->GetDocumentCount(), 0) << "an index outside the list opens nothing";
  app->OnOpenRecentSelected(0);  // no book window yet: a new one opens the book
  ASSERT_EQ(app->GetDocumentCount(), 1);
  CMainframe* w = app->GetDocumentAt(0)->GetMainframe();
  ASSERT_TRUE(PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == a; }));
}

}  // namespace
