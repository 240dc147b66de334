// The library window's pop-up menus, built once: the layout menu (view and
// sort submenus), the book menu, the shelf menu and the toolbar's view menu.
// Each item carries a command; its user sets the commands before each
// showing, and an item without one is shown disabled.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "library/app/BookListRules.h"

namespace lt::library {

class ContextMenu {
 public:
  using Command = booklist::Command;
  // Runs an item's command; item is the menu item chosen.
  using Handler = std::function<void(Command, GtkWidget* item)>;

  explicit ContextMenu(Handler handler);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  GtkWidget* layoutMenu() const { return m_layoutMenu; }
  GtkWidget* bookMenu() const { return m_bookMenu; }
  GtkWidget* categoryMenu() const { return m_categoryMenu; }
  GtkWidget* viewToolbarMenu() const { return m_viewToolbarMenu; }

  // The item of menu (submenus included) whose title is the localized key.
  static GtkWidget* itemWithTitle(GtkWidget* menu, const std::string& key);
  // Sets the item's command; Command::None disables it.
  static void setAction(GtkWidget* item, Command command);
  static Command action(GtkWidget* item);
  // The item's own number (the sort items' direction switch).
  static int tag(GtkWidget* item);
  static void setTag(GtkWidget* item, int tag);
  static std::string title(GtkWidget* item);

 private:
  GtkWidget* Item(GtkWidget* menu, const char* key, Command command);
  static void OnActivate(GtkMenuItem* item, gpointer self);

  Handler m_handler;
  GtkWidget* m_layoutMenu = nullptr;
  GtkWidget* m_bookMenu = nullptr;
  GtkWidget* m_categoryMenu = nullptr;
  GtkWidget* m_viewToolbarMenu = nullptr;
};

}  // namespace lt::library
