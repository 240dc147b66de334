// The window toolbar: the book window's items and their states, 'QLTB' by
// exact identifier, the clicks and typed text turned into events, the find
// box's search menu, the zoom window's items, and the HdTb command.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/GdkInput.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/ZoomWindowHost.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/core/events/ToolbarEvents.h"
#include "viewer/flip/CustomFlipview.h"

namespace {

// Builds a real book window for each ToolbarTest, drives its toolbar with events, GTK signals and
// real clicks, and compares the widgets' state with what the handlers receive. Names pass through
// Id first, so lookups, events and expected lists share the same full identifiers. Requests to the
// book view are recorded by a handler installed on it; events posted to the main window are held
// by PostedEvents, so the test sees the request without its being carried out. A small fake host
// stands in for the zoom window, and the last test reads the item lists with no window.
std::string Id(const char* name) { return ToolbarItemId(name); }

// Keeps the posted events of one class from their handlers, in order.
class PostedEvents : public lt::event::Interceptor {
 public:
  explicit PostedEvents(OSType eventClass) : m_class(eventClass) {}
  // The return value decides what happens next: true holds the event back from its handlers, false
  // lets it go on. Other classes must pass, because the window still depends on them while the
  // main loop turns.
  bool Intercept(const PPx::SysCarbonEvent& event) override {
    if (event.GetClass() != m_class) return false;
    events.push_back(event);
    return true;
  }
  // Fills only as posted events are delivered, so a test has to wait on the size before it reads
  // an element by index.
  std::vector<PPx::SysCarbonEvent> events;

 private:
  OSType m_class;
};

std::string Text(const PPx::SysCarbonEvent& e, const char (&name)[5]) {
  PPx::CFString value;
  if (e.GetParameter(FourCC(name), typeCFStringRef, value) != noErr) return "<none>";
  return value.GetUtf8();
}

class ToolbarTest : public lt::test::DocumentAppFixture {
 protected:
  // A failed ASSERT here keeps the test body from running, so the bodies use toolbar without
  // checking it again.
  void SetUp() override {
    DocumentAppFixture::SetUp();
    MyDocument* d = app->DoNewCommand();
    ASSERT_TRUE(d);
    main = d->GetMainframe();
    toolbar = GetWindowToolbar(main->GetSysWindow());
    ASSERT_TRUE(toolbar);
  }
  GtkToolItem* Item(const char* name) { return FindToolbarItem(toolbar, Id(name)); }
  // Reads the item's own flag and not the effective state, so an insensitive parent cannot make an
  // enabled item look disabled.
  bool Enabled(const char* name) { return gtk_widget_get_sensitive(GTK_WIDGET(Item(name))); }
  // Sends the event directly instead of posting it, so the item's state can be checked on the very
  // next line. The result must be noErr for identifiers the toolbar does not hold as well.
  void SendQltb(const std::string& id, std::uint32_t kind) {
    PPx::SysCarbonEvent e(kEventClassToolbar, kind);
    e.SetParameter(kEventParamToolbarItem, typeCFStringRef, PPx::CFString::FromUtf8(id));
    EXPECT_EQ(lt::gfx::GetWindowEventTarget(main->GetSysWindow())->SendEvent(e), noErr);
  }

  CMainframe* main = nullptr;
  GtkToolbar* toolbar = nullptr;
};

TEST_F(ToolbarTest, BookWindowShowsItsNineItemsWithThePageButtonsDisabled) {
  std::vector<std::string> shown;
  for (int i = 0; i < gtk_toolbar_get_n_items(toolbar); ++i)
    shown.push_back(GetToolbarItemIdentifier(gtk_toolbar_get_nth_item(toolbar, i)));
  std::vector<std::string> defaults;
  GetToolbarDefaultItems(defaults, kToolbarKindMainframe);
  EXPECT_EQ(shown, defaults);
  // Pins the count separately, since the comparison above would still hold if an item vanished
  // from both the list and the toolbar.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[5], kToolbarSeparator);
  EXPECT_EQ(shown[6], Id("addrbox"));
  for (const char* n : {"prev", "next", "back", "refh", "ctrf"}) EXPECT_FALSE(Enabled(n)) << n;
  EXPECT_TRUE(Enabled("addrbox"));
  EXPECT_TRUE(Enabled("findbox"));
  // The toolbar sits between the menu bar and the book.
  GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(toolbar));
  // The list is new but the widgets in it are borrowed, so only the list is freed.
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  EXPECT_EQ(g_list_index(children, toolbar), 1);
  g_list_free(children);
}

TEST_F(ToolbarTest, QltbEnablesAndDisablesOnlyTheExactIdentifier) {
  SendQltb(Id("back"), kToolbarDisable);
  // The repeat checks that disabling an item twice leaves it disabled and is no toggle.
  SendQltb(Id("back"), kToolbarDisable);
  EXPECT_FALSE(Enabled("back"));
  SendQltb(Id("back"), kToolbarEnable);
  EXPECT_TRUE(Enabled("back"));
  // Identifiers the toolbar does not hold change nothing.
  for (const std::string& other :
       {Id("bac"), Id("back "), Id("BACK"), std::string("back"), Id("help")}) {
    // Enable comes before disable on purpose: a match that ignored case or accepted a prefix would
    // finish by switching "back" off, and the check after the loop would see it.
    SendQltb(other, kToolbarEnable);
    SendQltb(other, kToolbarDisable);
  }
  EXPECT_TRUE(Enabled("back"));
  for (const char* n : {"prev", "next", "refh", "ctrf"}) EXPECT_FALSE(Enabled(n)) << n;
  EXPECT_TRUE(Enabled("addrbox"));
}

TEST_F(ToolbarTest, PageButtonsSendTheirRequestToTheBookView) {
  std::vector<std::uint32_t> kinds;
  main->GetFlipView()->InstallHandler({{kEventClassFlipview, 1},
                                       {kEventClassFlipview, 2},
                                       {kEventClassFlipview, 3},
                                       {kEventClassFlipview, 4},
                                       {kEventClassFlipview, 11}},
                                      [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                                        // Runs inside the click, so the kinds are complete when
                                        // the loop ends and no wait is needed.
                                        kinds.push_back(e.GetKind());
                                        return noErr;
                                      });
  for (const char* n : {"prev", "next", "back", "refh", "ctrf"}) {
    // The page buttons start out disabled, so each is enabled before it is clicked.
    SendQltb(Id(n), kToolbarEnable);
    gtk_widget_show_all(GTK_WIDGET(main->GetSysWindow()));
    // A tool button is only a container; the button that takes the click is its single child.
    GtkWidget* button = gtk_bin_get_child(GTK_BIN(Item(n)));
    ASSERT_TRUE(GTK_IS_BUTTON(button)) << n;
    gtk_button_clicked(GTK_BUTTON(button));
  }
  // The kinds follow the order of the names, not of the numbers: "prev" sends 2, "next" 1, "back"
  // 3, "refh" 4 and "ctrf" 11.
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{2, 1, 3, 4, 11}));
}

TEST_F(ToolbarTest, ReturnInTheAddressBoxPostsTheOpenEvenWhenEmpty) {
  // Must be in place before the first "activate", or the events could reach the main window's
  // handlers.
  PostedEvents posted(kEventClassMainframe);
  GtkEntry* entry = GetToolbarEntry(Item("addrbox"));
  ASSERT_TRUE(entry);
  g_signal_emit_by_name(entry, "activate");
  gtk_entry_set_text(entry, " /books/tale.opz");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return posted.events.size() == 2; }));
  for (const auto& e : posted.events) {
    EXPECT_EQ(e.GetKind(), kMainframeOpenBook);
    PPx::TargetRef target;
    ASSERT_EQ(e.GetParameter(kEventParamPostTarget, typeEventTargetRef, target), noErr);
    // The cast yields the address of the EventTarget base, the pointer type the parameter holds.
    EXPECT_EQ(target.Get(), static_cast<PPx::EventTarget*>(main));
  }
  EXPECT_EQ(Text(posted.events[0], "fpat"), "");
  // The leading space survives: the text is posted as typed, without trimming.
  EXPECT_EQ(Text(posted.events[1], "fpat"), " /books/tale.opz");
}

TEST_F(ToolbarTest, SearchMenuKeepsTheScopeExclusiveAndReturnPostsTheMarkedOptions) {
  GtkToolItem* findbox = Item("findbox");
  GtkMenu* menu = GetFindBoxMenu(findbox);
  ASSERT_TRUE(menu);
  GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
  std::vector<GtkCheckMenuItem*> items;
  for (GList* l = list; l; l = l->next) items.push_back(GTK_CHECK_MENU_ITEM(l->data));
  g_list_free(list);
  ASSERT_EQ(items.size(), 4u);
  // One character per item in menu order, 'x' for marked, so "x--x" means the first and the last
  // are marked.
  auto marks = [&] {
    std::string m;
    for (auto* i : items) m += gtk_check_menu_item_get_active(i) ? 'x' : '-';
    return m;
  };
  EXPECT_EQ(marks(), "x---");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));  // "Search Current Pages"
  EXPECT_EQ(marks(), "-x--");
  // Choosing the marked scope again switches to the other one instead of clearing both, so exactly
  // one of the first two items stays marked.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
  EXPECT_EQ(marks(), "x---");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));  // the marked "All" gives way too
  EXPECT_EQ(marks(), "-x--");
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));  // "Match Case"
  EXPECT_EQ(marks(), "x--x");

  PostedEvents posted(kEventClassMainframe);
  GtkEntry* entry = GetToolbarEntry(findbox);
  gtk_entry_set_text(entry, "whale");
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !posted.events.empty(); }));
  const auto& e = posted.events[0];
  EXPECT_EQ(e.GetKind(), 47u);
  EXPECT_EQ(Text(e, "FSPT"), "All");
  EXPECT_EQ(Text(e, "FSOT"), "MatchCase");
  // The menu stands at "x--x" here. With the third item unmarked, this parameter is absent and not
  // merely empty.
  EXPECT_EQ(Text(e, "FSOO"), "<none>");
  EXPECT_EQ(Text(e, "FSKW"), "whale");
}

TEST_F(ToolbarTest, AClickOnTheFindBoxsIconOpensItsMenu) {
  GtkWindow* window = main->GetSysWindow();
  gtk_widget_show(GTK_WIDGET(window));
  GtkToolItem* findbox = Item("findbox");
  auto* entry = GTK_WIDGET(GetToolbarEntry(findbox));
  GtkWidget* menu = GTK_WIDGET(GetFindBoxMenu(findbox));
  // The positions below are only meaningful once the entry is mapped.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(entry); }));
  GdkRectangle icon{}, at{};
  gtk_entry_get_icon_area(GTK_ENTRY(entry), GTK_ENTRY_ICON_PRIMARY, &icon);
  gtk_widget_get_allocation(entry, &at);
  ASSERT_GT(icon.width, 0);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(entry), &ox, &oy);
  // Adds up the window's origin on the screen, the entry's place in that window, the icon's place
  // in the entry and half the icon's size. With an origin of 100, an entry at 300 and a 16 pixel
  // icon at 4, x is 100 + 300 + 4 + 8 = 412.
  const int x = ox + at.x + icon.x + icon.width / 2, y = oy + at.y + icon.y + icon.height / 2;
  // The entry takes a press as the icon's only in the icon's own input
  // window, which it places after it is mapped; until then a click there
  // reaches the toolbar.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return lt::test::WidgetAt(window, x, y) == entry; }));
  EXPECT_TRUE(lt::test::PopsUp(menu, [&] { lt::test::ClickAt(window, x, y); }));
  // An open menu keeps the pointer grabbed, so it is closed before the test ends.
  gtk_menu_popdown(GTK_MENU(menu));
}

TEST_F(ToolbarTest, HideToolbarCommandTogglesItAndRetitlesTheItem) {
  GtkWidget* item = gtk_menu_item_new_with_label("x");
  // The item has no parent to own it; sinking its floating reference makes the test the owner
  // until the unref at the end.
  g_object_ref_sink(item);
  // Asks the main window to update the item for the command and returns the resulting label. The
  // starting label "x" shows that the title really comes from the handler.
  auto status = [&] {
    PPx::SysCarbonEvent e(kEventClassCommand, kEventCommandUpdateStatus);
    e.SetParameter(kEventParamCommandID, typeCommandID, FourCC("HdTb"));
    e.SetParameter(kEventParamMenuItem, typeMenuItem, item);
    EXPECT_EQ(main->SendEvent(e), noErr);
    return std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  };
  EXPECT_EQ(status(), "Hide _Toolbar");
  // The underscore marks the mnemonic. An item made with a plain label would show it literally, so
  // the handler has to turn this on along with the title.
  EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(item)));
  EXPECT_TRUE(gtk_widget_get_sensitive(item));
  PPx::EventUtils::SendCommandID(FourCC("HdTb"), main);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(toolbar)));
  EXPECT_EQ(status(), "Show _Toolbar");
  PPx::EventUtils::SendCommandID(FourCC("HdTb"), main);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(toolbar)));
  g_object_unref(item);
}

// A zoom window: its own three items, which reach its image view.
class FakeZoomWindow : public IZoomWindowHost {
 public:
  FakeZoomWindow() {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_container_add(GTK_CONTAINER(window), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    // InstallToolbar is given only the window, so this link is what leads from the window back to
    // this host and its image view.
    IZoomWindowHost::Attach(window, this);
    // The handler captures this, so the object must stay where it was built.
    imageView.InstallHandler(
        {{kEventClassZoomWindow, 1}, {kEventClassZoomWindow, 2}, {kEventClassZoomWindow, 3}},
        [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
          kinds.push_back(e.GetKind());
          return noErr;
        });
  }
  // GTK keeps its own reference to a toplevel, so it has to be destroyed explicitly. The members
  // still exist at this point, while the window and its buttons are torn down.
  ~FakeZoomWindow() override { gtk_widget_destroy(GTK_WIDGET(window)); }
  PPx::EventTarget* GetImageViewTarget() override { return &imageView; }

  GtkWindow* window;
  PPx::EventTarget imageView;
  std::vector<std::uint32_t> kinds;
};

TEST(ZoomToolbarTest, ZoomWindowListsItsThreeItemsAndTheToolTogglesAndSendsEachTime) {
  FakeZoomWindow zoom;
  ASSERT_EQ(InstallToolbar(zoom.window, kToolbarKindZoom), noErr);
  EXPECT_NE(InstallToolbar(zoom.window, kToolbarKindZoom), noErr);  // once per window
  GtkToolbar* toolbar = GetWindowToolbar(zoom.window);
  ASSERT_EQ(gtk_toolbar_get_n_items(toolbar), 3);
  EXPECT_EQ(GetToolbarItemIdentifier(gtk_toolbar_get_nth_item(toolbar, 0)), Id("zoomexit"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(gtk_toolbar_get_nth_item(toolbar, i))));

  auto* tool = GTK_TOGGLE_TOOL_BUTTON(FindToolbarItem(toolbar, Id("zoomtool")));
  ASSERT_TRUE(tool);
  GtkWidget* button = gtk_bin_get_child(GTK_BIN(tool));
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_TRUE(gtk_toggle_tool_button_get_active(tool));
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_FALSE(gtk_toggle_tool_button_get_active(tool));
  gtk_button_clicked(
      GTK_BUTTON(gtk_bin_get_child(GTK_BIN(FindToolbarItem(toolbar, Id("zoomprint"))))));
  // Switching the tool on and off sends kind 1 both times; the state is not part of the kind. Kind
  // 2 is listened for but must not appear, and the print button adds the 3.
  EXPECT_EQ(zoom.kinds, (std::vector<std::uint32_t>{1, 1, 3}));
}

TEST(ToolbarListsTest, AllowedItemsAreKeptAsDataAndUnknownKindsListNothing) {
  std::vector<std::string> allowed, none;
  GetToolbarAllowedItems(allowed, kToolbarKindMainframe);
  ASSERT_EQ(allowed.size(), 13u);
  EXPECT_EQ(allowed[0], kToolbarSeparator);
  EXPECT_EQ(allowed[11], Id("help"));
  // The address box is a default item but not an allowed one.
  EXPECT_EQ(std::count(allowed.begin(), allowed.end(), Id("addrbox")), 0);
  GetToolbarAllowedItems(none, FourCC("Else"));
  GetToolbarDefaultItems(none, FourCC("Else"));
  EXPECT_TRUE(none.empty());
  // Only the program's own identifiers make items.
  EXPECT_EQ(CreateToolbarItemForIdentifier(kToolbarSpace, nullptr), nullptr);
  // This name goes through Id like the real ones, yet an unknown name still makes no item.
  EXPECT_EQ(CreateToolbarItemForIdentifier(Id("nothing"), nullptr), nullptr);
}

}  // namespace
