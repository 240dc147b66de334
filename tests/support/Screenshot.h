// Screenshots for gui tests: a window drawn to a PNG file the way GTK paints
// it, a surface as PNG bytes, the share of pixels in which two PNG files differ, and checks of a
// picture's pixels.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lt::test {

// True when the xRGB colours a and b differ by at most `tolerance` in every
// channel.
bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance = 8);

// How many of the image surface's pixels, sampled every stepX-th column of
// every stepY-th row, are not white (the padding byte ignored).
int CountNotWhite(cairo_surface_t* image, int stepX, int stepY);

// The surface encoded as a PNG file's bytes.
std::string PngBytes(cairo_surface_t* surface);

// Share of pixels whose colour differs by more than `tolerance` in any
// channel; -1 when the pictures cannot be read or differ in size.
double PngDifference(const std::string& a, const std::string& b, int tolerance = 8);

// The window as GTK paints it (its draw handlers included), written as a PNG
// file; false when it has no size yet or the file cannot be written. Drawn
// through GTK rather than read back from the X server, so that windows of
// tests running beside this one cannot cover it.
bool Screenshot(GtkWindow* window, const std::string& path);

// Pixels along a line of a grey picture: the dark ones (below 0x20) and
// those between dark and light (below 0xE0), steps `from` to `to` (not
// included) of (dx, dy) from (x0, y0). A hard edge has none between.
struct EdgePixels {
  int dark = 0, between = 0;
};
EdgePixels CountEdgePixels(const std::function<int(int, int)>& grey, int x0, int y0, int dx, int dy,
                           int from, int to);

}  // namespace lt::test
