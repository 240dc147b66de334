// BMP pictures of one colour for fixtures: book pages, thumbnails and the
// pictures of thumbnail packs. Needs gdk-pixbuf only, so that build-time seed
// makers can use it too.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

// The colour (0xRRGGBB) that thumbnails show transparent.
inline constexpr std::uint32_t kThumbnailKeyColour = 0x666600;

// A width x height BMP of colour rgb (0xRRGGBB); with a border, the outer
// `border` pixels on every side are the key colour instead. "" when the
// picture cannot be made.
std::string SolidBmp(std::uint32_t rgb, int width, int height, int border = 0);
// A small solid BMP whose headers then say that its info header is
// infoHeaderLength bytes long and that its pixels start at pixelsAt: values
// far past the file's end make a BMP reader ask for that much memory.
std::string BmpWithHeaderFields(std::uint32_t infoHeaderLength, std::uint32_t pixelsAt);

}  // namespace lt::test
