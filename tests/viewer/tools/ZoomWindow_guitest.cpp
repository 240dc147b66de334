// The zoom window on the screen: a page opened full screen and fitted to
// the width, the three magnifications and the fit view (sizes, command
// status, the way back from fitting), magnifier clicks that re-centre on the
// clicked point, presses that only drag, arrows, a link of the page, the
// toolbar, printing to a PDF file, and the book view's zoom and preview
// requests run modally.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "platform/threads/OffThread.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/BusyWorkers.h"
#include "tests/support/GdkInput.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/ZoomRequests.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/PDFPreviewDrawer.h"
#include "viewer/tools/ZoomWindow.h"

namespace {

constexpr OSType kZoomIn = FourCC("Zpzi"), kZoomOut = FourCC("Zpzo");
constexpr OSType kFitWidth = FourCC("Zpfw"), kFitWindow = FourCC("Zpfs");

// A page of 300 x 400 in four coloured quarters (red, green / blue,
// yellow), with one link over (20, 20)-(120, 120).
class QuarterWidget : public CPageWidget {
 public:
  QuarterWidget() : CPageWidget(nullptr, 0) {
    Initialize(nullptr, CGRect{{0, 0}, {300, 400}}, true, true, 0);
  }
  void PrintOnto(CCanvas* canvas, Point at, int w, int h) override {
    cairo_t* cr = canvas && canvas->Port() ? canvas->Port()->Cairo() : nullptr;
    if (!cr) return;
    const double colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int q = 0; q < 4; ++q) {
      cairo_set_source_rgb(cr, colours[q][0], colours[q][1], colours[q][2]);
      cairo_rectangle(cr, at.h + (q % 2) * w / 2.0, at.v + (q / 2) * h / 2.0, w / 2.0, h / 2.0);
      cairo_fill(cr);
    }
    cairo_surface_flush(canvas->Port()->surface);
  }
  bool HasLink() override { return true; }
  bool PointOnLink(CGPoint p, CFAString& url) override {
    if (p.x < 20 || p.x >= 120 || p.y < 20 || p.y >= 120) return false;
    url = CFAString("http://example.com/linked");
    return true;
  }
  bool HandleClickOnLink(CFAString url) override {
    followed = url.GetUtf8();
    return true;
  }
  std::string followed;
};

// A page whose picture under any point is 16,400 x 8 pixels, red on its
// left half and green on its right: twice that is past an image's largest
// side.
class WidePictureWidget : public CPageWidget {
 public:
  WidePictureWidget() : CPageWidget(nullptr, 0), picture(kWidth, 8, 0) {
    Initialize(nullptr, CGRect{{0, 0}, {300, 400}}, true, true, 0);
    cairo_t* cr = picture.GetMacGWorld()->Cairo();
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, kWidth / 2, 8);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, kWidth / 2, 0, kWidth / 2, 8);
    cairo_fill(cr);
    cairo_surface_flush(picture.GetMacGWorld()->surface);
  }
  bool getImageURLUnderMouse(CGPoint, CImage** found) override {
    *found = &picture;
    return true;
  }
  static constexpr int kWidth = 16400;
  CImage picture;
};

// The atoms of a window's property of atoms; empty without it.
std::vector<GdkAtom> AtomsOf(GdkWindow* window, const char* property) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  std::vector<GdkAtom> atoms;
  if (!window || !gdk_property_get(window, gdk_atom_intern(property, FALSE),
                                   gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type,
                                   &format, &length, &data))
    return atoms;
  const auto* list = reinterpret_cast<GdkAtom*>(data);
  atoms.assign(list, list + length / gint(sizeof(GdkAtom)));
  g_free(data);
  return atoms;
}

bool Has(const std::vector<GdkAtom>& atoms, const char* name) {
  return std::find(atoms.begin(), atoms.end(), gdk_atom_intern(name, FALSE)) != atoms.end();
}

// Whether the window asked to be full screen: the state property names it
// (set before the window is mapped, kept by a window manager).
bool AskedFullScreen(GtkWindow* window) {
  return Has(AtomsOf(gtk_widget_get_window(GTK_WIDGET(window)), "_NET_WM_STATE"),
             "_NET_WM_STATE_FULLSCREEN");
}

// Whether a window manager that knows the full-screen state runs.
bool ManagerKnowsFullScreen() {
  return Has(AtomsOf(gdk_get_default_root_window(), "_NET_SUPPORTED"), "_NET_WM_STATE_FULLSCREEN");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Near(std::uint32_t rgb, const RGBColor& c) {
  return lt::test::NearColour(
      rgb, (std::uint32_t(c.red >> 8) << 16) | (std::uint32_t(c.green >> 8) << 8) | (c.blue >> 8));
}

class ZoomWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    CZoomWindow::SetToolbarInstaller(&InstallToolbar);
    zoom = CZoomWindow::GetZoomWindow();
  }
  void TearDown() override {
    CZoomWindow::ResetZoomWindow();
    CZoomWindow::SetToolbarInstaller(nullptr);
    unsetenv("LT_PRINT_TO_PDF");
    unsetenv("LT_PRINT_CHOICE");
  }

  // Opens the page and waits until its view is laid out on the screen.
  void Open() {
    zoom->OpenWidget(&page, true, nullptr);
    ASSERT_TRUE(lt::test::WaitUntil([&] {
      GtkWidget* area = zoom->GetImageArea();
      Rect b{};
      zoom->GetShownImage()->GetBounds(b);
      return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_width(area) == b.right &&
             gtk_widget_get_allocated_height(area) == b.bottom;
    }));
    // Whatever layout is still queued is done now, as the next frame would.
    gtk_container_check_resize(GTK_CONTAINER(zoom->GetSysWindow()));
  }

  // Pointer events at content points (relative to the visible part).
  void Send(GdkEventType type, CGPoint p, guint button = 1) {
    const CGPoint s = zoom->GetScrollPosition();
    lt::test::SendPointer(zoom->GetImageArea(), type, int(p.x + s.x), int(p.y + s.y), button);
  }
  void Click(CGPoint p) {
    Send(GDK_BUTTON_PRESS, p);
    Send(GDK_BUTTON_RELEASE, p);
  }
  void Key(guint key) {
    GtkWidget* window = GTK_WIDGET(zoom->GetSysWindow());
    lt::test::PressKey(window, key);
    lt::test::ReleaseKey(window, key);
  }

  // The scroll position a zoom from a click at point gives.
  CGPoint Recentred(CGPoint before, CGPoint point, double ratio) {
    const CGSize v = zoom->GetVisibleSize();
    const CGPoint max = zoom->GetScrollMaximum();
    return CGPoint{
        std::clamp(std::round((before.x + point.x) * ratio - std::floor(v.width / 2)), 0.0, max.x),
        std::clamp(std::round((before.y + point.y) * ratio - std::floor(v.height / 2)), 0.0,
                   max.y)};
  }

  GtkToolItem* Item(const char* name) {
    return FindToolbarItem(GetWindowToolbar(zoom->GetSysWindow()), ToolbarItemId(name));
  }

  QuarterWidget page;
  CZoomWindow* zoom = nullptr;
};

TEST_F(ZoomWindowTest, OpensThePageFullScreenFittedToTheWidth) {
  Open();
  EXPECT_TRUE(zoom->IsRunning());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(zoom->GetSysWindow())));
  EXPECT_EQ(zoom->GetMode(), CZoomWindow::kModePage);
  EXPECT_EQ(zoom->GetZoomLevel(), 1);
  const CGSize view = zoom->GetScrollViewSize();
  CImage* shown = zoom->GetShownImage();
  ASSERT_NE(shown, nullptr);
  Rect b{};
  shown->GetBounds(b);
  EXPECT_EQ(b.right, int(view.width));
  // A tall page grows the picture: it scrolls down, and starts at the top.
  EXPECT_EQ(b.bottom, std::max(int(view.height), int(view.width) * 400 / 300));
  EXPECT_EQ(zoom->GetScrollPosition().x, 0);
  EXPECT_EQ(zoom->GetScrollPosition().y, 0);
  // Full screen also for a window manager, which then keeps panels off it.
  EXPECT_TRUE(AskedFullScreen(zoom->GetSysWindow()));
  if (ManagerKnowsFullScreen()) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(zoom->GetSysWindow()));
    EXPECT_TRUE(lt::test::WaitUntil(
        [&] { return gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN; }));
  }

  // The window as drawn: the toolbar, then the page's top quarters.
  const std::string shot = lt::test::MakeTempDir("zoom") + "/open.png";
  ASSERT_TRUE(lt::test::Screenshot(zoom->GetSysWindow(), shot));
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_NE(pixbuf, nullptr);
  int toolbar = 0;
  gtk_widget_translate_coordinates(zoom->GetImageArea(), GTK_WIDGET(zoom->GetSysWindow()), 0, 0,
                                   nullptr, &toolbar);
  EXPECT_GT(toolbar, 0);
  auto pixel = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  };
  EXPECT_TRUE(lt::test::NearColour(pixel(20, toolbar + 20), 0xFF0000));
  EXPECT_TRUE(lt::test::NearColour(pixel(int(view.width) - 40, toolbar + 20), 0x00FF00));
  g_object_unref(pixbuf);
}

TEST_F(ZoomWindowTest, LevelsSizeThePictureAndSetTheCommands) {
  Open();
  const CGSize view = zoom->GetScrollViewSize();
  struct Case {
    int level;
    double factor;
    bool zoomIn, zoomOut;
  } cases[] = {{2, 1.5, true, true},
               {3, 2.0, false, true},
               {1, 1.0, true, false},
               {CZoomWindow::kLevelFit, 1.0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    zoom->DoZooming(c.level);
    CImage* shown = zoom->GetShownImage();
    ASSERT_NE(shown, nullptr);
    Rect b{};
    shown->GetBounds(b);
    const int w = int(view.width * c.factor), h = int(view.height * c.factor);
    EXPECT_EQ(b.right, w);
    EXPECT_EQ(b.bottom, c.level == CZoomWindow::kLevelFit ? h : std::max(h, w * 400 / 300));
    EXPECT_EQ(zoom->IsCommandEnabled(kZoomIn), c.zoomIn);
    EXPECT_EQ(zoom->IsCommandEnabled(kZoomOut), c.zoomOut);
    EXPECT_EQ(zoom->IsCommandChecked(kFitWidth), c.level != CZoomWindow::kLevelFit);
    EXPECT_EQ(zoom->IsCommandChecked(kFitWindow), c.level == CZoomWindow::kLevelFit);
  }
  // The fit view shows the whole page centred across: white, then red.
  CImage* fit = zoom->GetShownImage();
  const int pageW = int(view.height) * 300 / 400, left = (int(view.width) - pageW) / 2;
  EXPECT_TRUE(Near(0xFFFFFF, fit->GetPixel(left - 4, 10)));
  EXPECT_TRUE(Near(0xFF0000, fit->GetPixel(left + 4, 10)));
  EXPECT_TRUE(Near(0xFFFF00, fit->GetPixel(left + pageW - 4, int(view.height) - 4)));

  // Zooming in at 3 and out at 1 does nothing; back from fitting returns
  // to the level shown before.
  zoom->DoZooming(3);
  zoom->DoCommand(kZoomIn);
  EXPECT_EQ(zoom->GetZoomLevel(), 3);
  zoom->DoCommand(kFitWindow);
  EXPECT_EQ(zoom->GetZoomLevel(), CZoomWindow::kLevelFit);
  zoom->DoCommand(kFitWindow);  // chosen again while fitted
  zoom->DoCommand(kFitWidth);
  EXPECT_EQ(zoom->GetZoomLevel(), 3);
  zoom->DoZooming(1);
  zoom->DoCommand(kZoomOut);
  EXPECT_EQ(zoom->GetZoomLevel(), 1);

  // The contextual menu takes the same status.
  zoom->DoZooming(3);
  Send(GDK_BUTTON_PRESS, CGPoint{10, 10}, 3);
  GtkMenu* menu = zoom->GetMenu(CZoomWindow::kModePage);
  int checked = 0, disabled = 0, items = 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) continue;
    ++items;
    if (!gtk_widget_get_sensitive(GTK_WIDGET(l->data))) ++disabled;
    if (GTK_IS_CHECK_MENU_ITEM(l->data) &&
        gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(l->data)))
      ++checked;
  }
  g_list_free(children);
  gtk_menu_popdown(menu);
  EXPECT_EQ(items, 7);
  EXPECT_EQ(disabled, 1);  // zoom in
  EXPECT_EQ(checked, 1);   // fit to width
  EXPECT_EQ(zoom->GetZoomLevel(), 3) << "updating the check marks runs no command";
}

TEST_F(ZoomWindowTest, MagnifierClicksStepTheLevelsAndCentreTheClickedPoint) {
  Open();
  // The toolbar's tool button switches to the magnifier.
  GtkToolItem* tool = Item("zoomtool");
  ASSERT_NE(tool, nullptr);
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(tool))));
  ASSERT_EQ(zoom->GetTool(), CZoomWindow::kToolMagnifier);
  struct Step {
    CGPoint at;
    int level;
    double ratio;
    int cursor;
  } steps[] = {{{700, 300}, 2, 1.5, CZoomWindow::kCursorZoomIn},
               {{700, 500}, 3, 4.0 / 3.0, CZoomWindow::kCursorZoomOut},
               {{300, 200}, 1, 0.5, CZoomWindow::kCursorZoomIn}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.level);
    const CGPoint before = zoom->GetScrollPosition();
    const int from = zoom->GetZoomLevel();
    Click(s.at);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return zoom->GetZoomLevel() != from; }));
    EXPECT_EQ(zoom->GetZoomLevel(), s.level);
    const CGPoint expected = Recentred(before, s.at, s.ratio);
    EXPECT_EQ(zoom->GetScrollPosition().x, expected.x);
    EXPECT_EQ(zoom->GetScrollPosition().y, expected.y);
    EXPECT_EQ(zoom->GetCursorId(), s.cursor);
  }
}

// The press rules, tick by tick: a click moves in at most 10 ticks and by
// at most 3 pixels; the hand never zooms.
TEST_F(ZoomWindowTest, OnlyPressesThatHardlyMoveAreClicks) {
  Open();
  struct Case {
    const char* name;
    int tool;
    std::vector<int> moves;  // pixels moved before each tick (0: still)
    bool zooms;
  } cases[] = {
      {"still", CZoomWindow::kToolMagnifier, {}, true},
      {"long still press", CZoomWindow::kToolMagnifier, std::vector<int>(40, 0), true},
      {"three small moves", CZoomWindow::kToolMagnifier, {1, 0, 1, 1}, true},
      {"four pixels", CZoomWindow::kToolMagnifier, {1, 1, 1, 1}, false},
      {"one jump", CZoomWindow::kToolMagnifier, {6}, false},
      {"hand", CZoomWindow::kToolHand, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zoom->DoZooming(1);
    if (zoom->GetTool() != c.tool) zoom->ChangeTool();
    CGPoint screen{600, 500};
    // Off the page's link.
    ASSERT_TRUE(zoom->DoMouseDown(CGPoint{900, 600}, screen, 1));
    for (int m : c.moves) {
      screen.x += m;
      zoom->DoMouseMoved(CGPoint{900, 600}, screen);
      EXPECT_TRUE(zoom->DoTimer());
    }
    zoom->DoMouseUp();
    EXPECT_FALSE(zoom->DoTimer());
    EXPECT_EQ(zoom->GetZoomLevel(), c.zooms ? 2 : 1);
  }
  // Presses with the other button and on the scroll bars do nothing.
  const CGSize visible = zoom->GetVisibleSize();
  EXPECT_FALSE(zoom->DoMouseDown(CGPoint{10, 10}, CGPoint{}, 2));
  EXPECT_FALSE(zoom->DoMouseDown(CGPoint{visible.width + 2, 10}, CGPoint{}, 1));
  EXPECT_FALSE(zoom->DoMouseDown(CGPoint{10, visible.height + 2}, CGPoint{}, 1));
}

TEST_F(ZoomWindowTest, TheHandDragsThePictureWithinItsBounds) {
  Open();
  zoom->DoZooming(2);
  ASSERT_EQ(zoom->GetScrollPosition().x, 0);
  Send(GDK_BUTTON_PRESS, {1000, 600});
  Send(GDK_MOTION_NOTIFY, {960, 570});
  ASSERT_TRUE(lt::test::WaitUntil([&] { return zoom->GetScrollPosition().x != 0; }));
  EXPECT_EQ(zoom->GetCursorId(), CZoomWindow::kCursorClosedHand);
  Send(GDK_BUTTON_RELEASE, {960, 570});
  ASSERT_TRUE(
      lt::test::WaitUntil([&] { return zoom->GetCursorId() == CZoomWindow::kCursorOpenHand; }));
  EXPECT_EQ(zoom->GetScrollPosition().x, 40);  // the picture follows the hand
  EXPECT_EQ(zoom->GetScrollPosition().y, 30);
  EXPECT_EQ(zoom->GetZoomLevel(), 2);

  // Scrolling stops at the edges.
  zoom->ScrollImage(CGPoint{-500, 1e6});
  EXPECT_EQ(zoom->GetScrollPosition().x, 0);
  EXPECT_EQ(zoom->GetScrollPosition().y, zoom->GetScrollMaximum().y);
  EXPECT_GT(zoom->GetScrollMaximum().y, 0);
}

TEST_F(ZoomWindowTest, ArrowsScrollAndSpaceCloses) {
  Open();
  zoom->DoZooming(2);
  Key(GDK_KEY_Down);
  Key(GDK_KEY_Right);
  EXPECT_EQ(zoom->GetScrollPosition().x, 100);
  EXPECT_EQ(zoom->GetScrollPosition().y, 100);
  Key(GDK_KEY_Left);
  Key(GDK_KEY_Left);
  Key(GDK_KEY_Up);
  EXPECT_EQ(zoom->GetScrollPosition().x, 0);
  EXPECT_EQ(zoom->GetScrollPosition().y, 0);
  const CGPoint max = zoom->GetScrollMaximum();
  zoom->ScrollImage(CGPoint{max.x - 30, max.y - 30});
  Key(GDK_KEY_Right);
  Key(GDK_KEY_Down);
  EXPECT_EQ(zoom->GetScrollPosition().x, max.x);
  EXPECT_EQ(zoom->GetScrollPosition().y, max.y);
  // A release whose press went elsewhere (the key that opened the window)
  // does nothing; a whole space closes.
  lt::test::ReleaseKey(GTK_WIDGET(zoom->GetSysWindow()), GDK_KEY_space);
  EXPECT_TRUE(zoom->IsRunning());
  Key(GDK_KEY_space);
  EXPECT_FALSE(zoom->IsRunning());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(zoom->GetSysWindow())));
  EXPECT_EQ(zoom->GetShownImage(), nullptr);
}

TEST_F(ZoomWindowTest, AClickInTheFitViewCloses) {
  Open();
  zoom->DoZooming(CZoomWindow::kLevelFit);
  Click(CGPoint{600, 20});
  EXPECT_FALSE(zoom->IsRunning());
  EXPECT_TRUE(page.followed.empty());
}

TEST_F(ZoomWindowTest, ALinkOfThePageClosesTheWindowAndIsFollowed) {
  Open();
  const double scale = zoom->GetScrollViewSize().width / 300;
  Click(CGPoint{std::floor(130 * scale), std::floor(70 * scale)});  // beside the link
  EXPECT_TRUE(zoom->IsRunning());
  EXPECT_TRUE(page.followed.empty());
  Click(CGPoint{std::floor(70 * scale), std::floor(70 * scale)});
  EXPECT_FALSE(zoom->IsRunning());
  EXPECT_EQ(page.followed, "http://example.com/linked");
}

TEST_F(ZoomWindowTest, ToolbarButtonsAndThePrintItem) {
  // A PDF that cannot be loaded leaves the window empty, nothing to print.
  const std::string folder = lt::test::MakeTempDir("zoombar");
  const std::string damaged = folder + "/damaged.pdf";
  g_file_set_contents(damaged.c_str(), "%PDF-1.4 nothing", -1, nullptr);
  zoom->OpenPDFLink(damaged.c_str());
  EXPECT_EQ(zoom->GetMode(), CZoomWindow::kModePDF);
  EXPECT_TRUE(zoom->IsRunning());
  EXPECT_EQ(zoom->GetShownImage(), nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(Item("zoomprint"))));
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(Item("zoomexit")))));
  EXPECT_FALSE(zoom->IsRunning());
  CZoomWindow::ResetZoomWindow();

  // A readable one is shown, and can be printed.
  lt::test::PdfPageLook look;
  look.fill = 0x0000FF;
  const std::string good = folder + "/good.pdf";
  ASSERT_TRUE(lt::test::WritePdf(good, {look}));
  zoom = CZoomWindow::GetZoomWindow();
  zoom->OpenPDFLink(good.c_str());
  // The window never waits for the file's check: it shows the page when the
  // check's end reaches the main loop. (Whether the check itself has ended
  // by now depends on the machine's load, not on the window.)
  EXPECT_EQ(zoom->GetShownImage(), nullptr);
  ASSERT_TRUE(lt::test::Pump([&] { return zoom->GetShownImage() != nullptr; }));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(Item("zoomprint"))));
  const CGSize view = zoom->GetScrollViewSize();
  EXPECT_TRUE(
      Near(0x0000FF, zoom->GetShownImage()->GetPixel(int(view.width / 2), int(view.height / 2))));
}

// The picture under the point at level 3 would be 32,800 pixels wide: it is
// enlarged as far as an image goes and shown whole, both ends on the screen.
TEST_F(ZoomWindowTest, APictureTooWideForItsLevelIsEnlargedAsFarAsItFits) {
  WidePictureWidget wide;
  CGPoint point{10, 10};
  zoom->OpenWidget(&wide, false, &point);
  zoom->DoZooming(3);
  CImage* shown = zoom->GetShownImage();
  ASSERT_NE(shown, nullptr);
  Rect b{};
  shown->GetBounds(b);
  EXPECT_EQ(b.right, 32766);
  // The picture keeps its proportions: 8 rows become 15, centred.
  const int rows = int(8 * 32766.0 / WidePictureWidget::kWidth), top = (b.bottom - rows) / 2;
  const int middle = top + rows / 2;
  EXPECT_TRUE(Near(0xFF0000, shown->GetPixel(2, middle)));
  EXPECT_TRUE(Near(0x00FF00, shown->GetPixel(b.right - 3, middle)));
  EXPECT_TRUE(Near(0xFFFFFF, shown->GetPixel(b.right - 3, top - 2)));

  // On the screen, at both ends.
  const std::string folder = lt::test::MakeTempDir("zoomwide");
  int areaX = 0, areaY = 0;
  for (const auto& [x, colour] : {std::pair{0.0, 0xFF0000u}, {1e9, 0x00FF00u}}) {
    SCOPED_TRACE(colour);
    zoom->ScrollImage(CGPoint{x, double(top - 40)});
    ASSERT_TRUE(lt::test::WaitUntil([&] {
      return gtk_widget_get_mapped(zoom->GetImageArea()) &&
             gtk_widget_get_allocated_width(zoom->GetImageArea()) == b.right;
    }));
    gtk_widget_translate_coordinates(zoom->GetImageArea(), GTK_WIDGET(zoom->GetSysWindow()),
                                     int(zoom->GetScrollPosition().x),
                                     int(zoom->GetScrollPosition().y), &areaX, &areaY);
    gtk_container_check_resize(GTK_CONTAINER(zoom->GetSysWindow()));
    const std::string shot = folder + "/wide.png";
    ASSERT_TRUE(lt::test::Screenshot(zoom->GetSysWindow(), shot));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr);
    const int px = x == 0 ? areaX + 4 : areaX + int(zoom->GetVisibleSize().width) - 4;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf) +
                      (areaY + 40 + rows / 2) * gdk_pixbuf_get_rowstride(pixbuf) +
                      px * gdk_pixbuf_get_n_channels(pixbuf);
    const std::uint32_t seen = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    EXPECT_TRUE(lt::test::NearColour(seen, colour)) << std::hex << seen;
    g_object_unref(pixbuf);
  }
}

// A linked PDF on a slow server: the window is up and serving events while
// the file is on its way, and shows the page once it is there. Closing the
// window meanwhile stops the transfer: nothing arrives later.
TEST_F(ZoomWindowTest, ARemotePdfIsFetchedBesideTheWindowAndDroppedWhenItCloses) {
  DocumentApp app;  // its login service makes the downloads
  lt::test::HttpTestServer server;
  const std::string folder = lt::test::MakeTempDir("zoomremote");
  lt::test::PdfPageLook look;
  look.fill = 0x0000FF;
  ASSERT_TRUE(lt::test::WritePdf(folder + "/far.pdf", {look}));
  const std::string bytes = ReadAll(folder + "/far.pdf");
  // Twenty pieces 100 ms apart: about two seconds for the whole file.
  server.AddTrickle("/far.pdf", bytes, std::chrono::milliseconds(100), bytes.size() / 20 + 1);
  server.AddTrickle("/closed.pdf", bytes, std::chrono::milliseconds(100), bytes.size() / 20 + 1);
  const std::string url = server.Url("/far.pdf"), closed = server.Url("/closed.pdf");
  auto cacheOf = [](const std::string& u) {
    return std::filesystem::path(GetCacheFilename(PPx::CFString(u.c_str()), false).GetUtf8());
  };
  // The cache file of u, or a part of it.
  auto anyCacheFile = [&](const std::string& u) {
    const std::filesystem::path file = cacheOf(u);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().starts_with(file.filename().string())) return true;
    return false;
  };

  zoom->OpenPDFLink(url.c_str());
  EXPECT_TRUE(zoom->IsRunning());
  EXPECT_TRUE(zoom->GetPDFDrawer()->IsFetching()) << "the window waited for the file";
  EXPECT_FALSE(std::filesystem::exists(cacheOf(url)));
  EXPECT_EQ(zoom->GetShownImage(), nullptr);
  ASSERT_TRUE(lt::test::Pump([&] { return zoom->GetShownImage() != nullptr; }));
  const CGSize view = zoom->GetScrollViewSize();
  EXPECT_TRUE(
      Near(0x0000FF, zoom->GetShownImage()->GetPixel(int(view.width / 2), int(view.height / 2))));
  EXPECT_EQ(server.RequestCount(), 1u);
  CZoomWindow::ResetZoomWindow();

  zoom = CZoomWindow::GetZoomWindow();
  zoom->OpenPDFLink(closed.c_str());
  ASSERT_TRUE(lt::test::Pump([&] { return server.RequestCount() == 2; }));
  zoom->DoHide();
  EXPECT_FALSE(zoom->GetPDFDrawer()->IsFetching());
  // Past the time the whole file would have taken.
  lt::test::PumpFor(2500);
  EXPECT_FALSE(anyCacheFile(closed));
  EXPECT_EQ(zoom->GetShownImage(), nullptr);

  // Destroyed while the file is on its way: no call reaches the window.
  zoom->OpenPDFLink(closed.c_str());
  ASSERT_TRUE(lt::test::Pump([&] { return server.RequestCount() == 3; }));
  CZoomWindow::ResetZoomWindow();
  zoom = nullptr;
  lt::test::PumpFor(2500);
  EXPECT_FALSE(anyCacheFile(closed));
  EXPECT_EQ(CZoomWindow::PeekZoomWindow(), nullptr);
}

TEST_F(ZoomWindowTest, PrintingExportsTheLevelOnePictureFittedAndCentred) {
  const std::string folder = lt::test::MakeTempDir("zoomprint");
  const std::string pdf = folder + "/printed.pdf";
  setenv("LT_PRINT_TO_PDF", pdf.c_str(), 1);
  Open();
  setenv("LT_PRINT_CHOICE", "cancel", 1);
  EXPECT_EQ(zoom->DoPrint(), noErr);
  EXPECT_FALSE(g_file_test(pdf.c_str(), G_FILE_TEST_EXISTS)) << "a cancel prints nothing";
  unsetenv("LT_PRINT_CHOICE");
  zoom->DoZooming(3);
  ASSERT_EQ(zoom->DoPrint(), noErr);

  gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(poppler_document_get_n_pages(doc), 1);
  PopplerPage* printed = poppler_document_get_page(doc, 0);
  double pw = 0, ph = 0;
  poppler_page_get_size(printed, &pw, &ph);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(pw), int(ph));
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  poppler_page_render_for_printing(printed, cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // The box of everything not white.
  int left = int(pw), right = -1, top = int(ph), bottom = -1;
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < int(ph); ++y)
    for (int x = 0; x < int(pw); ++x) {
      const auto word =
          *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride + x * 4);
      if ((word & 0xFFFFFF) == 0xFFFFFF) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  cairo_surface_destroy(s);
  g_object_unref(printed);
  g_object_unref(doc);
  ASSERT_GE(right, left);
  // The printable area is the page less GTK's default margins.
  GtkPageSetup* setup = gtk_page_setup_new();
  const double ml = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
  const double mr = gtk_page_setup_get_right_margin(setup, GTK_UNIT_POINTS);
  const double mt = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
  const double mb = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_POINTS);
  g_object_unref(setup);
  const double areaW = pw - ml - mr, areaH = ph - mt - mb;
  EXPECT_NEAR((left + right + 1) / 2.0, ml + areaW / 2, 2);
  EXPECT_NEAR((top + bottom + 1) / 2.0, mt + areaH / 2, 2);
  // The level-1 picture's proportions, as large as the area allows.
  Rect b{};
  zoom->GetLevelImage(1)->GetBounds(b);
  const double aspect = double(b.right) / b.bottom;
  EXPECT_NEAR(double(right - left + 1) / (bottom - top + 1), aspect, 0.02);
  EXPECT_TRUE(std::abs((right - left + 1) - areaW) <= 2 ||
              std::abs((bottom - top + 1) - areaH) <= 2);

  EXPECT_EQ(CZoomWindow::PrintErrorText(-27).GetUtf8().substr(
                CZoomWindow::PrintErrorText(-27).GetUtf8().size() - 5),
            " -27.");
}

// A book view whose pages are all one 10000 x 10000 grey (0x80) JPEG, the
// left page of the third spread loaded, and the zoom window.
class ZoomLargePicture : public testing::Test {
 protected:
  void SetUp() override {
    ZoomWindowInitialization(&InstallToolbar);
    CCustomOpf* book = w.MakeBook(6, 30, 40);
    WriteAllPages(0x80);
    w.Open(book);
    w.view->ResetToPage(3);
    ASSERT_TRUE(w.TurnUntil([&] {
      CFlipObserver* o = w.view->getObserver();
      widget = o ? o->getLWidget() : nullptr;
      return widget && widget->getLoadStatus() == eLoadLoaded;
    }));
    zoom = CZoomWindow::GetZoomWindow();
  }
  void TearDown() override {
    CZoomWindow::ResetZoomWindow();
    IZoomRequests::Set(nullptr);
    CZoomWindow::SetToolbarInstaller(nullptr);
  }
  // Every page's file becomes the large picture in grey (the files keep
  // their names).
  void WriteAllPages(int grey) {
    const lt::test::ImageBook& pages = w.books.back();
    const std::string large = pages.provider.base + "large.jpg";
    ASSERT_TRUE(lt::test::WriteLargeJpeg(large, 10000, 10000, grey));
    for (const auto& item : pages.provider.items)
      std::filesystem::copy_file(large, pages.provider.base + item.href,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  static RGBColor Middle(CImage* image) {
    Rect b{};
    image->GetBounds(b);
    return image->GetPixel(b.right / 2, b.bottom / 2);
  }

  CApp app;
  lt::test::BookViewWindow w{nullptr, 900, 600, /*withAnimator=*/false};
  CPageWidget* widget = nullptr;
  CZoomWindow* zoom = nullptr;
};

// The page holds its picture at no more than the screen's size; the zoom
// window keeps level 1's picture and the current level's, each within its
// area limit, and decodes the file anew at a level's size beside the
// window, drawing it in when done.
TEST_F(ZoomLargePicture, LevelsKeepOnePictureOfBoundedSizeAndSharpenBesideTheWindow) {
  CImage* picture = nullptr;
  widget->getImageURLUnderMouse(CGPoint{0, 0}, &picture);
  ASSERT_NE(picture, nullptr);
  Rect pb{};
  picture->GetBounds(pb);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  EXPECT_LE(pb.right, screen.width);
  EXPECT_LE(pb.bottom, screen.height);
  EXPECT_GT(pb.right, 100);

  zoom->OpenWidget(widget, true, nullptr);
  auto area = [](CImage* image) {
    Rect b{};
    if (image) image->GetBounds(b);
    return long(b.right) * b.bottom;
  };
  for (int level : {2, 3, 1, CZoomWindow::kLevelFit}) {
    SCOPED_TRACE(level);
    zoom->DoZooming(level);
    CImage* shown = zoom->GetShownImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(area(shown), lt::gfx::kMaxZoomPicturePixels);
    for (int other : {2, 3, CZoomWindow::kLevelFit}) {
      if (other == level) continue;
      EXPECT_EQ(zoom->GetLevelImage(other), nullptr) << other;
    }
    EXPECT_NE(zoom->GetLevelImage(1), nullptr) << "printing uses level 1's";
    // The sharper decode ends beside the window; the level then shows the
    // page's grey in its middle.
    ASSERT_TRUE(w.TurnUntil([] { return lt::threads::PendingWork() == 0; }));
    lt::test::PumpFor(50);
    EXPECT_TRUE(Near(0x808080, Middle(shown)));
  }
}

// Levels changed while their sharper pictures wait to be decoded: the stale
// decodes are dropped before they start, and the window shows the last
// level's sharper picture as soon as its own decode is done. Hiding the
// window drops the decode it waited for.
TEST_F(ZoomLargePicture, OnlyTheNewestLevelsDecodeRuns) {
  zoom->OpenWidget(widget, true, nullptr);
  ASSERT_TRUE(w.TurnUntil([] { return lt::threads::PendingWork() == 0; }));
  // A sharper decode reads the file anew: a darker grey there tells what it
  // drew in from the page's own picture.
  WriteAllPages(0x40);
  {
    lt::test::BusyWorkers busy;
    const int dropped = lt::threads::DroppedWork();
    for (int level : {2, 3, 2, 3}) zoom->DoZooming(level);
    busy.Release();
    ASSERT_TRUE(w.TurnUntil([&] {
      CImage* shown = zoom->GetShownImage();
      return shown && shown == zoom->GetLevelImage(3) && Near(0x404040, Middle(shown));
    }));
    ASSERT_TRUE(w.TurnUntil([] { return lt::threads::PendingWork() == 0; }));
    EXPECT_GE(lt::threads::DroppedWork() - dropped, 3);
  }
  {
    lt::test::BusyWorkers busy;
    zoom->DoZooming(2);
    const int dropped = lt::threads::DroppedWork();
    zoom->DoHide();
    busy.Release();
    ASSERT_TRUE(w.TurnUntil([] { return lt::threads::PendingWork() == 0; }));
    EXPECT_GE(lt::threads::DroppedWork() - dropped, 1);
  }
}

// The book view's requests, run modally through the zoom window: the
// window's state is read and the window closed from inside the run.
class ZoomRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    ZoomWindowInitialization(&InstallToolbar);
    w = std::make_unique<lt::test::BookViewWindow>();
    w->Open(8);
    ASSERT_TRUE(w->Settle());
    w->view->ResetToPage(3);
    ASSERT_TRUE(w->TurnUntil([&] {
      CFlipObserver* o = w->view->getObserver();
      return o && o->getLWidget() && o->getRWidget() &&
             o->getLWidget()->getLoadStatus() == eLoadLoaded &&
             o->getRWidget()->getLoadStatus() == eLoadLoaded;
    }));
  }
  void TearDown() override {
    w.reset();
    IZoomRequests::Set(nullptr);
    CZoomWindow::SetToolbarInstaller(nullptr);
  }

  // Sends the request; while the window runs, records what it shows and
  // hides it.
  void Run(PPx::SysCarbonEvent& event) {
    seen = Seen{};
    until = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
    guint check = g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<ZoomRequestTest*>(data);
          CZoomWindow* zoom = CZoomWindow::PeekZoomWindow();
          if (!zoom || !zoom->IsRunning()) return G_SOURCE_CONTINUE;
          // A PDF is shown once its file's check has ended.
          if (zoom->GetMode() == CZoomWindow::kModePDF && !zoom->GetShownImage() &&
              std::chrono::steady_clock::now() < self->until)
            return G_SOURCE_CONTINUE;
          self->seen =
              Seen{true, zoom->GetMode(), zoom->GetShownImage() != nullptr, zoom->GetBookWindow(),
                   zoom->GetPDFDrawer() && zoom->GetPDFDrawer()->IsLoaded()};
          zoom->DoHide();
          return G_SOURCE_CONTINUE;
        },
        this);
    w->view->SendEvent(event);
    g_source_remove(check);
  }

  struct Seen {
    bool ran = false;
    int mode = 0;
    bool shown = false;
    WindowRef book = nullptr;
    bool pdfLoaded = false;
  } seen;
  std::chrono::steady_clock::time_point until;
  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
};

TEST_F(ZoomRequestTest, ZoomOnTheLeftPageShowsThePictureUnderThePoint) {
  CGRect frame{};
  w->view->getObserver()->getLWidget()->GetFrame(frame);
  PPx::SysCarbonEvent zoomEvent(kEventClassFlipview, kFlipviewZoom);
  zoomEvent.SetParameter(
      kEventParamMouseLocation, typeHIPoint,
      CGPoint{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
  Run(zoomEvent);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.mode, CZoomWindow::kModeObject);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.book, w->window);
  EXPECT_EQ(CZoomWindow::PeekZoomWindow(), nullptr) << "destroyed after each use";

  // Off the pages nothing opens.
  PPx::SysCarbonEvent off(kEventClassFlipview, kFlipviewZoom);
  off.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{1, 1});
  Run(off);
  EXPECT_FALSE(seen.ran);
}

TEST_F(ZoomRequestTest, PreviewShowsThePdfOrElseThePageItself) {
  PPx::SysCarbonEvent page(kEventClassFlipview, kFlipviewPreviewLeft);
  Run(page);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.mode, CZoomWindow::kModePage);
  EXPECT_TRUE(seen.shown);

  const std::string pdf = lt::test::MakeTempDir("preview") + "/preview sheet.pdf";
  ASSERT_TRUE(lt::test::WritePdf(pdf, {lt::test::PdfPageLook{}}));
  CPage* left = w->view->getObserver()->getLWidget()->getPage();
  auto* attributes = dynamic_cast<CContentAttributes*>(left->getContent()->Attribute());
  ASSERT_NE(attributes, nullptr);
  attributes->setPreview(PPx::CFString::FromUtf8(pdf));
  PPx::SysCarbonEvent preview(kEventClassFlipview, kFlipviewPreviewLeft);
  Run(preview);
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.mode, CZoomWindow::kModePDF);
  EXPECT_TRUE(seen.pdfLoaded);
  EXPECT_TRUE(seen.shown);
  attributes->setPreview(PPx::CFString());
}

}  // namespace
