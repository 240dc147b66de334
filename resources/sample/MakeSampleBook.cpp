// Makes the sample book at build time: a cover, six pages and a back cover,
// drawn with cairo, saved as JPEG pictures and packed into an OPZ archive
// with the archive writer of the test fixtures.
//   make_sample_book <output.opz>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/OpzWriter.h"

namespace {

// The package text in main repeats this size as "600 800", so the two must change together.
constexpr int kWidth = 600, kHeight = 800;

struct Colour {
  double r, g, b;
};

// y is the baseline of the text. Ink starts x_bearing to the right of the drawing point, so that
// is subtracted: a width of 200 with a bearing of 4 starts at 196, and the ink fills 200 to 400.
void Centred(cairo_t* cr, const std::string& text, double size, double y) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_move_to(cr, (kWidth - ext.width) / 2 - ext.x_bearing, y);
  cairo_show_text(cr, text.c_str());
}

// One picture: a coloured ground, a frame, a motif and the page's texts.
std::string Draw(int index, const std::string& title, const std::string& caption, Colour ground) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ground.r, ground.g, ground.b);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 6);
  cairo_rectangle(cr, 30, 30, kWidth - 60, kHeight - 60);
  cairo_stroke(cr);
  // A ring of circles that turns a little from page to page.
  for (int i = 0; i < 12; ++i) {
    // Circles stand 30 degrees apart and each page adds 15 degrees: circle 0 is at 0 degrees for
    // index 0, at 15 for index 1 and at 30 for index 2.
    double a = (i + index * 0.5) * M_PI / 6;
    cairo_arc(cr, kWidth / 2 + 170 * std::cos(a), 430 + 170 * std::sin(a), 28, 0, 2 * M_PI);
    // Opacity runs 0.25, 0.30, 0.35, 0.40 and repeats three times round the ring.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25 + 0.05 * (i % 4));
    // Filling also clears the path; otherwise a line would join the next arc to this one.
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  Centred(cr, title, 64, 200);
  Centred(cr, caption, 28, 720);
  cairo_destroy(cr);
  // Pending drawing must reach the pixels before they are read directly.
  cairo_surface_flush(surface);

  // cairo's xRGB words into the pixbuf's RGB bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
  if (pixbuf) {
    const unsigned char* src = cairo_image_surface_get_data(surface);
    // Rows may be padded in either image, so each is found by its own stride rather than by its
    // width.
    int srcStride = cairo_image_surface_get_stride(surface);
    unsigned char* dst = gdk_pixbuf_get_pixels(pixbuf);
    int dstStride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
      unsigned char* out = dst + y * dstStride;
      for (int x = 0; x < kWidth; ++x) {
        // The shifts work on whole native words, so byte order does not matter: 0x00C08040 becomes
        // C0, 80, 40.
        out[3 * x] = (row[x] >> 16) & 0xFF;
        out[3 * x + 1] = (row[x] >> 8) & 0xFF;
        out[3 * x + 2] = row[x] & 0xFF;
      }
    }
  }
  cairo_surface_destroy(surface);
  gchar* buffer = nullptr;
  gsize size = 0;
  // Without a pixbuf nothing is saved and buffer stays null, which g_free accepts. The empty
  // string returned then is how main learns of the failure.
  bool ok = pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality",
                                                "90", nullptr);
  if (pixbuf) g_object_unref(pixbuf);
  std::string bytes = ok ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_book <output.opz>\n");
    return 2;
  }
  lt::test::OpzWriter writer;
  writer.bookFolder = "Sample";
  writer.packageName = "Sample.opf";

  // One colour per picture: the loop indexes this array directly, so pages must not exceed its
  // eight entries.
  const Colour palette[] = {{0.55, 0.10, 0.12}, {0.13, 0.35, 0.60}, {0.15, 0.50, 0.30},
                            {0.60, 0.42, 0.10}, {0.40, 0.20, 0.55}, {0.10, 0.45, 0.50},
                            {0.55, 0.25, 0.35}, {0.20, 0.20, 0.25}};
  std::string manifest, spine;
  // Index 0 is the cover and 7 the back cover, which leaves 1 to 6 as "Page 1" to "Page 6".
  const int pages = 8;
  for (int i = 0; i < pages; ++i) {
    std::string title = i == 0           ? "Sample Book"
                        : i == pages - 1 ? "The End"
                                         : "Page " + std::to_string(i);
    std::string caption = i == 0           ? "Mac Leafturner"
                          : i == pages - 1 ? "Back cover"
                                           : "A page of the sample book";
    // The id links a picture's manifest item to its spine entry: index 3 gives "p3" and
    // "images/p3.jpg", the name the picture is also stored under.
    std::string id = "p" + std::to_string(i);
    std::string href = "images/" + id + ".jpg";
    std::string jpeg = Draw(i, title, caption, palette[i]);
    if (jpeg.empty()) {
      std::fprintf(stderr, "make_sample_book: cannot make picture %d\n", i);
      return 1;
    }
    writer.Add(href, jpeg);
    manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"image/jpeg\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  // Added after the loop because its text needs the finished manifest and spine lists.
  writer.Add(
      writer.packageName,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Sample Book</title>"
      "<x-metadata><meta name=\"page_content_size\" content=\"600 800\"/></x-metadata>"
      "</metadata>\n<manifest>\n" +
          manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  try {
    writer.WriteFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_book: %s\n", e.what());
    return 1;
  }
  return 0;
}
