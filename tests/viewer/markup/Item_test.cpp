// Page items: fitting a page rectangle into a view and back, effect widths,
// hit tests, colours, and a picture item's drawing (plain, through its
// colour key, the error picture for a missing file) read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/wFlp.h"

namespace {

// Edges are written top, left, bottom, right, the order of every expected string in these tests.
std::string Str(const Rect& r) {
  return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
         std::to_string(r.bottom) + "," + std::to_string(r.right) + ")";
}

// The casts wrap rather than clamp, so arguments must fit 16 bits.
Rect R(int top, int left, int bottom, int right) {
  return Rect{short(top), short(left), short(bottom), short(right)};
}

// The caller owns the item and deletes it. The tests that keep the default name never call Load,
// so no such file is needed.
CImageItem* Picture(Rect bound, CView* parent = nullptr, const char* url = "x.bmp") {
  RGBColor key{};
  _EImgFrame frame = OriginFrame;
  return new CImageItem(url, key, frame, false, false, bound, false, "", parent);
}

// The mask drops the top byte of the 32-bit pixel, leaving 0xRRGGBB to compare.
std::uint32_t Pixel(CImage& image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF;
}

TEST(Item, FitsThePageIntoTheView) {
  struct Case {
    const char* what;
    Rect item;
    int viewWidth, viewHeight, pageWidth, pageHeight;
    const char* bound;
    double scale;
  } cases[] = {
      // s = 0.5, centred vertically with an offset of 50; the edges count in.
      {"page 800x600 in a view 400x400", R(10, 20, 109, 219), 400, 400, 800, 600, "(55,10,104,109)",
       0.5},
      {"the page's own size", R(10, 20, 109, 219), 800, 600, 800, 600, "(10,20,109,219)", 1.0},
      // No page size: 350 x ((300 - 200) + 400) = 350 x 500, no centring.
      {"no page size, too wide", R(0, 50, 100, 350), 200, 400, 0, 0, "(0,29,57,200)", 200.0 / 350},
      {"no page size, fits", R(5, 6, 50, 60), 200, 400, 0, 0, "(5,6,50,60)", 1.0},
      {"a page size below 1 keeps the item's bounds", R(5, 6, 50, 60), 200, 400, -10, 800,
       "(5,6,50,60)", 1.0},
  };
  // In the first case the scale is the smaller of 400/800 and 400/600, so the page becomes 400 x
  // 300 and (400 - 300) / 2 = 50 is left above it. Top is 10 x 0.5 + 50 = 55. The height counts
  // both edges, 109 - 10 + 1 = 100, and halves to 50, so bottom is 55 + 50 - 1 = 104. Without a
  // page size, the smaller of 200/350 and 400/500 is taken, and left 50 x 200/350 = 28.57 rounds
  // to 29.
  for (const Case& c : cases) {
    CImageItem* item = Picture(c.item);
    item->HandleObjResize(c.viewWidth, c.viewHeight, c.pageWidth, c.pageHeight);
    EXPECT_EQ(Str(item->getBound()), c.bound) << c.what;
    EXPECT_NEAR(item->getScale(), c.scale, 1e-9) << c.what;
    // The fit changes only the view rectangle; the page rectangle must survive it.
    EXPECT_EQ(Str(item->getOriginalBound()), Str(c.item)) << c.what;
    delete item;
  }
}

// This is the fit run backwards: the centring offset comes off first, then the scale is divided
// out. The item measures 100 x 200 on the page, so bottom and right follow as 110 + 100 and 120 +
// 200.
TEST(Item, SpecialBoundMapsBackToThePage) {
  CImageItem* item = Picture(R(10, 20, 110, 220));
  Rect moved = R(105, 60, 154, 159);  // in a 400 x 400 view of a page 800 x 600
  item->setSpecialBound(moved, 400, 400, 800, 600);
  EXPECT_EQ(Str(item->getBound()), Str(moved));
  // top (105 - 50) / 0.5 = 110, left 60 / 0.5 = 120; the page size is kept.
  EXPECT_EQ(Str(item->getOriginalBound()), "(110,120,210,320)");
  // Its height is zero although its width is 40; one empty side is enough for it to be refused.
  Rect invalid = R(10, 10, 10, 50);
  item->setSpecialBound(invalid, 400, 400, 800, 600);
  EXPECT_EQ(Str(item->getBound()), Str(moved)) << "an empty rectangle changes nothing";
  delete item;
}

TEST(Item, EffectWidthsHitsAndColours) {
  struct Case {
    int itemWidth, width, expected;
  } widths[] = {{300, 10, 6}, {500, 3, 6}, {500, 0, 8}, {500, 7, 7}, {100, 1, 2}};
  // A width of 0 becomes the default 8, anything else below 6 is raised to 6, and then 2 % of the
  // item's width caps it. The cap has the last word: on 100 pixels a width of 1 ends as 2, not 6.
  // On 500 the cap is 10, so 7 stays.
  for (const Case& c : widths) {
    CImageItem* item = Picture(R(0, 0, 50, c.itemWidth));
    item->set3DEffectWidth(c.width);
    // The width is kept as given until the effect is switched on, which is when the limits are
    // applied to it.
    EXPECT_EQ(item->get3DEffectWidth(), c.width) << "no effect, no rule";
    item->set3DEffectProperty(true);
    EXPECT_EQ(item->get3DEffectWidth(), c.expected) << c.width << " on " << c.itemWidth;
    delete item;
  }
  // No width was set, so this is the default, and the 2 % cap of the 3-D edge doesn't apply: it
  // would allow 1 on a width of 50.
  CImageItem* shadow = Picture(R(0, 0, 50, 50));
  shadow->setShadowProperty(true);
  EXPECT_EQ(shadow->getShadowWidth(), 8);
  delete shadow;

  // A Point holds the row first, then the column. The right edge, 110, lies outside the item, and
  // with the handle the first column outside is 110 + 4 = 114.
  CImageItem* item = Picture(R(10, 10, 60, 110));
  EXPECT_TRUE(item->hit(Point{59, 109}, false));
  EXPECT_FALSE(item->hit(Point{30, 113}, false)) << "3 px right of the edge";
  EXPECT_TRUE(item->hit(Point{30, 113}, true)) << "the handle reaches 4 px further";
  EXPECT_FALSE(item->hit(Point{30, 114}, true));
  // Row 64 is the bottom edge 60 plus 4 and still counts here, whereas hit leaves out column 114
  // at the same distance.
  EXPECT_TRUE(item->inResizeArea(Point{64, 106}));
  EXPECT_FALSE(item->inResizeArea(Point{65, 106}));
  Rect area = R(0, 0, 200, 300);
  item->resizeItem(area, R(5, 5, 25, 45));
  EXPECT_EQ(Str(item->getBound()), "(5,5,25,45)");
  delete item;

  struct Colour {
    const char* text;
    unsigned short r, g, b;
  } colours[] = {{"112233", 0x1100, 0x2200, 0x3300},
                 {"12AB34", 0x1200, 0xAB00, 0x3400},
                 {" a8ffff ", 0xA800, 0xFF00, 0xFF00},
                 {"GREEN", 0, 0, 0},
                 {"", 0, 0, 0}};
  // Each pair of hex digits fills the high byte of a channel and leaves the low byte zero, so AB
  // gives 0xAB00. Blanks around the text are ignored, and a colour name gives black.
  for (const Colour& c : colours) {
    const RGBColor rgb = CItem::StringtoColor(c.text);
    EXPECT_EQ(rgb.red, c.r) << c.text;
    EXPECT_EQ(rgb.green, c.g) << c.text;
    EXPECT_EQ(rgb.blue, c.b) << c.text;
  }
}

TEST(Item, OverAPictureFittedAndPrinted) {
  const std::string dir = lt::test::MakeTempDir("fit");
  ASSERT_TRUE(lt::test::WriteSolidPicture(dir + "/red.bmp", 40, 20, 0xFF0000));
  CImage source(1, 1, 0);
  PPx::CFString path = PPx::CFString::FromUtf8(dir + "/red.bmp");
  ASSERT_TRUE(source.Load(path, nullptr));
  CpwFlp view(nullptr);
  view.Initialize(nullptr, CGRectMake(0, 0, 200, 100), false, true, 0);
  Rect at = R(10, 10, 30, 50);
  CImageItem item(at, source, &view);
  Rect copied{};
  item.getImage().GetBounds(copied);
  EXPECT_EQ(Str(copied), "(0,0,20,40)") << "a copy of the picture";
  EXPECT_EQ(item.getTransparentColor().red, 0x3100);
  EXPECT_EQ(item.getTransparentColor().green, 0x2D00);

  // Centred at its own size, or shrunk into the view keeping proportions.
  item.FitImage(40, 20, 0, 0, true);
  // The view is 200 x 100, so the margins are (200 - 40) / 2 = 80 and (100 - 20) / 2 = 40.
  EXPECT_EQ(Str(item.getBound()), "(40,80,60,120)");
  item.FitImage(400, 100, 0, 0, true);
  // The scale is the smaller of 200/400 and 100/100, which gives 200 x 50 with 25 left above.
  EXPECT_EQ(Str(item.getBound()), "(25,0,75,200)");
  EXPECT_EQ(Str(item.getOriginalBound()), Str(item.getBound()));
  // Without centring: into 60 x 60 at the current corner, kept in the view.
  item.FitImage(40, 20, 60, 60, false);
  // The corner (25,0) comes from the call before, so the order of these calls matters. The 40 x 20
  // picture is enlarged 1.5 times to 60 x 30, the largest size of its shape in the box.
  EXPECT_EQ(Str(item.getBound()), "(25,0,55,60)");

  // Printed at twice the size, moved by the point.
  CImage print(300, 300, 0);
  // The rectangle is scaled first and moved afterwards: top is 10 x 2 + 5 = 25. Moving first would
  // give 30 and a bottom of 50, and row 46 below would be red.
  Rect small = R(10, 20, 20, 40);
  CImageItem printed(small, source, &view);
  printed.Print(print.Canvas(), Point{5, 0}, 2.0);
  EXPECT_EQ(Pixel(print, 45, 30), 0xFF0000u) << "(25,40)-(45,80)";
  EXPECT_EQ(Pixel(print, 79, 44), 0xFF0000u);
  EXPECT_EQ(Pixel(print, 81, 30), 0xFFFFFFu);
  EXPECT_EQ(Pixel(print, 45, 46), 0xFFFFFFu);
}

TEST(Item, HostileSizesSaturate) {
  CImageItem* item = Picture(R(-32768, -32768, 32767, 32767));
  // A page of 1 x 1 makes the scale 32767, which takes the item's edges to about a thousand
  // million either way, far outside 16 bits.
  item->HandleObjResize(32767, 32767, 1, 1);
  const Rect b = item->getBound();
  EXPECT_LE(b.right, 32767);
  EXPECT_GE(b.left, 0);
  delete item;
}

TEST(Item, PictureDrawsPlainThroughItsKeyAndAsTheErrorPicture) {
  const std::string dir = lt::test::MakeTempDir("items");
  // Left half red, right half the key colour (pure blue).
  ASSERT_TRUE(lt::test::WriteSolidPicture(dir + "/red.bmp", 20, 10, 0xFF0000));
  ASSERT_TRUE(lt::test::WriteSolidPicture(dir + "/blue.bmp", 20, 10, 0x0000FF));
  // Declared ahead of the items that take it as parent, so it is destroyed after them.
  CpwFlp widget(nullptr);

  CImage page(100, 100, 0);  // white
  CImageItem* plain = Picture(R(10, 10, 30, 50), &widget, (dir + "/red.bmp").c_str());
  plain->Load();
  plain->Draw(page.Canvas(), Point{5, 0}, CGRect{}, 0);
  EXPECT_EQ(Pixel(page, 20, 20), 0xFF0000u) << "stretched over (15,10)-(35,50)";
  EXPECT_EQ(Pixel(page, 49, 34), 0xFF0000u);
  EXPECT_EQ(Pixel(page, 20, 36), 0xFFFFFFu) << "below the moved rectangle";

  // The channels hold 8-bit values in their high bytes, so this key matches the 0x0000FF that
  // fills the whole of blue.bmp.
  RGBColor blue{0, 0, 0xFF00};
  _EImgFrame frame = OriginFrame;
  Rect at = R(60, 10, 80, 50);
  // The shadow is switched on too, yet the middle of the picture must stay the page's white.
  CImageItem keyed((dir + "/blue.bmp").c_str(), blue, frame, false, true, at, true, "", &widget);
  keyed.Load();
  keyed.Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(Pixel(page, 30, 70), 0xFFFFFFu) << "the key colour lets the page show through";

  // The rectangle is 32 x 32, the size of the error picture, so that is drawn unscaled and its
  // middle falls on (76, 26).
  Rect missingAt = R(10, 60, 42, 92);
  CImageItem missing((dir + "/missing.bmp").c_str(), blue, frame, false, false, missingAt, false,
                     "", &widget);
  missing.Load();
  Rect loaded{};
  missing.getImage().GetBounds(loaded);
  EXPECT_EQ(Str(loaded), "(0,0,32,32)") << "the bundle's error picture";
  missing.Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_NE(Pixel(page, 76, 26), 0xFFFFFFu);
  delete plain;

  // An item without a source draws nothing.
  CImage clean(100, 100, 0);
  // The item covers the whole page, so anything it drew would be expected to reach the middle
  // pixel.
  CImageItem* none = Picture(R(0, 0, 100, 100), &widget, "");
  none->Load();
  none->Draw(clean.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(Pixel(clean, 50, 50), 0xFFFFFFu);
  delete none;
}

}  // namespace
