#include "viewer/app/Menubar.h"

#include <string>
#include <utility>

#include "platform/Menus.h"
#include "platform/PPxException.h"
#include "platform/events/Commands.h"
#include "platform/ui/Window.h"

namespace {

const char* kTargetKey = "lt-command-target";

std::string Description() { return PPx::WindowDescriptionFolder() + "/MenuBar.ui"; }

OSType CommandOf(GtkWidget* item) {
  std::string name = gtk_widget_get_name(item);
  if (name.size() != 8 || name.rfind("cmd:", 0) != 0) return 0;
  return (OSType(std::uint8_t(name[4])) << 24) | (OSType(std::uint8_t(name[5])) << 16) |
         (OSType(std::uint8_t(name[6])) << 8) | OSType(std::uint8_t(name[7]));
}

PPx::EventTarget* TargetOf(GtkWidget* item) {
  auto* ref = static_cast<PPx::TargetRef*>(g_object_get_data(G_OBJECT(item), kTargetKey));
  return ref ? ref->Get() : nullptr;
}

void OnActivate(GtkMenuItem* item, gpointer) {
  OSType command = CommandOf(GTK_WIDGET(item));
  PPx::EventTarget* target = TargetOf(GTK_WIDGET(item));
  if (!command || !target) return;
  PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
  event.SetParameter(kEventParamCommandID, typeCommandID, command);
  event.SetParameter(kEventParamMenuItem, typeMenuItem, GTK_WIDGET(item));
  target->SendEvent(event);
}

// Asks for the status of every command item of a menu that opens. A status
// handler may rebuild the menu (Open Recent): items it removed are skipped.
void OnMenuShow(GtkWidget* menu, gpointer) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  g_list_foreach(
      items, [](gpointer item, gpointer) { g_object_ref(item); }, nullptr);
  for (GList* l = items; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    OSType command = CommandOf(item);
    PPx::EventTarget* target = TargetOf(item);
    if (!command || gtk_widget_get_parent(item) != menu) continue;
    PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandUpdateStatus);
    event.SetParameter(kEventParamCommandID, typeCommandID, command);
    event.SetParameter(kEventParamMenuItem, typeMenuItem, item);
    if (!target || target->SendEvent(event) != noErr) gtk_widget_set_sensitive(item, FALSE);
  }
  g_list_free_full(items, g_object_unref);
}

struct Accel {
  OSType command;
  guint key;
};
constexpr Accel kAccels[] = {{FourCC("new "), GDK_KEY_n},
                             {FourCC("open"), GDK_KEY_o},
                             {FourCC("clos"), GDK_KEY_w},
                             {FourCC("quit"), GDK_KEY_q}};

void SetTarget(GtkWidget* item, PPx::EventTarget* target) {
  g_object_set_data_full(G_OBJECT(item), kTargetKey, new PPx::TargetRef(target->GetRef()),
                         [](gpointer p) { delete static_cast<PPx::TargetRef*>(p); });
  g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
}

void Wire(GtkWidget* widget, GtkWindow* window, GtkAccelGroup* accels, PPx::EventTarget* target) {
  if (GTK_IS_MENU_ITEM(widget)) {
    if (OSType command = CommandOf(widget)) {
      SetTarget(widget, target);
      for (const Accel& a : kAccels)
        if (a.command == command)
          gtk_widget_add_accelerator(widget, "activate", accels, a.key, GDK_CONTROL_MASK,
                                     GTK_ACCEL_VISIBLE);
    }
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      gtk_menu_set_accel_group(GTK_MENU(sub), accels);
      g_signal_connect(sub, "show", G_CALLBACK(OnMenuShow), nullptr);
      lt::gfx::TrackMenuOpening(GTK_MENU(sub));
      Wire(sub, window, accels, target);
    }
  } else if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) Wire(GTK_WIDGET(l->data), window, accels, target);
    g_list_free(children);
  }
}

// A menu bar read from the description, with the one reference the caller
// owns; null when the description is missing or holds no menu bar.
GtkWidget* ReadMenubar() {
  GtkBuilder* builder = gtk_builder_new();
  GtkWidget* menubar = nullptr;
  if (gtk_builder_add_from_file(builder, Description().c_str(), nullptr)) {
    GObject* bar = gtk_builder_get_object(builder, "menubar");
    if (bar && GTK_IS_MENU_BAR(bar)) menubar = GTK_WIDGET(g_object_ref_sink(bar));
  }
  g_object_unref(builder);
  return menubar;
}

// The menu bar read by the start's check, kept for the first window.
GtkWidget* g_ReadAtStart = nullptr;

}  // namespace

void InitMenubar() {
  if (g_ReadAtStart) g_object_unref(g_ReadAtStart);
  g_ReadAtStart = ReadMenubar();
  if (!g_ReadAtStart) throw PPx::DataError(FourCC("misd"), "MBAR resource not found");
}

GtkWidget* MakeMenubar(GtkWindow* window, PPx::EventTarget* target) {
  if (!window || !target) return nullptr;
  GtkWidget* menubar = std::exchange(g_ReadAtStart, nullptr);
  if (!menubar) menubar = ReadMenubar();
  if (!menubar) return nullptr;
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(window, accels);
  Wire(menubar, window, accels, target);
  g_object_unref(accels);
  return menubar;  // the caller packs it and drops this reference
}

GtkWidget* MakeCommandItemLike(GtkWidget* sibling, const std::string& label, OSType command) {
  PPx::EventTarget* target = sibling ? TargetOf(sibling) : nullptr;
  if (!target) return nullptr;
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  std::string name = "cmd:";
  for (int shift = 24; shift >= 0; shift -= 8) name += char((command >> shift) & 0xff);
  gtk_widget_set_name(item, name.c_str());
  SetTarget(item, target);
  gtk_widget_show(item);
  return item;
}
