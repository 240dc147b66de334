// A tab picture copied onto a buffer gives the pixels cairo's own paint of
// the same picture gives, wherever it lands: inside, across each edge, or
// wholly outside.
#include "viewer/tools/TabPicture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The shapes drawn below end at row 38, so row 39 stays fully transparent and must leave the
// buffer under it unchanged.
constexpr int kW = 23, kH = 40;

// Opaque rows narrowing from one side, rows with a hole, soft rows and a
// soft gradient: rows repeating (their runs join) and rows changing (they
// must not).
cairo_surface_t* MakePicture() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 0.9, 0.1, 0.2);
  // Both rectangles end at column 21 (2 + 19 and 5 + 16), so only the left edge moves, from 2 to
  // 5, at row 8.
  cairo_rectangle(cr, 2, 0, 19, 8);
  cairo_rectangle(cr, 5, 8, 16, 8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.6, 0.3);
  // Columns 8 to 11 stay transparent between these two rectangles, so each of these rows holds two
  // separate opaque stretches.
  cairo_rectangle(cr, 0, 16, 8, 8);
  cairo_rectangle(cr, 12, 16, 11, 8);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.2, 0.3, 0.9, 0.5);
  cairo_rectangle(cr, 4, 24, 15, 6);
  cairo_fill(cr);
  // The gradient runs along x only: alpha falls from 1 at the left to 0 at the right, so blending
  // is tested over many alpha values within one row.
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, kW, 0);
  cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 0, 1);
  cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 1, 0);
  cairo_set_source(cr, fade);
  cairo_rectangle(cr, 0, 30, kW, 9);
  cairo_fill(cr);
  cairo_pattern_destroy(fade);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// A buffer whose every pixel differs, so that a misplaced row shows.
cairo_surface_t* MakeBuffer(cairo_format_t format) {
  cairo_surface_t* s = cairo_image_surface_create(format, 60, 50);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      // With x below 60 and y below 50 the products reach at most 236 and 245, so each fits its
      // own byte. Pixel (10, 5) becomes 0xFF281940. The full alpha byte keeps the colour valid as
      // premultiplied ARGB32.
      const std::uint32_t c = (std::uint32_t(x * 4) << 16) | (std::uint32_t(y * 5) << 8) | 0x40;
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = 0xFF000000u | c;
    }
  // Cairo must be told of pixels written behind its back before it draws on the surface again.
  cairo_surface_mark_dirty(s);
  return s;
}

TEST(TabPicture, PaintsAsCairoPaintsAtEveryPlace) {
  cairo_surface_t* reference = MakePicture();
  TabPicture picture(MakePicture());
  ASSERT_EQ(picture.Width(), kW);
  ASSERT_EQ(picture.Height(), kH);
  // At (37, 10) the picture ends exactly at the buffer's right and bottom edges, 37 + 23 = 60 and
  // 10 + 40 = 50. At (5, -40) its last row lies just above row 0, so nothing may be painted.
  struct Case {
    int x, y;
  } cases[] = {{10, 5},   {0, 0},   {37, 10}, {-5, 3}, {50, -12}, {20, 30},
               {-10, -8}, {45, 40}, {-30, 0}, {0, 60}, {61, 10},  {5, -40}};
  for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
    // The top byte of an RGB24 pixel is unused, so it is left out of the comparison; for ARGB32
    // the resulting alpha must match too.
    const std::uint32_t mask = format == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << format << " at " << c.x << "," << c.y);
      cairo_surface_t* ours = MakeBuffer(format);
      cairo_surface_t* theirs = MakeBuffer(format);
      // PaintOnto is handed the surface itself, not a cairo context, so pending drawing is flushed
      // before it and the surface marked dirty after it.
      cairo_surface_flush(ours);
      picture.PaintOnto(ours, c.x, c.y);
      cairo_surface_mark_dirty(ours);
      cairo_t* cr = cairo_create(theirs);
      cairo_set_source_surface(cr, reference, c.x, c.y);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(theirs);
      cairo_surface_flush(ours);
      const unsigned char* a = cairo_image_surface_get_data(ours);
      const unsigned char* b = cairo_image_surface_get_data(theirs);
      const int stride = cairo_image_surface_get_stride(ours);
      int wrong = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
          const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(a + y * stride)[x];
          const std::uint32_t q = reinterpret_cast<const std::uint32_t*>(b + y * stride)[x];
          // The count rises for each differing pixel, but the position is kept only for the first,
          // in row order.
          if ((p & mask) != (q & mask) && wrong++ == 0) firstX = x, firstY = y;
        }
      EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
      cairo_surface_destroy(ours);
      cairo_surface_destroy(theirs);
    }
  }
  cairo_surface_destroy(reference);
}

TEST(TabPicture, AnUnusablePictureOrTargetPaintsNothing) {
  cairo_surface_t* target = MakeBuffer(CAIRO_FORMAT_RGB24);
  const int bytes = cairo_image_surface_get_stride(target) * 50;
  std::vector<unsigned char> before(cairo_image_surface_get_data(target),
                                    cairo_image_surface_get_data(target) + bytes);
  // Wrong format, a failed surface (too large), no picture.
  TabPicture a8(cairo_image_surface_create(CAIRO_FORMAT_A8, 10, 10));
  // For a size beyond its limit cairo returns a surface in an error state, not a null pointer, so
  // this case differs from the next one.
  TabPicture failed(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1 << 20, 1 << 20));
  TabPicture none(nullptr);
  for (const TabPicture* p : {&a8, &failed, &none}) {
    EXPECT_EQ(p->Width(), 0);
    p->PaintOnto(target, 0, 0);
  }
  // A picture onto a target it cannot write.
  TabPicture good(MakePicture());
  cairo_surface_t* a8Target = cairo_image_surface_create(CAIRO_FORMAT_A8, 60, 50);
  good.PaintOnto(a8Target, 0, 0);
  good.PaintOnto(nullptr, 0, 0);
  // One comparison at the end covers all three unusable pictures, since the target is never
  // repainted in between.
  EXPECT_EQ(std::memcmp(before.data(), cairo_image_surface_get_data(target), bytes), 0);
  cairo_surface_destroy(a8Target);
  cairo_surface_destroy(target);
}

}  // namespace
