/*
 * Scans a finished ARGB32 picture once into rectangular runs of pixels that are not fully empty,
 * then uses those runs to lay the picture over another image surface with plain memory access. The
 * constructor does all the analysis and keeps the surface, because the runs hold positions only
 * and painting still reads the pixels themselves. When the surface cannot be used the run list
 * stays empty, which PaintOnto tests before it touches the picture.
 */
#include "viewer/tools/TabPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Premultiplied source over destination, one 32-bit pixel, rounded as cairo
// rounds: each destination channel times (255 - source alpha) / 255, plus
// the source channel, saturated.
std::uint32_t Over(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = 255 - (s >> 24);
  // Scales two 8-bit channels at once, each in its own 16-bit lane. Adding 128 and then the sum's
  // own high byte divides by 255 with rounding: channel 200 with a = 128 gives 25600 + 128 =
  // 25728, plus 100 = 25828, and >> 8 leaves 100. The largest lane value is 65407, so nothing
  // carries into the neighbour.
  auto scale = [a](std::uint32_t pair) {
    std::uint32_t t = pair * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  auto add = [](std::uint32_t x, std::uint32_t y) {
    std::uint32_t t = x + y;
    // A lane whose sum passes 255 carries a 1; subtracting it fills the lane's low byte with ones,
    // so 200 + 100 ends as 255 and not 44. Without a carry the constant sets only bits that the
    // mask clears.
    t |= 0x10000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
  };
  const std::uint32_t rb = add(scale(d & 0x00FF00FFu), s & 0x00FF00FFu);
  const std::uint32_t ag = add(scale((d >> 8) & 0x00FF00FFu), (s >> 8) & 0x00FF00FFu);
  return rb | (ag << 8);
}

}  // namespace

TabPicture::TabPicture(cairo_surface_t* picture) : m_Surface(picture) {
  cairo_surface_t* s = m_Surface.get();
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
    return;
  // cairo may still hold drawing back; the flush writes it to memory before the pixels are read
  // directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data) return;
  m_Width = cairo_image_surface_get_width(s);
  m_Height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::size_t above = 0, aboveEnd = 0;  // the runs of the row above
  for (int row = 0; row < m_Height; ++row) {
    const auto* px = reinterpret_cast<const std::uint32_t*>(data + std::size_t(row) * stride);
    const std::size_t first = m_Runs.size();
    for (int x = 0; x < m_Width;) {
      if (px[x] == 0) {
        ++x;
        continue;
      }
      // A run never mixes opaque and soft pixels, because PaintOnto copies the one kind and
      // composites the other.
      const bool opaque = px[x] >> 24 == 0xFF;
      int end = x + 1;
      while (end < m_Width && px[end] != 0 && (px[end] >> 24 == 0xFF) == opaque) ++end;
      m_Runs.push_back(Run{row, 1, x, end, opaque});
      x = end;
    }
    // A row of one run like the single run of the row above joins it.
    if (m_Runs.size() == first + 1 && aboveEnd == above + 1) {
      Run& up = m_Runs[above];
      const Run& now = m_Runs.back();
      if (up.x0 == now.x0 && up.x1 == now.x1 && up.opaque == now.opaque &&
          up.row + up.rows == row) {
        // above and aboveEnd stay as they are after a join, so the next row is compared with the
        // grown run: five equal rows end as one run with rows = 5.
        ++up.rows;
        m_Runs.pop_back();
        continue;
      }
    }
    above = first;
    aboveEnd = m_Runs.size();
  }
}

void TabPicture::PaintOnto(cairo_surface_t* target, int x, int y) const {
  if (m_Runs.empty() || !target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
    return;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return;
  unsigned char* to = cairo_image_surface_get_data(target);
  if (!to) return;
  const int toStride = cairo_image_surface_get_stride(target);
  const int toWidth = cairo_image_surface_get_width(target);
  const int toHeight = cairo_image_surface_get_height(target);
  const unsigned char* from = cairo_image_surface_get_data(m_Surface.get());
  const int fromStride = cairo_image_surface_get_stride(m_Surface.get());
  // Wholly inside, no run needs clipping.
  const bool inside = x >= 0 && y >= 0 && x <= toWidth - m_Width && y <= toHeight - m_Height;
  for (const Run& run : m_Runs) {
    int row0 = run.row, row1 = run.row + run.rows, x0 = run.x0, x1 = run.x1;
    if (!inside) {
      // Clipping works in picture coordinates: at x = -3 a run of columns 0 to 9 starts at column
      // 3.
      row0 = std::max(row0, -y);
      row1 = std::min(row1, toHeight - y);
      x0 = std::max(x0, -x);
      x1 = std::min(x1, toWidth - x);
      if (row0 >= row1 || x0 >= x1) continue;
    }
    unsigned char* d = to + std::ptrdiff_t(y + row0) * toStride + std::ptrdiff_t(x + x0) * 4;
    const unsigned char* s = from + std::ptrdiff_t(row0) * fromStride + std::ptrdiff_t(x0) * 4;
    // At alpha 255 Over would scale the destination by 0, so a plain copy gives the same pixels.
    if (run.opaque) {
      const std::size_t bytes = std::size_t(x1 - x0) * 4;
      for (int row = row0; row < row1; ++row, d += toStride, s += fromStride)
        std::memcpy(d, s, bytes);
      continue;
    }
    for (int row = row0; row < row1; ++row, d += toStride, s += fromStride) {
      auto* dp = reinterpret_cast<std::uint32_t*>(d);
      const auto* sp = reinterpret_cast<const std::uint32_t*>(s);
      for (int n = x1 - x0; n > 0; --n, ++dp, ++sp) *dp = Over(*sp, *dp);
    }
  }
}
