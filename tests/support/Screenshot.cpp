/*
 * Draws a window into a PNG file and measures pictures by their pixels. The pixel loops read
 * cairo's memory directly, as 32-bit values with the colour in the low 24 bits, and step from row
 * to row by the stride. PngDifference builds on NearColour for each pair of pixels, while
 * CountEdgePixels gets its grey values from the caller's function.
 */
#include "tests/support/Screenshot.h"

#include <cairo.h>

#include <cstdlib>

namespace lt::test {

int CountNotWhite(cairo_surface_t* image, int stepX, int stepY) {
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  int notWhite = 0;
  // Without pixel data the loop does not run and the count is 0. Both steps must be above 0, or
  // the loops would not advance.
  for (int y = 0; data && y < h; y += stepY)
    for (int x = 0; x < w; x += stepX)
      if ((*reinterpret_cast<const std::uint32_t*>(data + size_t(y) * stride + size_t(x) * 4) &
           0xFFFFFF) != 0xFFFFFF)
        ++notWhite;
  return notWhite;
}

bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  // Each channel is compared alone: with tolerance 8, 0x101010 matches 0x181810 but not 0x191010,
  // whose red is 9 away.
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

std::string PngBytes(cairo_surface_t* surface) {
  std::string out;
  // Cairo hands over the encoded file piece by piece, so each call appends to the string passed as
  // closure.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

double PngDifference(const std::string& a, const std::string& b, int tolerance) {
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  // Stays -1 unless both files load and their sizes match.
  double result = -1;
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    long differing = 0;
    for (int y = 0; y < h; ++y) {
      auto* ra = reinterpret_cast<const std::uint32_t*>(
          cairo_image_surface_get_data(sa) + std::size_t(y) * cairo_image_surface_get_stride(sa));
      auto* rb = reinterpret_cast<const std::uint32_t*>(
          cairo_image_surface_get_data(sb) + std::size_t(y) * cairo_image_surface_get_stride(sb));
      for (int x = 0; x < w; ++x)
        if (!NearColour(ra[x], rb[x], tolerance)) ++differing;
    }
    // 5 differing pixels in a 10 x 10 picture give 0.05; a picture without pixels gives 0 instead
    // of dividing by zero.
    result = w && h ? double(differing) / (double(w) * h) : 0;
  }
  // Cairo returns a surface object even when loading failed, so both are released on every path.
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return result;
}

bool Screenshot(GtkWindow* window, const std::string& path) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  // GTK reports a width and height of 1 for a widget that has not been laid out yet.
  if (w <= 1 || h <= 1) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

EdgePixels CountEdgePixels(const std::function<int(int, int)>& grey, int x0, int y0, int dx, int dy,
                           int from, int to) {
  EdgePixels count;
  for (int i = from; i < to; ++i) {
    const int v = grey(x0 + i * dx, y0 + i * dy);
    // 0x1F counts as dark, 0x20 and 0xDF as between, and 0xE0 as neither.
    if (v < 0x20)
      ++count.dark;
    else if (v < 0xE0)
      ++count.between;
  }
  return count;
}

}  // namespace lt::test
