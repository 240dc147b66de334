// Drawing a PDF page into a picture: a page is stretched over the place it
// is given, but a page box of a few thousandths of a point is not enlarged
// tens of thousands of times (its text would be drawn at that size).
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/TestEnv.h"
#include "viewer/markup/PDF.h"

namespace {

// A one-page PDF of width x height points, all black.
bool WriteBlackPdf(const std::string& path, double width, double height) {
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), width, height);
  cairo_t* cr = cairo_create(pdf);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(pdf);
  return ok;
}

// The middle pixel's colour after the page is drawn over a 40 x 40 picture.
std::uint32_t MiddleAfterRender(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  if (!doc) return 0x123456;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40);
  cairo_t* cr = cairo_create(image);
  lt::pdf::RenderPage(doc, 1, cr, CGRect{{0, 0}, {40, 40}});
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const auto* row =
      cairo_image_surface_get_data(image) + 20 * cairo_image_surface_get_stride(image);
  const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[20] & 0xFFFFFF;
  cairo_surface_destroy(image);
  g_object_unref(doc);
  return pixel;
}

TEST(PdfRender, APageIsEnlargedOnlyWithinTheLimit) {
  const std::string dir = lt::test::MakeTempDir("pdfrender");
  struct Case {
    double side;  // points
    std::uint32_t middle;
  } cases[] = {
      {200, 0x000000},    // reduced
      {1, 0x000000},      // enlarged 40 times
      {0.001, 0xFFFFFF},  // would be enlarged 40,000 times: white only
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/page.pdf";
    ASSERT_TRUE(WriteBlackPdf(path, c.side, c.side)) << c.side;
    EXPECT_EQ(MiddleAfterRender(path), c.middle) << c.side;
  }
}

}  // namespace
