// The count of open menus: every submenu of a tracked menu counts as a menu
// of its own, those attached after the tracking too.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/Menus.h"

namespace {

// A new item of parent holding a new submenu; the submenu.
GtkWidget* AddSubmenu(GtkWidget* parent) {
  GtkWidget* item = gtk_menu_item_new_with_label("More");
  GtkWidget* sub = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  gtk_menu_shell_append(GTK_MENU_SHELL(parent), item);
  return sub;
}

TEST(MenusTest, SubmenusCountAsMenusOfTheirOwn) {
  GtkWidget* top = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  GtkWidget* sub = AddSubmenu(top);
  GtkWidget* subsub = AddSubmenu(sub);
  lt::gfx::TrackMenuOpening(GTK_MENU(top));
  ASSERT_EQ(lt::gfx::OpenMenuCount(), 0);

  gtk_widget_show(top);
  gtk_widget_show(sub);
  gtk_widget_show(subsub);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 3);
  gtk_widget_hide(subsub);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 2);
  gtk_widget_hide(sub);
  gtk_widget_hide(top);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 0);

  // A submenu attached later is counted from the next time its parent opens;
  // tracking again never counts a menu twice.
  GtkWidget* late = AddSubmenu(top);
  lt::gfx::TrackMenuOpening(GTK_MENU(top));
  gtk_widget_show(top);
  gtk_widget_show(late);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 2);
  // A submenu destroyed while open is no longer counted.
  gtk_widget_destroy(late);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 1);
  gtk_widget_hide(top);
  EXPECT_EQ(lt::gfx::OpenMenuCount(), 0);
  gtk_widget_destroy(top);
  g_object_unref(top);
}

// The maker registers the menus on the first request for a missing one, and
// runs only once.
TEST(MenusTest, TheMakerRegistersTheMenusOnTheFirstRequest) {
  int runs = 0;
  GtkWidget* made = gtk_menu_new();
  lt::gfx::SetContextMenuMaker([&] {
    ++runs;
    lt::gfx::SetContextMenu(390, GTK_MENU(made));
  });
  EXPECT_EQ(runs, 0) << "made before it was wanted";
  EXPECT_EQ(lt::gfx::GetContextMenu(390), GTK_MENU(made));
  EXPECT_EQ(lt::gfx::GetContextMenu(391), nullptr);
  EXPECT_EQ(lt::gfx::GetContextMenu(390), GTK_MENU(made));
  EXPECT_EQ(runs, 1);
  lt::gfx::SetContextMenu(390, nullptr);
}

}  // namespace
