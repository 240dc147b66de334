// The page-curl renderer: turn curves, layout, scan-line tables, the buffer
// protocol, display, the static pages and the turning page's thickness,
// shadow and edges.
#include "viewer/flip/FlipGL.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FlipScene.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"
#include "viewer/core/StringFunc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PageImage.h"

namespace {

using lt::test::FakeAnimator;
using lt::test::FakeFlipView;

int Grey(CImage* image, int x, int y) { return image->GetPixel(x, y).red >> 8; }

std::uint32_t Word(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

void FillImage(CImage* image, std::uint32_t word) {
  Rect b;
  image->GetBounds(b);
  for (int y = 0; y < b.bottom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image->ScanLine(y));
    for (int x = 0; x < b.right; ++x) row[x] = word;
  }
  cairo_surface_mark_dirty(image->GetMacGWorld()->surface);
}

// A 400 x 300 view, spine at 200, pages 160 x 220 ending at row 280.
struct Renderer {
  FakeFlipView view{400, 300};
  FakeAnimator animator;
  CFlipGL gl{&view, &animator};
  Renderer() {
    view.gl = &gl;
    gl.ChangeSize(400, 300, 200, 280, 160, 220, 0);
    animator.range = gl.GetRange();
  }
};

TEST(FlipCurves, TipFoldDistanceAndHeightAtTheTurnsEnds) {
  Renderer r;
  int Xc = 200, Yc = r.gl.GetYc(), pw = 160, range = r.gl.GetRange();
  ASSERT_EQ(range, 320);
  EXPECT_EQ(r.gl.FlipTipPosition(0), (Point{short(Yc), short(Xc - pw - 1)}));
  EXPECT_EQ(r.gl.FlipTipPosition(range / 2), (Point{short(Yc - 60), short(Xc)}));
  EXPECT_EQ(r.gl.FlipTipPosition(range), (Point{short(Yc), short(Xc + pw + 1)}));
  // The tip's x moves linearly with the position.
  EXPECT_EQ(r.gl.FlipTipPosition(range / 4).h, std::lround(Xc - pw - 1 + 0.25 * (2 * pw + 2)));
  EXPECT_NEAR(r.gl.FlipCurvDist(0), 0.3f, 1e-5);
  EXPECT_NEAR(r.gl.FlipCurvDist(range), 0.3f, 1e-5);
  EXPECT_GT(r.gl.FlipCurvDist(range / 2), 0.45f);
  EXPECT_NEAR(r.gl.FlipCurvHeight(0), 0.0f, 1e-6);
  EXPECT_NEAR(r.gl.FlipCurvHeight(range / 2), 0.0f, 1e-6);
  EXPECT_NEAR(r.gl.FlipCurvHeight(range), 0.0f, 1e-6);
  EXPECT_GT(r.gl.FlipCurvHeight(range * 45 / 100), 0.3f);
}

TEST(FlipCurves, BasisSumsToOneAndRepeatedKnotsNeverDivideByZero) {
  float knots[] = {0, 0, 0, 0.15f, 0.43f, 0.5f, 0.5f, 0.57f, 0.85f, 1, 1, 1};
  for (float t : {0.0f, 0.1f, 0.5f, 0.499f, 0.7f, 1.0f}) {
    float basis[11] = {};
    CFlipGL::NURBSbasis(t, 12, knots, 3, basis);
    float sum = 0;
    for (int i = 0; i < 9; ++i) {
      EXPECT_FALSE(std::isnan(basis[i]));
      sum += basis[i];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5) << "t = " << t;
  }
  // At the last knot the curve ends on its last control point.
  float basis[11] = {};
  CFlipGL::NURBSbasis(1.0f, 12, knots, 3, basis);
  EXPECT_EQ(basis[8], 1.0f);
}

TEST(FlipLayout, OvershootCoversTheWindowAboveTheView) {
  struct Case {
    int structureHeight, minimum, overshoot;
  } cases[] = {
      {0, 0, 60},         // tip rule: 500 + 80 - 520
      {600 + 70, 0, 70},  // a 70-pixel title and toolbar area above the view
      {0, 90, 90},        // the book's minimum
  };
  for (const Case& c : cases) {
    FakeFlipView view(800, 600);
    view.structureHeight = c.structureHeight;
    CFlipGL gl(&view, nullptr);
    gl.ChangeSize(800, 600, 400, 520, 350, 500, c.minimum);
    EXPECT_EQ(gl.getOvershootSize(), c.overshoot);
    EXPECT_EQ(gl.GetYc(), 520 + c.overshoot);
    Rect b;
    gl.getBackBuffer(1)->GetBounds(b);
    EXPECT_EQ(b, (Rect{0, 0, short(600 + c.overshoot), 800}));
    EXPECT_EQ(view.flipBounds, (Rect{0, 0, short(600 + c.overshoot + 5), 800}));
  }
}

TEST(FlipCurves, ScanLineTableKeepsTheLowestPointAndFillsTheLastColumn) {
  float knots[] = {0, 0, 0, 1, 1, 1};
  // A flat curve from column 10 to column 20 at row 30: the last column is
  // filled too. (Float sums put some points a hair above row 30.)
  Point flat[] = {{30, 10}, {30, 15}, {30, 20}};
  std::vector<Point> table(11 + 20);
  std::vector<short> weights((8 * 11 + 160) / 2);
  CFlipGL::GenCurveNUBS(table.data(), weights.data(), knots, 6, flat, 3, 10, int(table.size()));
  short* w = CFlipGL::AlignedWeights(weights.data());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 16, 0u);
  EXPECT_GT(reinterpret_cast<std::uintptr_t>(w), reinterpret_cast<std::uintptr_t>(weights.data()));
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(table[i].h, 10 + i);
    EXPECT_GE(table[i].v, 29);
    EXPECT_LE(table[i].v, 30);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w[i * 4 + k], table[i].v == 30 ? 8 : 0) << "column " << i;
  }
  EXPECT_EQ(table[11].h, 0) << "no column past the curve's end";

  // A sloped curve: the weight says how far it reaches into the next row.
  Point slope[] = {{10, 0}, {15, 8}, {20, 16}};
  std::vector<Point> sloped(17 + 20);
  std::vector<short> sw((8 * 17 + 160) / 2);
  CFlipGL::GenCurveNUBS(sloped.data(), sw.data(), knots, 6, slope, 3, 10, int(sloped.size()));
  short* sww = CFlipGL::AlignedWeights(sw.data());
  EXPECT_EQ(sloped[4].h, 4);
  // Column 4 is filled from the sample at x = 4.8 (y = 13) toward the next
  // one at x = 6.4 (y = 14): y' = 1 * (0 - 0.8) / 2 + 13 = 12.6, weight 3.
  EXPECT_EQ(sloped[4].v, 12);
  EXPECT_EQ(sww[4 * 4], 3);

  // An entry already lower than the curve keeps its point.
  std::vector<Point> kept(11 + 20);
  kept[3] = Point{40, 99};
  CFlipGL::GenCurveNUBS(kept.data(), weights.data(), knots, 6, flat, 3, 10, int(kept.size()));
  EXPECT_EQ(kept[3], (Point{40, 99}));
  EXPECT_EQ(kept[4], (Point{30, 14}));
}

TEST(FlipBuffers, PaintRectangleAlwaysReachesTheSpine) {
  Renderer r;
  int range = r.gl.GetRange();
  struct Case {
    int position, pages;
    bool rightOfSpine;
  } cases[] = {
      {range * 3 / 4, 0, true}, {range - 2, 3, true}, {range / 4, 0, false}, {5, 2, false}};
  for (const Case& c : cases) {
    r.animator.position = c.position;
    r.animator.pages = c.pages;
    Rect n = r.gl.GetNewPaintRect();
    if (c.rightOfSpine) {
      EXPECT_EQ(n.left, 200) << c.position;
      EXPECT_GT(n.right, 200);
    } else {
      EXPECT_EQ(n.right, 200) << c.position;
      EXPECT_LT(n.left, 200);
    }
    EXPECT_EQ(n.top, r.gl.GetYc() - 220);
    int p[3];
    r.animator.GetThreePosition(p);
    EXPECT_EQ(n.bottom, r.gl.FlipTipPosition(p[2]).v);
  }
}

TEST(FlipBuffers, FirstFrameAfterClearRestoresEverythingOutsideThePaintRectangle) {
  Renderer r;
  r.gl.setBackground(PPx::CFString(), RGBColor{0x2000, 0x4000, 0x6000});
  r.gl.ChangeSize(400, 300, 200, 280, 160, 220, 0);
  r.gl.LockBackBuffer(0);
  r.gl.Clear();
  r.gl.ReleaseBackBuffer();
  FillImage(r.gl.getBackBuffer(1), 0xABCDEF);
  r.animator.position = r.gl.GetRange() * 3 / 4;
  r.gl.LockBackBuffer(1);
  r.gl.ClearFromOtherBackBuffer();
  Rect n = r.gl.GetNewPaintRect();
  r.gl.ReleaseBackBuffer();
  CImage* b0 = r.gl.getBackBuffer(0);
  CImage* b1 = r.gl.getBackBuffer(1);
  long stale = 0;
  for (int y = 0; y < 300 + r.gl.getOvershootSize(); ++y)
    for (int x = 0; x < 400; ++x) {
      bool inside = y >= n.top && y < n.bottom && x >= n.left && x < n.right;
      if (!inside && Word(b1, x, y) != Word(b0, x, y)) ++stale;
    }
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(Word(b0, 5, r.gl.getOvershootSize() + 5), 0x204060u);
}

TEST(FlipBuffers, NothingIsDrawnWithoutACurrentBackBuffer) {
  Renderer r;
  FillImage(r.gl.getBackBuffer(0), 0x123456);
  r.gl.LockBackBuffer(2);
  EXPECT_EQ(r.gl.getCurrentBuffer(), nullptr);
  auto page = std::make_unique<CImage>(160, 220, 32);
  r.gl.BeginDrawing();
  r.gl.Clear();
  r.gl.DrawFlip(page.get(), 0, 160, 0, 100, 3, 1, Rect{0, 0, 220, 50}, Rect{0, -1, 0, 0});
  r.gl.DrawLine(0, 0, 100, 100, rgbDkGray);
  r.gl.Display();
  r.gl.EndDrawing();
  r.gl.ReleaseBackBuffer();
  EXPECT_TRUE(r.view.flushes.empty());
  EXPECT_EQ(Word(r.gl.getBackBuffer(0), 50, 50), 0x123456u);
  // Locking a buffer over another releases the first.
  r.gl.LockBackBuffer(0);
  r.gl.LockBackBuffer(1);
  EXPECT_EQ(r.gl.getCurrentBuffer(), r.gl.getBackBuffer(1));
  r.gl.ReleaseBackBuffer();
  EXPECT_EQ(r.gl.getCurrentBuffer(), nullptr);
}

// The second buffer serves turns only. A new layout reaches it when a turn
// first asks for it, or in an idle moment once the application's start-up
// hold is over; either way it has the layout's size and is white.
TEST(FlipBuffers, TheSecondBufferTakesItsLayoutOnFirstUseOrWhenIdleAfterTheHold) {
  auto laidOutWhite = [](CImage* b, int height, int width) {
    Rect bounds;
    b->GetBounds(bounds);
    EXPECT_EQ(bounds, (Rect{0, 0, short(height), short(width)}));
    EXPECT_EQ(Word(b, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Word(b, width - 1, height - 1), 0xFFFFFFu);
  };
  auto app = std::make_unique<CApp>();
  ASSERT_TRUE(app->InStartupHold());
  {
    Renderer r;
    const int rows = 300 + r.gl.getOvershootSize();
    lt::test::PumpFor(200);
    EXPECT_FALSE(r.gl.SecondBufferReady()) << "laid out during the hold";
    EXPECT_FALSE(r.gl.BackgroundReady()) << "background scaled during the hold";
    // A turn before the hold ends: laid out when locked.
    FillImage(r.gl.getBackBuffer(0), 0x123456);
    r.gl.LockBackBuffer(1);
    laidOutWhite(r.gl.getCurrentBuffer(), rows, 400);
    FillImage(r.gl.getCurrentBuffer(), 0xABCDEF);
    r.gl.ReleaseBackBuffer();
    // A new size: the old picture is not kept.
    r.gl.ChangeSize(500, 300, 250, 280, 160, 220, 0);
    EXPECT_FALSE(r.gl.SecondBufferReady());
    r.gl.LockBackBuffer(0);
    r.gl.ClearFromOtherBackBuffer();  // reads the second buffer
    r.gl.ReleaseBackBuffer();
    EXPECT_TRUE(r.gl.SecondBufferReady());
    laidOutWhite(r.gl.getBackBuffer(1), rows, 500);
    // A renderer gone before the hold ends leaves nothing behind.
    r.gl.ChangeSize(400, 300, 200, 280, 160, 220, 0);
  }
  Renderer r;
  app->EndStartupHold();
  ASSERT_TRUE(lt::test::Pump([&] { return r.gl.SecondBufferReady(); }));
  laidOutWhite(r.gl.getBackBuffer(1), 300 + r.gl.getOvershootSize(), 400);
  EXPECT_TRUE(r.gl.BackgroundReady());
}

// Until the background image is made, Clear scales the picture straight into
// the back buffer; the pixels are those the made image gives, for a picture
// scaled up and one scaled down.
TEST(FlipDisplay, BackgroundDrawnBeforeItsImageIsMadeMatchesTheImage) {
  const std::string dir = lt::test::MakeTempDir("bg");
  for (const auto& [w, h] : {std::pair{37, 23}, std::pair{900, 700}}) {
    const std::string file = dir + "/back" + std::to_string(w) + ".png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.9, 0.1, 0.3);
    cairo_pattern_add_color_stop_rgb(ramp, 0.5, 0.1, 0.8, 0.2);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.2, 0.3, 1.0);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, w / 3, h / 3, w / 5 + 1, h / 4 + 1);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    Renderer r;
    r.gl.setBackground(PPx::CFString::FromUtf8(file), RGBColor{});
    r.gl.ChangeSize(420, 310, 210, 290, 160, 220, 0);
    ASSERT_FALSE(r.gl.BackgroundReady());
    r.gl.LockBackBuffer(0);
    r.gl.Clear();
    r.gl.ReleaseBackBuffer();
    EXPECT_FALSE(r.gl.BackgroundReady()) << w;
    const int os = r.gl.getOvershootSize();
    ASSERT_GT(os, 0);
    CImage* buffer = r.gl.getBackBuffer(0);
    CImage* made = r.gl.getBackgroundImage();
    ASSERT_TRUE(r.gl.BackgroundReady());
    Rect b;
    made->GetBounds(b);
    ASSERT_EQ(b, (Rect{0, 0, 310, 420}));
    long differ = 0;
    for (int y = 0; y < 310; ++y)
      for (int x = 0; x < 420; ++x) differ += Word(buffer, x, os + y) != Word(made, x, y);
    EXPECT_EQ(differ, 0) << w << " x " << h;
    EXPECT_EQ(Word(buffer, 0, os - 1), 0xFFFFFFu) << "the band above stays white";
  }
}

TEST(FlipDisplay, PageAreaGoesToTheViewAndTheBandToTheFlipWindow) {
  Renderer r;
  int os = r.gl.getOvershootSize();
  ASSERT_GT(os, 0);
  CImage* b0 = r.gl.getBackBuffer(0);
  FillImage(b0, 0x00FF00);
  for (int y = 0; y < os; ++y) reinterpret_cast<std::uint32_t*>(b0->ScanLine(y))[7] = 0xFF0000;
  reinterpret_cast<std::uint32_t*>(b0->ScanLine(os))[9] = 0x0000FF;
  FillImage(&r.view.FlipImage(), 0xFFFFFF);

  // Flip canvas off: only the view, the page area at (0, 0).
  r.gl.LockBackBuffer(0);
  r.gl.Display();
  r.gl.ReleaseBackBuffer();
  ASSERT_EQ(r.view.flushes.size(), 1u);
  EXPECT_EQ(r.view.flushes[0].canvas, r.view.GetViewCanvas());
  EXPECT_EQ(r.view.flushes[0].area, (Rect{0, 0, 300, 400}));
  EXPECT_EQ(Word(&r.view.ViewImage(), 9, 0), 0x0000FFu);
  EXPECT_EQ(Word(&r.view.FlipImage(), 7, 0), 0xFFFFFFu);

  // Flip canvas on: the band goes to the flip window at (0, 0) as well.
  r.gl.EnableFlipCanvas(Point{100, 50});
  EXPECT_TRUE(r.view.flipShown);
  EXPECT_EQ(r.view.shownOvershoot, os);
  EXPECT_EQ(r.view.flipBounds.top, 100 - os);
  EXPECT_EQ(r.view.flipBounds.left, 50);
  ASSERT_EQ(r.view.screenCopies.size(), 1u);
  EXPECT_EQ(r.view.screenCopies[0], (Rect{short(100 - os), 50, 100, 450}));
  r.view.flushes.clear();
  r.gl.LockBackBuffer(0);
  r.gl.Display();
  r.gl.ReleaseBackBuffer();
  ASSERT_EQ(r.view.flushes.size(), 2u);
  EXPECT_EQ(r.view.flushes[1].canvas, r.view.GetFlipCanvas());
  EXPECT_EQ(r.view.flushes[1].area, (Rect{0, 0, short(os), 400}));
  EXPECT_EQ(Word(&r.view.FlipImage(), 7, 0), 0xFF0000u);
  EXPECT_EQ(Word(&r.view.ViewImage(), 9, 0), 0x0000FFu);

  // While the flip canvas is on, Clear paints the band snapshot into the buffer.
  r.gl.LockBackBuffer(1);
  r.gl.Clear();
  r.gl.ReleaseBackBuffer();
  EXPECT_EQ(r.gl.getBackBuffer(1)->GetPixel(3, 0), r.gl.getBandImage()->GetPixel(3, 0));
  EXPECT_NE(Word(r.gl.getBackBuffer(1), 3, 0), 0xFFFFFFu);

  r.gl.DisableFlipCanvas();
  EXPECT_FALSE(r.view.flipShown);
  EXPECT_FALSE(r.gl.FlipCanvasEnabled());
}

TEST(FlipDisplay, ViewCanvasOverACairoContextGetsThePageArea) {
  Renderer r;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
  cairo_t* cr = cairo_create(target);
  r.view.GetViewCanvas()->setCanvas(cr);
  FillImage(r.gl.getBackBuffer(0), 0x336699);
  r.gl.LockBackBuffer(0);
  r.gl.Display();
  r.gl.ReleaseBackBuffer();
  cairo_surface_flush(target);
  auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target));
  EXPECT_EQ(px[0] & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(px[299 * cairo_image_surface_get_stride(target) / 4 + 399] & 0xFFFFFF, 0x336699u);
  r.view.GetViewCanvas()->setCanvas(r.view.ViewImage().GetMacGWorld());
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}

TEST(FlipDisplay, OutsideTheFlipWindowPausesAHeldTurn) {
  Renderer r;
  r.view.flipBounds = Rect{10, 20, 400, 500};
  r.view.mouse = Point{100, 100};
  EXPECT_FALSE(r.gl.OutSide());
  r.view.mouse = Point{5, 100};
  EXPECT_TRUE(r.gl.OutSide());
  r.view.mouse = Point{100, 500};
  EXPECT_TRUE(r.gl.OutSide());
  // A view without a flip window never pauses a held turn this way.
  r.view.flipBounds = Rect{};
  EXPECT_FALSE(r.gl.OutSide());
}

TEST(FlipDrawing, PenLinesUseThePortsForegroundAndDrawLineResetsItToBlack) {
  Renderer r;
  r.gl.LockBackBuffer(0);
  r.gl.BeginDrawing();
  lt::gfx::RGBForeColor(RGBColor{0x1200, 0x3400, 0x5600});
  r.gl.MoveTo(10, 20);
  r.gl.LineTo(10, 30);
  EXPECT_EQ(Word(r.gl.getCurrentBuffer(), 10, 25), 0x123456u);
  r.gl.DrawLine(20, 20, 40, 30, rgbDkGray);
  EXPECT_EQ(Word(r.gl.getCurrentBuffer(), 20, 20), 0x808080u);
  EXPECT_EQ(Word(r.gl.getCurrentBuffer(), 40, 30), 0x808080u);
  RGBColor fore;
  lt::gfx::GetForeColor(&fore);
  EXPECT_EQ(fore, rgbBlack);
  r.gl.EndDrawing();
  r.gl.ReleaseBackBuffer();
  // Without a current buffer a pen line only moves the pen.
  r.gl.LineTo(50, 50);
}

TEST(FlipDisplay, ZeroOvershootTakesNoBandSnapshotButShowsTheFlipWindow) {
  FakeFlipView view(400, 300);
  CFlipGL gl(&view, nullptr);
  gl.ChangeSize(400, 300, 200, 260, 160, 150, 0);  // the tip stays below the top
  ASSERT_EQ(gl.getOvershootSize(), 0);
  gl.EnableFlipCanvas(Point{10, 10});
  EXPECT_TRUE(view.screenCopies.empty());
  EXPECT_TRUE(view.flipShown);
}

TEST(FlipDisplay, PlainBackgroundColourSurvivesResizes) {
  Renderer r;
  r.gl.setBackground(PPx::CFString(), RGBColor{0x1100, 0x2200, 0x3300});
  r.gl.ChangeSize(500, 360, 250, 330, 200, 260, 0);
  r.gl.LockBackBuffer(0);
  r.gl.Clear();
  r.gl.ReleaseBackBuffer();
  int os = r.gl.getOvershootSize();
  long other = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 500; ++x) other += Word(r.gl.getBackBuffer(0), x, os + y) != 0x112233u;
  EXPECT_EQ(other, 0);
  // A picture that cannot be read falls back to the default book background;
  // only when that cannot be read either does the background stay as it was.
  PPx::CFString fallback = StringFunc::GetDefaultBookBg(StringFunc::GetCurrentBundleResourcePath());
  CImage probe;
  const bool haveDefault = probe.Load(fallback, nullptr);
  r.gl.setBackground(PPx::CFString("/nonexistent/back.jpg"), RGBColor{});
  r.gl.LockBackBuffer(0);
  r.gl.Clear();
  r.gl.ReleaseBackBuffer();
  if (haveDefault)
    EXPECT_NE(Word(r.gl.getBackBuffer(0), 10, os + 10), 0x112233u);
  else
    EXPECT_EQ(Word(r.gl.getBackBuffer(0), 10, os + 10), 0x112233u);
}

TEST(FlipDisplay, BackgroundPictureIsScaledToTheViewAtEveryResize) {
  std::string file = lt::test::MakeTempDir("bg") + "/back.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 6);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  Renderer r;
  r.gl.setBackground(PPx::CFString::FromUtf8(file), RGBColor{});
  Rect b;
  r.gl.getBackgroundImage()->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, 300, 400}));
  EXPECT_EQ(Word(r.gl.getBackgroundImage(), 399, 299), 0x4080C0u);
  r.gl.ChangeSize(640, 480, 320, 440, 260, 360, 0);
  r.gl.getBackgroundImage()->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, 480, 640}));
  EXPECT_EQ(Word(r.gl.getBackgroundImage(), 639, 479), 0x4080C0u);
}

TEST(FlipDisplay, DrawBlankPaintsTheWholeBufferWhite) {
  Renderer r;
  FillImage(r.gl.getBackBuffer(0), 0);
  r.gl.LockBackBuffer(0);
  r.gl.DrawBlank(300, 200);
  r.gl.ReleaseBackBuffer();
  Rect b;
  r.gl.getBackBuffer(0)->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, short(200 + r.gl.getOvershootSize()), 300}));
  EXPECT_EQ(Word(r.gl.getBackBuffer(0), 299, b.bottom - 1), 0xFFFFFFu);
}

TEST(FlipBook, FacingPagesCentrefoldsAndCovers) {
  Renderer r;
  int Yc = r.gl.GetYc();
  auto red = std::make_unique<CImage>(160, 220, 32);
  auto blue = std::make_unique<CImage>(160, 220, 32);
  FillImage(red.get(), 0xFF0000);
  FillImage(blue.get(), 0x0000FF);
  PageParameters left, right;
  left.drawFlag = right.drawFlag = true;
  left.ownImage = red.get();
  right.ownImage = blue.get();

  // Ordinary pages: left ends left of the spine, right starts one column right of it.
  r.gl.LockBackBuffer(0);
  r.gl.DrawBookPages(&left, &right);
  CImage* b = r.gl.getCurrentBuffer();
  EXPECT_EQ(Word(b, 199, Yc - 100), 0xFF0000u);
  EXPECT_EQ(Word(b, 201, Yc - 100), 0x0000FFu);
  EXPECT_EQ(Grey(b, 200, Yc - 100), 0x7D) << "spine edge";
  EXPECT_EQ(Grey(b, 100, Yc - 221), 0xA0) << "top edge";
  EXPECT_EQ(Grey(b, 39, Yc - 100), 0x80) << "outer edge";
  EXPECT_EQ(Grey(b, 100, Yc), 0x80) << "bottom edge";

  // A right centrefold page starts at the spine column and has no spine edge.
  right.centerfold = true;
  FillImage(b, 0xFFFFFF);
  r.gl.DrawBookPages(nullptr, &right);
  EXPECT_EQ(Word(b, 200, Yc - 100), 0x0000FFu);

  // A cover with an overhang of 6: 12 taller, 6 wider, outlined in the inside-cover grey.
  right.centerfold = false;
  right.coverFlag = true;
  right.coverOverhang = 6;
  FillImage(b, 0xFFFFFF);
  r.gl.DrawBookPages(nullptr, &right);
  EXPECT_EQ(Word(b, 201, Yc - 226), 0x0000FFu);
  EXPECT_EQ(Word(b, 366, Yc + 5), 0x0000FFu);
  EXPECT_EQ(Word(b, 367, Yc + 5), 0xEFEFEFu) << "outer edge";
  EXPECT_EQ(Word(b, 300, Yc - 227), 0xEFEFEFu) << "top edge";
  EXPECT_EQ(Word(b, 300, Yc + 6), 0xEFEFEFu) << "bottom edge";
  EXPECT_EQ(Grey(b, 200, Yc), 0x7D) << "spine edge";
  // Records not prepared for the static book are not drawn.
  right.drawFlag = false;
  FillImage(b, 0xFFFFFF);
  r.gl.DrawBookPages(&left, &right);
  EXPECT_EQ(Word(b, 250, Yc - 100), 0xFFFFFFu);
  r.gl.ReleaseBackBuffer();
}

// A static record with no snapshot is drawn from its page image: the whole
// image, or a centrefold page's own half of the spread, copied as it is when
// the renderer's page has the page image's size and scaled when it has not
// (another layout, a cover's overhang).
TEST(FlipBook, StaticPagesWithoutASnapshotAreDrawnFromTheirPageImage) {
  lt::test::PageBook book{14};
  CPage* page = book.page(5);
  CPageImage* image = page->HoldImage(eUsageNormal, 0);
  ASSERT_NE(image, nullptr);
  // A spread-wide image, left half red and right half green.
  const int pw = book.geometry()->m_PageWidth, ph = book.geometry()->m_PageHeight;
  image->Resize(Rect{0, 0, short(ph), short(2 * pw)});
  FillImage(image, 0x00FF00);
  for (int y = 0; y < ph; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image->ScanLine(y));
    for (int x = 0; x < pw; ++x) row[x] = 0xFF0000;
  }
  cairo_surface_mark_dirty(image->GetMacGWorld()->surface);

  struct Case {
    const char* name;
    int pageNo;
    bool centerfold;
    int overhang;
    bool leftSide;
    double at;  // where across the page drawn, 0 its left edge, 1 its right
    std::uint32_t colour;
  } cases[] = {
      {"left centrefold half", 5, true, 0, true, 0.75, 0xFF0000},
      {"right centrefold half", 6, true, 0, false, 0.25, 0x00FF00},
      {"whole image, its left part", 6, false, 0, false, 0.25, 0xFF0000},
      {"whole image, its right part", 6, false, 0, false, 0.75, 0x00FF00},
      {"cover, in its overhang", 6, false, 6, false, 1.0, 0x00FF00},
  };
  for (const int pageW : {pw, 160}) {
    const int pageH = pageW == pw ? ph : 220;
    SCOPED_TRACE(pageW == pw ? "the page image's size" : "another size");
    const int spine = pageW + 40, bottom = pageH + 60;
    FakeFlipView view{2 * spine, bottom + 20};
    FakeAnimator animator;
    CFlipGL gl{&view, &animator};
    view.gl = &gl;
    gl.ChangeSize(2 * spine, bottom + 20, spine, bottom, pageW, pageH, 0);
    const int Yc = gl.GetYc();
    gl.LockBackBuffer(0);
    CImage* b = gl.getCurrentBuffer();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      PageParameters record;
      record.drawFlag = true;
      record.page = page;
      record.pageImage = image;
      record.pageNo = c.pageNo;
      record.centerfold = c.centerfold;
      record.coverFlag = c.overhang > 0;
      record.coverOverhang = c.overhang;
      FillImage(b, 0xFFFFFF);
      if (c.leftSide)
        gl.DrawBookPages(&record, nullptr);
      else
        gl.DrawBookPages(nullptr, &record);
      const int left = c.leftSide ? spine - pageW : spine + 1;
      const int x = left + int(c.at * pageW) + c.overhang / 2;  // inside an overhang
      EXPECT_EQ(Word(b, x, Yc - pageH / 2), c.colour);
    }
    gl.ReleaseBackBuffer();
  }
  page->ReleaseImage();
}

// One row through the middle of a turning page's outer edge on white, at three
// quarters of the turn (tip 81 columns right of the spine).
std::vector<int> OuterEdgeRow(int pages, int* tipOut = nullptr) {
  Renderer r;
  auto page = std::make_unique<CImage>(160, 220, 32);
  int position = r.gl.GetRange() * 3 / 4;
  Point tip = r.gl.FlipTipPosition(position);
  int dx = tip.h - r.gl.GetXc();
  r.gl.LockBackBuffer(1);
  r.gl.DrawFlip(page.get(), 0, 160, 0, position, pages, 1, Rect{0, 0, 220, short(dx)},
                Rect{0, -1, 0, 0});
  std::vector<int> row;
  for (int x = tip.h; x < tip.h + 14; ++x)
    row.push_back(Grey(r.gl.getCurrentBuffer(), x, r.gl.GetYc() - 110));
  r.gl.ReleaseBackBuffer();
  if (tipOut) *tipOut = tip.h;
  return row;
}

TEST(FlipDrawing, ThicknessLinesAndEdgeShadowFollowTheSheetsCarried) {
  int tip = 0;
  OuterEdgeRow(0, &tip);
  ASSERT_EQ(tip, 281);
  // The outer edge (0x80); one line per sheet, 0xDC for even and 0x80 for odd
  // sheets, an extra 0x80 line after an even count; then the edge shadow,
  // 220 + k * 36 / W next to the page rising to 256 (white 255 times a / 256).
  // No sheets: n = 80, d = 80, W = 10, the strip starts two columns inside the
  // page, so the first visible value is k = 3.
  EXPECT_EQ(OuterEdgeRow(0), (std::vector<int>{128, 229, 233, 237, 240, 244, 247, 251, 255, 255,
                                               255, 255, 255, 255}));
  // Two sheets: n = 83, W = 9; lines 0xDC (hidden under the edge), 0x80, 0xDC, extra 0x80.
  EXPECT_EQ(OuterEdgeRow(2), (std::vector<int>{128, 128, 220, 128, 219, 223, 227, 231, 235, 239,
                                               243, 247, 251, 255}));
  // Three sheets: lines 0xDC, 0x80, 0xDC, 0x80, the last under the darkest
  // shadow column (128 * 220 / 256 = 110).
  EXPECT_EQ(OuterEdgeRow(3), (std::vector<int>{128, 128, 220, 110, 223, 227, 231, 235, 239, 243,
                                               247, 251, 255, 255}));
}

TEST(FlipDrawing, TopEdgeIsDarkGreyAndBottomEdgeBlack) {
  Renderer r;
  auto page = std::make_unique<CImage>(160, 220, 32);
  int position = r.gl.GetRange() * 3 / 4;
  Point tip = r.gl.FlipTipPosition(position);
  int dx = tip.h - r.gl.GetXc();
  r.gl.LockBackBuffer(1);
  r.gl.DrawFlip(page.get(), 0, 160, 0, position, 0, 1, Rect{0, 0, 220, short(dx)},
                Rect{0, -1, 0, 0});
  CImage* b = r.gl.getCurrentBuffer();
  // Down one column a little right of the spine: the darkest pixel of the top
  // edge pair is at most 100 + its share, the bottom edge's reaches near black.
  int x = 220, darkestTop = 256, darkestBottom = 256;
  for (int y = 0; y < r.gl.GetYc() - 110; ++y) darkestTop = std::min(darkestTop, Grey(b, x, y));
  for (int y = r.gl.GetYc() - 110; y < r.gl.GetYc() + 10; ++y)
    darkestBottom = std::min(darkestBottom, Grey(b, x, y));
  EXPECT_GE(darkestTop, 255 * 100 / 256 - 1);
  EXPECT_LE(darkestTop, 255 * 178 / 256);
  EXPECT_LE(darkestBottom, 128);
  r.gl.ReleaseBackBuffer();
}

TEST(FlipDrawing, FlatPageAtTheEndOfTheTurnIsCopiedUnbent) {
  Renderer r;
  auto page = std::make_unique<CImage>(160, 220, 32);
  for (int y = 0; y < 220; ++y)
    for (int x = 0; x < 160; ++x)
      reinterpret_cast<std::uint32_t*>(page->ScanLine(y))[x] = std::uint32_t(x << 8 | y);
  int position = r.gl.GetRange();
  Point tip = r.gl.FlipTipPosition(position);
  int dx = tip.h - r.gl.GetXc();
  ASSERT_EQ(dx, 161);
  r.gl.LockBackBuffer(1);
  r.gl.DrawFlip(page.get(), 0, 160, 0, position, 0, 1, Rect{0, 0, 220, short(dx)},
                Rect{0, -1, 0, 0});
  CImage* b = r.gl.getCurrentBuffer();
  int top = r.gl.GetYc() - 220;
  // Rows are not shifted; columns are squeezed evenly from 161 to 160.
  for (int y : {2, 100, 200}) {
    EXPECT_EQ(Word(b, 200 + 1, top + y) & 0xFF, std::uint32_t(y));
    EXPECT_NEAR(double(Word(b, 200 + 80, top + y) >> 8), 80.0, 1.0);
    EXPECT_EQ(Word(b, 200 + 160, top + y) >> 8, 159u);
  }
  r.gl.ReleaseBackBuffer();
}

TEST(FlipDrawing, EdgeOnPageAndPagesOutsideTheBufferDrawSafely) {
  Renderer r;
  auto page = std::make_unique<CImage>(160, 220, 32);
  r.gl.LockBackBuffer(1);
  // Mid-turn: no warp, only the edges and the shadow.
  r.gl.DrawFlip(page.get(), 0, 160, 0, r.gl.GetRange() / 2, 0, 1, Rect{0, 0, 220, 0},
                Rect{0, -1, 0, 0});
  // Bands and columns beyond the page and the table, a huge bundle of sheets.
  r.gl.DrawFlip(page.get(), 0, 400, 30, r.gl.GetRange() - 3, 300, 1, Rect{-5, 0, 900, 900},
                Rect{-20, 0, 900, 900});
  r.gl.DrawFlip(nullptr, 0, 160, 0, 10, 2, 1, Rect{0, 0, 220, 150}, Rect{0, -1, 0, 0});
  r.gl.DrawLine(-50, -50, 1000, 2000, rgbDkGray);
  r.gl.ReleaseBackBuffer();
  SUCCEED();
}

}  // namespace
