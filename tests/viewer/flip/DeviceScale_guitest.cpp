// The book view on a screen at a device scale (as GDK_SCALE sets): page
// images have the screen's pixels, the still book reaches the window pixel
// for pixel, so that a line one point wide on a page stays hard at scale 2
// as at scale 1, and a click on a page still turns it.
#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/support/BookViewWindow.h"
#include "tests/support/GdkInput.h"
#include "tests/support/Screenshot.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/Flip.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"

namespace {

using lt::test::BookViewWindow;

class DeviceScaleTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
    gdk_x11_display_set_window_scale(display, GetParam());
    w = std::make_unique<lt::test::BookViewWindow>();
    view = w->view;
    ASSERT_EQ(gtk_widget_get_scale_factor(GTK_WIDGET(w->window)), GetParam());
    w->Open(8);
    view->ResetToPage(1);
    ASSERT_TRUE(w->Settle());
    ASSERT_TRUE(lt::test::BookViewWindow::SettleLoads());
    ASSERT_TRUE(w->Settle());
  }
  void TearDown() override {
    if (w) {
      EXPECT_TRUE(w->Settle());
    }
    w.reset();
    PageImageScale = 1;
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  }

  // The window as the screen shows it, one pixel per device pixel, drawn off
  // the screen (other test programs' windows may cover it on the display).
  cairo_surface_t* WindowPixels(int scale) {
    GtkWidget* top = GTK_WIDGET(w->window);
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(top) * scale,
                                   gtk_widget_get_allocated_height(top) * scale);
    cairo_surface_set_device_scale(s, scale, scale);
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(top, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  }

  // The right page's image has scale x scale pixels for each point, and a
  // line one point wide drawn on it reaches the window with hard edges. With
  // larger = 2 the image is made twice the page's size, as a page that the
  // book shows reduced: the line is shown half a point wide.
  void ExpectHardLineOnTheScreen(int scale, int larger = 1) {
    Point shown{};
    DrawLines(false, scale, larger, &shown);
    if (!HasFatalFailure()) ExpectHardLines(scale, shown, larger);
  }
  // Draws the lines on the left or right page's image and shows the book
  // again; shown is the page's top-left corner in the view.
  void DrawLines(bool left, int scale, int larger, Point* shown);
  // The lines of that page as the window shows them now, or as pixels (of
  // WindowPixels) show them.
  void ExpectHardLines(int scale, Point shown, int larger, cairo_surface_t* pixels = nullptr);

  static constexpr int kLineX = 60, kLineY = 80;

  CApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  CCustomFlipview* view = nullptr;
};

void DeviceScaleTest::DrawLines(bool left, int scale, int larger, Point* shown) {
  CPage* page = view->GetPage(left ? view->getLPageNo() : view->getRPageNo());
  ASSERT_TRUE(page && page->getImage());
  CPageImage* image = page->getImage();
  EXPECT_EQ(image->GetScale(), scale) << "the page has the screen's pixels";
  Rect bounds{};
  image->GetBounds(bounds);
  // The right page lies one column right of the spine, the left one ends
  // at it, above the page bottom.
  const auto& g = view->getGeometry();
  ASSERT_EQ(bounds.right - bounds.left, g.pageWidth);
  ASSERT_EQ(bounds.bottom - bounds.top, g.pageHeight);
  *shown = Point{short(g.pageBottom - g.pageHeight),
                 short(left ? g.spineX - g.pageWidth : g.spineX + 1)};
  // A page type draws in points: white, with a black line one point wide
  // down the page and one across it.
  page->Lock();
  if (larger > 1) {
    bounds = Rect{0, 0, short(g.pageHeight * larger), short(g.pageWidth * larger)};
    image->Resize(bounds);
    ASSERT_EQ(image->GetScale(), scale);
  }
  cairo_t* cr = image->GetMacGWorld()->Cairo();
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, kLineX * larger, 0, 1, bounds.bottom);
  cairo_rectangle(cr, 0, kLineY * larger, bounds.right, 1);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_flush(image->GetMacGWorld()->surface);
  page->Unlock();
  view->OnImageChange(nullptr);
  lt::test::BookViewWindow::Turn(5);
}

void DeviceScaleTest::ExpectHardLines(int scale, Point shown, int larger, cairo_surface_t* pixels) {
  int vx = 0, vy = 0;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(view->GetSysView(), GTK_WIDGET(w->window), 0, 0, &vx, &vy));
  cairo_surface_t* s = pixels ? cairo_surface_reference(pixels) : WindowPixels(scale);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  auto grey = [&](int px, int py) {
    return int(reinterpret_cast<const std::uint32_t*>(data + size_t(py) * stride)[px] & 0xFF);
  };
  // Device pixels across each line, over ten points each side of it: black
  // ones and white ones only, as many black as the line is wide.
  struct Across {
    const char* what;
    int x0, y0, dx, dy;
  } cuts[] = {
      {"down", (vx + shown.h + kLineX - 10) * scale, (vy + shown.v + 200) * scale, 1, 0},
      {"across", (vx + shown.h + 150) * scale, (vy + shown.v + kLineY - 10) * scale, 0, 1},
  };
  for (const Across& c : cuts) {
    SCOPED_TRACE(c.what);
    const lt::test::EdgePixels n =
        lt::test::CountEdgePixels(grey, c.x0, c.y0, c.dx, c.dy, 0, 21 * scale);
    EXPECT_EQ(n.between, 0) << "soft edges";
    EXPECT_EQ(n.dark, scale / larger);
  }
  cairo_surface_destroy(s);
}

// Cases of a line half a point wide: one device pixel at scale 2; at scale
// 1 no line half a pixel wide is hard, so they run at scale 2 only.
class HalfPointTest : public DeviceScaleTest {};

TEST_P(DeviceScaleTest, ALinePointWideOnAPageHasHardEdgesOnTheScreen) {
  ExpectHardLineOnTheScreen(GetParam());
}

// A page whose image is larger than the place the book shows it in (a
// window made smaller than the book's pages) is reduced at the screen's
// pixels, not through one pixel per point.
TEST_P(HalfPointTest, APageShownReducedKeepsTheScreensPixels) {
  ExpectHardLineOnTheScreen(GetParam(), 2);
}

// A mark drawn over the still book (a search hit) is drawn at the screen's
// pixels too: a line half a point wide (one device pixel at scale 2) stays
// one black device pixel under it, as it is beside it.
TEST_P(HalfPointTest, AMarkOverAPageLeavesWhatIsUnderItAsSharpAsThePage) {
  const int scale = GetParam();
  CPage* page = view->GetPage(view->getRPageNo());
  ASSERT_TRUE(page && page->getImage());
  CPageImage* image = page->getImage();
  const auto& g = view->getGeometry();
  page->Lock();
  cairo_t* cr = image->GetMacGWorld()->Cairo();
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, kLineX, 0, 0.5, g.pageHeight);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_flush(image->GetMacGWorld()->surface);
  page->Unlock();
  view->OnImageChange(nullptr);
  BookViewWindow::Turn(5);

  // A light blue mark, multiplied, over the line from 150 to 250 points
  // down the page.
  const int left = g.spineX + 1, top = g.pageBottom - g.pageHeight;
  CFlipGL* gl = view->getFlipGL();
  ASSERT_NE(gl, nullptr);
  const int band = gl->getOvershootSize();
  const Rect mark{short(top + 150 + band), short(left + kLineX - 20), short(top + 250 + band),
                  short(left + kLineX + 20)};
  gl->LockBackBuffer(0);
  gl->BeginDrawing();
  gl->DrawOverBook(mark, [](cairo_t* c) {
    cairo_set_source_rgb(c, 0.6, 0.8, 1.0);
    cairo_set_operator(c, CAIRO_OPERATOR_MULTIPLY);
    cairo_paint(c);
  });
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
  BookViewWindow::Turn(5);

  int vx = 0, vy = 0;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(view->GetSysView(), GTK_WIDGET(w->window), 0, 0, &vx, &vy));
  cairo_surface_t* s = WindowPixels(scale);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  auto pixel = [&](int px, int py) {
    return reinterpret_cast<const std::uint32_t*>(data + size_t(py) * stride)[px];
  };
  // The blue channel: white and the mark's blue are both full.
  auto blue = [&](int px, int py) { return int(pixel(px, py) & 0xFF); };
  for (const int y : {100, 200}) {
    SCOPED_TRACE(y == 200 ? "under the mark" : "beside it");
    const int py = (vy + top + y) * scale;
    const lt::test::EdgePixels n =
        lt::test::CountEdgePixels(blue, (vx + left + kLineX - 10) * scale, py, 1, 0, 0, 21 * scale);
    EXPECT_EQ(n.between, 0) << "soft edges";
    EXPECT_EQ(n.dark, 1);
  }
  const std::uint32_t marked = pixel((vx + left + kLineX - 5) * scale, (vy + top + 200) * scale);
  EXPECT_NEAR(int(marked >> 16 & 0xFF), 153, 3) << "the mark is drawn";
  cairo_surface_destroy(s);
}

// While a page is held half turned, the page beside it lies still: it keeps
// the screen's pixels in the turn's frames as in the still book.
TEST_P(DeviceScaleTest, APageBesideATurningPageKeepsTheScreensPixels) {
  const int scale = GetParam();
  Point shown{};
  DrawLines(true, scale, 1, &shown);
  ASSERT_FALSE(HasFatalFailure());
  const auto& g = view->getGeometry();
  CFlipAnimator* animator = w->animator;
  // The right page lifted and held a third of the way to the spine.
  const int held = g.pageWidth + 2 * g.pageWidth / 3;
  auto position = [&] {
    CFlipList* list = animator->LockLists();
    const int p = list->GetCount() == 1 ? list->Get(0)->getPosition() : -1;
    animator->UnlockLists();
    return p;
  };
  int vx = 0, vy = 0;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(view->GetSysView(), GTK_WIDGET(w->window), 0, 0, &vx, &vy));
  ASSERT_TRUE(view->FlipToPage(4, -1, /*held=*/true, false));
  // The page is moved where it is to rest until it rests there, and the
  // window is read until it shows the view with the page resting.
  cairo_surface_t* s = nullptr;
  const bool resting = BookViewWindow::TurnUntil([&] {
    if (position() != held || !animator->Suspended()) {
      animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, g.book.left + held,
                                       g.pageBottom - 50);
      animator->Resume();
      BookViewWindow::Turn(5);
      return false;
    }
    if (s) cairo_surface_destroy(s);
    s = WindowPixels(scale);
    // Not every read shows the view (its port may be in the making): the
    // page's white beside the line tells that it is shown.
    const int px = (vx + shown.h + kLineX + 20) * scale, py = (vy + shown.v + 200) * scale;
    const auto* row =
        cairo_image_surface_get_data(s) + size_t(py) * cairo_image_surface_get_stride(s);
    const bool drawn = (reinterpret_cast<const std::uint32_t*>(row)[px] & 0xFFFFFF) == 0xFFFFFF;
    return drawn && position() == held && animator->Suspended();
  });
  EXPECT_TRUE(resting) << "the page held at " << position();
  if (resting) ExpectHardLines(scale, shown, 1, s);
  if (s) cairo_surface_destroy(s);
  // Let go towards the left: the page lands.
  animator->PostInteractiveCommand(CFlipAnimator::kCmdSeparate, 0, 400);
  animator->Resume();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return !animator->IsHoldingFlip(); }));
}

// The window goes to the other scale while the book is shown (as on a move
// to a screen of another scale): pages are made again with its pixels.
TEST_P(DeviceScaleTest, AChangeOfTheWindowsScaleRemakesThePagesAtTheNewScale) {
  const int to = 3 - GetParam();
  gdk_x11_display_set_window_scale(gdk_display_get_default(), to);
  ASSERT_TRUE(BookViewWindow::TurnUntil(
      [&] { return gtk_widget_get_scale_factor(GTK_WIDGET(w->window)) == to; }));
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    CPage* page = view->GetPage(view->getRPageNo());
    return page && page->getImage() && page->getImage()->GetScale() == to &&
           page->getImage()->getLoadStatus() == eLoadLoaded;
  })) << "the shown page is not drawn again at the new scale";
  ASSERT_TRUE(w->Settle());
  ASSERT_TRUE(BookViewWindow::SettleLoads());
  ASSERT_TRUE(w->Settle());
  EXPECT_EQ(view->getRPageNo(), 2) << "the book stays open where it was";
  ExpectHardLineOnTheScreen(to);
}

TEST_P(DeviceScaleTest, AClickNearAPageCornerArrivesAtItsPointAndTurnsThePage) {
  ASSERT_EQ(view->getRPageNo(), 2);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(view->GetSysView()), &ox, &oy);
  // Near the right page's lower outer corner, at a screen point.
  const Rect r = view->getGeometry().rightPage;
  const int x = r.right - 40, y = r.bottom - 40;
  EXPECT_EQ(lt::test::ClickAt(w->window, ox + x, oy + y), view->GetSysView());
  EXPECT_EQ(view->getMouseDownX(), x) << "in view points";
  ASSERT_TRUE(w->Settle());
  EXPECT_EQ(view->getRPageNo(), 4);
}

INSTANTIATE_TEST_SUITE_P(Scales, DeviceScaleTest, testing::Values(1, 2));
INSTANTIATE_TEST_SUITE_P(Scales, HalfPointTest, testing::Values(2));

}  // namespace
