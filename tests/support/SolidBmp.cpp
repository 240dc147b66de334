#include "tests/support/SolidBmp.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace lt::test {

std::string SolidBmp(std::uint32_t rgb, int width, int height, int border) {
  if (width < 1 || height < 1 || border < 0) return "";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return "";
  if (border > 0 && 2 * border < width && 2 * border < height) {
    gdk_pixbuf_fill(pixbuf, (kThumbnailKeyColour << 8) | 0xFF);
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

}  // namespace lt::test
