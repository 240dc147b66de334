#include "platform/Menus.h"

#include <map>

namespace lt::gfx {
namespace {
std::map<short, GtkMenu*>& Registry() {
  static std::map<short, GtkMenu*> menus;
  return menus;
}
}  // namespace

void SetContextMenu(short id, GtkMenu* menu) {
  auto& r = Registry();
  if (auto it = r.find(id); it != r.end()) {
    g_object_unref(it->second);
    r.erase(it);
  }
  if (menu) r[id] = GTK_MENU(g_object_ref_sink(menu));
}

GtkMenu* GetContextMenu(short id) {
  auto& r = Registry();
  auto it = r.find(id);
  return it == r.end() ? nullptr : it->second;
}

void PopupContextMenu(GtkMenu* menu, const GdkEvent* trigger) {
  if (!menu) return;
  gtk_menu_shell_deselect(GTK_MENU_SHELL(menu));
  gtk_menu_popup_at_pointer(menu, trigger);
}

}  // namespace lt::gfx
