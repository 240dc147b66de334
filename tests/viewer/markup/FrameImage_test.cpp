// Picture frames and effects: style and corner names, the width and radius
// clamps, the three-colour ring and the gradients painted around a
// rectangle, the drop shadow and the 3-D edge composites (built once per
// drawn size), and the frame placement helpers. Pixels are compared with a
// small tolerance.
#include "viewer/markup/FrameImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/Screenshot.h"
#include "viewer/core/Image.h"
#include "viewer/markup/ImageItem.h"

namespace {

using lt::test::NearColour;

std::uint32_t Pixel(CImage& image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF;
}

std::uint32_t Rgb(const RGBColor& c) {
  return (std::uint32_t(c.red >> 8) << 16) | (std::uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

// Darkness of a grey pixel: 255 minus its green channel.
int Dark(CImage& image, int x, int y) { return 255 - int((Pixel(image, x, y) >> 8) & 0xFF); }

constexpr std::uint32_t kWhite = 0xFFFFFF;
const RGBColor kHigh{0xE800, 0xE800, 0xE000}, kLow{0x2000, 0x4000, 0x6000},
    kFrame{0x9000, 0x1000, 0x1000}, kShadow{0x0000, 0x8000, 0xFF00};

struct Painted {
  CImage canvas{200, 200, 0};
  CFrameImage frame;
};

// A frame around (40, 40)-(100, 120) (top, left, bottom, right) on white.
void Paint(Painted& p, int style, int corner, int width, int radius, bool inside = false,
           Rect rect = Rect{40, 40, 100, 120}) {
  p.frame.setColor_High(kHigh);
  p.frame.setColor_Low(kLow);
  p.frame.setFrameColor(kFrame);
  p.frame.setShadowColor(kShadow);
  p.frame.setFrameStyle(CFrameImage::IntToFrmstyle(style));
  p.frame.setFrameCorner(CFrameImage::IntToFrmcorner(corner));
  p.frame.setFrameWidth(width);
  p.frame.setCornerRadius(radius);
  p.frame.PaintFrame(p.canvas.Canvas(), rect, inside);
}

TEST(FrameImage, NamesAndNumbers) {
  struct Case {
    const char* name;
    int style, corner;
  } cases[] = {{" gradient ", 1, 0},
               {"Gradient", 0, 0},
               {"flat", 2, 0},
               {"outer_gradient", 6, 0},
               {"", 0, 0},
               {"none", 0, 0},
               {"\tround ", 0, 2},
               {"square", 0, 1},
               {"Round", 0, 0},
               {"inner_gradient", 5, 0},
               {"flat_to_gradient", 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CFrameImage::StyleStrToInt(c.name), c.style) << c.name;
    EXPECT_EQ(CFrameImage::CornerStrToInt(c.name), c.corner) << c.name;
  }
  EXPECT_EQ(CFrameImage::IntToFrmStyleStr(3).GetUtf8(), "gradient_to_flat");
  EXPECT_EQ(CFrameImage::IntToFrmStyleStr(7).GetUtf8(), "");
  EXPECT_EQ(CFrameImage::IntToFrmCornerStr(2).GetUtf8(), "round");
  EXPECT_EQ(CFrameImage::IntToFrmCornerStr(0).GetUtf8(), "");
  EXPECT_EQ(CFrameImage::IntToFrmstyle(-1), kFrameNone);
  EXPECT_EQ(CFrameImage::IntToFrmstyle(6), kFrameOuterGradient);
  EXPECT_EQ(CFrameImage::IntToFrmcorner(3), kCornerNone);
}

TEST(FrameImage, WidthAndRadiusClamps) {
  CFrameImage f;  // width 8, radius 10
  f.setFrameWidth(3);
  EXPECT_EQ(f.getFrameWidth(), 4);
  f.setFrameWidth(500);
  EXPECT_EQ(f.getFrameWidth(), 240);
  f.setCornerRadius(200);
  EXPECT_EQ(f.getCornerRadius(), 90);
  f.setCornerRadius(-5);
  EXPECT_EQ(f.getCornerRadius(), 0);
  f.setFrameWidth(5);
  f.setCornerRadius(30);
  EXPECT_EQ(f.getCornerRadius(), 19) << "below four times the width";
  f.setCornerRadius(20);
  f.setFrameWidth(4);
  EXPECT_EQ(f.getCornerRadius(), 15) << "a narrower frame cuts the radius too";

  // Width 3 paints as 4: the outer box is the rectangle grown by 4.
  Painted p;
  Paint(p, kFrameFlat, kCornerSquare, 3, 0);
  EXPECT_EQ(p.frame.getOuterBox(), (Rect{36, 36, 104, 124}));
}

TEST(FrameImage, FlatRingIsBevelledFromThreeOffsetLayers) {
  // Width 5 is painted 6 wide; square corners. Down the middle column: the
  // ring at (0,0) in the top colour, at (2,2) in the bottom colour, at (1,1)
  // in the frame colour.
  Painted p;
  Paint(p, kFrameFlat, kCornerSquare, 5, 0);
  EXPECT_EQ(p.frame.getOuterBox(), (Rect{34, 34, 106, 126}));
  const int x = 80;
  struct Row {
    int y;
    std::uint32_t colour;
  } rows[] = {{33, kWhite},       {34, Rgb(kHigh)},   {35, Rgb(kFrame)}, {38, Rgb(kFrame)},
              {39, Rgb(kLow)},    {40, kWhite},       {99, kWhite},      {100, Rgb(kHigh)},
              {101, Rgb(kFrame)}, {104, Rgb(kFrame)}, {105, Rgb(kLow)},  {106, kWhite}};
  for (const Row& r : rows)
    EXPECT_TRUE(NearColour(Pixel(p.canvas, x, r.y), r.colour, 2))
        << "row " << r.y << ": " << std::hex << Pixel(p.canvas, x, r.y);

  // Rounded: radius 20 gives the corner oval 40 and the opening's 40 - 12.
  Painted round;
  Paint(round, kFrameFlat, kCornerRound, 5, 20);
  ASSERT_NE(round.frame.getOuterRgn(), nullptr);
  ASSERT_NE(round.frame.getFrameRgn(), nullptr);
  EXPECT_EQ(round.frame.getOuterRgn()->shapes.at(0).oval, 40);
  EXPECT_EQ(round.frame.getFrameRgn()->shapes.at(1).oval, 28);
  EXPECT_EQ(Pixel(round.canvas, 34, 34), kWhite) << "the corner is cut round";
  EXPECT_TRUE(NearColour(Pixel(round.canvas, 80, 34), Rgb(kHigh), 2));
}

TEST(FrameImage, OuterGradientAloneRunsFromShadowToFrameColour) {
  Painted p;
  Paint(p, kFrameOuterGradient, kCornerSquare, 8, 0);
  // Eight rings from the outer box (top 32) inward, then the picture area.
  for (int i = 0; i < 8; ++i) {
    const double k = std::sqrt(64.0 - (8 - i) * (8 - i)) / 8;
    auto mix = [&](int s, int f) { return int(std::lround((s + k * (f - s)) / 256.0)); };
    const std::uint32_t want = (std::uint32_t(mix(kShadow.red, kFrame.red)) << 16) |
                               (std::uint32_t(mix(kShadow.green, kFrame.green)) << 8) |
                               std::uint32_t(mix(kShadow.blue, kFrame.blue));
    EXPECT_TRUE(NearColour(Pixel(p.canvas, 80, 32 + i), want, 2))
        << "ring " << i << ": " << std::hex << Pixel(p.canvas, 80, 32 + i) << " not " << want;
  }
  EXPECT_EQ(Pixel(p.canvas, 80, 40), kWhite) << "no ring inside the outer gradient";
  EXPECT_EQ(Pixel(p.canvas, 80, 31), kWhite);
  EXPECT_FALSE(NearColour(Pixel(p.canvas, 80, 32), Rgb(kHigh), 8)) << "no three-colour ring";
}

TEST(FrameImage, CornersOfRingsAndGradients) {
  // The outer box's top-left pixel (32, 32) for width 8, radius 10: painted
  // by square shapes, left out by round ones.
  struct Case {
    const char* what;
    int style, corner;
    bool painted;
  } cases[] = {
      {"flat square", kFrameFlat, kCornerSquare, true},
      {"flat with corner 0 is round", kFrameFlat, kCornerNone, false},
      {"outer gradient with corner 0 is square", kFrameOuterGradient, kCornerNone, true},
      {"outer gradient round", kFrameOuterGradient, kCornerRound, false},
      {"inner gradient square passes radius 0", kFrameInnerGradient, kCornerSquare, true},
      {"inner gradient round passes radius + w", kFrameInnerGradient, kCornerRound, false},
  };
  for (const Case& c : cases) {
    Painted p;
    Paint(p, c.style, c.corner, 8, 10);
    EXPECT_EQ(Pixel(p.canvas, 32, 32) != kWhite, c.painted) << c.what;
    EXPECT_NE(Pixel(p.canvas, 80, 36), kWhite) << c.what << ": the frame is there";
  }
}

TEST(FrameImage, EmptyRingPaintsNothing) {
  Painted p;
  Paint(p, kFrameGradient, kCornerSquare, 8, 0, true, Rect{50, 50, 52, 52});
  for (int y = 40; y < 62; ++y)
    for (int x = 40; x < 62; ++x) ASSERT_EQ(Pixel(p.canvas, x, y), kWhite) << x << "," << y;
}

// A 40 x 30 picture item of one colour at (20, 20).
CImageItem* Item(std::uint32_t colour, bool threeD, bool shadow, int left = 20, int top = 20,
                 int width = 40, int height = 30) {
  Rect bound{short(top), short(left), short(top + height), short(left + width)};
  RGBColor key{};
  _EImgFrame frame = OriginFrame;
  auto* item = new CImageItem("", key, frame, threeD, shadow, bound, false, "", nullptr);
  CImage picture(short(width), short(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y,
                       RGBColor{static_cast<unsigned short>(((colour >> 16) & 0xFF) * 256),
                                static_cast<unsigned short>(((colour >> 8) & 0xFF) * 256),
                                static_cast<unsigned short>((colour & 0xFF) * 256)});
  item->setImage(&picture);
  return item;
}

void Fill(CImage& image, std::uint32_t colour) {
  Rect b{};
  image.GetBounds(b);
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x)
      image.SetPixel(x, y,
                     RGBColor{static_cast<unsigned short>(((colour >> 16) & 0xFF) * 256),
                              static_cast<unsigned short>(((colour >> 8) & 0xFF) * 256),
                              static_cast<unsigned short>((colour & 0xFF) * 256)});
}

TEST(ImageEffects, ShadowFallsRightAndDownAndIsKeptPerSize) {
  CImageItem* item = Item(0x808080, false, true);
  item->setShadowWidth(8);
  CImage page(200, 200, 0);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  const CImage* composite = item->getEffectImage();
  ASSERT_NE(composite, nullptr);
  Rect b{};
  composite->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, 38, 48})) << "8 pixels larger both ways";

  // The picture at (20, 20)-(60, 50); its shadow 4 right and 4 down: dark
  // beside the picture's middle and below its middle, light above its top
  // right corner and left of its bottom left corner.
  EXPECT_EQ(Pixel(page, 40, 35), 0x808080u);
  EXPECT_GT(Dark(page, 63, 35), 60);
  EXPECT_GT(Dark(page, 40, 53), 60);
  EXPECT_LT(Dark(page, 63, 20), Dark(page, 63, 35) / 2);
  EXPECT_LT(Dark(page, 20, 53), Dark(page, 40, 53) / 2);
  EXPECT_LT(Dark(page, 67, 35), Dark(page, 62, 35)) << "blurred towards its edge";

  // A second draw at the same size reuses the composite with the background
  // it first fell on; another size builds it again over what is there now.
  Fill(page, 0xFF0000);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(item->getEffectImage(), composite);
  EXPECT_TRUE(NearColour(Pixel(page, 67, 21), kWhite, 16)) << "the kept background";
  Rect larger{20, 20, 80, 100};
  item->setBound(larger);
  Fill(page, 0xFF0000);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  ASSERT_NE(item->getEffectImage(), nullptr);
  item->getEffectImage()->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, 68, 88}));
  EXPECT_TRUE(NearColour(Pixel(page, 107, 21), 0xFF0000, 16)) << "the new background";
  delete item;
}

TEST(ImageEffects, ThreeDEdgeStrips) {
  // Width 5: P 3, Q 2. Down the middle column of a grey picture: the top
  // lightened (3 rows at 0.3, 2 at 0.25, then 0.2, 0.15, 0.1), the bottom
  // darkened (3 rows at 0.4, 2 at 0.3, then 0.225, 0.15, 0.075).
  CImageItem* item = Item(0x808080, true, false, 20, 20, 260, 30);
  item->set3DEffectWidth(5);
  ASSERT_EQ(item->get3DEffectWidth(), 5) << "2 % of 260 allows 5";
  CImage page(300, 100, 0);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  const double g = 128;
  auto light = [&](double a) { return g + (255 - g) * a; };
  auto dark = [&](double a) { return g * (1 - a); };
  const double top[] = {light(.3), light(.3),  light(.3), light(.25), light(.25),
                        light(.2), light(.15), light(.1), g};
  const double bottom[] = {dark(.4),   dark(.4),  dark(.4),   dark(.3), dark(.3),
                           dark(.225), dark(.15), dark(.075), g};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(double(Pixel(page, 150, 20 + i) & 0xFF), top[i], 2.0) << "top row " << i;
    EXPECT_NEAR(double(Pixel(page, 150, 49 - i) & 0xFF), bottom[i], 2.0) << "bottom row " << i;
  }
  // The right edge darkens, the left lightens.
  EXPECT_LT(Pixel(page, 279, 35) & 0xFF, 0x80u);
  EXPECT_GT(Pixel(page, 20, 35) & 0xFF, 0x80u);

  const CImage* composite = item->getEffectImage();
  ASSERT_NE(composite, nullptr);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(item->getEffectImage(), composite) << "a second draw reuses it";
  Rect half{20, 20, 35, 40};
  item->setBound(half);
  item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  Rect b{};
  item->getEffectImage()->GetBounds(b);
  EXPECT_EQ(b, (Rect{0, 0, 15, 20})) << "another size rebuilds it";
  delete item;
}

TEST(ImageEffects, FramedItemDrawsItsFrameAroundThePicture) {
  Rect bound{40, 40, 100, 120};
  RGBColor key{};
  _EImgFrame record = OriginFrame;
  record.frmStyle = kFrameFlat;
  record.frmCorner = kCornerSquare;
  record.frmWidth = 6;
  std::snprintf(record.frmColor, sizeof record.frmColor, "#102030");
  std::snprintf(record.topsColor, sizeof record.topsColor, "E0E0E0");
  CImageItem item("", key, record, false, false, bound, false, "", nullptr);
  CImage picture(10, 10, 0);
  item.setImage(&picture);
  CImage page(200, 200, 0);
  item.Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(Pixel(page, 80, 34), 0xE0E0E0u) << "top colour outside";
  EXPECT_EQ(Pixel(page, 80, 36), 0x102030u) << "the \"#\" is dropped when built";

  // Deployed again from the record, the colour text is taken as it stands.
  item.DeployFrameData();
  CImage again(200, 200, 0);
  item.Draw(again.Canvas(), Point{0, 0}, CGRect{}, 0);
  EXPECT_EQ(Pixel(again, 80, 36), 0x000000u);
}

TEST(ImageEffects, PictureWiderThanAnImageCanHoldIsDrawnPlain) {
  // A destination beyond the 16-bit image size: no composite can hold it,
  // so the picture is drawn without its effect rather than not at all.
  for (bool shadow : {false, true}) {
    CImageItem* item = Item(0x808080, !shadow, shadow, 20, 20, 40, 10);
    if (shadow)
      item->setShadowWidth(8);
    else
      item->set3DEffectWidth(5);
    Rect wide{20, -20000, 30, 20000};
    item->setBound(wide);
    CImage page(200, 200, 0);
    item->Draw(page.Canvas(), Point{0, 0}, CGRect{}, 0);
    EXPECT_EQ(Pixel(page, 100, 25), 0x808080u) << (shadow ? "shadow" : "3-D edge");
    delete item;
  }
}

TEST(FramePlacement, AdjustPositionAndPictureRectangle) {
  // A frame box of 216 x 116 around a 200 x 100 picture (frame 8): the
  // picture sits 8 in from each side.
  CFrameImage f;
  f.setFrameStyle(kFrameFlat);
  f.setFrameWidth(8);
  f.setWidth(216);
  f.setHeight(116);
  f.setPicRect(Rect{0, 0, 116, 216});
  f.CalculatePicRect(200, 100);
  EXPECT_EQ(f.getPicRect(), (Rect{8, 8, 108, 208}));

  Rect bound{10, 100, 110, 300};
  RGBColor key{};
  _EImgFrame record = OriginFrame;
  record.frmStyle = kFrameFlat;
  record.frmWidth = 8;
  CImageItem item("", key, record, false, false, bound, false, "", nullptr);
  Rect area{0, 0, 250, 250};
  item.resizeItem(area, bound);
  int x = 100, y = 10, w = 200, h = 100;
  item.GetAdjustPosition(x, y, w, h);
  EXPECT_EQ(x, 42) << "moved left to fit the area";
  EXPECT_EQ(y, 10);
  EXPECT_EQ(w, 200);
  item.CountFramePosition();
  EXPECT_EQ(item.getBound(), (Rect{10, 42, 110, 242}));
  EXPECT_EQ(item.getFrame().getBoxWidth(), 216);
  EXPECT_EQ(item.getFrame().getBoxHeight(), 116);
}

}  // namespace
