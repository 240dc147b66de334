/*
 * Holds a picture in an offscreen pixel buffer and lets callers draw on it, read and set single
 * pixels, tile it, load it and save it. The canvas, the cairo context and the cached surface all
 * refer to the buffer that the base class owns, so the resizing methods drop the cached surface
 * first and point the canvas at the buffer again afterwards. Loading turns a location into a local
 * file, downloading it to the cache if needed, decodes it off the main thread and copies the
 * result in. Coordinates are in logical pixels, each of which covers mScale by mScale pixels of
 * the surface.
 */
#include "viewer/core/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ImageIO.h"
#include "platform/threads/OffThread.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"

// Chooses how SetPixel and GetPixel read the buffer. With a value other than 32 or 16, SetPixel
// does nothing and GetPixel answers white.
int BufferPixelFormat = 32;
int PageImageScale = 1;

namespace {
int Width(const Rect& r) { return int(r.right) - int(r.left); }
int Height(const Rect& r) { return int(r.bottom) - int(r.top); }

bool StartsWith(const PPx::CFString& s, std::u16string_view prefix) {
  return s.View().starts_with(prefix);
}

bool IsRemoteLocation(const PPx::CFString& s) {
  return StartsWith(s, u"https://") || StartsWith(s, u"http://") || StartsWith(s, u"ftp://") ||
         StartsWith(s, u"file://");
}
}  // namespace

CImage::CImage() : CImage(1, 1, 0) {}

CImage::CImage(short width, short height, short depth)
    : LGWorld(Rect{0, 0, height, width}, depth), m_canvas(new CCanvas) {
  SetValidCanvas();
}

CImage::CImage(short width, short height, short depth, Unerased)
    : LGWorld(Rect{0, 0, height, width}, depth, Unerased{}), m_canvas(new CCanvas) {
  SetValidCanvas();
}

CImage::CImage(short width, short height, short depth, Unerased, int scale)
    : LGWorld(Rect{0, 0, height, width}, depth, Unerased{}, scale), m_canvas(new CCanvas) {
  SetValidCanvas();
}

CImage::~CImage() {
  // The canvas lets go of the port before it is deleted, and the cached surface goes while the
  // base class still holds the pixels under it.
  m_canvas->setCanvas(static_cast<GrafPtr>(nullptr));
  delete m_canvas;
  DropCGImage();
  if (m_context) cairo_destroy(m_context);
}

// To be called after every change that may replace the buffer, and when a cairo context ends;
// otherwise the canvas would draw to the wrong place.
void CImage::SetValidCanvas() { m_canvas->setCanvas(GetMacGWorld()); }

void CImage::TiledCopyImage(CGContextRef, CGRect&) {}

void CImage::Scale(const Rect&) {}

void CImage::Rotate(double, long) {}

CGContextRef CImage::BeginCGContext() {
  // Calls do not nest: a second one gets the same context, and the first EndCGContext ends it for
  // both.
  if (m_context) return m_context;
  cairo_surface_t* s = mPort.surface;
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  m_context = cr;
  m_canvas->setCanvas(m_context);
  return m_context;
}

void CImage::EndCGContext() {
  if (!m_context) return;
  // Puts pending drawing into the pixels, so that code reading them directly sees it.
  cairo_surface_flush(cairo_get_target(m_context));
  cairo_destroy(m_context);
  m_context = nullptr;
  SetValidCanvas();
}

void CImage::DropCGImage() {
  if (m_cgImage) cairo_surface_destroy(m_cgImage);
  m_cgImage = nullptr;
}

void CImage::Resize(const Rect& bounds) {
  if (bounds == mBounds) return;
  // A surface over the old pixels must not outlive them.
  DropCGImage();
  UpdateBounds(bounds);
  SetValidCanvas();
}

void CImage::ResizeToRedraw(const Rect& bounds) {
  if (bounds == mBounds) return;
  DropCGImage();
  UpdateBoundsToRedraw(bounds);
  SetValidCanvas();
}

void CImage::RescaleToRedraw(int scale) {
  // Compared after clamping, so asking for 9 when the scale is already 4 changes nothing.
  if (std::clamp(scale, 1, 4) == mScale) return;
  DropCGImage();
  UpdateScaleToRedraw(scale);
  SetValidCanvas();
}

// Here y counts rows of the surface, not logical ones, so callers multiply by mScale. Anyone who
// writes through the pointer must mark the surface dirty afterwards, as SetPixel does.
unsigned char* CImage::ScanLine(unsigned long y) {
  cairo_surface_t* s = mPort.surface;
  if (!s || y >= static_cast<unsigned long>(cairo_image_surface_get_height(s))) return nullptr;
  cairo_surface_flush(s);
  // The whole stride: a row of more than 16383 pixels is longer than 16
  // bits can count.
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
  return cairo_image_surface_get_data(s) + stride * y;
}

void CImage::SetPixel(int x, int y, RGBColor c) {
  if (x < 0 || y < 0 || x >= mPort.Width() || y >= mPort.Height()) return;
  if (BufferPixelFormat != 32 && BufferPixelFormat != 16) return;
  for (int dy = 0; dy < mScale; ++dy) {
    unsigned char* row = ScanLine(static_cast<unsigned long>(y * mScale + dy));
    if (!row) return;
    for (int dx = 0; dx < mScale; ++dx) {
      // At scale 2 the logical x 3 fills the columns 6 and 7, in each of the two rows.
      const int px = x * mScale + dx;
      // Each 16-bit colour part keeps its upper 8 bits here, packed as 0x00RRGGBB: a red of 0xABCD
      // ends up as 0xAB0000. The 16-bit form below keeps the upper 5 bits of each part.
      if (BufferPixelFormat == 32)
        reinterpret_cast<std::uint32_t*>(row)[px] =
            (std::uint32_t(c.red & 0xFF00) << 8) | (c.green & 0xFF00) | ((c.blue & 0xFF00) >> 8);
      else
        reinterpret_cast<std::uint16_t*>(row)[px] = std::uint16_t(
            ((c.red & 0xF800) >> 1) | ((c.green & 0xF800) >> 6) | ((c.blue & 0xF800) >> 11));
    }
  }
  // Tells cairo that the pixels changed behind its back; it might go on using older contents
  // otherwise.
  cairo_surface_mark_dirty(mPort.surface);
}

RGBColor CImage::GetPixel(int x, int y) {
  RGBColor white{65535, 65535, 65535};
  if (x < 0 || y < 0 || x >= mPort.Width() || y >= mPort.Height()) return white;
  unsigned char* row = ScanLine(static_cast<unsigned long>(y * mScale));
  if (!row) return white;
  // One sample, the top left of the block, stands for the whole logical pixel.
  x *= mScale;
  if (BufferPixelFormat == 32) {
    std::uint32_t p = reinterpret_cast<std::uint32_t*>(row)[x];
    // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes the full 65535.
    auto c = [](std::uint32_t v) { return static_cast<unsigned short>((v & 0xFF) * 257); };
    return RGBColor{c(p >> 16), c(p >> 8), c(p)};
  }
  if (BufferPixelFormat == 16) {
    std::uint16_t p = reinterpret_cast<std::uint16_t*>(row)[x];
    auto c = [](unsigned v) {
      // The 5 bits are repeated down the 16, so 0x1F gives 65535 and 0 stays 0.
      return static_cast<unsigned short>(((v & 0x1F) << 11) | ((v & 0x1F) << 6) |
                                         ((v & 0x1F) << 1) | ((v & 0x1F) >> 4));
    };
    return RGBColor{c(p >> 10), c(p >> 5), c(p)};
  }
  return white;
}

// Afterwards mask is white where this picture has the key colour and black elsewhere. Its former
// size and contents are lost, which is why the picture itself is refused as its own mask.
void CImage::GetMask(RGBColor key, CImage* mask) {
  if (!mask || mask == this) return;
  mask->Resize(mBounds);
  Rect whole{0, 0, short(mPort.Height()), short(mPort.Width())};
  CopyImage(mask->GetMacGWorld(), whole, srcCopy, nullptr);
  cairo_surface_t* s = mask->GetMacGWorld()->surface;
  // The resize may not have given the wanted size; the loop below relies on equal dimensions.
  if (!s || mask->mPort.Width() != mPort.Width() || mask->mPort.Height() != mPort.Height()) return;
  cairo_surface_flush(s);
  std::uint32_t key24 =
      (std::uint32_t(key.red >> 8) << 16) | (std::uint32_t(key.green >> 8) << 8) | (key.blue >> 8);
  auto* words = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  size_t count = size_t(cairo_image_surface_get_stride(s) / 4) * size_t(mPort.Height());
  // The top byte is left out of the comparison, as it carries no colour.
  for (size_t i = 0; i < count; ++i) words[i] = (words[i] & 0xFFFFFF) == key24 ? 0xFFFFFFFFu : 0u;
  cairo_surface_mark_dirty(s);
}

void CImage::TiledCopyImage(GrafPtr port, Rect& destination) {
  int w = mPort.Width(), h = mPort.Height();
  int dw = Width(destination), dh = Height(destination);
  if (!port || w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
  int columns = int(double(dw) / w + 0.99);
  int rows = int(double(dh) / h + 0.99);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      Rect tile;
      tile.left = short(destination.left + i * w);
      tile.top = short(destination.top + j * h);
      // The last column and row end at the destination's edge: 100-wide tiles over a width of 250
      // run from 0, 100 and 200, the third only to 250.
      tile.right = short(std::min(int(destination.right), int(tile.left) + w));
      tile.bottom = short(std::min(int(destination.bottom), int(tile.top) + h));
      CopyTiledImage(port, tile, srcCopy, nullptr);
    }
  }
}

// The surface shares this picture's pixels instead of copying them and stays owned by this object.
// Callers borrow it and must not use it after a resize, a rescale or a load.
CGImageRef CImage::GetCGImage() {
  if (!m_cgImage) {
    cairo_surface_t* s = mPort.surface;
    if (!s || mPort.Width() <= 0 || mPort.Height() <= 0) return nullptr;
    cairo_surface_flush(s);
    m_cgImage = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(s), CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s),
        cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s));
    // On failure cairo returns an error surface, not null; dropping it makes the result null and
    // lets the next call try again.
    if (cairo_surface_status(m_cgImage) != CAIRO_STATUS_SUCCESS)
      DropCGImage();
    else if (mScale != 1)
      cairo_surface_set_device_scale(m_cgImage, mScale, mScale);
  }
  return m_cgImage;
}

bool CImage::GenerateHighlightPicture() {
  RGBColor c{10000, 10000, 10000};
  lt::gfx::ThemeSelectionColor(&c);
  cairo_t* cr = GetMacGWorld()->Cairo();
  if (!cr) return false;
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.red / 65536.0, c.green / 65536.0, c.blue / 65536.0, 1.0);
  cairo_rectangle(cr, 0, 0, mPort.Width(), mPort.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  // A cairo context keeps its first error, so one look at the end covers all the calls above.
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

namespace {
// The lookups and Load find a download only because Fetch builds its cache name by the same two
// steps; a change here has to be made there too.
PPx::CFString CacheFileOf(const PPx::CFString& location) {
  return GetCacheFilename(CFAString(location).ConvertToInternetUrl(), false);
}
}  // namespace

bool CImage::IsFetched(const PPx::CFString& location) {
  // A local path counts as fetched without a look at the disk, so a missing local file shows up
  // only when it is read.
  return !IsRemoteLocation(location) || CFileInfo(CFAString(CacheFileOf(location))).Exists();
}

std::string CImage::LocalFileOf(const PPx::CFString& location) {
  if (location.IsEmpty()) return std::string();
  if (!IsRemoteLocation(location)) return location.GetUtf8();
  // Empty means that the remote picture is not in the cache yet; nothing is downloaded here.
  return IsFetched(location) ? CacheFileOf(location).GetUtf8() : std::string();
}

bool CImage::Fetch(const PPx::CFString& location, bool* cancel,
                   const std::function<bool(const lt::net::Url&)>& mayGo) {
  if (IsFetched(location)) return true;
  PPx::CFString url = CFAString(location).ConvertToInternetUrl();
  PPx::CFString cacheFile = GetCacheFilename(url, false);
  // A failed download leaves no file.
  CFlpUtil::DownloadRemoteFileToCache(url, cacheFile, cancel, 0, 0, 0, mayGo);
  if (cancel && *cancel) return false;
  return CFileInfo(CFAString(cacheFile)).Exists();
}

bool CImage::Load(PPx::CFString& location, bool* cancel, const lt::gfx::PictureFit& fit) {
  if (location.IsEmpty()) return false;
  // Works on a copy, so the caller's location keeps the original address.
  PPx::CFString path = location;
  if (IsRemoteLocation(location)) {
    // A failed download leaves no file; the reading below then fails.
    if (!IsFetched(location)) {
      Fetch(location, cancel);
      if (cancel && *cancel) return false;
    }
    path = CacheFileOf(location);
  }
  struct Decoded {
    cairo_surface_t* surface = nullptr;
    ~Decoded() {
      if (surface) cairo_surface_destroy(surface);
    }
  };
  // Owned with the worker: a wait given up leaves the worker its own copy.
  auto decoded = std::make_shared<Decoded>();
  const std::string file = path.GetUtf8();
  // A stop gives up the wait, as for the download: the decode is dropped
  // before it starts, or stops at its next row, and frees what it holds.
  const lt::threads::CancelToken stop;
  // The surface is looked at only after the call has succeeded. After a wait given up, the worker
  // may still be writing to it. Up to this point the picture has not been touched, so a failed
  // decode leaves the old one in place.
  if (!lt::threads::RunOffMainThread(
          [decoded, file, fit, stop] {
            decoded->surface =
                lt::gfx::DecodePictureFile(file, fit, [&stop] { return stop.IsCancelled(); });
          },
          lt::gfx::kDecodeWaitMs, cancel, stop) ||
      !decoded->surface)
    return false;
  cairo_surface_t* picture = decoded->surface;
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  // Needed although ResizeToRedraw drops it too: that method returns early when the new picture
  // has the same size.
  DropCGImage();
  ResizeToRedraw(Rect{0, 0, short(h), short(w)});
  // Catches sizes that a short cannot hold: a width of 40000 turns into -25536 in the rectangle
  // and no longer matches.
  if (mPort.Width() != w || mPort.Height() != h || !mPort.surface) return false;
  cairo_t* cr = cairo_create(mPort.surface);
  cairo_set_source_surface(cr, picture, 0, 0);
  // SOURCE replaces the old pixels instead of blending with them, so nothing of the former picture
  // shows through.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mPort.surface);
  return true;
}

OSStatus CImage::Save(PPx::CFString& path, bool create, OSType fileType, unsigned long quality) {
  const char* type = nullptr;
  switch (fileType) {
    case FourCC("PNGf"):
      type = "png";
      break;
    case FourCC("JPEG"):
      type = "jpeg";
      break;
    case FourCC("BMPf"):
      type = "bmp";
      break;
    // A page without a picture format of its own is written as PNG.
    case FourCC("PICS"):
      type = "png";
      break;
    default:
      return paramErr;
  }
  if (mPort.Width() <= 0 || mPort.Height() <= 0) return paramErr;
  // Quality runs 0..1023 (512 is normal); JPEG's runs 1..100.
  int q = int(std::lround(std::min<unsigned long>(quality, 1023) * 100.0 / 1023.0));
  std::string bytes;
  // The whole file is encoded in memory first, so a failure here leaves an existing file as it
  // was.
  if (!lt::gfx::EncodeSurface(mPort.surface, type, q, &bytes)) return memFullErr;
  std::string file = path.GetUtf8();
  std::error_code ec;
  // Without create only an existing file is written over. The error_code form keeps exists from
  // throwing, and a path that cannot be examined counts as missing.
  if (file.empty() || (!create && !std::filesystem::exists(file, ec))) return memFullErr;
  if (!lt::gfx::ReplaceFile(file, bytes)) return memFullErr;
  return noErr;
}
