// Picture files for off-screen worlds through gdk-pixbuf: reading any format
// it knows into a 32-bit surface (JPEG also straight through libjpeg),
// encoding a surface as PNG, JPEG or BMP, and the theme's selection colour
// for highlight pictures.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/GraphicsTypes.h"
#include "platform/PictureLimits.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace lt::gfx {

// Decodes a picture file (format found from its contents); null when the
// file is missing, unreadable, not a picture or too large. The caller unrefs.
GdkPixbuf* ReadPicture(const std::string& path);
// Decoding a JPEG straight into a surface, with no picture in between (a
// page's picture is drawn where it is kept, which saves a copy of it).
enum class JpegResult {
  kNotJpeg,  // not a JPEG this reader takes: another reader may try
  kDecoded,  // every row of the surface holds the picture, opaque
  kFailed,   // a JPEG this reader takes that did not decode
};
// Reads the header; for a grey, RGB or YCbCr JPEG within the size limits,
// reads the scans of a progressive or multi-scan file, then asks
// surfaceFor(width, height) for a 32-bit image surface of exactly that size
// (null gives up) and decodes every row into it. A file that fails before
// that leaves surfaceFor unasked. Decoded pixels are
// the same as ReadPicture's drawn with DrawPicture.
using JpegSurfaceFor = std::function<cairo_surface_t*(int width, int height)>;
//
// With a scaling (a box side or maxPixels above 0), the picture is reduced
// while it is decoded (1/2, 1/4 or 1/8) as far as it still covers its fit
// into the box within maxPixels, and surfaceFor is asked for that smaller
// size; a picture beyond kMaxPicturePixels is then taken when its reduced
// size is within it.
struct JpegScaling {
  int boxWidth = 0, boxHeight = 0;
  long maxPixels = 0;
};
//
// cancelled, when given, is asked between scans and rows; true stops the
// decode as a failure (kFailed, or kNotJpeg before the header was taken).
using JpegCancelled = std::function<bool()>;
JpegResult DecodeJpeg(const std::string& path, const JpegSurfaceFor& surfaceFor,
                      JpegScaling scaling = {}, const JpegCancelled& cancelled = {});
JpegResult DecodeJpeg(const unsigned char* data, std::size_t size, const JpegSurfaceFor& surfaceFor,
                      JpegScaling scaling = {}, const JpegCancelled& cancelled = {});
// Draws the picture at the surface's top-left corner, blending pixels with
// alpha over what is there.
void DrawPicture(cairo_surface_t* surface, GdkPixbuf* picture);
// Encodes the whole surface at full colour; type is "png", "jpeg" or "bmp";
// quality 1..100 applies to JPEG. False on failure.
bool EncodeSurface(cairo_surface_t* surface, const char* type, int quality, std::string* bytes);
// Writes bytes as the whole file at path through a temporary file in the
// same folder renamed into place. False (and no file change) on failure.
bool ReplaceFile(const std::string& path, const std::string& bytes);
// The GTK theme's selection background; false when GTK has no display.
bool ThemeSelectionColor(RGBColor* colour);

}  // namespace lt::gfx
