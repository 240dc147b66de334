/*
 * Paints a one-colour picture with gdk-pixbuf and returns it as the bytes of a BMP file.
 * BmpWithHeaderFields starts from such a picture and overwrites two numbers in its header, leaving
 * the length and the pixels alone.
 */
#include "tests/support/SolidBmp.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace lt::test {

std::string SolidBmp(std::uint32_t rgb, int width, int height, int border) {
  if (width < 1 || height < 1 || border < 0) return "";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return "";
  // A 10 x 10 picture with border 2 keeps a 6 x 6 middle; with border 5 nothing is left, and all
  // of it gets the key colour.
  if (border > 0 && 2 * border < width && 2 * border < height) {
    gdk_pixbuf_fill(pixbuf, (kThumbnailKeyColour << 8) | 0xFF);
    // The inner pixbuf shares the outer one's pixels, so filling it paints the picture itself.
    GdkPixbuf* inner =
        gdk_pixbuf_new_subpixbuf(pixbuf, border, border, width - 2 * border, height - 2 * border);
    gdk_pixbuf_fill(inner, (rgb << 8) | 0xFF);
    g_object_unref(inner);
  } else {
    gdk_pixbuf_fill(pixbuf, border > 0 ? (kThumbnailKeyColour << 8) | 0xFF : (rgb << 8) | 0xFF);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string out = ok ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return out;
}

std::string BmpWithHeaderFields(std::uint32_t infoHeaderLength, std::uint32_t pixelsAt) {
  std::string bmp = SolidBmp(0x808080, 8, 8);
  if (bmp.size() < 18) return "";
  // BMP numbers are little-endian: 54 is stored as 36 00 00 00 in hex. The second one ends at byte
  // 17, hence the size check above.
  auto put = [&bmp](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  put(10, pixelsAt);
  put(14, infoHeaderLength);
  return bmp;
}

}  // namespace lt::test
