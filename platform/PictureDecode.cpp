#include "platform/PictureDecode.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ImageIO.h"

namespace lt::gfx {

namespace {

// Formats whose readers decode at the size asked for (the SVG renderer, and
// JPEG by its decoder's reduction); every other reader decodes the whole
// picture first.
bool ScalesWhileDecoding(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  const bool scales = name && (g_str_equal(name, "svg") || g_str_equal(name, "jpeg"));
  g_free(name);
  return scales;
}

bool IsCancelled(const DecodeCancelled& cancelled) { return cancelled && cancelled(); }

struct Sizing {
  PictureFit fit;
  const DecodeCancelled* cancelled = nullptr;
  bool refused = false;
  int width = 0, height = 0;  // as declared
};

// Asks the reader for the fitted size before any pixel is allocated; a
// picture beyond the limits, or no longer wanted, gets 0 x 0, which stops
// its reader (readers that keep the whole file get here only as it closes).
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* sizing = static_cast<Sizing*>(data);
  sizing->width = width;
  sizing->height = height;
  int fw = 0, fh = 0;
  const bool scales = ScalesWhileDecoding(loader);
  if (width <= 0 || height <= 0 || (sizing->cancelled && IsCancelled(*sizing->cancelled)) ||
      (!scales && (width > kMaxPictureSide || height > kMaxPictureSide ||
                   long(width) * long(height) > kMaxPicturePixels)) ||
      !FitPictureSize(width, height, sizing->fit, fw, fh)) {
    sizing->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  gdk_pixbuf_loader_set_size(loader, fw, fh);
}

cairo_surface_t* NewWhiteSurface(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// source scaled to exactly width x height; source is destroyed.
cairo_surface_t* ScaledTo(cairo_surface_t* source, int width, int height) {
  if (!source) return nullptr;
  const int sw = cairo_image_surface_get_width(source);
  const int sh = cairo_image_surface_get_height(source);
  if (sw == width && sh == height) return source;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return nullptr;
  }
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, double(width) / sw, double(height) / sh);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_flush(target);
  return target;
}

cairo_surface_t* DecodeJpegFitted(const unsigned char* data, std::size_t size,
                                  const PictureFit& fit, const DecodeCancelled& cancelled,
                                  bool& wasJpeg) {
  cairo_surface_t* surface = nullptr;
  JpegScaling scaling;
  scaling.boxWidth = fit.width;
  scaling.boxHeight = fit.height;
  scaling.maxPixels = fit.maxPixels;
  const JpegResult result = DecodeJpeg(
      data, size,
      [&](int width, int height) -> cairo_surface_t* {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
          cairo_surface_destroy(surface);
          surface = nullptr;
        }
        return surface;
      },
      scaling, cancelled);
  wasJpeg = result != JpegResult::kNotJpeg;
  if (result != JpegResult::kDecoded || IsCancelled(cancelled)) {
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  // The reduced picture still covers the fit: scale it the rest of the way.
  int fw = 0, fh = 0;
  if (!FitPictureSize(cairo_image_surface_get_width(surface),
                      cairo_image_surface_get_height(surface), fit, fw, fh)) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return ScaledTo(surface, fw, fh);
}

cairo_surface_t* DecodeThroughLoader(const unsigned char* data, std::size_t size,
                                     const PictureFit& fit, const DecodeCancelled& cancelled) {
  if (!PictureHeaderSane(data, size, size)) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Sizing sizing;
  sizing.fit = fit;
  sizing.cancelled = &cancelled;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &sizing);
  bool ok = true;
  // Readers that decode as the bytes come stop between chunks once the
  // decode is no longer wanted.
  constexpr std::size_t kChunk = 16 * 1024;
  for (std::size_t at = 0; ok && at < size && !sizing.refused; at += kChunk) {
    if (IsCancelled(cancelled)) {
      ok = false;
      break;
    }
    ok = gdk_pixbuf_loader_write(loader, data + at, std::min(kChunk, size - at), nullptr);
  }
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* picture = ok && !sizing.refused && !IsCancelled(cancelled)
                           ? gdk_pixbuf_loader_get_pixbuf(loader)
                           : nullptr;
  cairo_surface_t* result = nullptr;
  int fw = 0, fh = 0;
  if (picture && gdk_pixbuf_get_colorspace(picture) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(picture) == 8 && gdk_pixbuf_get_n_channels(picture) >= 3 &&
      FitPictureSize(sizing.width, sizing.height, fit, fw, fh)) {
    const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
    // A reader that ignored the size asked for still gave no more than the
    // limits allow: its picture is scaled here.
    if (long(pw) * long(ph) <= kMaxPicturePixels) {
      result = NewWhiteSurface(pw, ph);
      if (result) {
        DrawPicture(result, picture);
        if (IsCancelled(cancelled)) {
          cairo_surface_destroy(result);
          result = nullptr;
        }
        result = ScaledTo(result, fw, fh);
      }
    }
  }
  g_object_unref(loader);
  return result;
}

// The whole file, when it is a regular file of at most limit bytes and the
// read was not cancelled.
bool ReadWhole(const std::string& path, std::size_t limit, const DecodeCancelled& cancelled,
               std::vector<unsigned char>& bytes) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  constexpr std::size_t kReadChunk = 1024 * 1024;
  while (got < bytes.size()) {
    if (IsCancelled(cancelled)) {
      got = 0;
      break;
    }
    const ssize_t n = ::read(fd, bytes.data() + got, std::min(kReadChunk, bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return got > 0;
}

void OnSizeOnly(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* sizing = static_cast<Sizing*>(data);
  sizing->width = width;
  sizing->height = height;
  sizing->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

enum class XpmHeader { kSane, kInsane, kCut };

// The values string of an XPM ("width height colours chars-per-pixel"),
// found as the system's XPM reader finds it: the word "XPM", then '{' and
// the next quoted string, comments skipped in the search for either mark.
// That reader allocates all of a picture's pixels, and its colour table,
// before the size is told to anyone; a real XPM holds each pixel as its
// characters, and each colour on a string of its own.
XpmHeader XpmHeaderOf(const unsigned char* head, std::size_t size, unsigned long long fileSize) {
  std::size_t at = 0;
  auto blank = [&](std::size_t i) {
    const unsigned char c = head[i];
    return c == ' ' || (c >= '\t' && c <= '\r');
  };
  // Words as a scan of at most 1023 characters at a time reads them.
  bool word = false;
  while (!word) {
    while (at < size && blank(at)) ++at;
    const std::size_t start = at;
    while (at < size && !blank(at) && at - start < 1023) ++at;
    if (at == size) return XpmHeader::kCut;
    word = at - start == 3 && std::memcmp(head + start, "XPM", 3) == 0;
  }
  // A mark, where a '/' not starting a comment takes the byte after it.
  auto seek = [&](unsigned char mark) {
    while (at < size) {
      const unsigned char b = head[at++];
      if (b == mark) return true;
      if (b != '/') continue;
      if (at == size) return false;
      if (head[at++] != '*') continue;
      int previous = -1, c = -1;
      do {
        previous = c;
        if (at == size) return false;
        c = head[at++];
      } while (previous != '*' || c != '/');
    }
    return false;
  };
  if (!seek('{') || !seek('"')) return XpmHeader::kCut;
  const unsigned char* close =
      static_cast<const unsigned char*>(std::memchr(head + at, '"', size - at));
  if (!close) return XpmHeader::kCut;
  const std::string values(reinterpret_cast<const char*>(head + at), close - (head + at));
  int width = 0, height = 0, colours = 0, chars = 0;
  // Values the reader cannot read make it stop before it allocates.
  if (std::sscanf(values.c_str(), "%d %d %d %d", &width, &height, &colours, &chars) != 4)
    return XpmHeader::kSane;
  const bool sane = width > 0 && height > 0 && colours > 0 && chars > 0 &&
                    width <= kMaxPictureSide && height <= kMaxPictureSide &&
                    long(width) * long(height) <= kMaxPicturePixels &&
                    static_cast<unsigned long long>(width) * height * chars <= fileSize &&
                    static_cast<unsigned long long>(colours) <= fileSize;
  return sane ? XpmHeader::kSane : XpmHeader::kInsane;
}

bool StartsWith(const unsigned char* head, std::size_t size, const char* text) {
  const std::size_t n = std::strlen(text);
  return size >= n && std::memcmp(head, text, n) == 0;
}

}  // namespace

bool PictureHeaderSane(const unsigned char* head, std::size_t headSize,
                       unsigned long long fileSize) {
  if (head && (StartsWith(head, headSize, "/* XPM */") || StartsWith(head, headSize, "! XPM2"))) {
    // Values past the bytes given are refused unless the whole file was
    // given: then the reader finds none either.
    const XpmHeader xpm = XpmHeaderOf(head, headSize, fileSize);
    return xpm == XpmHeader::kSane || (xpm == XpmHeader::kCut && headSize >= fileSize);
  }
  if (!head || headSize < 2 || head[0] != 'B' || head[1] != 'M') return true;
  // File header (14 bytes: "BM", file size, two reserved words, pixel
  // offset), then the info header, which starts with its own length.
  constexpr std::size_t kFileHeader = 14;
  constexpr std::uint32_t kMinInfoHeader = 12, kMaxInfoHeader = 124;
  if (headSize < kFileHeader + 4) return false;
  const std::uint32_t pixelsAt = Le32(head + 10), infoHeader = Le32(head + kFileHeader);
  return infoHeader >= kMinInfoHeader && infoHeader <= kMaxInfoHeader &&
         kFileHeader + infoHeader <= fileSize && pixelsAt <= fileSize;
}

bool PictureFileHeaderSane(const std::string& path) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  unsigned char head[kPictureHeadBytes];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do n = ::read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  return n >= 0 && PictureHeaderSane(head, std::size_t(n), (unsigned long long)st.st_size);
}

bool FitPictureSize(int width, int height, int boxWidth, int boxHeight, long maxPixels,
                    int& outWidth, int& outHeight) {
  if (width <= 0 || height <= 0 || maxPixels <= 0) return false;
  double scale = 1.0;
  if (boxWidth > 0) scale = std::min(scale, double(boxWidth) / width);
  if (boxHeight > 0) scale = std::min(scale, double(boxHeight) / height);
  const double side = double(std::min(kMaxPictureSide, std::max(width, height)));
  scale = std::min(scale, side / std::max(width, height));
  const double area = double(width) * double(height);
  if (area * scale * scale > double(maxPixels)) scale = std::sqrt(double(maxPixels) / area);
  long w = std::max(1L, long(std::floor(width * scale + 1e-6)));
  long h = std::max(1L, long(std::floor(height * scale + 1e-6)));
  while (w * h > maxPixels && (w > 1 || h > 1)) {
    if (w >= h && w > 1)
      --w;
    else if (h > 1)
      --h;
  }
  outWidth = int(w);
  outHeight = int(h);
  return true;
}

bool FitPictureSize(int width, int height, const PictureFit& fit, int& outWidth, int& outHeight) {
  return FitPictureSize(width, height, fit.width, fit.height, fit.maxPixels, outWidth, outHeight);
}

cairo_surface_t* DecodePictureBytes(const unsigned char* data, std::size_t size,
                                    const PictureFit& fit, const DecodeCancelled& cancelled) {
  if (!data || size == 0 || size > std::size_t(kMaxPictureFileBytes) || fit.maxPixels <= 0 ||
      IsCancelled(cancelled))
    return nullptr;
  // A JPEG this decoder took and then failed or refused is not read again
  // by the general reader, which would read it without bounds on its work.
  bool wasJpeg = false;
  cairo_surface_t* surface = DecodeJpegFitted(data, size, fit, cancelled, wasJpeg);
  if (surface || wasJpeg || IsCancelled(cancelled)) return surface;
  return DecodeThroughLoader(data, size, fit, cancelled);
}

cairo_surface_t* DecodePictureFile(const std::string& path, const PictureFit& fit,
                                   const DecodeCancelled& cancelled) {
  std::vector<unsigned char> bytes;
  if (!ReadWhole(path, std::size_t(kMaxPictureFileBytes), cancelled, bytes)) return nullptr;
  return DecodePictureBytes(bytes.data(), bytes.size(), fit, cancelled);
}

bool PictureFileSize(const std::string& path, int& width, int& height) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Sizing sizing;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizeOnly), &sizing);
  // The header is at the start: a few chunks are enough for every format.
  unsigned char chunk[16 * 1024];
  for (int i = 0; i < 16 && !sizing.refused; ++i) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 ||
        (i == 0 && !PictureHeaderSane(chunk, std::size_t(n), (unsigned long long)st.st_size)) ||
        !gdk_pixbuf_loader_write(loader, chunk, std::size_t(n), nullptr))
      break;
  }
  ::close(fd);
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!sizing.refused || sizing.width <= 0 || sizing.height <= 0) return false;
  width = sizing.width;
  height = sizing.height;
  return true;
}

bool PictureBytesSize(const unsigned char* data, std::size_t size, int& width, int& height) {
  if (!data || size == 0 || !PictureHeaderSane(data, size, size)) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Sizing sizing;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizeOnly), &sizing);
  constexpr std::size_t kChunk = 16 * 1024;
  for (std::size_t at = 0; at < size && at < 16 * kChunk && !sizing.refused; at += kChunk)
    if (!gdk_pixbuf_loader_write(loader, data + at, std::min(kChunk, size - at), nullptr)) break;
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!sizing.refused || sizing.width <= 0 || sizing.height <= 0) return false;
  width = sizing.width;
  height = sizing.height;
  return true;
}

}  // namespace lt::gfx
