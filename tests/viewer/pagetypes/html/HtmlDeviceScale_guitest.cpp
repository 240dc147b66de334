// HTML pages on a screen at a device scale (as GDK_SCALE sets): the page
// image that stands for a page out of view (turns, previews) has the
// screen's pixels, as a page of text has, so that a line one point wide on
// an HTML page has hard edges at scale 2 as at scale 1.
#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/Screenshot.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/Image.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/PageImage.h"

namespace {

using lt::test::BookViewWindow;

// White, with a black line one point wide down the page and one across it.
const std::string kLines =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
    "<body style='margin:0;background:#fff'>"
    "<div style='position:absolute;left:60px;top:0;width:1px;height:100%;background:#000'></div>"
    "<div style='position:absolute;left:0;top:80px;width:100%;height:1px;background:#000'></div>"
    "</body></html>";

class HtmlDeviceScaleTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
    gdk_x11_display_set_window_scale(display, GetParam());
    h = std::make_unique<lt::test::HtmlFixture>(
        app,
        std::vector<std::pair<std::string, std::string>>{
            {"p0.html", kLines}, {"p1.html", kLines}, {"p2.html", kLines}, {"p3.html", kLines}});
    ASSERT_EQ(gtk_widget_get_scale_factor(GTK_WIDGET(h->window->window)), GetParam());
    ASSERT_EQ(PageImageScale, GetParam());
  }
  void TearDown() override {
    h.reset();
    PageImageScale = 1;
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  }

  CApp app;
  std::unique_ptr<lt::test::HtmlFixture> h;
};

// The grey level of an image's pixels, in pixels (not units).
struct Greys {
  explicit Greys(CImage* image) {
    cairo_surface_t* s = image->GetMacGWorld()->surface;
    cairo_surface_flush(s);
    data = cairo_image_surface_get_data(s);
    stride = cairo_image_surface_get_stride(s);
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
  }
  int operator()(int x, int y) const {
    return int(reinterpret_cast<const std::uint32_t*>(data + size_t(y) * stride)[x] & 0xFF);
  }
  const unsigned char* data;
  int stride, width, height;
};

// A row and a column through the middle of the page (where the page's
// content lies), across the lines.
struct Across {
  const char* what;
  int x0, y0, dx, dy, length;
  // The darkest pixel along it: the line, even a soft one, is darker than
  // the shade at the page's edges.
  int Darkest(const Greys& grey) const {
    int at = 0;
    for (int i = 1; i < length; ++i)
      if (grey(x0 + i * dx, y0 + i * dy) < grey(x0 + at * dx, y0 + at * dy)) at = i;
    return at;
  }
};
std::vector<Across> Cuts(const Greys& g) {
  return {{"down", 0, g.height / 2, 1, 0, g.width}, {"across", g.width / 2, 0, 0, 1, g.height}};
}
constexpr int kLineGrey = 0xA0;

// The page's content has been drawn into the image.
bool ShowsTheLines(CPageImage* image) {
  if (!image || image->getLoadStatus() != eLoadLoaded) return false;
  const Greys grey(image);
  for (const Across& c : Cuts(grey)) {
    const int at = c.Darkest(grey);
    if (grey(c.x0 + at * c.dx, c.y0 + at * c.dy) >= kLineGrey) return false;
  }
  return true;
}

// Pixels of the page image across each line, over ten points each side of
// it: black ones and white ones only, as many black as the line is wide.
void ExpectHardLines(CPageImage* image, int scale) {
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetScale(), scale);
  const Greys grey(image);
  for (const Across& c : Cuts(grey)) {
    SCOPED_TRACE(c.what);
    const int line = c.Darkest(grey);
    ASSERT_LT(grey(c.x0 + line * c.dx, c.y0 + line * c.dy), kLineGrey) << "no line on the page";
    const lt::test::EdgePixels n =
        lt::test::CountEdgePixels(grey, c.x0, c.y0, c.dx, c.dy, std::max(0, line - 10 * scale),
                                  std::min(c.length, line + 11 * scale));
    EXPECT_EQ(n.between, 0) << "soft edges";
    EXPECT_EQ(n.dark, scale);
  }
}

TEST_P(HtmlDeviceScaleTest, APageImageOfAnHtmlPageHasHardEdges) {
  const int scale = GetParam();
  CwHtml* w = h->ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  CPage* page = w->getPage();
  {
    SCOPED_TRACE("the engine's picture");
    w->RefreshImage();
    ASSERT_NE(w->GetPicture(), nullptr);
    ExpectHardLines(page->getImage(), scale);
  }
  {
    SCOPED_TRACE("what the view shows, as the page leaves the view");
    // The view may not have drawn the engine's frame yet: then it leaves
    // the last picture.
    const cairo_surface_t* engines = w->GetPicture();
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      w->CopyScreenImageToPageImage();
      return w->GetPicture() != engines;
    })) << "never drawn from the view";
    ExpectHardLines(page->getImage(), scale);
  }
  {
    SCOPED_TRACE("a page read ahead out of view");
    CPage* ahead = h->window->view->GetFlipdoc()->GetPage(2);
    // Drawn before the engine painted it, the page is blank until its
    // picture is taken again.
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return ShowsTheLines(ahead->getImage()); }));
    ExpectHardLines(ahead->getImage(), scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, HtmlDeviceScaleTest, testing::Values(1, 2));

}  // namespace
