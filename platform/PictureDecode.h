// Pictures decoded at the size they are shown: a picture file or its bytes
// read into an opaque 32-bit surface fitted into a box, scaled while it is
// decoded where the format allows (JPEG by the decoder's own reduction, SVG
// rendered at the size); other formats are decoded whole within
// kMaxPicturePixels, then scaled. A decode no longer wanted stops at its
// next cancellation point. Touches no GTK object: any thread may call.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/PictureLimits.h"

namespace lt::gfx {

// Where a picture is to be shown: fitted into width x height (keeping its
// proportions, never enlarged; a side of 0 or less leaves the picture's own
// size), then within maxPixels.
struct PictureFit {
  int width = 0, height = 0;
  long maxPixels = kMaxShownPicturePixels;
};

// The size a width x height picture takes fitted as fit says (at least
// 1 x 1); false for a picture without area.
bool FitPictureSize(int width, int height, const PictureFit& fit, int& outWidth, int& outHeight);
// The same with the box's sides and pixel limit given apart.
bool FitPictureSize(int width, int height, int boxWidth, int boxHeight, long maxPixels,
                    int& outWidth, int& outHeight);

// Asked by a decode at each of its cancellation points (between chunks of
// the file it reads, between rows where the format's reader allows, before
// each step over the whole picture), on the decoding thread; true stops
// the decode, which frees what it holds and gives null.
using DecodeCancelled = std::function<bool()>;

// An RGB24 surface of the picture fitted as fit says, pixels with alpha
// drawn over white; null when the file is not a regular file, larger than
// kMaxPictureFileBytes, no picture, beyond the limits, or cancelled. The
// caller destroys it.
cairo_surface_t* DecodePictureFile(const std::string& path, const PictureFit& fit,
                                   const DecodeCancelled& cancelled = {});
cairo_surface_t* DecodePictureBytes(const unsigned char* data, std::size_t size,
                                    const PictureFit& fit, const DecodeCancelled& cancelled = {});

// Whether the first bytes of a picture (head, headSize of them) declare
// nothing its reader would allocate beyond a file of fileSize bytes. A BMP
// whose info header is longer than any BMP header (124 bytes), or whose
// pixels start past the file's end, makes its reader ask for that much
// memory before it reads a pixel; such a file is no picture. So does an XPM
// for all its pixels and colours: one whose values string (within the bytes
// given, unless they are the whole file) declares a picture past the
// picture limits, or more pixel characters or colours than its file has
// bytes, is none either. Other formats pass: their picture sizes are judged
// when declared.
bool PictureHeaderSane(const unsigned char* head, std::size_t headSize,
                       unsigned long long fileSize);
// The same for a file: false also when it is not a regular file. Readers
// that hand a path to gdk-pixbuf ask this first.
bool PictureFileHeaderSane(const std::string& path);
// The bytes of a file's start that PictureFileHeaderSane reads.
constexpr std::size_t kPictureHeadBytes = 4096;

// The size a picture file declares, read from its header without decoding
// its pixels; false when it is no picture or not a regular file.
bool PictureFileSize(const std::string& path, int& width, int& height);
// The same for a picture held in memory; only the first bytes that declare
// the size are read.
bool PictureBytesSize(const unsigned char* data, std::size_t size, int& width, int& height);

}  // namespace lt::gfx
