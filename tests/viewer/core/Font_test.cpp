// Text measuring, shortening and placement on a fixed font, and the font and
// canvas records.
#include "viewer/core/Font.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Port.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/Image.h"

namespace {

using PPx::CFString;

CFString S(const char* utf8) { return CFString::FromUtf8(utf8); }

// Selects a 10-pixel DejaVu Sans Mono on an image port for each test.
class FontTest : public ::testing::Test {
 protected:
  // The port has to be current before SetFont, because the font is applied to the current port and
  // the static measuring and drawing calls take it from there.
  void SetUp() override {
    image = std::make_unique<CImage>(200, 60, 32);
    lt::gfx::SetPort(image->GetMacGWorld());
    font.setFontFamily(S("DejaVu Sans Mono"));
    font.setSize(10);
    CFont::SetFont(&font);
  }
  // Runs before the fixture's members are destroyed, so the port is deselected while its image
  // still exists.
  void TearDown() override { lt::gfx::SetPort(nullptr); }

  // Bounding box of the non-white pixels of the image; empty when none.
  Rect Ink() {
    // The limits start reversed, so the first dark pixel sets all four sides; a bottom still at -1
    // means none was found. Bottom and right are exclusive.
    Rect r{32767, 32767, -1, -1};
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        RGBColor c = image->GetPixel(x, y);
        // Channels run to 65535, so faint edge pixels from smoothing are left out. Red alone is
        // enough for dark text on white.
        if (c.red < 40000) {
          r.top = std::min<short>(r.top, y);
          r.left = std::min<short>(r.left, x);
          r.bottom = std::max<short>(r.bottom, y + 1);
          r.right = std::max<short>(r.right, x + 1);
        }
      }
    return r.bottom < 0 ? Rect{} : r;
  }

  // Owns the pixels behind the current port; a test that replaces it must select the new port and
  // set the font again.
  std::unique_ptr<CImage> image;
  CFont font;
};

TEST_F(FontTest, FixedFontIsInstalledAndMonospaced) {
  ASSERT_NE(font.getFont(), 0) << "DejaVu Sans Mono (fonts-dejavu-core) is missing";
  EXPECT_EQ(std::string(font.getFontFamily().GetUtf8()), "DejaVu Sans Mono");
  short one = CFont::TextWidth(S("A"));
  EXPECT_GT(one, 0);
  // The truncation table depends on this: its widths are those of whole prefixes, which fit any
  // equally long text only if all letters are equally wide.
  EXPECT_EQ(CFont::TextWidth(S("ABCDEFGHIJ")), 10 * one);
  EXPECT_EQ(CFont::TextHeight(), CFont::Ascent() + CFont::Descent());
}

// With where at 0 the end is cut off; with 16384 the middle goes and the front gets the odd
// letter, so seven of ten leave ABCD and HIJ. No ellipsis is added. One pixel more than seven
// letters need still gives seven, and a width below one letter gives empty text.
TEST_F(FontTest, TruncTextCutsAtEndOrMiddle) {
  const CFString ten = S("ABCDEFGHIJ");
  const int seven = CFont::TextWidth(S("ABCDEFG"));
  struct Case {
    const char* text;
    int width;
    short where;
    const char* expected;
  } cases[] = {
      {"", 5, 0, ""},
      {"ABC", 1000, 0, "ABC"},
      {"ABC", 1000, 16384, "ABC"},
      {"ABCDEFGHIJ", seven, 0, "ABCDEFG"},
      {"ABCDEFGHIJ", seven, 16384, "ABCDHIJ"},
      {"ABCDEFGHIJ", seven + 1, 0, "ABCDEFG"},
      {"ABCDEFGHIJ", 2, 0, ""},
      {"ABCDEFGHIJ", 2, 16384, ""},
      {"ABCDEFGHIJ", -5, 1, ""},
  };
  for (const Case& c : cases) {
    // The preset text shows that the output is overwritten even when the result is empty.
    CFString out = S("unchanged");
    CFont::TruncText(S(c.text), c.width, out, c.where);
    EXPECT_EQ(out.GetUtf8(), c.expected) << c.text << " width " << c.width << " where " << c.where;
  }
  (void)ten;
}

TEST_F(FontTest, TextBeyondLatin1IsMeasuredAndDrawnWhole) {
  EXPECT_GT(CFont::TextWidth(S("A\xe6\x97\xa5\xe6\x9c\xac")), CFont::TextWidth(S("A")));
  CFont::DrawText(S("\xe6\x97\xa5\xe6\x9c\xac"), 10, 30);
  Rect ink = Ink();
  EXPECT_GT(ink.right - ink.left, CFont::TextWidth(S("A")));
  // An unpaired surrogate left by a cut in the middle still measures.
  CFString cut(
      std::u16string(u"a\xD800"
                     "b"));
  // The literal above is in two pieces because b is a hex digit and would otherwise be read as
  // part of the \xD800 escape.
  EXPECT_GT(CFont::TextWidth(cut), 0);
}

TEST_F(FontTest, DrawTextAtPointPutsBaselineAtY) {
  CFont::DrawText(S("H"), 20, 40);
  Rect ink = Ink();
  ASSERT_GT(ink.bottom, 0);
  EXPECT_NEAR(ink.bottom, 40, 1);  // the letter stands on the baseline
  EXPECT_NEAR(ink.left, 20, 2);
  EXPECT_LT(ink.top, 40 - 5);
  // Drawing moves the pen on by the measured width, so measuring and drawing must agree.
  EXPECT_EQ(lt::gfx::GetPen().h, 20 + CFont::TextWidth(S("H")));
}

TEST_F(FontTest, EmptyTextDrawsNothing) {
  CFont::DrawText(S(""), 20, 40);
  CFont::DrawText(S(""));
  EXPECT_EQ(Ink(), Rect{});
}

TEST_F(FontTest, DrawTextInRectFollowsPlacementRules) {
  const short h = CFont::TextHeight();
  // Reference drawing at the position the rules give, into a second image.
  auto drawn = [&](CFString text, CGRect r, bool centre) {
    // A fresh image keeps earlier ink out of the measured box. It brings a new port, so selecting
    // that port and setting the font have to follow.
    image = std::make_unique<CImage>(200, 60, 32);
    lt::gfx::SetPort(image->GetMacGWorld());
    CFont::SetFont(&font);
    CFont::DrawText(text, r, centre);
    return Ink();
  };
  auto expected = [&](CFString text, int x, int y) {
    image = std::make_unique<CImage>(200, 60, 32);
    lt::gfx::SetPort(image->GetMacGWorld());
    CFont::SetFont(&font);
    CFont::DrawText(text, x, y);
    return Ink();
  };
  CGRect r = CGRectMake(10.5, 7.25, 120.9, h + 9.0);
  // The baseline is the top plus the text height less 3, plus half the spare height: 7.25 + h - 3
  // + 4.5 = h + 8.75, cut to h + 8. The left edge of 10.5 is likewise cut to 10.
  int y = int(float(7.25f + h - 3.0f) + (float(h + 9.0f) - h) / 2.0f);
  EXPECT_EQ(drawn(S("Hello"), r, false), expected(S("Hello"), 10, y));
  int w = CFont::TextWidth(S("Hello"));
  EXPECT_EQ(drawn(S("Hello"), r, true), expected(S("Hello"), int(10.5 + (120.9 - w) / 2), y));
  // Too wide: cut at the end to the rectangle's width.
  CGRect narrow = CGRectMake(0, 0, CFont::TextWidth(S("ABC")) + 0.9, h);
  EXPECT_EQ(drawn(S("ABCDEF"), narrow, false), expected(S("ABC"), 0, int(float(h - 3))));
  // Lower than the font: nothing at all, even one character.
  EXPECT_EQ(drawn(S("X"), CGRectMake(0, 0, 100, h - 0.5), true), Rect{});
}

TEST(FontRecord, StyleBitsAndFamilies) {
  CFont f;
  EXPECT_EQ(f.getFace(), 0);
  f.setBold(false);
  EXPECT_EQ(f.getFace(), 0);
  f.setBold(true);
  f.setItalic(true);
  f.setUnderline(true);
  f.setOutline(true);
  f.setShadow(true);
  // Each style has its own bit, from bold at 1 to shadow at 16, 31 together. Strikeout has none
  // and leaves the value alone, and clearing italic takes away just its 2.
  EXPECT_EQ(f.getFace(), 1 | 2 | 4 | 8 | 16);
  f.setStrikeout(true);
  EXPECT_EQ(f.getFace(), 31);
  f.setItalic(false);
  EXPECT_EQ(f.getFace(), 29);
  EXPECT_TRUE(f.getBackColorNone());
  EXPECT_EQ(f.getBackColor(), (RGBColor{65535, 65535, 65535}));

  f.setFontFamily(S("No Such Family Anywhere"));
  // An unknown family gives font number 0, so 0 means not found; the lookup below ignores case.
  EXPECT_EQ(f.getFont(), 0);
  f.setFontFamily(S("dejavu sans mono"));
  EXPECT_NE(f.getFont(), 0);

  CFont g;
  g = f;
  EXPECT_EQ(g.getFace(), f.getFace());
  EXPECT_EQ(g.getFont(), f.getFont());
}

TEST(FontRecord, SetFontKeepsBackgroundUnlessFontHasOne) {
  CImage img(4, 4, 32);
  lt::gfx::SetPort(img.GetMacGWorld());
  lt::gfx::RGBBackColor(RGBColor{1, 2, 3});
  CFont plain;
  CFont::SetFont(&plain);
  RGBColor bg;
  lt::gfx::GetBackColor(&bg);
  // A font without a background of its own leaves the port's colour alone, while ResetFont puts it
  // back to white.
  EXPECT_EQ(bg, (RGBColor{1, 2, 3}));
  CFont::ResetFont();
  lt::gfx::GetBackColor(&bg);
  EXPECT_EQ(bg, (RGBColor{65535, 65535, 65535}));
  CFont::SetFont(nullptr);  // ignored
  lt::gfx::SetPort(nullptr);
}

TEST(FontRecord, BlockMoveHandlesOverlapAndNonPositiveCounts) {
  char buf[] = "abcdef";
  // The source comes first, unlike in memmove. The ranges overlap, and a plain forward byte copy
  // would smear the a into "aaaaef".
  BlockMove(buf, buf + 1, 3);
  EXPECT_STREQ(buf, "aabcef");
  BlockMove("zz", buf, 0);
  // Treated as an unsigned size, -4 would become a huge count, so it has to be rejected before
  // copying.
  BlockMove("zz", buf, -4);
  EXPECT_STREQ(buf, "aabcef");
  CFString s = S("\xe6\x97\xa5x");
  // Despite the name, this is the number of UTF-16 units; either UTF-8 or UTF-16 would need 4
  // bytes.
  EXPECT_EQ(GetCurrentStringByteLength(s), 2);
}

TEST(Canvas, OneTargetAtATimeAndRecursiveLock) {
  CCanvas c;
  EXPECT_EQ(c.Canvas(), nullptr);
  GrafPort port;
  c.setCanvas(&port);
  EXPECT_EQ(c.Canvas(), &port);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
  cairo_t* cr = cairo_create(s);
  c.setCanvas(cr);
  EXPECT_EQ(c.Canvas(), cr);
  // Setting one kind of target clears the other, so at most one of Port and Context is set.
  EXPECT_EQ(c.Port(), nullptr);
  c.setCanvas(&port);
  EXPECT_EQ(c.Context(), nullptr);
  c.Lock();
  // The same thread locks twice, which would hang on a plain mutex; each Lock needs its own
  // Unlock.
  c.Lock();
  c.Unlock();
  c.Unlock();
  // The test created the context and surface and releases them itself, after the canvas has gone
  // back to the port.
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
