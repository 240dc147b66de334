// A book's own button bar: its width and place (floating at a position code,
// too wide for its window, docked on top), the glue that keeps a docked book
// window under it, presses and 'QLCB' states, and the skin cells it shows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/CFData.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/XML.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace fs = std::filesystem;

namespace {

GdkRectangle WorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

struct Place {
  int x, y, w, h;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Place& p) {
  return o << p.x << "," << p.y << " " << p.w << "x" << p.h;
}
Place PlaceOf(GtkWindow* w) {
  Place p{};
  gtk_window_get_position(w, &p.x, &p.y);
  gtk_window_get_size(w, &p.w, &p.h);
  return p;
}
// Waits until the window stands at that place.
bool WaitForPlace(GtkWindow* w, const Place& want) {
  return lt::test::WaitUntil([&] { return PlaceOf(w) == want; });
}

// The elements that hide every button but close.
const char* kOnlyClose =
    "<zoompage show=\"no\"/><fliptopage show=\"no\"/><printpage show=\"no\"/>"
    "<music show=\"no\"/><move show=\"no\"/><minimize show=\"no\"/><ibutton show=\"no\"/>";

class CustomBtnWinTest : public lt::test::DocumentAppFixture {
 protected:
  void SetUp() override {
    DocumentAppFixture::SetUp();
    MyDocument* d = app->DoNewCommand();
    ASSERT_TRUE(d);
    main = d->GetMainframe();
    book = main->GetSysWindow();
    gtk_widget_show(GTK_WIDGET(book));
    // The book window's requests the bar sends.
    std::vector<EventTypeSpec> kinds;
    for (std::uint32_t k = 7; k <= 35; ++k) kinds.push_back({kEventClassMainframe, k});
    main->InstallHandler(kinds, [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
      sent.push_back(e.GetKind());
      return noErr;
    });
  }
  void TearDown() override {
    bar.reset();
    DocumentAppFixture::TearDown();
  }

  // A customisation with these "customized" children, of a book at location.
  void Customise(const std::string& children, const std::string& location = "/books/tale.opf") {
    const std::string doc =
        "<package><metadata/><manifest/><spine/><extension>"
        "<customized allow=\"yes\">" +
        children + "</customized></extension></package>";
    CXML xml;
    ASSERT_TRUE(xml.OpenData(PPx::CFData(doc), "", ""));
    custom = std::make_unique<CBookCustomization>();
    custom->setBookLocation(PPx::CFString::FromUtf8(location));
    custom->ParsePackage(xml, PPx::CFString::FromUtf8(location));
  }
  void MakeBar() {
    bar.reset(CCustomBtnWin::GetANewWindow());
    ASSERT_TRUE(bar);
    bar->SetupButtons(custom.get(), book);
    bar->Show();
  }
  // Presses a button in its middle.
  void Press(long number) {
    GtkWidget* b = bar->GetButtonByID(number);
    ASSERT_TRUE(b);
    GtkAllocation a;
    gtk_widget_get_allocation(b, &a);
    bar->DoMouseDown(CGPoint{a.x + a.width / 2.0, a.y + a.height / 2.0});
  }
  bool Enabled(long number) { return gtk_widget_get_sensitive(bar->GetButtonByID(number)); }
  void Qlcb(std::uint32_t kind) {
    PPx::SysCarbonEvent e(kEventClassCustomBtn, kind);
    EXPECT_EQ(bar->SendEvent(e), eventNotHandledErr);  // others still see it
  }
  CBookAttributes* Attributes() { return main->GetOpf()->getFlipdoc()->getBookAttribute(); }
  bool WaitAllocated(long number, int width) {
    return lt::test::WaitUntil([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(bar->GetButtonByID(number), &a);
      return a.width == width;
    });
  }

  CMainframe* main = nullptr;
  GtkWindow* book = nullptr;
  std::unique_ptr<CBookCustomization> custom;
  std::unique_ptr<CCustomBtnWin> bar;
  std::vector<std::uint32_t> sent;
};

TEST_F(CustomBtnWinTest, OneButtonBarFloatsAtItsPositionCode) {
  const GdkRectangle area = WorkArea();
  struct Case {
    const char* position;  // the attribute value
    int x, y;
  } cases[] = {
      // code 4: bottom, centre
      {"7", area.x + (area.width - 21) / 2, area.y + area.height - 21},
      // code 8: left edge, middle
      {"3", area.x, area.y + (area.height - 21) / 2},
  };
  for (const Case& c : cases) {
    Customise(std::string(kOnlyClose) + "<toolbar float=\"yes\" size=\"0\" position=\"" +
              c.position + "\"/>");
    MakeBar();
    EXPECT_TRUE(bar->IsFloating());
    EXPECT_TRUE(WaitForPlace(bar->GetSysWindow(), Place{c.x, c.y, 21, 21}))
        << c.position << ": " << PlaceOf(bar->GetSysWindow());
    EXPECT_TRUE(gtk_widget_get_visible(bar->GetButtonByID(129)));
    EXPECT_FALSE(gtk_widget_get_visible(bar->GetButtonByID(101)));
    // Floating by choice leaves the book window resizable; its toolbar hides.
    EXPECT_TRUE(gtk_window_get_resizable(book));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(GetWindowToolbar(book))));
    EXPECT_FALSE(bar->IsTimerInstalled());
  }
  bar.reset();
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(GetWindowToolbar(book))));
}

TEST_F(CustomBtnWinTest, BarWiderThanItsWindowFloatsAndTheWindowStopsResizing) {
  gtk_window_resize(book, 400, 300);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return PlaceOf(book).w == 400; }));
  // Eleven buttons of 40 pixels: 440 wide.
  Customise("<toolbar float=\"no\" size=\"2\"/>");
  MakeBar();
  EXPECT_TRUE(bar->IsFloating());
  EXPECT_FALSE(gtk_window_get_resizable(book));
  EXPECT_TRUE(lt::test::WaitUntil([&] { return PlaceOf(bar->GetSysWindow()).w == 440; }));
  bar.reset();
  EXPECT_TRUE(gtk_window_get_resizable(book));
}

TEST_F(CustomBtnWinTest, DockedBarAtTheTopTakesTheCornerAndHoldsItsWindowBelow) {
  const GdkRectangle area = WorkArea();
  // The book window fills the work area, so the bar cannot go above it.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return PlaceOf(book).y == area.y; }));
  const Place before = PlaceOf(book);
  Customise(std::string(kOnlyClose) + "<toolbar float=\"no\" size=\"1\"/>");
  MakeBar();
  EXPECT_FALSE(bar->IsFloating());
  EXPECT_FALSE(gtk_window_get_resizable(book));
  EXPECT_TRUE(WaitForPlace(bar->GetSysWindow(), Place{area.x, area.y, 28, 30}))
      << PlaceOf(bar->GetSysWindow());
  const Place below{area.x, area.y + 30, before.w, std::min(before.h, area.height - 30)};
  EXPECT_TRUE(WaitForPlace(book, below)) << PlaceOf(book);
  // Moved away, the book window comes back under the bar.
  gtk_window_move(book, area.x + 50, area.y + 80);
  EXPECT_TRUE(lt::test::WaitUntil([&] {
    Place p = PlaceOf(book);
    return p.x == area.x && p.y == area.y + 30;
  })) << PlaceOf(book);
  // At rest the glue timer stops.
  EXPECT_TRUE(lt::test::WaitUntil([&] { return !bar->IsTimerInstalled(); }));
}

TEST_F(CustomBtnWinTest, DockedBarSitsOnTopOfAWindowWithRoomAbove) {
  gtk_window_resize(book, 500, 400);
  const GdkRectangle area = WorkArea();
  gtk_window_move(book, area.x + 100, area.y + 200);
  ASSERT_TRUE(WaitForPlace(book, Place{area.x + 100, area.y + 200, 500, 400}));
  Customise(std::string(kOnlyClose) + "<toolbar float=\"no\" size=\"0\"/>");
  MakeBar();
  EXPECT_TRUE(WaitForPlace(bar->GetSysWindow(), Place{area.x + 100, area.y + 200 - 21, 21, 21}))
      << PlaceOf(bar->GetSysWindow());
  EXPECT_TRUE(WaitForPlace(book, Place{area.x + 100, area.y + 200, 500, 400})) << PlaceOf(book);
}

TEST_F(CustomBtnWinTest, MusicOffAtSetupShowsTheDisabledCell) {
  Attributes()->m_BackgroundMusicOn = false;
  Attributes()->m_FlippingSound = true;
  Customise("<flipsnd show=\"yes\"/><toolbar float=\"yes\" size=\"0\"/>");
  MakeBar();
  EXPECT_FALSE(Enabled(115));
  EXPECT_EQ(bar->GetButtonCell(115), kCustomBtnOff);
  EXPECT_TRUE(Enabled(116));
  EXPECT_EQ(bar->GetButtonCell(116), kCustomBtnOn);
  Qlcb(11);
  EXPECT_EQ(bar->GetButtonCell(115), kCustomBtnOn);
  Qlcb(12);
  EXPECT_EQ(bar->GetButtonCell(116), kCustomBtnOff);
  // The default skin's small cells are 17 pixels square.
  GtkWidget* image = gtk_bin_get_child(GTK_BIN(bar->GetButtonByID(129)));
  GdkPixbuf* cell = gtk_image_get_pixbuf(GTK_IMAGE(image));
  ASSERT_TRUE(cell);
  EXPECT_EQ(gdk_pixbuf_get_width(cell), 17);
  EXPECT_EQ(gdk_pixbuf_get_height(cell), 17);
}

TEST_F(CustomBtnWinTest, PressesSendTheirRequestOnlyWhenEnabledAndInFront) {
  Customise(
      "<fliptocover show=\"yes\"/><bookmark show=\"yes\"/><toolbar float=\"yes\" size=\"1\"/>");
  MakeBar();
  ASSERT_TRUE(WaitAllocated(129, 28));
  bar->Select();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return gtk_window_is_active(bar->GetSysWindow()); }));
  Press(101);
  Press(129);
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{7, 35}));
  sent.clear();
  // No left page: the left zoom, flip, print and bookmark buttons do nothing.
  Qlcb(1);
  for (long n : {101, 103, 113, 111}) {
    EXPECT_FALSE(Enabled(n)) << n;
    Press(n);
  }
  EXPECT_TRUE(sent.empty());
  Qlcb(5);
  EXPECT_FALSE(Enabled(107));
  EXPECT_TRUE(Enabled(108));
  // A gap beyond the last button does nothing.
  bar->DoMouseDown(CGPoint{5000, 5});
  EXPECT_TRUE(sent.empty());

  // Not in front: only the page-turn buttons act.
  main->Select();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !gtk_window_is_active(bar->GetSysWindow()); }));
  Press(102);
  Press(108);
  Press(104);
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{10}));
}

TEST_F(CustomBtnWinTest, BookSkinsOverrideTheDefaultAndOddStripsAreRefused) {
  Customise(
      "<zoompage show=\"yes\"/><fliptopage show=\"yes\"/><printpage show=\"no\"/>"
      "<music show=\"yes\"/><move show=\"no\"/><minimize show=\"no\"/><ibutton show=\"no\"/>"
      "<toolbar graphics=\"yes\" float=\"yes\" size=\"0\"/>",
      "/books/skinned.opf");
  const std::string skins = custom->GetSkinsDir(false).GetUtf8();
  fs::create_directories(skins);
  // A strip 20 high has no cells: refused, the default skin's serves.
  ASSERT_TRUE(lt::test::WriteSolidPicture(skins + "CloseSmall.bmp", 40, 20, 0x336699));
  // A 1 KB strip that claims 20000 x 20000: refused before it is decoded.
  ASSERT_TRUE(lt::test::WriteRle8Bmp(skins + "ZoomLSmall.bmp", 20000, 20000));
  // A damaged image: the button is blank but works.
  std::ofstream(skins + "FlipLSmall.bmp") << "BM not a picture";
  Attributes()->m_BackgroundMusicOn = true;
  // A strip of the right height, two cells only.
  ASSERT_TRUE(lt::test::WriteSolidPicture(skins + "MusicSmall.bmp", 34, 17, 0x996633));
  MakeBar();
  for (long number : {129L, 101L}) {
    SCOPED_TRACE(number);
    GdkPixbuf* cell =
        gtk_image_get_pixbuf(GTK_IMAGE(gtk_bin_get_child(GTK_BIN(bar->GetButtonByID(number)))));
    ASSERT_TRUE(cell);
    EXPECT_EQ(gdk_pixbuf_get_width(cell), 17) << "the default skin's cell";
    EXPECT_EQ(gdk_pixbuf_get_height(cell), 17);
    const guchar* p = gdk_pixbuf_get_pixels(cell) + 8 * gdk_pixbuf_get_rowstride(cell) +
                      8 * gdk_pixbuf_get_n_channels(cell);
    EXPECT_NE((std::uint32_t(p[0]) << 16) | (p[1] << 8) | p[2], 0x336699u);
  }
  EXPECT_EQ(bar->GetButtonCell(103), -1);
  // FlipR has no own image: the default one.
  EXPECT_EQ(bar->GetButtonCell(104), kCustomBtnOn);
  // Cell 2 lies past the strip's end: blank, nothing read beyond it.
  Qlcb(10);
  EXPECT_EQ(bar->GetButtonCell(115), -1);
  Qlcb(11);
  EXPECT_EQ(bar->GetButtonCell(115), kCustomBtnOn);
  // The bar stays one row of 21-pixel buttons.
  int width = 0, height = 0;
  gtk_window_get_size(bar->GetSysWindow(), &width, &height);
  EXPECT_EQ(height, 21);
  EXPECT_LT(width, 21 * 30);

  ASSERT_TRUE(WaitAllocated(103, 21));
  Press(103);  // the page turns work whether or not the bar is in front
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{9}));
  EXPECT_EQ(CCustomBtnWin::CellWidth(17), 17);
  EXPECT_EQ(CCustomBtnWin::CellWidth(30), 28);
  EXPECT_EQ(CCustomBtnWin::CellWidth(42), 40);
  EXPECT_TRUE(CCustomBtnWin::IsStripSize(51, 17));
  for (auto [w, h] : {std::pair{40, 20}, {0, 17}, {20000, 20000}, {17 * 33, 17}})
    EXPECT_FALSE(CCustomBtnWin::IsStripSize(w, h)) << w << "x" << h;
}

// The page tests behind 'QLCB' 2 and 4, on the cover spread of a real book
// (no left page, the first page on the right).
class CustomBtnWinPagesTest : public CustomBtnWinTest {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
};

TEST_F(CustomBtnWinPagesTest, CenterfoldKeepsPrintOffAndHtmlWithoutPreviewKeepsZoomOff) {
  const std::string path = lt::test::MakeTempDir("btnpages") + "/pages.opz";
  lt::test::WriteImageBookArchive(path, "pages", 4, 300, 400);
  main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  IContent* left = nullptr;
  IContent* right = nullptr;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    main->GetFlipView()->GetFacePageContents(left, right);
    return right != nullptr;
  }));
  ASSERT_FALSE(left);
  CContentUrl* url = dynamic_cast<CContent*>(right)->GetContentUrl();
  auto* attributes = dynamic_cast<CContentAttributes*>(right->Attribute());
  ASSERT_TRUE(url && attributes);
  const PPx::CFString picture = url->GetUrl();
  Customise("<zoompage show=\"yes\"/><printpage show=\"yes\"/><toolbar float=\"yes\"/>");
  MakeBar();

  Qlcb(4);
  EXPECT_TRUE(Enabled(102));
  EXPECT_TRUE(Enabled(114));
  // A centerfold on the right is not printed on its own.
  attributes->setCenterfold(true);
  Qlcb(4);
  EXPECT_TRUE(Enabled(104));
  EXPECT_FALSE(Enabled(114));
  attributes->setCenterfold(false);
  // An HTML page zooms only when it has a preview.
  url->setUrl("pages/one.html");
  Qlcb(4);
  EXPECT_FALSE(Enabled(102));
  attributes->setPreview("pages/one.jpg");
  Qlcb(4);
  EXPECT_TRUE(Enabled(102));
  attributes->setPreview("");
  url->setUrl(picture);
  // No left page: kind 2 leaves the left zoom and print off.
  Qlcb(2);
  EXPECT_FALSE(Enabled(101));
  EXPECT_FALSE(Enabled(113));
  EXPECT_TRUE(Enabled(103));

  bar.reset();
  main->CloseBook(true);
}

}  // namespace
