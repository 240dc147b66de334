// What a picture may cost, whatever its file declares: the limits every
// picture reader, page and picture window of both programs keeps. A small
// file can declare a huge picture; these keep its work and memory bounded.
#pragma once

namespace lt::gfx {

// Largest side a picture is read or made at (an image's sides are 16-bit).
constexpr int kMaxPictureSide = 32767;
// Largest picture decoded whole, in pixels: formats that cannot scale while
// decoding (PNG, BMP, GIF, TIFF, ...) hold their full size for a moment
// before they are scaled to the size shown (40 M pixels, 160 MB).
constexpr long kMaxPicturePixels = 40'000'000;
// Largest picture kept after decoding, in pixels (4096 x 4096, 64 MB): a
// picture is decoded to the size it is shown at, and never above this.
constexpr long kMaxShownPicturePixels = 4096L * 4096L;
// All the pictures of one markup page together, in pixels (192 MB).
constexpr long kMaxPagePicturePixels = 3 * kMaxShownPicturePixels;
// The largest picture the zoom window makes for one level, in pixels
// (128 MB); it keeps one level's picture at a time.
constexpr long kMaxZoomPicturePixels = 2 * kMaxShownPicturePixels;
// Working memory of the JPEG decoder (a progressive file keeps all its
// coefficients while its scans are read).
constexpr long kMaxJpegDecoderBytes = 256L * 1024 * 1024;
// Picture files larger than this are not read.
constexpr long kMaxPictureFileBytes = 256L * 1024 * 1024;
// Decodes that run at once on threads of their own; a further one waits.
constexpr int kMaxDecodeThreads = 2;
// How long a cooperative thread waits for its decode before it gives up.
constexpr long kDecodeWaitMs = 30'000;

// The heights a skin strip of the custom button bar may have (the cell
// width follows from it), and its widest strip, in cells.
constexpr int kSkinStripHeights[] = {17, 30, 42};
constexpr int kMaxSkinStripCells = 32;

}  // namespace lt::gfx
