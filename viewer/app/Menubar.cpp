#include "viewer/app/Menubar.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Menus.h"
#include "platform/PPxException.h"
#include "platform/WindowSupport.h"
#include "platform/events/Commands.h"
#include "platform/ui/Window.h"

namespace {

const char* kTargetKey = "lt-command-target";

std::string Description() { return PPx::WindowDescriptionFolder() + "/MenuBar.ui"; }
std::string ContextDescription() { return PPx::WindowDescriptionFolder() + "/ContextMenus.ui"; }

OSType CommandOf(GtkWidget* item) {
  const char* name = gtk_widget_get_name(item);
  if (!name || std::char_traits<char>::length(name) != 8 || std::string_view(name, 4) != "cmd:")
    return 0;
  return (OSType(std::uint8_t(name[4])) << 24) | (OSType(std::uint8_t(name[5])) << 16) |
         (OSType(std::uint8_t(name[6])) << 8) | OSType(std::uint8_t(name[7]));
}

// The menu at the root of item's menu tree: the popup menu it lies in, or
// null when the tree hangs on a menu bar.
GtkWidget* RootMenu(GtkWidget* item, bool* inMenubar) {
  *inMenubar = false;
  GtkWidget* w = item;
  while (GtkWidget* parent = gtk_widget_get_parent(w)) {
    if (GTK_IS_MENU_BAR(parent)) {
      *inMenubar = true;
      return nullptr;
    }
    if (!GTK_IS_MENU(parent)) return nullptr;
    GtkWidget* attach = gtk_menu_get_attach_widget(GTK_MENU(parent));
    if (!attach) return parent;
    w = attach;
  }
  return nullptr;
}

// The item's target: its own (menu-bar items), else the event target of the
// window its contextual menu was opened over.
PPx::EventTarget* TargetOf(GtkWidget* item) {
  if (auto* ref = static_cast<PPx::TargetRef*>(g_object_get_data(G_OBJECT(item), kTargetKey)))
    return ref->Get();
  bool inMenubar = false;
  GtkWidget* root = RootMenu(item, &inMenubar);
  GtkWindow* owner = root ? lt::gfx::GetMenuOwner(GTK_MENU(root)) : nullptr;
  return owner ? lt::gfx::GetWindowEventTarget(owner) : nullptr;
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

// One status request for a command item; nobody answering disables it, as
// the old menus' automatic disabling did.
void AskStatus(GtkWidget* item, OSType command) {
  PPx::EventTarget* target = TargetOf(item);
  PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandUpdateStatus);
  event.SetParameter(kEventParamCommandID, typeCommandID, command);
  event.SetParameter(kEventParamMenuItem, typeMenuItem, item);
  if (!target || target->SendEvent(event) != noErr) gtk_widget_set_sensitive(item, FALSE);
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
    if (!command || gtk_widget_get_parent(item) != menu) continue;
    AskStatus(item, command);
  }
  g_list_free_full(items, g_object_unref);
}

// Contextual menus are one set shared by every window: each showing starts
// from enabled items, so a rule that keeps an item's state keeps this
// showing's, not one left by another window or a restricted moment.
void EnableCommandItems(GtkWidget* menu) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (CommandOf(item)) gtk_widget_set_sensitive(item, TRUE);
    if (GTK_IS_MENU_ITEM(item))
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) EnableCommandItems(sub);
  }
  g_list_free(items);
}

void OnContextMenuShow(GtkWidget* menu, gpointer) {
  EnableCommandItems(menu);
  OnMenuShow(menu, nullptr);
}

// A key equivalent asks for its item's status first: a disabled command
// never runs from its shortcut. GTK then checks the item's new state.
gboolean OnCanActivateAccel(GtkWidget* item, guint, gpointer) {
  if (OSType command = CommandOf(item)) AskStatus(item, command);
  return FALSE;
}

// The window whose menu bar holds item: up through the menus' attach
// widgets to the bar, then its top level. Null for a contextual menu.
GtkWindow* BarWindow(GtkWidget* item) {
  bool inMenubar = false;
  RootMenu(item, &inMenubar);
  if (!inMenubar) return nullptr;
  GtkWidget* w = item;
  while (GtkWidget* parent = gtk_widget_get_parent(w))
    w = GTK_IS_MENU(parent) ? gtk_menu_get_attach_widget(GTK_MENU(parent)) : parent;
  return GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

// A key equivalent without a modifier (Page Down, Home, Backspace...) is a
// key that text fields use, and GTK looks key equivalents up before it gives
// the key to the focused widget: while a text field of the window has the
// focus, such a key equivalent is refused and the key goes to the field.
gboolean OnCanActivatePlainAccel(GtkWidget* item, guint signal, gpointer) {
  if (lt::gfx::FocusIsTextField(BarWindow(item))) {
    g_signal_stop_emission_by_name(item, "can-activate-accel");
    return FALSE;
  }
  return OnCanActivateAccel(item, signal, nullptr);
}

struct Accel {
  OSType command;
  guint key;
  GdkModifierType modifiers;
};
// Page Up and Page Down, Home, End and Backspace do nothing of their own in
// the book window (its key-ups act on the arrows, function keys, space and
// 'i' only), so they can carry the navigation commands while no text field
// has the focus.
constexpr Accel kAccels[] = {
    {FourCC("new "), GDK_KEY_n, GDK_CONTROL_MASK},
    {FourCC("open"), GDK_KEY_o, GDK_CONTROL_MASK},
    {FourCC("clos"), GDK_KEY_w, GDK_CONTROL_MASK},
    {FourCC("quit"), GDK_KEY_q, GDK_CONTROL_MASK},
    {FourCC("TSrc"), GDK_KEY_f, GDK_CONTROL_MASK},
    {FourCC("FTPg"), GDK_KEY_g, GDK_CONTROL_MASK},
    {FourCC("FTRi"), GDK_KEY_Page_Down, GdkModifierType(0)},
    {FourCC("FTLe"), GDK_KEY_Page_Up, GdkModifierType(0)},
    {FourCC("FTFC"), GDK_KEY_Home, GdkModifierType(0)},
    {FourCC("FTBC"), GDK_KEY_End, GdkModifierType(0)},
    {FourCC("FTBa"), GDK_KEY_BackSpace, GdkModifierType(0)},
};

void ConnectCommand(GtkWidget* item, PPx::EventTarget* target) {
  if (target)
    g_object_set_data_full(G_OBJECT(item), kTargetKey, new PPx::TargetRef(target->GetRef()),
                           [](gpointer p) { delete static_cast<PPx::TargetRef*>(p); });
  g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
}

// Wires the command items under widget to target (null: the window a
// contextual menu opens over) and their submenus' status requests; adds the
// key equivalents to accels when given.
void Wire(GtkWidget* widget, GtkAccelGroup* accels, PPx::EventTarget* target) {
  if (GTK_IS_MENU_ITEM(widget)) {
    if (OSType command = CommandOf(widget)) {
      ConnectCommand(widget, target);
      for (const Accel& a : kAccels)
        if (accels && a.command == command) {
          gtk_widget_add_accelerator(widget, "activate", accels, a.key, a.modifiers,
                                     GTK_ACCEL_VISIBLE);
          g_signal_connect(
              widget, "can-activate-accel",
              a.modifiers ? G_CALLBACK(OnCanActivateAccel) : G_CALLBACK(OnCanActivatePlainAccel),
              nullptr);
        }
    }
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      if (accels) gtk_menu_set_accel_group(GTK_MENU(sub), accels);
      g_signal_connect(sub, "show", G_CALLBACK(OnMenuShow), nullptr);
      lt::gfx::TrackMenuOpening(GTK_MENU(sub));
      Wire(sub, accels, target);
    }
  } else if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) Wire(GTK_WIDGET(l->data), accels, target);
    g_list_free(children);
  }
}

// The object named id of the description with its children, with the one
// reference the caller owns; null when there is none.
GObject* BuildObject(const char* id) {
  GtkBuilder* builder = gtk_builder_new();
  gchar* ids[] = {const_cast<gchar*>(id), nullptr};
  GObject* object = nullptr;
  if (gtk_builder_add_objects_from_file(builder, Description().c_str(), ids, nullptr))
    if ((object = gtk_builder_get_object(builder, id))) g_object_ref_sink(object);
  g_object_unref(builder);
  return object;
}

const char* kPendingKey = "lt-menu-pending";
const char* kBarKey = "lt-menubar-wiring";

// What a bar's menus are wired to when they are built.
struct BarWiring {
  GtkAccelGroup* accels;
  PPx::TargetRef* target;
  ~BarWiring() {
    if (accels) g_object_unref(accels);
    delete target;
  }
};

// Builds a bar menu that was left empty: its items, read from the
// description, move into it and are wired as the bar's were. False when it
// was built already.
bool FillMenu(GtkWidget* menu) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(menu), kPendingKey));
  if (!id) return false;
  const std::string name = id;
  g_object_set_data(G_OBJECT(menu), kPendingKey, nullptr);
  GtkWidget* item = gtk_menu_get_attach_widget(GTK_MENU(menu));
  GtkWidget* bar = item ? gtk_widget_get_parent(item) : nullptr;
  auto* wiring = bar ? static_cast<BarWiring*>(g_object_get_data(G_OBJECT(bar), kBarKey)) : nullptr;
  GObject* built = BuildObject(name.c_str());
  if (!built || !GTK_IS_MENU(built)) {
    if (built) g_object_unref(built);
    return true;
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(built));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* child = GTK_WIDGET(l->data);
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(built), child);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), child);
    g_object_unref(child);
    if (wiring) Wire(child, wiring->accels, wiring->target ? wiring->target->Get() : nullptr);
  }
  g_list_free(children);
  gtk_widget_destroy(GTK_WIDGET(built));
  g_object_unref(built);
  return true;
}

// Builds every menu of the bar still left empty; false when none was.
bool FillMenubar(GtkWidget* bar) {
  if (!bar || !GTK_IS_MENU_BAR(bar)) return false;
  bool built = false;
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* l = items; l; l = l->next)
    if (GTK_IS_MENU_ITEM(l->data))
      if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)))
        built = FillMenu(menu) || built;
  g_list_free(items);
  return built;
}

// A menu bar read from the description, with the one reference the caller
// owns; null when the description is missing or holds no menu bar. Only
// the bar's own items are made: each of their menus starts empty and is
// built when it first opens, when the window first hears a key (the key
// equivalents lie in the menus), or when asked for. Most of the bar's
// making is its menus, and nobody sees them before the window is up.
GtkWidget* ReadMenubar() {
  GObject* bar = BuildObject("menubar");
  if (bar && !GTK_IS_MENU_BAR(bar)) {
    g_object_unref(bar);
    bar = nullptr;
  }
  if (!bar) return nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* l = items; l; l = l->next) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(l->data));
    if (!GTK_IS_MENU_ITEM(l->data) || !name || std::string_view(name).substr(0, 3) != "___")
      continue;
    GtkWidget* menu = gtk_menu_new();
    gtk_buildable_set_name(GTK_BUILDABLE(menu), name + 3);
    g_object_set_data_full(G_OBJECT(menu), kPendingKey, g_strdup(name + 3), g_free);
    // Before the status requests of its showing.
    g_signal_connect(menu, "show", G_CALLBACK(+[](GtkWidget* m, gpointer) { FillMenu(m); }),
                     nullptr);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(l->data), menu);
  }
  g_list_free(items);
  return GTK_WIDGET(bar);
}

// The menu bar read by the start's check, kept for the first window.
GtkWidget* g_ReadAtStart = nullptr;

void ForEachCommandItem(GtkWidget* widget, const std::function<void(GtkWidget*, OSType)>& visit) {
  if (GTK_IS_MENU_ITEM(widget)) {
    if (OSType command = CommandOf(widget)) visit(widget, command);
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
      ForEachCommandItem(sub, visit);
  } else if (GTK_IS_CONTAINER(widget)) {
    // A status handler may rebuild its menu: items it removed are skipped.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    g_list_foreach(
        children, [](gpointer child, gpointer) { g_object_ref(child); }, nullptr);
    for (GList* l = children; l; l = l->next)
      if (gtk_widget_get_parent(GTK_WIDGET(l->data)) == widget)
        ForEachCommandItem(GTK_WIDGET(l->data), visit);
    g_list_free_full(children, g_object_unref);
  }
}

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
  g_object_set_data_full(
      G_OBJECT(menubar), kBarKey,
      new BarWiring{GTK_ACCEL_GROUP(g_object_ref(accels)), new PPx::TargetRef(target->GetRef())},
      [](gpointer p) { delete static_cast<BarWiring*>(p); });
  Wire(menubar, accels, target);
  g_object_unref(accels);
  // A key may be a key equivalent: the menus are built before the window
  // looks the key up. The window would take in the new key equivalents only
  // after this key, so its table of keys is remade now; the window then looks
  // the key up as it looks up any (by the key itself in every layout).
  g_signal_connect_object(window, "key-press-event",
                          G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer bar) -> gboolean {
                            if (FillMenubar(GTK_WIDGET(bar)))
                              g_signal_emit_by_name(w, "keys-changed");
                            return FALSE;
                          }),
                          menubar, GConnectFlags(0));
  return menubar;  // the caller packs it and drops this reference
}

void BuildMenubarMenus(GtkWidget* menubar) { FillMenubar(menubar); }

bool InitContextMenus() {
  GtkBuilder* builder = gtk_builder_new();
  bool read = gtk_builder_add_from_file(builder, ContextDescription().c_str(), nullptr);
  if (read)
    for (short id : {300, 301, 302, 304}) {
      const std::string name = "menu" + std::to_string(id);
      GObject* menu = gtk_builder_get_object(builder, name.c_str());
      if (!menu || !GTK_IS_MENU(menu)) {
        read = false;
        continue;
      }
      g_signal_connect(menu, "show", G_CALLBACK(OnContextMenuShow), nullptr);
      Wire(GTK_WIDGET(menu), nullptr, nullptr);
      lt::gfx::SetContextMenu(id, GTK_MENU(menu));
    }
  g_object_unref(builder);
  return read;
}

GtkWidget* MakeCommandItemLike(GtkWidget* sibling, const std::string& label, OSType command) {
  PPx::EventTarget* target = sibling ? TargetOf(sibling) : nullptr;
  if (!target) return nullptr;
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  std::string name = "cmd:";
  for (int shift = 24; shift >= 0; shift -= 8) name += char((command >> shift) & 0xff);
  gtk_widget_set_name(item, name.c_str());
  ConnectCommand(item, target);
  gtk_widget_show(item);
  return item;
}

short MenuIDOf(GtkWidget* item) {
  GtkWidget* menu = item ? gtk_widget_get_parent(item) : nullptr;
  if (!menu || !GTK_IS_MENU(menu)) return 0;
  const char* name = gtk_buildable_get_name(GTK_BUILDABLE(menu));
  if (!name || std::string_view(name).substr(0, 4) != "menu") return 0;
  return short(std::atoi(name + 4));
}

bool IsInMenubar(GtkWidget* item) {
  bool inMenubar = false;
  if (item) RootMenu(item, &inMenubar);
  return inMenubar;
}

void SetMenuItemMark(GtkWidget* item, bool on) {
  if (!item || !GTK_IS_CHECK_MENU_ITEM(item)) return;
  if (bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) == on) return;
  // Setting the mark activates the item: its command must not run.
  g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(OnActivate), nullptr);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on);
  g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(OnActivate), nullptr);
}

void UpdateMenuStatus(GtkWidget* menu, const std::function<bool(OSType)>& wanted) {
  if (menu)
    ForEachCommandItem(menu, [&wanted](GtkWidget* item, OSType command) {
      if (!wanted || wanted(command)) AskStatus(item, command);
    });
}
