#include "platform/ImageIO.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/FileRead.h"
#include "platform/PictureDecode.h"

namespace lt::gfx {

namespace {

// Progressive files may hold any number of scans, each a pass over the whole
// picture, and a scan with no data costs a few bytes: a file of more scans
// than this is refused, and so is one whose scans add up to more pixels than
// kMaxJpegScanPixels (a second or so of decoding).
constexpr int kMaxJpegScans = 1000;
constexpr long long kMaxJpegScanPixels = 5'000'000'000;

struct JpegProgress {
  jpeg_progress_mgr mgr;
  int maxScans;
  const JpegCancelled* cancelled;
};

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings (the grey end of a truncated file, say) pass, as they do in the
// general reader.
void JpegQuiet(j_common_ptr, int) {}

// Called by the decoder as it reads scans and at each row it gives: stops
// it past the scan limit, or once it is no longer wanted.
void JpegScanLimit(j_common_ptr cinfo) {
  const auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
  if ((cinfo->is_decompressor &&
       reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > progress->maxScans) ||
      (*progress->cancelled && (*progress->cancelled)()))
    JpegFail(cinfo);
}

bool DirectSurface(cairo_surface_t* s, int w, int h) {
  return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ||
          cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) &&
         cairo_image_surface_get_width(s) == w && cairo_image_surface_get_height(s) == h &&
         cairo_image_surface_get_data(s);
}

// The decoder proper; setSource points the decompressor at its bytes. Between
// the setjmp and a jump back to it only plain data lives in this frame.
JpegResult DecodeJpegFrom(void (*setSource)(j_decompress_ptr, void*), void* source,
                          const JpegSurfaceFor& surfaceFor, JpegScaling scaling,
                          const JpegCancelled& cancelled) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  JpegProgress progress{{}, kMaxJpegScans, &cancelled};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JpegFail;
  errors.mgr.emit_message = JpegQuiet;
  cairo_surface_t* volatile target = nullptr;
  volatile bool taken = false;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (target) cairo_surface_mark_dirty(target);
    return taken ? JpegResult::kFailed : JpegResult::kNotJpeg;
  }
  jpeg_create_decompress(&cinfo);
  // Past this the decoder fails instead of allocating (it has no backing
  // store), which bounds what a progressive file's coefficients may take.
  cinfo.mem->max_memory_to_use = kMaxJpegDecoderBytes;
  progress.mgr.progress_monitor = JpegScanLimit;
  cinfo.progress = &progress.mgr;
  setSource(&cinfo, source);
  const bool header = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
  const long w = long(cinfo.image_width), h = long(cinfo.image_height);
  const J_COLOR_SPACE model = cinfo.jpeg_color_space;
  if (!header || (model != JCS_GRAYSCALE && model != JCS_RGB && model != JCS_YCbCr) || w <= 0 ||
      h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::kNotJpeg;
  }
  // The largest reduction that still covers the box's fit of the picture.
  int denominator = 1;
  if (scaling.boxWidth > 0 || scaling.boxHeight > 0 || scaling.maxPixels > 0) {
    int fw = 0, fh = 0;
    FitPictureSize(int(w), int(h), scaling.boxWidth, scaling.boxHeight,
                   scaling.maxPixels > 0 ? scaling.maxPixels : kMaxPicturePixels, fw, fh);
    while (denominator < 8 && (w + denominator * 2 - 1) / (denominator * 2) >= fw &&
           (h + denominator * 2 - 1) / (denominator * 2) >= fh)
      denominator *= 2;
  }
  const long ow = (w + denominator - 1) / denominator, oh = (h + denominator - 1) / denominator;
  if (ow * oh > kMaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::kNotJpeg;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(denominator);
  progress.maxScans = int(std::min<long long>(kMaxJpegScans, kMaxJpegScanPixels / (w * h)));
  // Blue, green, red and a fourth byte: a 32-bit surface's pixel in memory.
  cinfo.out_color_space = JCS_EXT_BGRX;
  taken = true;
  // A progressive or multi-scan file is read whole here, before a surface is
  // asked for: one that fails or is refused there leaves the caller's
  // surface as it was.
  jpeg_start_decompress(&cinfo);
  if (long(cinfo.output_width) != ow || long(cinfo.output_height) != oh ||
      cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::kFailed;
  }
  cairo_surface_t* surface = surfaceFor(int(ow), int(oh));
  if (!DirectSurface(surface, int(ow), int(oh))) {
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::kFailed;
  }
  cairo_surface_flush(surface);
  target = surface;
  unsigned char* base = cairo_image_surface_get_data(surface);
  const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = base + stride * cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    // The fourth byte is left 0, as DrawPicture leaves it.
    auto* pixel = reinterpret_cast<std::uint32_t*>(row);
    for (long x = 0; x < ow; ++x) pixel[x] &= 0x00FFFFFFu;
  }
  const bool whole = cinfo.output_scanline == cinfo.output_height;
  if (whole) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  cairo_surface_mark_dirty(surface);
  return whole ? JpegResult::kDecoded : JpegResult::kFailed;
}

}  // namespace

JpegResult DecodeJpeg(const std::string& path, const JpegSurfaceFor& surfaceFor,
                      JpegScaling scaling, const JpegCancelled& cancelled) {
  if (path.empty()) return JpegResult::kNotJpeg;
  const int fd = lt::io::OpenRegularFile(path);
  FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (fd >= 0) ::close(fd);
    return JpegResult::kNotJpeg;
  }
  JpegResult result = DecodeJpegFrom(
      [](j_decompress_ptr cinfo, void* f) { jpeg_stdio_src(cinfo, static_cast<FILE*>(f)); }, file,
      surfaceFor, scaling, cancelled);
  std::fclose(file);
  return result;
}

JpegResult DecodeJpeg(const unsigned char* data, std::size_t size, const JpegSurfaceFor& surfaceFor,
                      JpegScaling scaling, const JpegCancelled& cancelled) {
  if (!data || size == 0 || size > (std::size_t(1) << 31)) return JpegResult::kNotJpeg;
  struct Bytes {
    const unsigned char* data;
    unsigned long size;
  } bytes{data, static_cast<unsigned long>(size)};
  return DecodeJpegFrom(
      [](j_decompress_ptr cinfo, void* b) {
        auto* in = static_cast<Bytes*>(b);
        jpeg_mem_src(cinfo, in->data, in->size);
      },
      &bytes, surfaceFor, scaling, cancelled);
}

GdkPixbuf* ReadPicture(const std::string& path) {
  if (!lt::io::IsRegularFile(path) || !PictureFileHeaderSane(path)) return nullptr;
  int w = 0, h = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &w, &h)) return nullptr;
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
      long(w) * long(h) > kMaxPicturePixels)
    return nullptr;
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (err) g_error_free(err);
  if (!pb) return nullptr;
  if (gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pb) != 8 || gdk_pixbuf_get_n_channels(pb) < 3) {
    g_object_unref(pb);
    return nullptr;
  }
  return pb;
}

void DrawPicture(cairo_surface_t* surface, GdkPixbuf* picture) {
  if (!surface || !picture) return;
  cairo_surface_flush(surface);
  int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  unsigned char* base = cairo_image_surface_get_data(surface);
  int w = std::min(sw, gdk_pixbuf_get_width(picture));
  int h = std::min(sh, gdk_pixbuf_get_height(picture));
  int n = gdk_pixbuf_get_n_channels(picture);
  bool alpha = gdk_pixbuf_get_has_alpha(picture) && n == 4;
  int pstride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  for (int y = 0; y < h; ++y) {
    const guchar* s = pixels + size_t(y) * pstride;
    auto* d = reinterpret_cast<std::uint32_t*>(base + size_t(y) * stride);
    if (!alpha) {
      for (int x = 0; x < w; ++x, s += n)
        d[x] = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
    } else {
      for (int x = 0; x < w; ++x, s += 4) {
        unsigned a = s[3];
        if (a == 255) {
          d[x] = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
        } else if (a != 0) {
          std::uint32_t o = d[x];
          auto mix = [a](unsigned src, unsigned dst) {
            return (src * a + dst * (255 - a) + 127) / 255;
          };
          d[x] = (mix(s[0], (o >> 16) & 0xFF) << 16) | (mix(s[1], (o >> 8) & 0xFF) << 8) |
                 mix(s[2], o & 0xFF);
        }
      }
    }
  }
  cairo_surface_mark_dirty(surface);
}

bool EncodeSurface(cairo_surface_t* surface, const char* type, int quality, std::string* bytes) {
  if (!surface || !bytes) return false;
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  if (w <= 0 || h <= 0) return false;
  cairo_surface_flush(surface);
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (!pb) return false;
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* base = cairo_image_surface_get_data(surface);
  int pstride = gdk_pixbuf_get_rowstride(pb);
  guchar* pixels = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(base + size_t(y) * stride);
    guchar* d = pixels + size_t(y) * pstride;
    for (int x = 0; x < w; ++x, d += 3) {
      d[0] = (s[x] >> 16) & 0xFF;
      d[1] = (s[x] >> 8) & 0xFF;
      d[2] = s[x] & 0xFF;
    }
  }
  gchar* buf = nullptr;
  gsize len = 0;
  GError* err = nullptr;
  gboolean ok;
  if (g_str_equal(type, "jpeg")) {
    std::string q = std::to_string(std::clamp(quality, 1, 100));
    ok = gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, &err, "quality", q.c_str(), nullptr);
  } else {
    ok = gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, &err, nullptr);
  }
  g_object_unref(pb);
  if (err) g_error_free(err);
  if (!ok || !buf) {
    g_free(buf);
    return false;
  }
  bytes->assign(buf, len);
  g_free(buf);
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  if (path.empty() || path.back() == '/') return false;
  std::string tmp = path + ".XXXXXX";
  int fd = g_mkstemp(tmp.data());
  if (fd < 0) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  // Permissions of a new file follow the umask, not mkstemp's 0600.
  mode_t mask = umask(0);
  umask(mask);
  if (ok) chmod(tmp.c_str(), 0666 & ~mask);
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool ThemeSelectionColor(RGBColor* colour) {
  if (!colour || !gtk_init_check(nullptr, nullptr)) return false;
  GtkWidget* entry = gtk_entry_new();
  g_object_ref_sink(entry);
  GtkStyleContext* ctx = gtk_widget_get_style_context(entry);
  GdkRGBA rgba;
  bool found = gtk_style_context_lookup_color(ctx, "theme_selected_bg_color", &rgba);
  if (!found) {
    // Themes without the named colour: the selected state's background.
    gtk_style_context_save(ctx);
    gtk_style_context_add_class(ctx, "view");
    gtk_style_context_set_state(ctx, GTK_STATE_FLAG_SELECTED);
    GdkRGBA* bg = nullptr;
    gtk_style_context_get(ctx, GTK_STATE_FLAG_SELECTED, "background-color", &bg, nullptr);
    if (bg) {
      rgba = *bg;
      found = bg->alpha > 0;
      gdk_rgba_free(bg);
    }
    gtk_style_context_restore(ctx);
  }
  g_object_unref(entry);
  if (!found) return false;
  auto c16 = [](double v) {
    return static_cast<unsigned short>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
  };
  *colour = RGBColor{c16(rgba.red), c16(rgba.green), c16(rgba.blue)};
  return true;
}

}  // namespace lt::gfx
