// The book window's menu commands on an open book: the menu bar's and the
// contextual menus' items enabled, disabled and checked as the book's state
// says, what each command asks of the book view, the restricted mode and the
// key equivalents that ask for their item's status first.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileChooser.h"
#include "platform/Menus.h"
#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TocBook.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/pfIndex.h"
#include "viewer/pagetypes/idx/pfToc.h"
#include "viewer/tools/Bookmark.h"

namespace {

using lt::test::CommandCode;
using lt::test::FindCommandItem;
using lt::test::PumpAppUntil;
using lt::test::WritePictureBookFolder;

// Records the bookmark dialogs asked for, opening none.
struct RecordingBookmarkDialogs : IBookmarkDialogs {
  std::vector<int> edited;
  void EditBookmark(CCustomFlipview*, CPage* page, CBookmarkItem*) override {
    edited.push_back(page ? page->getPageNo() : -1);
  }
  void EditStyle(CCustomFlipview*, CBookmarkItem*) override {}
  void BookClosing(CCustomFlipview*) override {}
};

class MenuCommandsTest : public lt::test::BookWindowFixture {
 protected:
  static void SetUpTestSuite() {
    BookWindowFixture::SetUpTestSuite();
    TocInitialization();
    IndexInitialization();
    BookEdgesInitialization();
    ASSERT_TRUE(InitContextMenus());
  }
  static void TearDownTestSuite() {
    BookWindowFixture::TearDownTestSuite();
    for (short id : {300, 301, 302, 304}) lt::gfx::SetContextMenu(id, nullptr);
  }
  void SetUp() override {
    dir = lt::test::MakeTempDir("menus");
    IBookmarkDialogs::Set(&dialogs);
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    ASSERT_TRUE(w->GetMenubar());
    for (short id : {300, 301, 302, 304})
      lt::gfx::SetMenuOwner(lt::gfx::GetContextMenu(id), w->GetSysWindow());
  }
  void TearDown() override {
    lt::gfx::SetSaveChooser({});
    if (View() && recorder) View()->RemoveHandler(recorder);
    EndWindow();
    IBookmarkDialogs::Set(nullptr);
  }

  // Opens the book as OpenBook does and records the requests to the view.
  void Open(const std::string& path, int leftPage = 1) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(path, leftPage));
    // The requests to the book view are recorded, not carried out.
    recorder =
        View()->InstallHandler({{kEventClassFlipview, kFlipviewTurnRight},
                                {kEventClassFlipview, kFlipviewTurnLeft},
                                {kEventClassFlipview, kFlipviewAllCenterfolds},
                                {kEventClassFlipview, kFlipviewLeftCenterfold},
                                {kEventClassFlipview, kFlipviewRightCenterfold},
                                {kEventClassFlipview, kFlipviewPreviewLeft},
                                {kEventClassFlipview, kFlipviewPreviewRight},
                                {kEventClassFlipview, kFlipviewZoom},
                                {kEventClassFlipview, kFlipviewInfoLeft},
                                {kEventClassFlipview, kFlipviewInfoRight},
                                {kEventClassFlipview, kFlipviewToc},
                                {kEventClassFlipview, kFlipviewIndex}},
                               [this](PPx::EventHandlerCall& call, PPx::SysCarbonEvent& e) {
                                 sent.push_back(e.GetKind());
                                 if (e.GetKind() == kFlipviewZoom)
                                   e.GetParameter(kEventParamMouseLocation, typeHIPoint, zoomAt);
                                 call.EndHere();
                                 return noErr;
                               });
  }
  // The item of command in the menu bar (menu 0) or in menu.
  GtkWidget* Item(const char* command, short menu = 0) {
    GtkWidget* root = w->GetMenubar();
    if (menu >= 300) root = GTK_WIDGET(lt::gfx::GetContextMenu(menu));
    GtkWidget* item = FindCommandItem(root, command, menu);
    if (!item) {
      for (short id : {300, 301, 302, 304})
        if ((item = FindCommandItem(GTK_WIDGET(lt::gfx::GetContextMenu(id)), command, menu))) break;
    }
    EXPECT_TRUE(item) << command << " in menu " << menu;
    return item;
  }
  // The item's state after its status request; keep leaves its state as it
  // was, else it starts enabled.
  bool Enabled(GtkWidget* item, bool keep = false) {
    if (!item) return false;
    if (!keep) gtk_widget_set_sensitive(item, TRUE);
    // The item is named "cmd:" and its command.
    EXPECT_EQ(UpdateStatus(CommandCode(gtk_widget_get_name(item) + 4), item), noErr)
        << gtk_widget_get_name(item);
    return gtk_widget_get_sensitive(item);
  }
  bool Enabled(const char* command, short menu = 0) { return Enabled(Item(command, menu)); }
  bool Checked(GtkWidget* item) {
    Enabled(item, true);
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  }
  static CGPoint Centre(const Rect& r) {
    return CGPoint{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
  }
  void PopupOnPage(bool left) {
    ContextClick(Centre(left ? View()->getGeometry().leftPage : View()->getGeometry().rightPage));
  }
  bool HasMark(int page) { return Doc()->GetContent(page)->Attribute()->getBookmark() != nullptr; }

  RecordingBookmarkDialogs dialogs;
  std::string dir;
  PPx::EventTarget::HandlerId recorder = 0;
  std::vector<std::uint32_t> sent;
  CGPoint zoomAt{};
};

TEST_F(MenuCommandsTest, RestrictedModePassesQuitAndNewOnly) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  w->SetCmdHandlers(true);
  GtkWidget* next = Item("FTRi");
  gtk_menu_item_activate(GTK_MENU_ITEM(next));
  EXPECT_TRUE(sent.empty()) << "FTRi from the menu is swallowed";
  EXPECT_FALSE(Enabled(next));
  EXPECT_FALSE(Enabled("FTRi", 300)) << "and in the contextual menu";
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("new ")));
  EXPECT_EQ(app->GetDocumentCount(), 2) << "'new ' made a window";
  app->GetDocumentAt(1)->CloseDocument();

  w->SetCmdHandlers(false);
  gtk_menu_item_activate(GTK_MENU_ITEM(next));
  EXPECT_EQ(sent, std::vector<std::uint32_t>{kFlipviewTurnRight});
  EXPECT_TRUE(Enabled(next));

  // Quit reaches the application's own handler, which closes the window.
  w->SetCmdHandlers(true);
  EXPECT_TRUE(Enabled(Item("quit")));
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("quit")));
  EXPECT_TRUE(app->IsQuitting());
  EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
  w = nullptr;
}

// The contextual menus are shared by every window: an item a restricted
// moment disabled is offered again the next time the menu shows.
TEST_F(MenuCommandsTest, ContextualItemsStartEnabledAtEachShowing) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  GtkWidget* menu = GTK_WIDGET(lt::gfx::GetContextMenu(300));
  GtkWidget* sound = Item("Pefs", 300);
  w->SetCmdHandlers(true);
  g_signal_emit_by_name(menu, "show");
  EXPECT_FALSE(gtk_widget_get_sensitive(sound));
  gtk_widget_hide(menu);
  w->SetCmdHandlers(false);
  g_signal_emit_by_name(menu, "show");
  EXPECT_TRUE(gtk_widget_get_sensitive(sound));
  gtk_widget_hide(menu);
}

// Navigation follows the spread, alike in the menu bar and in menus 230 and
// 300; the generated pages' items need a book that has them.
TEST_F(MenuCommandsTest, NavigationFollowsTheSpread) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  struct Case {
    int spread;
    bool previous, next, front, back, first;
  } cases[] = {
      {0, false, true, false, true, true},  // the front cover alone, on the right
      {3, true, true, true, true, true},
      {7, true, false, true, false, true},  // the back cover alone, on the left
      {1, true, true, true, true, false},   // the first ordinary page faces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    Show(c.spread);
    for (short menu : {short(0), short(230), short(300)}) {
      SCOPED_TRACE(menu);
      EXPECT_EQ(c.previous, Enabled("FTLe", menu));
      EXPECT_EQ(c.next, Enabled("FTRi", menu));
      EXPECT_EQ(c.front, Enabled("FTFC", menu));
      EXPECT_EQ(c.back, Enabled("FTBC", menu));
      for (const char* generated : {"FTTC", "FTOv", "FTIx"})
        EXPECT_FALSE(Enabled(generated, menu)) << generated << ": the book has none";
    }
    EXPECT_EQ(c.first, Enabled("Pfp ", 300));
    EXPECT_EQ(c.first, Enabled("Pfp ", 230));
  }
  // VZOM by itself is left to others and asks nothing of the view.
  EXPECT_EQ(Process("VZOM"), eventNotHandledErr);
  EXPECT_TRUE(sent.empty());
}

// The toolbar's page buttons follow the rules of their menu commands: on a
// book's spreads, and in the window an open that failed leaves without a
// book (a book that is gone, a damaged archive), where all are disabled.
TEST_F(MenuCommandsTest, ToolbarPageButtonsFollowTheirMenuCommands) {
  const struct {
    const char* button;
    const char* command;
  } pairs[] = {
      {"prev", "FTLe"}, {"next", "FTRi"}, {"back", "FTBa"}, {"refh", "VRsh"}, {"ctrf", "VCf "}};
  GtkToolbar* toolbar = GetWindowToolbar(w->GetSysWindow());
  ASSERT_TRUE(toolbar);
  auto buttons = [&] {
    std::string states;
    for (const auto& p : pairs) {
      GtkToolItem* item = FindToolbarItem(toolbar, ToolbarItemId(p.button));
      states += item && gtk_widget_get_sensitive(GTK_WIDGET(item)) ? '+' : '-';
    }
    return states;
  };
  auto menus = [&] {
    std::string states;
    for (const auto& p : pairs) states += Enabled(p.command) ? '+' : '-';
    return states;
  };
  Open(WritePictureBookFolder(dir + "/book", 8));
  EXPECT_EQ(buttons(), "+++++") << "the first spread, turned to from the cover";
  EXPECT_EQ(buttons(), menus());
  View()->FlipToPage(7, -1, false, true);
  ASSERT_TRUE(PumpAppUntil([&] { return View()->getLeftPageNo() == 7 && !View()->IsFlipping(); }));
  EXPECT_EQ(buttons(), "+-+++") << "the back cover";
  EXPECT_EQ(buttons(), menus());

  const std::string damaged = dir + "/damaged.opz";
  ASSERT_TRUE(g_file_set_contents(damaged.c_str(), "not an archive", -1, nullptr));
  lt::test::AlertAnswerer alerts;
  for (const std::string& path : {dir + "/gone/book.opf", damaged, dir + "/gone.opz"}) {
    SCOPED_TRACE(path);
    const std::size_t before = alerts.texts.size();
    w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return alerts.texts.size() > before; }))
        << "the open did not fail with a message";
    ASSERT_TRUE(PumpAppUntil([&] { return !View()->IsFlipping(); }));
    EXPECT_EQ(w->GetCurrentBookUrl().GetUtf8(), dir + "/book/book.opf") << "the book stays";
    EXPECT_EQ(buttons(), "+-+++") << "on its back cover";
    EXPECT_EQ(buttons(), menus());
  }
  // A book opened after a failure enables them again.
  Open(WritePictureBookFolder(dir + "/again", 8));
  EXPECT_EQ(buttons(), "+++++");
  EXPECT_EQ(buttons(), menus());
}

TEST_F(MenuCommandsTest, GeneratedPagesAreOfferedWhileTheyDoNotFace) {
  const std::string path = dir + "/toc.opz";
  ASSERT_TRUE(lt::test::WriteTocBookArchive(path, "TocBook"));
  Open(path);  // the contents face on the left
  EXPECT_FALSE(Enabled("FTTC"));
  EXPECT_TRUE(Enabled("FTIx"));
  EXPECT_FALSE(Enabled("FTOv")) << "no overview";
  Show(View()->GetNumberOfPages() - 2);  // the index faces
  EXPECT_TRUE(Enabled("FTTC"));
  EXPECT_FALSE(Enabled("FTIx"));
  EXPECT_TRUE(Enabled("FTTC", 300));
  Process("FTTC");
  EXPECT_EQ(sent, std::vector<std::uint32_t>{kFlipviewToc});
}

// Menu 202's marks follow the book's centerfold setting, and only the view
// not in force is asked for.
TEST_F(MenuCommandsTest, CenterfoldChoicesFollowTheBookSetting) {
  Open(WritePictureBookFolder(dir + "/book", 10, {"", "", "", "", "", "centerfold=\"yes\""}));
  GtkWidget* centerfolds = Item("VCf ", 202);
  GtkWidget* twoPages = Item("VTg ", 202);
  CBookAttributes* book = Doc()->getBookAttribute();
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    book->m_Centerfold = on;
    sent.clear();
    EXPECT_EQ(on, Checked(centerfolds));
    EXPECT_EQ(!on, Checked(twoPages));
    EXPECT_TRUE(gtk_widget_get_sensitive(centerfolds));
    EXPECT_TRUE(sent.empty()) << "setting the marks ran no command";
    Process("VCf ");
    EXPECT_EQ(sent.size(), on ? 0u : 1u) << "'VCf ' does nothing in centerfold view";
    sent.clear();
    Process("VTg ");
    EXPECT_EQ(sent.size(), on ? 1u : 0u);
    if (!sent.empty()) {
      EXPECT_EQ(sent[0], kFlipviewAllCenterfolds);
    }
  }

  // One side: marks by the facing content.
  const int fold = Doc()->GetPageNoOfContent(Doc()->GetContent(5));
  Show(fold);
  IContent *l = nullptr, *r = nullptr;
  View()->GetFacePageContents(l, r);
  ASSERT_TRUE(l && l->Attribute()->getCenterfold());
  EXPECT_TRUE(Checked(Item("VCfL", 203)));
  EXPECT_FALSE(Checked(Item("VTgL", 203)));
  sent.clear();
  Process("VCfL");
  EXPECT_TRUE(sent.empty()) << "already a centerfold";
  Process("VTgL");
  EXPECT_EQ(sent, std::vector<std::uint32_t>{kFlipviewLeftCenterfold});
}

// Contextual page commands by the side of the click: a centerfold on the
// other side answers for it.
TEST_F(MenuCommandsTest, ContextualPageCommandsFollowTheClickedSide) {
  Open(WritePictureBookFolder(dir + "/book", 10, {"", "", "", "", "", "centerfold=\"yes\""}));
  EXPECT_FALSE(w->IsInformationMenuItemEnabled()) << "no contextual click yet";
  sent.clear();
  Process("Pifm");
  Process("Ppap");
  Process("Pcfd");
  EXPECT_TRUE(sent.empty()) << "nothing before the first contextual click";

  Show(3);
  PopupOnPage(true);
  ASSERT_EQ(w->GetPopupLocation(), 1);
  EXPECT_TRUE(w->IsInformationMenuItemEnabled());
  EXPECT_TRUE(Enabled("Pifm", 302));
  EXPECT_TRUE(Enabled("Ppap", 301));
  EXPECT_FALSE(Checked(Item("Pcfd", 302)));
  Process("Pifm");
  Process("Ppap");
  Process("Pcfd");
  PopupOnPage(false);
  ASSERT_EQ(w->GetPopupLocation(), -1);
  Process("Pifm");
  Process("Ppap");
  Process("Pcfd");
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{kFlipviewInfoLeft, kFlipviewPreviewLeft,
                                              kFlipviewLeftCenterfold, kFlipviewInfoRight,
                                              kFlipviewPreviewRight, kFlipviewRightCenterfold}));

  // The centerfold's spread (the centerfold on the left, nothing on the
  // right): a click on the right page acts on the centerfold.
  const int fold = Doc()->GetPageNoOfContent(Doc()->GetContent(5));
  Show(fold);
  IContent *l = nullptr, *r = nullptr;
  View()->GetFacePageContents(l, r);
  ASSERT_TRUE(l && l->Attribute()->getCenterfold());
  EXPECT_TRUE(Checked(Item("Pcfd", 302)));
  sent.clear();
  PopupOnPage(false);
  Process("Pcfd");
  Process("Ppap");
  Process("Pifm");
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{kFlipviewLeftCenterfold, kFlipviewPreviewLeft,
                                              kFlipviewInfoLeft}));

  // Pzoj zooms at the point of the click.
  Show(3);
  PopupOnPage(false);
  sent.clear();
  Process("Pzoj");
  EXPECT_EQ(sent, std::vector<std::uint32_t>{kFlipviewZoom});
  EXPECT_EQ(zoomAt.x, w->GetPopupPoint().x);
  EXPECT_EQ(zoomAt.y, w->GetPopupPoint().y);
}

// A book read from right to left shows its centerfold alone on the right
// side: a click on the left half acts on it.
TEST_F(MenuCommandsTest, ARightCenterfoldAnswersForTheLeftPage) {
  Open(WritePictureBookFolder(dir + "/book", 10, {"", "", "", "", "", "centerfold=\"yes\""},
                              "<meta name=\"standard_direction\" content=\"no\"/>"),
       kAnySpread);
  Show(Doc()->GetPageNoOfContent(Doc()->GetContent(5)));
  IContent *l = nullptr, *r = nullptr;
  View()->GetFacePageContents(l, r);
  ASSERT_TRUE(!l && r && r->Attribute()->getCenterfold());
  PopupOnPage(true);
  EXPECT_EQ(w->GetPopupLocation(), -1);
  EXPECT_TRUE(w->IsInformationMenuItemEnabled());
  EXPECT_TRUE(Enabled("Ppap", 301));
  EXPECT_TRUE(Enabled("Pifm", 302));
  sent.clear();
  Process("Ppap");
  Process("Pifm");
  Process("Pcfd");
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{kFlipviewPreviewRight, kFlipviewInfoRight,
                                              kFlipviewRightCenterfold}));
}

TEST_F(MenuCommandsTest, BookmarkCommandsFollowTheFacingPages) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  Mark(1, "One");
  Show(1);
  struct Case {
    const char* command;
    short menu;
    bool enabled;
  } cases[] = {
      {"BALF", 240, false}, {"BART", 240, true},  {"BELF", 241, true}, {"BERT", 241, false},
      {"BRLF", 242, true},  {"BRRT", 242, false}, {"BDBS", 136, true}, {"BCAL", 136, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.enabled, Enabled(c.command, c.menu)) << c.command;
  // The contextual ones by the side of the click.
  PopupOnPage(false);
  EXPECT_TRUE(Enabled("PBMA", 231));
  EXPECT_FALSE(Enabled("PBMR", 231));
  PopupOnPage(true);
  EXPECT_FALSE(Enabled("PBMA", 231));
  EXPECT_TRUE(Enabled("PBMR", 231));
  Process("PBMR");
  EXPECT_FALSE(HasMark(1));
  Process("BRLF");  // nothing left to remove: nothing happens
  EXPECT_FALSE(Enabled("BCAL", 136)) << "no bookmark left";
  EXPECT_TRUE(dialogs.edited.empty());
  Process("BART");
  EXPECT_EQ(dialogs.edited, std::vector<int>{2});
}

// PBRM and PBET act on the tab under the contextual click, on its side.
TEST_F(MenuCommandsTest, TabCommandsActOnTheTabUnderTheClick) {
  Open(WritePictureBookFolder(dir + "/book", 12));
  Mark(2, "Two");
  Mark(9, "Nine");
  Show(5);
  View()->DrawBookmark();
  auto* tabs = dynamic_cast<CBookmark*>(View()->getBookmark());
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const int page = tabs->GetTab(i)->getPageNumber();
    SCOPED_TRACE(page);
    ContextClick(Centre(tabs->GetTab(i)->getRect()));
    EXPECT_EQ(w->GetPopupLocation(), page < 5 ? 2 : -2);
    EXPECT_TRUE(Enabled("PBET", 304));
    dialogs.edited.clear();
    Process("PBET");
    EXPECT_EQ(dialogs.edited, std::vector<int>{page});
  }
  ContextClick(Centre(tabs->GetTab(1)->getRect()));
  const int page = tabs->GetTab(1)->getPageNumber();
  Process("PBRM");
  EXPECT_FALSE(HasMark(page));
  EXPECT_TRUE(HasMark(page == 2 ? 9 : 2)) << "the other tab stays";
}

// A key equivalent asks for its item's status first: a disabled command
// does not run from its shortcut.
TEST_F(MenuCommandsTest, ShortcutsRunOnlyEnabledCommands) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  GObject* window = G_OBJECT(w->GetSysWindow());
  EXPECT_TRUE(gtk_accel_groups_activate(window, GDK_KEY_Page_Down, GdkModifierType(0)));
  EXPECT_EQ(sent, std::vector<std::uint32_t>{kFlipviewTurnRight});
  Show(7);
  GtkWidget* next = Item("FTRi");
  gtk_widget_set_sensitive(next, TRUE);  // as the menu last showed it
  sent.clear();
  EXPECT_FALSE(gtk_accel_groups_activate(window, GDK_KEY_Page_Down, GdkModifierType(0)));
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(gtk_widget_get_sensitive(next));

  // The flip mask going asks the menu bar again.
  gtk_widget_set_sensitive(next, TRUE);
  w->InvalidateMenuEnabling();
  EXPECT_FALSE(gtk_widget_get_sensitive(next));
}

// Psas saves the picture under the click where the reader chooses.
TEST_F(MenuCommandsTest, SavePictureWritesThePictureUnderTheClick) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  std::vector<std::string> suggested;
  OSStatus answer = userCanceledErr;
  lt::gfx::SetSaveChooser([&](const std::string& name, WindowRef, lt::gfx::SaveChoice* choice) {
    suggested.push_back(name);
    choice->folder = dir;
    choice->name = "saved.png";
    return answer;
  });
  Process("Psas");
  EXPECT_TRUE(suggested.empty()) << "no contextual click: nothing";
  Show(3);
  PopupOnPage(false);
  Process("Psas");
  ASSERT_EQ(suggested, std::vector<std::string>{"p4.png"});
  struct stat st {};
  EXPECT_NE(stat((dir + "/saved.png").c_str(), &st), 0) << "cancelled: nothing written";
  answer = noErr;
  Process("Psas");
  GdkPixbuf* saved = gdk_pixbuf_new_from_file((dir + "/saved.png").c_str(), nullptr);
  ASSERT_TRUE(saved);
  const guchar* px = gdk_pixbuf_get_pixels(saved) +
                     gdk_pixbuf_get_height(saved) / 2 * gdk_pixbuf_get_rowstride(saved) +
                     gdk_pixbuf_get_width(saved) / 2 * gdk_pixbuf_get_n_channels(saved);
  EXPECT_EQ((std::uint32_t(px[0]) << 16) | (px[1] << 8) | px[2], lt::test::ImageBookColour(4))
      << gdk_pixbuf_get_width(saved) << "x" << gdk_pixbuf_get_height(saved);
  g_object_unref(saved);
}

// A save that fails says so and leaves nothing behind; one whose window
// changed book or closed while the dialog was up writes nothing.
TEST_F(MenuCommandsTest, SavePictureFailsSafely) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  const std::string other = WritePictureBookFolder(dir + "/other", 6);
  const std::string target = lt::test::MakeTempDir("saved");
  // A folder where the file would go: the picture cannot be put there.
  mkdir((target + "/taken.png").c_str(), 0700);
  lt::test::WriteAll(target + "/taken.png/inside", "kept");
  std::function<void()> meanwhile;
  std::string name;
  lt::gfx::SetSaveChooser([&](const std::string&, WindowRef, lt::gfx::SaveChoice* choice) {
    if (meanwhile) meanwhile();
    choice->folder = target;
    choice->name = name;
    return OSStatus(noErr);
  });
  auto entries = [&] {
    std::vector<std::string> names;
    GDir* d = g_dir_open(target.c_str(), 0, nullptr);
    while (const char* n = d ? g_dir_read_name(d) : nullptr) names.push_back(n);
    if (d) g_dir_close(d);
    return names;
  };
  lt::test::AlertAnswerer alerts;
  Show(3);

  name = "taken.png";
  PopupOnPage(false);
  Process("Psas");
  ASSERT_TRUE(PumpAppUntil([&] { return !alerts.texts.empty(); }));
  EXPECT_EQ(alerts.texts,
            std::vector<std::string>{GetStringFromResource(2343, 1, false).GetUtf8()});
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.png"}) << "no partial file";
  EXPECT_EQ(lt::test::ReadAll(target + "/taken.png/inside"), "kept");

  // Another book opened into the window while the dialog is up.
  name = "replaced.png";
  meanwhile = [&] {
    w->OpenExistingFile(PPx::CFString::FromUtf8(other), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] {
      return w->GetCurrentBookUrl().GetUtf8() == other && View() && !View()->IsFlipping();
    }));
  };
  Show(3);
  PopupOnPage(false);
  Process("Psas");
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.png"});

  // The window closed meanwhile.
  meanwhile = nullptr;
  ASSERT_TRUE(PumpAppUntil([&] { return !w->IsTimerInstalled() && !View()->IsFlipping(); }));
  Show(3);
  name = "closed.png";
  meanwhile = [&] {
    w->CloseBook(true);
    w->DoWindowClose();
    w = nullptr;
    ASSERT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
  };
  PopupOnPage(false);
  CMainframe* closing = w;
  PPx::SysCarbonEvent save(kEventClassCommand, kEventCommandProcess);
  save.SetParameter(kEventParamCommandID, typeCommandID, CommandCode("Psas"));
  closing->SendEvent(save);
  EXPECT_EQ(entries(), std::vector<std::string>{"taken.png"});
  EXPECT_EQ(alerts.texts.size(), 1u);
}

}  // namespace
