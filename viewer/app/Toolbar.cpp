// The window toolbar on GtkToolbar: the item lists, the items and their
// controls, and the handlers that turn clicks and typed text into events.
#include "viewer/app/Toolbar.h"

#include <map>
#include <memory>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ZoomWindowHost.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/core/events/ToolbarEvents.h"
#include "viewer/flip/CustomFlipview.h"

namespace {

// Keys under which GTK objects carry the toolbar's state: the window its toolbar, an item its
// identifier, menu, entry and address. Lookups such as GetToolbarEntry read them and give null
// where a key was not set.
const char* kToolbarKey = "lt-window-toolbar";
const char* kItemIdKey = "lt-toolbar-item-id";
const char* kMenuKey = "lt-findbox-menu";
const char* kEntryKey = "lt-toolbar-entry";
const char* kUrlKey = "lt-help-url";

// The help item's address when the toolbar gives it none.
constexpr const char* kMakerSiteUrl = "https://www.quillmark.com/";

// The find box's search menu: text, command and the parameter its mark adds.
struct SearchItem {
  const char* text;
  // CreateSearchMenu writes this code into the menu item's widget name.
  OSType command;
  // The two scope rows share one parameter, since a single scope is marked at a time; the two
  // toggles have one each and can be sent together.
  OSType param;
  const char* value;
};
// The order of rows matters: OnSearchItemToggled takes the first two as the scope pair, OnFind
// matches menu items to rows by position, and the first row starts out marked.
constexpr SearchItem kSearchMenu[] = {
    {"Search All Pages", FourCC("SCAP"), FourCC("FSPT"), "All"},
    {"Search Current Pages", FourCC("SCCP"), FourCC("FSPT"), "Current"},
    {"Match Whole Words Only", FourCC("SCMA"), FourCC("FSOO"), "MatchWhole"},
    {"Match Case", FourCC("SCMC"), FourCC("FSOT"), "MatchCase"},
};
constexpr OSType kParamKeyword = kEventParamFindKeyword;

// What a short name stands for: label item of table 2344, icon file, and
// the event a click sends (class 0: none).
struct ItemInfo {
  const char* name;
  // Used as the tooltip too, and shown on the button when the icon cannot be loaded.
  int label;
  const char* icon;
  // Also decides where ButtonPerformAction sends the event: the flipview class goes to the main
  // window's book view, another class to the zoom window's image view.
  OSType eventClass;
  std::uint32_t kind;
};
// The address box, find box and help item have no row here, because their own functions build
// them; InfoOf gives null for them.
constexpr ItemInfo kItems[] = {
    {"prev", 3, "flipleft.png", kEventClassFlipview, kFlipviewTurnLeft},
    {"next", 4, "flipright.png", kEventClassFlipview, kFlipviewTurnRight},
    {"back", 5, "back.png", kEventClassFlipview, kFlipviewBack},
    {"refh", 6, "refresh.png", kEventClassFlipview, kFlipviewRefresh},
    {"ctrf", 7, "centerfold.png", kEventClassFlipview, kFlipviewAllCenterfolds},
    {"zoomexit", 34, "backtobook.png", kEventClassZoomWindow, kZoomWindowExit},
    {"zoomprint", 35, "printpage.png", kEventClassZoomWindow, kZoomWindowPrint},
    {"zoomtool", 36, "zoompage.png", kEventClassZoomWindow, kZoomWindowTool},
};

// Identifiers carry the toolbar prefix, so the short name is prefixed before the comparison. The
// pointer returned is into the constant table and stays valid.
const ItemInfo* InfoOf(const std::string& identifier) {
  for (const ItemInfo& info : kItems)
    if (identifier == ToolbarItemId(info.name)) return &info;
  return nullptr;
}

// The icon of a file of resources/toolbar, loaded once per run; null when the
// file is missing or unreadable.
GdkPixbuf* Icon(const char* file) {
  static std::map<std::string, GdkPixbuf*> loaded;
  auto it = loaded.find(file);
  // A failed load is kept as null too, so a missing file is tried and warned about once. The map
  // keeps its reference for the run, and images made from the icon take their own.
  if (it != loaded.end()) return it->second;
  std::string path = StringFunc::GetCurrentBundleResourcePath().GetUtf8() + "toolbar/" + file;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!icon) g_warning("toolbar icon %s cannot be read", path.c_str());
  loaded[file] = icon;
  return icon;
}

std::string Label(int item) { return GetStringFromResource(2344, item, false).GetUtf8(); }

// The item gets its own copy of the text, freed with the item or when another identifier replaces
// it.
void SetIdentifier(GtkToolItem* item, const std::string& identifier) {
  g_object_set_data_full(G_OBJECT(item), kItemIdKey, g_strdup(identifier.c_str()), g_free);
}

// The window the item belongs to (kept on the item; items may sit in a
// toolbar not yet attached).
WindowRef ItemWindow(GtkToolItem* item) {
  return static_cast<WindowRef>(g_object_get_data(G_OBJECT(item), "lt-toolbar-window"));
}

// Sends a button's click event: 'QLLT' to the book view, 'ZOMW' to the zoom
// window's image view. 0 when sent, else eventNotHandledErr.
OSStatus ButtonPerformAction(GtkToolItem* item) {
  // The click handler passes just the item, so what to send is worked out from the identifier and
  // window stored on it.
  const ItemInfo* info = InfoOf(GetToolbarItemIdentifier(item));
  WindowRef window = ItemWindow(item);
  // An item without a table row, an event class or a window sends nothing.
  if (!info || !info->eventClass || !window) return eventNotHandledErr;
  PPx::EventTarget* target = nullptr;
  if (info->eventClass == kEventClassFlipview) {
    if (CMainframe* main = CMainframe::FromWindow(window)) target = main->GetFlipView();
  } else if (IZoomWindowHost* zoom = IZoomWindowHost::FromWindow(window)) {
    target = zoom->GetImageViewTarget();
  }
  if (!target) return eventNotHandledErr;
  PPx::SysCarbonEvent event(info->eventClass, info->kind);
  // Any failure of the target is reported as not handled, so callers see just two results.
  return target->SendEvent(event) == noErr ? noErr : eventNotHandledErr;
}

// Posts a request to the window at high priority; the main loop hands it on.
void PostToWindow(WindowRef window, PPx::SysCarbonEvent& event) {
  // Without a window or a target the request is dropped silently.
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  // The event is delivered after this call has returned, so it has to carry its own destination.
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(event, kEventPriorityHigh);
}

std::string EntryText(GtkEntry* entry) {
  const char* text = gtk_entry_get_text(entry);
  return text ? text : "";
}

// An identifier without a table row still gives a button, with an empty label and no icon.
GtkToolItem* MakeButton(const std::string& identifier, WindowRef window, bool toggle) {
  const ItemInfo* info = InfoOf(identifier);
  std::string label = info ? Label(info->label) : "";
  GdkPixbuf* pixbuf = info ? Icon(info->icon) : nullptr;
  GtkWidget* image = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : nullptr;
  if (image) gtk_widget_show(image);
  GtkToolItem* item = toggle ? gtk_toggle_tool_button_new() : gtk_tool_button_new(nullptr, nullptr);
  gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item), image);
  // Without an icon a button shows its label.
  gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), label.c_str());
  if (!image) gtk_tool_item_set_is_important(item, TRUE);
  gtk_tool_item_set_tooltip_text(item, label.c_str());
  SetIdentifier(item, identifier);
  g_object_set_data(G_OBJECT(item), "lt-toolbar-window", window);
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
  // G_CALLBACK can cast.
  g_signal_connect(item, "clicked", G_CALLBACK(+[](GtkToolButton* b, gpointer) {
                     ButtonPerformAction(GTK_TOOL_ITEM(b));
                   }),
                   nullptr);
  return item;
}

GtkToolItem* MakeEntryItem(const std::string& identifier, WindowRef window, GtkWidget* entry) {
  GtkToolItem* item = gtk_tool_item_new();
  gtk_container_add(GTK_CONTAINER(item), entry);
  gtk_widget_show(entry);
  SetIdentifier(item, identifier);
  g_object_set_data(G_OBJECT(item), "lt-toolbar-window", window);
  // A borrowed pointer: the entry is the item's child and is kept alive by it. GetToolbarEntry
  // reads it back.
  g_object_set_data(G_OBJECT(item), kEntryKey, entry);
  return item;
}

// The location the address box shows, kept beside its display text.
constexpr const char* kShownLocation = "lt-shown-location";

// What Return in the address box opens: the location shown, while its text
// is the one shown for it; otherwise the text typed.
PPx::CFString AddressOf(GtkEntry* entry) {
  // If "/a.opz" is shown and the user makes it "/a.opzx", the texts differ and the typed one is
  // used. While they match, the stored string itself is returned, so nothing is lost by rebuilding
  // it from the display text.
  const std::string text = EntryText(entry);
  auto* shown = static_cast<PPx::CFString*>(g_object_get_data(G_OBJECT(entry), kShownLocation));
  if (shown && shown->GetUtf8() == text) return *shown;
  return PPx::CFString::FromUtf8(text);
}

// Return in the address box: 'QLMF' kind 1 with the text as 'fpat'.
GtkToolItem* MakeAddressBox(const std::string& identifier, WindowRef window) {
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 200, -1);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 20);
  GtkToolItem* item = MakeEntryItem(identifier, window, entry);
  // The address box takes the spare width of the toolbar; the 200 pixels requested above are its
  // minimum.
  gtk_tool_item_set_expand(item, TRUE);
  g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkEntry* e, gpointer w) {
                     // The book is not opened inside the signal handler: the request is posted and
                     // handled later by the main loop.
                     PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenBook);
                     open.SetParameter(kEventParamFilePath, typeCFStringRef, AddressOf(e));
                     PostToWindow(static_cast<WindowRef>(w), open);
                   }),
                   window);
  return item;
}

// Items 1 and 2 choose the scope and exclude each other; 3 and 4 toggle.
void OnSearchItemToggled(GtkCheckMenuItem* item, gpointer data) {
  auto* menu = GTK_WIDGET(data);
  // Changing the other scope item below emits "toggled" for it at once; the mark on the menu makes
  // that nested call return here.
  if (g_object_get_data(G_OBJECT(menu), "lt-updating")) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  int index = g_list_index(items, item);
  if (index == 0 || index == 1) {
    auto* other = GTK_CHECK_MENU_ITEM(g_list_nth_data(items, index == 0 ? 1 : 0));
    g_object_set_data(G_OBJECT(menu), "lt-updating", GINT_TO_POINTER(1));
    // The other item gets the opposite state, so one scope is marked at any time: marking "Search
    // Current Pages" clears "Search All Pages", and clearing either one marks the other.
    gtk_check_menu_item_set_active(other, !gtk_check_menu_item_get_active(item));
    g_object_set_data(G_OBJECT(menu), "lt-updating", nullptr);
  }
  // The list is a copy made for the caller, so it is freed; the menu items in it are not.
  g_list_free(items);
}

GtkWidget* CreateSearchMenu() {
  GtkWidget* menu = gtk_menu_new();
  bool first = true;
  for (const SearchItem& s : kSearchMenu) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(s.text);
    std::string name = "cmd:";
    // Bytes are taken from the highest down: 0x53434150 gives 0x53, 0x43, 0x41 and 0x50, and so
    // the name "cmd:SCAP".
    for (int shift = 24; shift >= 0; shift -= 8) name += char((s.command >> shift) & 0xff);
    gtk_widget_set_name(item, name.c_str());
    // The mark is set before "toggled" is connected, so the handler does not run while the menu is
    // still incomplete.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), first);
    first = false;
    g_signal_connect(item, "toggled", G_CALLBACK(OnSearchItemToggled), menu);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

// Return in the find box: 'QLMF' kind 47 with the marked options and the text.
void OnFind(GtkEntry* entry, gpointer data) {
  auto* item = GTK_TOOL_ITEM(data);
  GtkMenu* menu = GetFindBoxMenu(item);
  PPx::SysCarbonEvent find(kEventClassMainframe, kMainframeFind);
  if (menu) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    int i = 0;
    // The limit of 4 is the number of rows in kSearchMenu. With "Search All Pages" and "Match
    // Case" marked, the event carries 'FSPT' = "All" and 'FSOT' = "MatchCase"; an unmarked toggle
    // adds no parameter at all.
    for (GList* l = items; l && i < 4; l = l->next, ++i)
      if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(l->data)))
        find.SetParameter(kSearchMenu[i].param, typeCFStringRef,
                          PPx::CFString::FromUtf8(kSearchMenu[i].value));
    g_list_free(items);
  }
  // The keyword is set even when the box is empty, so the receiver has to deal with an empty text.
  find.SetParameter(kParamKeyword, typeCFStringRef, PPx::CFString::FromUtf8(EntryText(entry)));
  PostToWindow(ItemWindow(item), find);
}

GtkToolItem* MakeFindBox(const std::string& identifier, WindowRef window) {
  GtkWidget* entry = gtk_search_entry_new();
  gtk_widget_set_size_request(entry, 160, 20);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 12);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), Label(33).c_str());
  GtkToolItem* item = MakeEntryItem(identifier, window, entry);
  GtkWidget* menu = CreateSearchMenu();
  // Takes a reference of the item's own, so that GetFindBoxMenu gives a valid menu for as long as
  // the item lives. The function stored with it destroys the menu and drops that reference when
  // the item goes.
  g_object_ref_sink(menu);
  g_object_set_data_full(G_OBJECT(item), kMenuKey, menu, [](gpointer m) {
    gtk_widget_destroy(GTK_WIDGET(m));
    g_object_unref(m);
  });
  gtk_menu_attach_to_widget(GTK_MENU(menu), entry, nullptr);
  // The search icon opens the menu: a search entry's icon is neither
  // activatable nor sensitive until told so, and gives no press before.
  gtk_entry_set_icon_activatable(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, TRUE);
  gtk_entry_set_icon_sensitive(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, TRUE);
  g_signal_connect(
      entry, "icon-press",
      G_CALLBACK(+[](GtkEntry*, GtkEntryIconPosition pos, GdkEvent* event, gpointer m) {
        // The secondary icon clears a search entry's text, so a press on it must not open the
        // menu.
        if (pos == GTK_ENTRY_ICON_PRIMARY) gtk_menu_popup_at_pointer(GTK_MENU(m), event);
      }),
      menu);
  // The item, not the entry, is passed along, because OnFind reads the menu and the window from
  // it.
  g_signal_connect(entry, "activate", G_CALLBACK(OnFind), item);
  return item;
}

// The help item opens its address (http and https only).
GtkToolItem* MakeHelpItem(const std::string& identifier, WindowRef window) {
  std::string label = Label(2);
  GtkToolItem* item = gtk_tool_button_new(nullptr, label.c_str());
  gtk_tool_button_set_icon_name(GTK_TOOL_BUTTON(item), "help-browser");
  gtk_tool_item_set_tooltip_text(item, label.c_str());
  SetIdentifier(item, identifier);
  g_object_set_data(G_OBJECT(item), "lt-toolbar-window", window);
  // The default address is copied onto the item, and the click handler reads it from there at each
  // click, so replacing the item's data changes what opens.
  g_object_set_data_full(G_OBJECT(item), kUrlKey, g_strdup(kMakerSiteUrl), g_free);
  g_signal_connect(
      item, "clicked", G_CALLBACK(+[](GtkToolButton* b, gpointer) {
        auto* url = static_cast<const char*>(g_object_get_data(G_OBJECT(b), kUrlKey));
        if (!url) return;
        gchar* scheme = g_uri_parse_scheme(url);
        bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                              g_ascii_strcasecmp(scheme, "https") == 0);
        g_free(scheme);
        if (!web) return;
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(ItemWindow(GTK_TOOL_ITEM(b)), url, GDK_CURRENT_TIME, &error)) {
          g_warning("help address cannot be opened: %s", error ? error->message : "unknown error");
          if (error) g_error_free(error);
        }
      }),
      nullptr);
  return item;
}

}  // namespace

std::string ToolbarItemId(const char* name) { return std::string(kToolbarItemPrefix) + name; }

// Names are appended in their order on the toolbar, left to right; what the vector already holds
// stays. Another kind adds nothing.
void GetToolbarDefaultItems(std::vector<std::string>& items, OSType kind) {
  if (kind == kToolbarKindMainframe) {
    for (const char* n : {"prev", "next", "back", "refh", "ctrf"})
      items.push_back(ToolbarItemId(n));
    items.push_back(kToolbarSeparator);
    items.push_back(ToolbarItemId("addrbox"));
    items.push_back(kToolbarSeparator);
    items.push_back(ToolbarItemId("findbox"));
  } else if (kind == kToolbarKindZoom) {
    for (const char* n : {"zoomexit", "zoomprint", "zoomtool"}) items.push_back(ToolbarItemId(n));
  }
}

void GetToolbarAllowedItems(std::vector<std::string>& items, OSType kind) {
  if (kind == kToolbarKindMainframe) {
    for (const char* s : {kToolbarSeparator, kToolbarSpace, kToolbarFlexibleSpace,
                          kToolbarCustomize, kToolbarPrint, kToolbarFonts})
      items.push_back(s);
    for (const char* n : {"prev", "next", "back", "refh", "ctrf", "help", "findbox"})
      items.push_back(ToolbarItemId(n));
  } else if (kind == kToolbarKindZoom) {
    for (const char* n : {"zoomexit", "zoomprint", "zoomtool"}) items.push_back(ToolbarItemId(n));
  }
}

// Gives a new item not yet in any toolbar, or null for an identifier it does not build. Separators
// are among those, and InstallToolbar makes them itself.
GtkToolItem* CreateToolbarItemForIdentifier(const std::string& identifier, WindowRef window) {
  if (identifier == ToolbarItemId("help")) return MakeHelpItem(identifier, window);
  if (identifier == ToolbarItemId("addrbox")) return MakeAddressBox(identifier, window);
  if (identifier == ToolbarItemId("findbox")) return MakeFindBox(identifier, window);
  if (identifier == ToolbarItemId("zoomexit") || identifier == ToolbarItemId("zoomprint"))
    return MakeButton(identifier, window, false);
  // The zoom tool is a toggle button, which stays pressed to show its state; the other two zoom
  // items are plain buttons.
  if (identifier == ToolbarItemId("zoomtool")) return MakeButton(identifier, window, true);
  for (const char* n : {"prev", "next", "back", "refh", "ctrf"})
    if (identifier == ToolbarItemId(n)) {
      // The page buttons start disabled; the book view enables them.
      GtkToolItem* item = MakeButton(identifier, window, false);
      // HandleToolbarEvent makes the button usable again when an enable event names its
      // identifier.
      gtk_widget_set_sensitive(GTK_WIDGET(item), FALSE);
      return item;
    }
  return nullptr;
}

// Gives -1 and changes nothing when there is no window, when it already has a toolbar, or when its
// child is not a vertical box to put the toolbar in.
OSStatus InstallToolbar(WindowRef window, OSType kind) {
  if (!window || GetWindowToolbar(window)) return -1;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (!box || !GTK_IS_BOX(box) ||
      gtk_orientable_get_orientation(GTK_ORIENTABLE(box)) != GTK_ORIENTATION_VERTICAL)
    return -1;
  GtkWidget* toolbar = gtk_toolbar_new();
  gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_ICONS);
  gtk_toolbar_set_icon_size(GTK_TOOLBAR(toolbar), GTK_ICON_SIZE_SMALL_TOOLBAR);
  std::vector<std::string> items;
  GetToolbarDefaultItems(items, kind);
  for (const std::string& id : items) {
    GtkToolItem* item = CreateToolbarItemForIdentifier(id, window);
    // The separator is the one item made here; any other identifier that gives null is left out of
    // the toolbar.
    if (!item && id == kToolbarSeparator) {
      item = gtk_separator_tool_item_new();
      SetIdentifier(item, id);
    }
    if (item) gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
  }
  // Below the menu bar when the window has one.
  int position = 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  // Just the first child is examined, so a menu bar further down does not count and the toolbar
  // goes to the top.
  if (children && GTK_IS_MENU_BAR(children->data)) position = 1;
  g_list_free(children);
  gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);
  // Packing puts the toolbar after the box's existing children, so it is then moved to its place.
  gtk_box_reorder_child(GTK_BOX(box), toolbar, position);
  gtk_widget_show_all(toolbar);
  g_object_set_data(G_OBJECT(window), kToolbarKey, toolbar);
  // Clears the window's pointer when the toolbar is destroyed; GetWindowToolbar would otherwise
  // hand out a dead widget.
  g_signal_connect(toolbar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer w) {
                     g_object_set_data(G_OBJECT(w), kToolbarKey, nullptr);
                   }),
                   window);

  // 'QLTB' 1 and 2 at the window's target.
  PPx::EventTarget* target = lt::gfx::GetWindowEventTarget(window);
  if (target)
    target->InstallHandler(
        {{kEventClassToolbar, kToolbarDisable}, {kEventClassToolbar, kToolbarEnable}},
        [window](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) -> OSStatus {
          PPx::CFString id;
          e.GetParameter(kEventParamToolbarItem, typeCFStringRef, id);
          // The toolbar is looked up at each event rather than captured, so an event that arrives
          // after its destruction does nothing.
          if (GtkToolbar* bar = GetWindowToolbar(window))
            HandleToolbarEvent(bar, id, e.GetKind() == kToolbarEnable);
          return noErr;
        });
  return noErr;
}

GtkToolbar* GetWindowToolbar(WindowRef window) {
  return window ? static_cast<GtkToolbar*>(g_object_get_data(G_OBJECT(window), kToolbarKey))
                : nullptr;
}

// Changes every item with the identifier, not just the first: the main toolbar's two separators
// share one, so an event naming it reaches both.
void HandleToolbarEvent(GtkToolbar* toolbar, const PPx::CFString& identifier, bool enable) {
  if (!toolbar) return;
  std::string id = identifier.GetUtf8();
  for (int i = 0, n = gtk_toolbar_get_n_items(toolbar); i < n; ++i) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar, i);
    if (GetToolbarItemIdentifier(item) == id) gtk_widget_set_sensitive(GTK_WIDGET(item), enable);
  }
}

// An item without an identifier, or a null item, gives an empty string, so callers can compare
// without a null test.
std::string GetToolbarItemIdentifier(GtkToolItem* item) {
  auto* id =
      item ? static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey)) : nullptr;
  return id ? id : "";
}

// Returns the first match from the start of the toolbar, or null; the toolbar still owns the item.
GtkToolItem* FindToolbarItem(GtkToolbar* toolbar, const std::string& identifier) {
  if (!toolbar) return nullptr;
  for (int i = 0, n = gtk_toolbar_get_n_items(toolbar); i < n; ++i) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar, i);
    if (GetToolbarItemIdentifier(item) == identifier) return item;
  }
  return nullptr;
}

GtkMenu* GetFindBoxMenu(GtkToolItem* findbox) {
  return findbox ? static_cast<GtkMenu*>(g_object_get_data(G_OBJECT(findbox), kMenuKey)) : nullptr;
}

void ShowAddress(GtkEntry* entry, const PPx::CFString& location) {
  const std::string shown = location.GetUtf8();
  if (shown != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, shown.c_str());
  // Stored even when the text did not change, since the same display text may stand for another
  // string. Setting the key frees the copy kept before, and AddressOf reads the new one when
  // Return is pressed.
  g_object_set_data_full(G_OBJECT(entry), kShownLocation, new PPx::CFString(location),
                         [](gpointer p) { delete static_cast<PPx::CFString*>(p); });
}

GtkEntry* GetToolbarEntry(GtkToolItem* item) {
  return item ? static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(item), kEntryKey)) : nullptr;
}
