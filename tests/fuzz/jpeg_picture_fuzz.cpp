// JPEG files decoded straight into a surface, as a page's picture is.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "platform/ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cairo_surface_t* surface = nullptr;
  lt::gfx::DecodeJpeg(data, size, [&](int w, int h) -> cairo_surface_t* {
    // The decoder's own limit allows far larger pictures than a run needs.
    if (long(w) * long(h) > 4'000'000) return nullptr;
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    return surface;
  });
  if (surface) cairo_surface_destroy(surface);
  return 0;
}
