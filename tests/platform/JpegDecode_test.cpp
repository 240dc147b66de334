#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ImageIO.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/TestEnv.h"

namespace {

// Writes a w x h JPEG of a colour pattern with fine detail (so that colour
// subsampling and the inverse transform both show); components 1 is grey,
// 4 is CMYK.
std::string WriteJpeg(const std::string& path, int w, int h, int components, bool progressive,
                      int sampling = 2) {
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (components == 3) {
    c.comp_info[0].h_samp_factor = sampling;
    c.comp_info[0].v_samp_factor = sampling;
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(std::size_t(w) * std::size_t(components));
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < components; ++k)
        row[std::size_t(x * components + k)] =
            static_cast<unsigned char>((x * 7 + y * 3 + k * 85 + ((x ^ y) & 8) * 9) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

cairo_surface_t* Surface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // Whatever was there before must not show through.
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// The general reader's pixels: the picture read and drawn into a surface.
cairo_surface_t* ThroughGeneralReader(const std::string& path) {
  GdkPixbuf* picture = lt::gfx::ReadPicture(path);
  if (!picture) return nullptr;
  cairo_surface_t* s = Surface(gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture));
  lt::gfx::DrawPicture(s, picture);
  g_object_unref(picture);
  return s;
}

// A JPEG decoded straight into a surface has, bit for bit, the pixels the
// general reader draws: colour at both subsamplings, grey, progressive, and
// sizes that are no multiple of the coding blocks.
TEST(JpegDecode, DecodedPixelsAreTheGeneralReadersPixels) {
  const std::string dir = lt::test::MakeTempDir("jpeg");
  struct Case {
    const char* name;
    int w, h, components;
    bool progressive;
    int sampling;
  } cases[] = {
      {"colour 4:2:0", 37, 23, 3, false, 2}, {"colour 4:4:4", 40, 17, 3, false, 1},
      {"page-sized", 600, 800, 3, false, 2}, {"grey", 33, 21, 1, false, 1},
      {"progressive", 45, 31, 3, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteJpeg(dir + "/" + std::to_string(&c - cases) + ".jpg", c.w, c.h,
                                       c.components, c.progressive, c.sampling);
    cairo_surface_t* expected = ThroughGeneralReader(path);
    ASSERT_NE(expected, nullptr);
    cairo_surface_t* got = nullptr;
    int asked = 0;
    EXPECT_EQ(lt::gfx::DecodeJpeg(path,
                                  [&](int w, int h) {
                                    ++asked;
                                    EXPECT_EQ(w, c.w);
                                    EXPECT_EQ(h, c.h);
                                    return got = Surface(w, h);
                                  }),
              lt::gfx::JpegResult::kDecoded);
    ASSERT_EQ(asked, 1);
    cairo_surface_flush(got);
    int differing = 0;
    for (int y = 0; y < c.h; ++y) {
      auto* a = reinterpret_cast<const std::uint32_t*>(
          cairo_image_surface_get_data(expected) + y * cairo_image_surface_get_stride(expected));
      auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(got) +
                                                       y * cairo_image_surface_get_stride(got));
      for (int x = 0; x < c.w; ++x) differing += a[x] != b[x];
    }
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(got);
  }
}

// Files this decoder does not take are left to the general reader before a
// surface is asked for; a surface that does not fit fails the decode.
TEST(JpegDecode, OtherFilesAreLeftToTheGeneralReader) {
  const std::string dir = lt::test::MakeTempDir("jpeg");
  const std::string jpeg = WriteJpeg(dir + "/ok.jpg", 20, 10, 3, false);
  const std::string cmyk = WriteJpeg(dir + "/cmyk.jpg", 20, 10, 4, false);
  const std::string png = dir + "/p.png";
  cairo_surface_t* s = Surface(4, 4);
  ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  const unsigned char garbage[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  int asked = 0;
  auto never = [&](int, int) -> cairo_surface_t* {
    ++asked;
    return nullptr;
  };
  EXPECT_EQ(lt::gfx::DecodeJpeg(png, never), lt::gfx::JpegResult::kNotJpeg);
  EXPECT_EQ(lt::gfx::DecodeJpeg(cmyk, never), lt::gfx::JpegResult::kNotJpeg);
  EXPECT_EQ(lt::gfx::DecodeJpeg(dir + "/missing.jpg", never), lt::gfx::JpegResult::kNotJpeg);
  EXPECT_EQ(lt::gfx::DecodeJpeg(dir, never), lt::gfx::JpegResult::kNotJpeg);
  EXPECT_EQ(lt::gfx::DecodeJpeg(garbage, sizeof garbage, never), lt::gfx::JpegResult::kNotJpeg);
  EXPECT_EQ(asked, 0);

  cairo_surface_t* small = Surface(10, 10);
  EXPECT_EQ(lt::gfx::DecodeJpeg(jpeg, [&](int, int) { return small; }),
            lt::gfx::JpegResult::kFailed);
  EXPECT_EQ(lt::gfx::DecodeJpeg(jpeg, never), lt::gfx::JpegResult::kFailed);
  cairo_surface_destroy(small);
}

// A file of many scans is refused once its scans add up to more work than a
// large picture's few (a small picture may have many), and before a surface
// is asked for.
TEST(JpegDecode, ScansAreBoundedByTheirWork) {
  struct Case {
    int w, h, scans;
    lt::gfx::JpegResult expected;
  } cases[] = {
      {64, 64, 1000, lt::gfx::JpegResult::kDecoded},
      {64, 64, 1001, lt::gfx::JpegResult::kFailed},
      {2500, 2500, 50, lt::gfx::JpegResult::kDecoded},
      {2500, 2500, 1000, lt::gfx::JpegResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.scans) +
                 " scans");
    const std::vector<unsigned char> file = lt::test::ManyScanJpeg(c.w, c.h, c.scans);
    cairo_surface_t* got = nullptr;
    EXPECT_EQ(lt::gfx::DecodeJpeg(file.data(), file.size(),
                                  [&](int w, int h) { return got = Surface(w, h); }),
              c.expected);
    if (c.expected == lt::gfx::JpegResult::kDecoded) {
      ASSERT_NE(got, nullptr);
      cairo_surface_destroy(got);
    } else {
      EXPECT_EQ(got, nullptr) << "refused after a surface was asked for";
    }
  }
}

}  // namespace
