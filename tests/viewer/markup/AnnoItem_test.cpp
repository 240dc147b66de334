// The text-box item: laid out at its page size whatever the view, rendered
// once, drawn and printed scaled over its background (opaque, translucent or
// none), moved within its area, and searched through its converter.
#include "viewer/markup/AnnoItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/core/Image.h"
#include "viewer/markup/SearchAnnoItem.h"

namespace {

// Takes the sides in Rect's own order: top, left, bottom, right. The casts are needed because
// braces refuse to narrow an int to short.
Rect R(int top, int left, int bottom, int right) {
  return Rect{short(top), short(left), short(bottom), short(right)};
}

std::unique_ptr<CAnnoItem> Box(Rect bound, const char* rtf, const char* colour = "A8FFFF",
                               bool transparent = false, bool translucent = false) {
  return std::make_unique<CAnnoItem>(CFAString(colour), true, CFAString(rtf), bound, transparent,
                                     translucent, CFAString(), nullptr);
}

// A white canvas whose pixels can be read back: any other colour found on it was put there by the
// item.
struct White {
  CImage image;
  White(int w, int h) : image(short(w), short(h), 0) {
    cairo_t* cr = image.GetMacGWorld()->Cairo();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  std::uint32_t At(int x, int y) {
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly. The mask then drops the top byte, which carries no colour.
    cairo_surface_flush(image.GetMacGWorld()->surface);
    return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF;
  }
  // Bounds (left, top, right, bottom inclusive) of the pixels of colour c.
  Rect Find(std::uint32_t c) {
    // The start values lie beyond any short coordinate, so the first match replaces all four. With
    // no match r stays -1, and the result has left and right at -1.
    int l = 1 << 20, t = 1 << 20, r = -1, b = -1;
    Rect bounds{};
    image.GetBounds(bounds);
    for (int y = 0; y < bounds.bottom; ++y)
      for (int x = 0; x < bounds.right; ++x)
        if (At(x, y) == c)
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    return r < 0 ? R(0, -1, 0, -1) : R(t, l, b, r);
  }
  int Count(std::uint32_t c) {
    Rect bounds{};
    image.GetBounds(bounds);
    int n = 0;
    for (int y = 0; y < bounds.bottom; ++y)
      for (int x = 0; x < bounds.right; ++x) n += At(x, y) == c;
    return n;
  }
};

TEST(AnnoItem, LaysOutAtPageSizeAndDrawsScaledIntoTheView) {
  // A 200 x 100 box of a 600 x 800 page in a 300 x 400 view.
  auto box = Box(R(100, 60, 200, 260), "{\\rtf1\\fs40 Hello world and more words}");
  // The view is half the page's size, so the 200 x 100 box takes 100 x 50 pixels on screen while
  // its text still wraps at a width of 200.
  box->HandleObjResize(300, 400, 600, 800);
  box->convertRTFFile(true);
  ASSERT_NE(box->getConverter(), nullptr);
  const Rect laid = box->getConverter()->getBound();
  EXPECT_EQ(laid.right - laid.left, 200);
  EXPECT_EQ(laid.bottom - laid.top, 100);
  const Rect view = box->getBound();
  EXPECT_EQ(view.right - view.left, 100);
  EXPECT_EQ(view.bottom - view.top, 50);

  White canvas(300, 400);
  box->Draw(canvas.image.Canvas(), Point{0, 0}, CGRect{}, 0);
  // The background fills exactly the view rectangle; the text (not the
  // background colour) lies inside it, wrapped onto more than one line.
  const Rect fill = canvas.Find(0xA8FFFF);
  EXPECT_EQ(fill.left, view.left);
  EXPECT_EQ(fill.top, view.top);
  // Find gives the last filled pixel, while a Rect's right and bottom lie one past it.
  EXPECT_EQ(fill.right, view.right - 1);
  EXPECT_EQ(fill.bottom, view.bottom - 1);
  int ink = 0, lowest = -1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x) {
      const std::uint32_t p = canvas.At(x, y);
      if (p == 0xA8FFFF || p == 0xFFFFFF) continue;
      EXPECT_TRUE(x >= view.left && x < view.right && y >= view.top && y < view.bottom)
          << x << "," << y;
      ++ink;
      lowest = std::max(lowest, y);
    }
  EXPECT_GT(ink, 50);
  // RTF counts font sizes in half points, so fs40 is 20 points, roughly 10 pixels at half scale;
  // ink more than 20 pixels down belongs to a later line.
  EXPECT_GT(lowest, view.top + 20) << "a second line";

  // Drawn again and again from the one picture; a redraw at the same size
  // gives what the picture itself draws (printing at scale 1 draws it
  // straight).
  box->convertRTFFile(true);
  White again(300, 400), straight(300, 400);
  box->Draw(again.image.Canvas(), Point{0, 0}, CGRect{}, 0);
  box->Print(straight.image.Canvas(), Point{0, 0}, 1.0);
  EXPECT_EQ(box->getRenderCount(), 1);
  int differ = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x) {
      const std::uint32_t a = again.At(x, y), b = straight.At(x, y), c = canvas.At(x, y);
      // Compares red, green and blue in turn. The scaled draw may differ from the straight print
      // by up to 2, but two draws at the same size must match exactly.
      for (int shift : {16, 8, 0})
        differ += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 2 ||
                  (a >> shift & 0xFF) != (c >> shift & 0xFF);
    }
  EXPECT_EQ(differ, 0);
}

TEST(AnnoItem, FillsItsBackgroundUnlessTransparent) {
  struct Case {
    const char* what;
    const char* colour;
    bool transparent, translucent;
    std::uint32_t expected;
    // Allowed difference per channel. Half of A8 over white is (168 + 255) / 2 = 211.5 and half of
    // 00 is 127.5, so D3 and 7F may come out slightly off; unblended colours must match exactly.
    int tolerance;
  } cases[] = {
      {"opaque", "A8FFFF", false, false, 0xA8FFFF, 0},
      {"written with a hash sign", "#FFFF00", false, false, 0xFFFF00, 0},
      {"digits only are hexadecimal too", "000080", false, false, 0x000080, 0},
      {"translucent: half over white", "A80000", false, true, 0xD37F7F, 2},
      {"not a number: black", "zz", false, false, 0x000000, 0},
      {"transparent", "A8FFFF", true, false, 0xFFFFFF, 0},
  };
  for (const Case& c : cases) {
    // The text is empty so that no glyph can cover the sampled pixel. View and page have the same
    // size, so (50, 30) falls inside the box and (5, 5) outside it.
    auto box = Box(R(10, 10, 60, 110), "{\\rtf1}", c.colour, c.transparent, c.translucent);
    box->HandleObjResize(200, 100, 200, 100);
    box->convertRTFFile(true);
    White canvas(200, 100);
    box->Draw(canvas.image.Canvas(), Point{0, 0}, CGRect{}, 0);
    const std::uint32_t p = canvas.At(50, 30);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(p >> shift & 0xFF), int(c.expected >> shift & 0xFF), c.tolerance) << c.what;
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFu) << c.what;
  }
}

TEST(AnnoItem, DrawsNothingWithoutAPictureAndPrintsScaled) {
  auto searchOnly = Box(R(0, 0, 50, 100), "{\\rtf1 text}");
  searchOnly->HandleObjResize(100, 50, 100, 50);
  searchOnly->convertRTFFile(false);
  EXPECT_EQ(searchOnly->getPicture(), nullptr);
  EXPECT_EQ(searchOnly->getConverter()->GetParagraphs().size(), 1u);
  White canvas(300, 200);
  searchOnly->Draw(canvas.image.Canvas(), Point{0, 0}, CGRect{}, 0);
  searchOnly->Print(canvas.image.Canvas(), Point{0, 0}, 2.0);
  EXPECT_EQ(canvas.Count(0xA8FFFF), 0);
  // Rendered later, once, without reading the text a second time.
  searchOnly->convertRTFFile(true);
  EXPECT_EQ(searchOnly->getConverter()->GetParagraphs().size(), 1u);
  EXPECT_EQ(searchOnly->getRenderCount(), 1);

  // Printing doubles the view rectangle and moves it by the point.
  searchOnly->Print(canvas.image.Canvas(), Point{10, 20}, 2.0);
  const Rect fill = canvas.Find(0xA8FFFF);
  // The point is vertical first, then horizontal, and is not scaled itself. Columns run from 20 to
  // 20 + 2 * 100 - 1 = 219 and rows from 10 to 10 + 2 * 50 - 1 = 109.
  EXPECT_EQ(fill.left, 20);
  EXPECT_EQ(fill.top, 10);
  EXPECT_EQ(fill.right, 219);
  EXPECT_EQ(fill.bottom, 109);
}

TEST(AnnoItem, AlignsWithinItsArea) {
  struct Case {
    AnnoAlign where;
    // Expected top, left, bottom, right. The box is 120 wide and 40 high in an area 500 wide and
    // 300 high, so centring gives left (500 - 120) / 2 = 190 and the middle gives top (300 - 40) /
    // 2 = 130. The other axis keeps its place.
    const char* bound;
  } cases[] = {{kAnnoLeft, "(40,0,80,120)"},      {kAnnoCentre, "(40,190,80,310)"},
               {kAnnoRight, "(40,380,80,500)"},   {kAnnoTop, "(0,30,40,150)"},
               {kAnnoMiddle, "(130,30,170,150)"}, {kAnnoBottom, "(260,30,300,150)"}};
  for (const Case& c : cases) {
    auto box = Box(R(40, 30, 80, 150), "{\\rtf1}");
    Rect area = R(0, 0, 300, 500);
    box->resizeItem(area, R(40, 30, 80, 150));
    box->AlignText(c.where);
    const Rect b = box->getBound();
    const std::string s = "(" + std::to_string(b.top) + "," + std::to_string(b.left) + "," +
                          std::to_string(b.bottom) + "," + std::to_string(b.right) + ")";
    EXPECT_EQ(s, c.bound) << c.where;
  }
}

TEST(AnnoItem, SearchesThroughItsConverter) {
  auto box = Box(R(0, 0, 100, 300), "{\\rtf1 one two\\par two}");
  // Holds bare pointers; the hits are the caller's to delete, as the last loop does.
  CObList results;
  CFAString two("two");
  box->SearchText(nullptr, 3, two, false, false, results);
  EXPECT_EQ(results.GetCount(), 0) << "no converter before the text is read";
  box->convertRTFFile(false);
  box->SearchText(nullptr, 3, two, false, true, results);
  ASSERT_EQ(results.GetCount(), 2);
  auto* first = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetAnnoIndex(), 3);
  // The end index is inclusive: in "one two" the match covers characters 4 to 6.
  EXPECT_EQ(first->GetStartIndex(0), 4);
  EXPECT_EQ(first->GetEndIndex(0), 6);
  EXPECT_EQ(first->GetPage(), nullptr);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

}  // namespace
