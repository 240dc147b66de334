/*
 * Builds four GTK pop-up menus once and routes a chosen item to a single handler. Item creates an
 * entry with its command and number stored on the widget itself, so the static accessors can read
 * and change them without a ContextMenu object. On activation OnActivate reads the command stored
 * at that moment, which is why an item can be given another command between showings. The object
 * must outlive any activation, since the signal handlers hold a plain pointer to it.
 */
#include "library/app/ContextMenu.h"

#include "library/app/MessagePack.h"

namespace lt::library {

namespace {
constexpr const char* kCommandKey = "lt-command";
constexpr const char* kTagKey = "lt-tag";

GtkWidget* NewMenu(const char* title) {
  GtkWidget* menu = gtk_menu_new();
  // The title names the menu for accessibility; menus of GTK show none.
  gtk_widget_set_name(menu, title);
  return menu;
}
}  // namespace

ContextMenu::ContextMenu(Handler handler) : m_handler(std::move(handler)) {
  using C = Command;
  // This object takes its own reference to each of its four menus, which the destructor gives
  // back; a submenu belongs to the item it is attached to.
  m_layoutMenu = GTK_WIDGET(g_object_ref_sink(NewMenu("Layout Setting")));
  GtkWidget* view = Item(m_layoutMenu, "View", C::SubmenuAction);
  GtkWidget* viewMenu = NewMenu("View");
  Item(viewMenu, "Thumbnails", C::ShowShelf);
  Item(viewMenu, "Detail", C::ShowList);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(view), viewMenu);
  GtkWidget* sort = Item(m_layoutMenu, "Arrange Book by", C::SubmenuAction);
  GtkWidget* sortMenu = NewMenu("Sort");
  for (const char* key : {"Read Status", "URL", "Title", "Date", "Size"})
    Item(sortMenu, key, C::ContextOrderBy);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(sort), sortMenu);

  m_bookMenu = GTK_WIDGET(g_object_ref_sink(NewMenu("Book")));
  Item(m_bookMenu, "Read", C::ReadBook);
  Item(m_bookMenu, "Delete", C::RemoveBook);
  Item(m_bookMenu, "Properties", C::OpenPropertyPanel);
  // Shown by the book table only, whose titles can be edited.
  Item(m_bookMenu, "Rename", C::RenameBook);
  gtk_menu_shell_append(GTK_MENU_SHELL(m_bookMenu), gtk_separator_menu_item_new());
  Item(m_bookMenu, "Cancel", C::CancelDownloadBook);
  Item(m_bookMenu, "Resume", C::ResumeDownloadBook);

  m_categoryMenu = GTK_WIDGET(g_object_ref_sink(NewMenu("Category")));
  Item(m_categoryMenu, "Add Shelf", C::CreateChildCategory);
  Item(m_categoryMenu, "Rename Shelf", C::RenameCategory);
  Item(m_categoryMenu, "Delete", C::RemoveCategory);

  m_viewToolbarMenu = GTK_WIDGET(g_object_ref_sink(NewMenu("View Toolbar Menu")));
  Item(m_viewToolbarMenu, "Thumbnails", C::ShowShelf);
  Item(m_viewToolbarMenu, "Detail", C::ShowList);

  // GTK items start hidden. For a menu, show_all shows the items, submenus included, and not the
  // menu itself, which stays down until it is popped up.
  for (GtkWidget* menu : {m_layoutMenu, m_bookMenu, m_categoryMenu, m_viewToolbarMenu})
    gtk_widget_show_all(menu);
}

ContextMenu::~ContextMenu() {
  for (GtkWidget* menu : {m_layoutMenu, m_bookMenu, m_categoryMenu, m_viewToolbarMenu}) {
    // Destroying comes first: it makes GTK drop its own references to the menu and its items, and
    // the unref then gives up the one taken in the constructor.
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
}

GtkWidget* ContextMenu::Item(GtkWidget* menu, const char* key, Command command) {
  GtkWidget* item = gtk_menu_item_new_with_label(Localized(key).c_str());
  setAction(item, command);
  setTag(item, 0);
  g_signal_connect(item, "activate", G_CALLBACK(&OnActivate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void ContextMenu::OnActivate(GtkMenuItem* item, gpointer self) {
  auto* me = static_cast<ContextMenu*>(self);
  const Command command = action(GTK_WIDGET(item));
  // An item with a submenu only opens it.
  if (command == Command::None || command == Command::SubmenuAction || !me->m_handler) return;
  me->m_handler(command, GTK_WIDGET(item));
}

GtkWidget* ContextMenu::itemWithTitle(GtkWidget* menu, const std::string& key) {
  if (!menu) return nullptr;
  const std::string wanted = Localized(key);
  GtkWidget* found = nullptr;
  // The list belongs to the caller but its widgets do not, so only the list is freed below. The
  // loop ends by its condition rather than by a return, so that this is reached.
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l && !found; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    if (title(item) == wanted)
      found = item;
    else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
      found = itemWithTitle(sub, key);
  }
  g_list_free(items);
  return found;
}

void ContextMenu::setAction(GtkWidget* item, Command command) {
  if (!item) return;
  // The command is kept inside the pointer value itself, so nothing is allocated and no destroy
  // function is needed.
  g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(static_cast<int>(command)));
  gtk_widget_set_sensitive(item, command != Command::None);
}

ContextMenu::Command ContextMenu::action(GtkWidget* item) {
  if (!item) return Command::None;
  return static_cast<Command>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey)));
}

int ContextMenu::tag(GtkWidget* item) {
  return item ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kTagKey)) : 0;
}

void ContextMenu::setTag(GtkWidget* item, int tag) {
  if (item) g_object_set_data(G_OBJECT(item), kTagKey, GINT_TO_POINTER(tag));
}

std::string ContextMenu::title(GtkWidget* item) {
  const char* label = item ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
  return label ? label : "";
}

}  // namespace lt::library
