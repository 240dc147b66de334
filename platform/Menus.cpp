/*
 * Looks up contextual menus by number, builds them on the first miss, and counts the tracked menus
 * on screen. What concerns one menu (tracked, counted as shown, owner window) hangs on the GtkMenu
 * as object data and goes with it, while the map, maker and open count are static and unlocked, so
 * calls belong on the GTK thread. Popping a menu up tracks it first; its show, hide and destroy
 * signals then move the count.
 */
#include "platform/Menus.h"

#include <map>
#include <utility>

namespace lt::gfx {
namespace {
std::map<short, GtkMenu*>& Registry() {
  static std::map<short, GtkMenu*> menus;
  return menus;
}

int g_openMenus = 0;
const char* kTrackedKey = "lt-menu-tracked";
const char* kShownKey = "lt-menu-shown";
const char* kOwnerKey = "lt-menu-owner";

void TrackSubmenus(GtkMenu* menu);

void OnShown(GtkWidget* menu, gpointer) {
  // A submenu counts as a menu of its own; items (and their submenus) may
  // have been added since the menu was tracked.
  TrackSubmenus(GTK_MENU(menu));
  // The flag pairs each increment with one decrement: a second show without a hide adds nothing,
  // and a hide followed by destroy subtracts once.
  if (g_object_get_data(G_OBJECT(menu), kShownKey)) return;
  g_object_set_data(G_OBJECT(menu), kShownKey, GINT_TO_POINTER(1));
  ++g_openMenus;
}

void OnHidden(GtkWidget* menu, gpointer) {
  if (!g_object_get_data(G_OBJECT(menu), kShownKey)) return;
  g_object_set_data(G_OBJECT(menu), kShownKey, nullptr);
  if (g_openMenus > 0) --g_openMenus;
}

// A menu destroyed while shown is no longer open.
void OnDestroyed(GtkWidget* menu, gpointer) { OnHidden(menu, nullptr); }

void TrackSubmenus(GtkMenu* menu) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next)
    if (GTK_IS_MENU_ITEM(l->data))
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)))
        if (GTK_IS_MENU(sub)) TrackMenuOpening(GTK_MENU(sub));
  g_list_free(items);
}
}  // namespace

void TrackMenuOpening(GtkMenu* menu) {
  if (!menu || g_object_get_data(G_OBJECT(menu), kTrackedKey)) return;
  // Marked before the submenus are walked, so handlers are connected once per menu however often
  // OnShown repeats the walk.
  g_object_set_data(G_OBJECT(menu), kTrackedKey, GINT_TO_POINTER(1));
  g_signal_connect(menu, "show", G_CALLBACK(OnShown), nullptr);
  g_signal_connect(menu, "hide", G_CALLBACK(OnHidden), nullptr);
  g_signal_connect(menu, "destroy", G_CALLBACK(OnDestroyed), nullptr);
  TrackSubmenus(menu);
  // A menu already on screen emits no show now, so it is counted here.
  if (gtk_widget_get_visible(GTK_WIDGET(menu))) OnShown(GTK_WIDGET(menu), nullptr);
}

int OpenMenuCount() { return g_openMenus; }

void SetMenuOwner(GtkMenu* menu, GtkWindow* owner) {
  if (!menu) return;
  if (!owner) {
    g_object_set_data(G_OBJECT(menu), kOwnerKey, nullptr);
    return;
  }
  // A weak reference, so the menu does not keep the window alive; replacing or clearing the data,
  // or the menu's end, runs the function that frees it.
  GWeakRef* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, owner);
  g_object_set_data_full(G_OBJECT(menu), kOwnerKey, ref, [](gpointer p) {
    g_weak_ref_clear(static_cast<GWeakRef*>(p));
    g_free(p);
  });
}

GtkWindow* GetMenuOwner(GtkMenu* menu) {
  auto* ref = menu ? static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(menu), kOwnerKey)) : nullptr;
  GObject* owner = ref ? static_cast<GObject*>(g_weak_ref_get(ref)) : nullptr;
  if (!owner) return nullptr;
  g_object_unref(owner);  // the caller's window is alive while it asks
  return GTK_WINDOW(owner);
}

void SetContextMenu(short id, GtkMenu* menu) {
  auto& r = Registry();
  if (auto it = r.find(id); it != r.end()) {
    g_object_unref(it->second);
    r.erase(it);
  }
  if (menu) r[id] = GTK_MENU(g_object_ref_sink(menu));
}

std::function<void()>& Maker() {
  static std::function<void()> make;
  return make;
}

void SetContextMenuMaker(std::function<void()> make) { Maker() = std::move(make); }

GtkMenu* GetContextMenu(short id) {
  auto& r = Registry();
  auto it = r.find(id);
  if (it == r.end() && Maker()) {
    // Moved out before it runs, so a maker that itself asks for a missing menu does not start
    // itself again.
    std::function<void()> make = std::move(Maker());
    Maker() = nullptr;  // once, whatever it registers
    make();
    it = r.find(id);
  }
  return it == r.end() ? nullptr : it->second;
}

void PopupContextMenu(GtkMenu* menu, const GdkEvent* trigger) {
  if (!menu) return;
  TrackMenuOpening(menu);
  gtk_menu_shell_deselect(GTK_MENU_SHELL(menu));
  gtk_menu_popup_at_pointer(menu, trigger);
}

}  // namespace lt::gfx
