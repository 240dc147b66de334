#include "platform/LGWorld.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

int RectWidth(const Rect& r) { return int(r.right) - int(r.left); }
int RectHeight(const Rect& r) { return int(r.bottom) - int(r.top); }

const cairo_user_data_key_t kPixelsKey{};

// Pixel buffers of worlds just gone, kept for the next world of the same
// size. Pictures are made, drawn and dropped one after another (a print job
// loads each page's picture in turn); a fresh buffer of that size comes from
// the system and costs a page fault for every 4 kB on first touch, a kept one
// does not. Few and bounded, so that little memory stays held.
class PixelStore {
 public:
  // A kept buffer of bytes to most bytes, aligned at least as asked, the
  // one given last first (a world resized takes back its own); its size goes
  // to *held, its alignment to *aligned.
  void* Take(size_t bytes, size_t most, size_t align, size_t* held, size_t* aligned) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (it->bytes >= bytes && it->bytes <= most && it->align >= align) {
        void* mem = it->mem;
        *held = it->bytes;
        *aligned = it->align;
        held_ -= it->bytes;
        kept_.erase(std::next(it).base());
        return mem;
      }
    return nullptr;
  }
  // Whether a buffer of that size would be kept at all. Smaller buffers are
  // reused by the heap anyway; larger ones would hold too much.
  static bool Keeps(size_t bytes) { return bytes >= kMinBytes && bytes <= kMaxHeld; }
  void Give(void* mem, size_t bytes, size_t align) {
    std::lock_guard<std::mutex> lock(m_);
    if (!Keeps(bytes)) {
      std::free(mem);
      return;
    }
    while (!kept_.empty() && (kept_.size() >= kMaxBuffers || held_ + bytes > kMaxHeld)) {
      std::free(kept_.front().mem);
      held_ -= kept_.front().bytes;
      kept_.erase(kept_.begin());
    }
    kept_.push_back({mem, bytes, align});
    held_ += bytes;
  }

 private:
  static constexpr size_t kMinBytes = size_t(256) << 10;
  static constexpr size_t kMaxHeld = size_t(16) << 20;
  static constexpr size_t kMaxBuffers = 2;
  struct Kept {
    void* mem;
    size_t bytes, align;
  };
  std::mutex m_;
  std::vector<Kept> kept_;
  size_t held_ = 0;
};

// Never destroyed: a surface may be dropped during the program's exit.
PixelStore& Store() {
  static PixelStore* store = new PixelStore;
  return *store;
}

struct Pixels {
  void* mem;
  size_t bytes, align;
};

void ReturnPixels(void* data) {
  auto* pixels = static_cast<Pixels*>(data);
  Store().Give(pixels->mem, pixels->bytes, pixels->align);
  delete pixels;
}

// The size of a world's pixel buffer, and its alignment. Large worlds (page
// buffers) get their pixels in 2 MB pages where the system offers them:
// touching a fresh buffer page by page costs more than filling it. So do
// worlds that fill at least three quarters of the 2 MB pages they need, such
// as a book page's image: rounding them up wastes little memory.
struct Layout {
  int stride = -1;
  size_t bytes = 0, align = 64, rounded = 0;
};

constexpr size_t kHuge = size_t(2) << 20;

Layout LayoutFor(int w, int h) {
  Layout l;
  l.stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
  if (l.stride < 0) return l;
  l.bytes = size_t(l.stride) * size_t(h);
  const size_t inHugePages = (l.bytes + kHuge - 1) / kHuge * kHuge;
  const bool huge = l.bytes >= 2 * kHuge || (l.bytes > 0 && l.bytes * 4 >= inHugePages * 3);
  l.align = huge ? kHuge : 64;
  l.rounded = std::max(l.align, (l.bytes + l.align - 1) / l.align * l.align);
  return l;
}

void* NewPixels(const Layout& l) {
  void* mem = std::aligned_alloc(l.align, l.rounded);
  if (mem && l.align == kHuge) madvise(mem, l.rounded, MADV_HUGEPAGE);
  return mem;
}

// A surface of the bounds' size whose pixels are not yet set, or null when
// none can be made. The pixels are ours, not cairo's: cairo would clear them
// first, and every caller sets them anyway (white, old pixels, a picture).
// With roomToGrow, a new buffer is a quarter larger than needed, for a
// world whose size changes by steps (a window's page buffers while the
// window is resized).
cairo_surface_t* NewSurface(const Rect& bounds, int scale = 1, bool roomToGrow = false) {
  int w = std::max(0, RectWidth(bounds)) * scale;
  int h = std::max(0, RectHeight(bounds)) * scale;
  Layout l = LayoutFor(w, h);
  if (l.stride < 0) return nullptr;
  size_t held = l.rounded, aligned = l.align;
  // A buffer that changes size by steps takes back a kept one it fits in,
  // whatever pages back it, up to twice as large (a window shrunk by steps);
  // others one of their own size give or take a huge page's rounding.
  void* mem = roomToGrow ? Store().Take(l.bytes, 2 * l.bytes + 64, 64, &held, &aligned)
                         : Store().Take(l.rounded, l.rounded, l.align, &held, &aligned);
  if (!mem) {
    const size_t roomy = (l.bytes + l.bytes / 4 + l.align - 1) / l.align * l.align;
    if (roomToGrow && PixelStore::Keeps(roomy)) l.rounded = std::max(l.rounded, roomy);
    held = l.rounded;
    aligned = l.align;
    mem = NewPixels(l);
  }
  if (!mem) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(mem),
                                                           CAIRO_FORMAT_RGB24, w, h, l.stride);
  auto* pixels = new Pixels{mem, held, aligned};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kPixelsKey, pixels, ReturnPixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    delete pixels;
    std::free(mem);
    return nullptr;
  }
  if (scale != 1) cairo_surface_set_device_scale(s, scale, scale);
  return s;
}

// Sets the surface's pixels from (x, y) to the right and bottom edges white,
// leaving the rectangle above and left of them as it is.
void WhitenOutside(cairo_surface_t* s, int x, int y) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || w <= 0 || h <= 0) return;
  x = std::clamp(x, 0, w);
  y = std::clamp(y, 0, h);
  if (x < w)
    for (int row = 0; row < y; ++row)
      std::memset(data + size_t(row) * stride + size_t(x) * 4, 0xFF, size_t(w - x) * 4);
  if (y < h) std::memset(data + size_t(y) * stride, 0xFF, size_t(h - y) * stride);
}

cairo_surface_t* NewWhiteSurface(const Rect& bounds) {
  cairo_surface_t* s = NewSurface(bounds);
  if (s) WhitenOutside(s, 0, 0);
  return s;
}

// Clips cr to the destination rectangle and, when given, the region.
bool ClipTo(cairo_t* cr, const Rect& dest, RgnHandle region) {
  if (RectWidth(dest) <= 0 || RectHeight(dest) <= 0) return false;
  cairo_rectangle(cr, dest.left, dest.top, RectWidth(dest), RectHeight(dest));
  cairo_clip(cr);
  if (region) {
    const Rect& b = region->bbox;
    if (RectWidth(b) <= 0 || RectHeight(b) <= 0) return false;
    cairo_rectangle(cr, b.left, b.top, RectWidth(b), RectHeight(b));
    cairo_clip(cr);
  }
  return true;
}

// Paints the part (0, 0, sw, sh) of src scaled onto dest of cr.
void PaintScaled(cairo_t* cr, cairo_surface_t* src, int sw, int sh, const Rect& dest) {
  double sx = double(RectWidth(dest)) / sw;
  double sy = double(RectHeight(dest)) / sh;
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, src, 0, 0);
  // Pixel for pixel only when neither the copy nor the source's device
  // scale (a page drawn for a scaled screen) resizes it.
  double ux = 1, uy = 1;
  cairo_surface_get_device_scale(src, &ux, &uy);
  const bool same = sx == 1.0 && sy == 1.0 && ux == 1.0 && uy == 1.0;
  cairo_pattern_set_filter(cairo_get_source(cr), same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, sw, sh);
}

// A copy replaces what lies under it. For a world without alpha, painting
// over is the same and vector targets (a print job's PDF) take it as it is,
// where a replacing paint would make them rasterise the page.
cairo_operator_t CopyOperator(cairo_surface_t* world) {
  return cairo_surface_get_content(world) == CAIRO_CONTENT_COLOR ? CAIRO_OPERATOR_OVER
                                                                 : CAIRO_OPERATOR_SOURCE;
}

}  // namespace

namespace lt::gfx {

cairo_surface_t* NewRedrawSurface(int width, int height) {
  return NewSurface(Rect{0, 0, short(std::max(0, height)), short(std::max(0, width))}, 1, true);
}

void PreparePixels(int width, int height) {
  const Layout l = LayoutFor(std::max(0, width), std::max(0, height));
  // A buffer the store would not keep would be touched only to be freed.
  if (l.stride < 0 || l.bytes == 0 || !PixelStore::Keeps(l.rounded)) return;
  void* mem = NewPixels(l);
  if (!mem) return;
  std::memset(mem, 0xFF, l.rounded);
  Store().Give(mem, l.rounded, l.align);
}

}  // namespace lt::gfx

LGWorld::LGWorld(const Rect& bounds, short depth) : mDepth(depth == 0 ? 32 : depth) {
  Take(NewWhiteSurface(bounds), bounds);
}

LGWorld::LGWorld(const Rect& bounds, short depth, Unerased) : mDepth(depth == 0 ? 32 : depth) {
  Take(NewSurface(bounds), bounds);
}

LGWorld::LGWorld(const Rect& bounds, short depth, Unerased, int scale)
    : mDepth(depth == 0 ? 32 : depth), mScale(std::clamp(scale, 1, 4)) {
  Take(NewSurface(bounds, mScale), bounds);
}

void LGWorld::Take(cairo_surface_t* s, const Rect& bounds) {
  // No surface (bounds too large): the world is an empty one.
  mBounds = s ? bounds : Rect{};
  if (!s) s = NewWhiteSurface(Rect{});
  mPort.SetSurface(s);
  cairo_surface_destroy(s);
}

void LGWorld::EraseToWhite() {
  if (!mPort.surface) return;
  cairo_surface_flush(mPort.surface);
  WhitenOutside(mPort.surface, 0, 0);
  cairo_surface_mark_dirty(mPort.surface);
}

LGWorld::~LGWorld() {
  if (lt::gfx::GetPort() == &mPort) lt::gfx::SetPort(nullptr);
}

bool LGWorld::UpdateBounds(const Rect& bounds) {
  cairo_surface_t* s = NewSurface(bounds, mScale);
  if (!s) return false;
  // In pixels: both surfaces have the world's scale.
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int cw = 0, ch = 0;
  if (mPort.surface) {
    cw = std::max(0, std::min(w, cairo_image_surface_get_width(mPort.surface)));
    ch = std::max(0, std::min(h, cairo_image_surface_get_height(mPort.surface)));
  }
  if (cw > 0 && ch > 0) {
    cairo_surface_flush(mPort.surface);
    const unsigned char* from = cairo_image_surface_get_data(mPort.surface);
    int fromStride = cairo_image_surface_get_stride(mPort.surface);
    unsigned char* to = cairo_image_surface_get_data(s);
    int toStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < ch; ++y)
      std::memcpy(to + size_t(y) * toStride, from + size_t(y) * fromStride, size_t(cw) * 4);
  } else {
    cw = ch = 0;
  }
  WhitenOutside(s, cw, ch);
  cairo_surface_mark_dirty(s);
  mPort.SetSurface(s);
  cairo_surface_destroy(s);
  mBounds = bounds;
  return true;
}

bool LGWorld::UpdateBoundsToRedraw(const Rect& bounds) {
  // The old pixels go back to the store first (when nothing else holds
  // them): the new size takes them again when it fits in them.
  mPort.SetSurface(nullptr);
  cairo_surface_t* s = NewSurface(bounds, mScale, true);
  if (!s) {
    Take(nullptr, bounds);
    return false;
  }
  mPort.SetSurface(s);
  cairo_surface_destroy(s);
  mBounds = bounds;
  return true;
}

bool LGWorld::UpdateScaleToRedraw(int scale) {
  scale = std::clamp(scale, 1, 4);
  if (scale == mScale) return true;
  cairo_surface_t* s = NewSurface(mBounds, scale);
  if (!s) return false;
  mPort.SetSurface(s);
  cairo_surface_destroy(s);
  mScale = scale;
  return true;
}

void LGWorld::CopyImage(GrafPtr port, const Rect& destination, short, RgnHandle maskRegion) {
  cairo_t* cr = port ? port->Cairo() : nullptr;
  int sw = mPort.Width(), sh = mPort.Height();
  if (!cr || sw <= 0 || sh <= 0) return;
  // No flush of the world first: cairo reads its own drawing without one,
  // and a flush would detach the snapshot a vector target (a print job's
  // page) keeps of the world, copying every pixel each time it is drawn.
  cairo_save(cr);
  if (ClipTo(cr, destination, maskRegion)) {
    PaintScaled(cr, mPort.surface, sw, sh, destination);
    cairo_set_operator(cr, CopyOperator(mPort.surface));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  if (port->surface) cairo_surface_mark_dirty(port->surface);
}

void LGWorld::CopyTiledImage(GrafPtr port, const Rect& destination, short, RgnHandle maskRegion) {
  cairo_t* cr = port ? port->Cairo() : nullptr;
  int sw = mPort.Width(), sh = mPort.Height();
  if (!cr || sw <= 0 || sh <= 0) return;
  // A larger world is cropped to the destination, never shrunk.
  sw = std::min(sw, std::max(1, RectWidth(destination)));
  sh = std::min(sh, std::max(1, RectHeight(destination)));
  cairo_surface_flush(mPort.surface);
  cairo_save(cr);
  if (ClipTo(cr, destination, maskRegion)) {
    PaintScaled(cr, mPort.surface, sw, sh, destination);
    cairo_set_operator(cr, CopyOperator(mPort.surface));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  if (port->surface) cairo_surface_mark_dirty(port->surface);
}

void LGWorld::CopyImageWithMask(GrafPtr destination, GrafPtr mask, Rect destinationRect,
                                Rect maskRect, short, RgnHandle maskRegion) {
  cairo_t* cr = destination ? destination->Cairo() : nullptr;
  int sw = mPort.Width(), sh = mPort.Height();
  if (!cr || sw <= 0 || sh <= 0) return;
  if (!mask || !mask->surface) {
    CopyImage(destination, destinationRect, srcCopy, maskRegion);
    return;
  }
  // The mask part, turned into coverage: black is fully the world, white is
  // fully the destination.
  Rect m = maskRect;
  m.left = short(std::max<int>(m.left, 0));
  m.top = short(std::max<int>(m.top, 0));
  m.right = short(std::min<int>(m.right, mask->Width()));
  m.bottom = short(std::min<int>(m.bottom, mask->Height()));
  int mw = RectWidth(m), mh = RectHeight(m);
  if (mw <= 0 || mh <= 0) return;
  cairo_surface_flush(mask->surface);
  cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  if (cairo_surface_status(alpha) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(alpha);
    return;
  }
  cairo_surface_flush(alpha);
  const unsigned char* mdata = cairo_image_surface_get_data(mask->surface);
  int mstride = cairo_image_surface_get_stride(mask->surface);
  unsigned char* adata = cairo_image_surface_get_data(alpha);
  int astride = cairo_image_surface_get_stride(alpha);
  for (int y = 0; y < mh; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(mdata + size_t(y + m.top) * mstride) + m.left;
    unsigned char* out = adata + size_t(y) * astride;
    for (int x = 0; x < mw; ++x) {
      std::uint32_t p = row[x];
      unsigned lum = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      out[x] = static_cast<unsigned char>(255 - lum);
    }
  }
  cairo_surface_mark_dirty(alpha);

  cairo_surface_flush(mPort.surface);
  cairo_save(cr);
  if (ClipTo(cr, destinationRect, maskRegion)) {
    double dw = RectWidth(destinationRect), dh = RectHeight(destinationRect);
    cairo_pattern_t* src = cairo_pattern_create_for_surface(mPort.surface);
    cairo_matrix_t mat;
    cairo_matrix_init_scale(&mat, sw / dw, sh / dh);
    cairo_matrix_translate(&mat, -destinationRect.left, -destinationRect.top);
    cairo_pattern_set_matrix(src, &mat);
    cairo_pattern_set_extend(src, CAIRO_EXTEND_PAD);
    cairo_pattern_t* msk = cairo_pattern_create_for_surface(alpha);
    cairo_matrix_init_scale(&mat, mw / dw, mh / dh);
    cairo_matrix_translate(&mat, -destinationRect.left, -destinationRect.top);
    cairo_pattern_set_matrix(msk, &mat);
    cairo_pattern_set_extend(msk, CAIRO_EXTEND_PAD);
    bool oneToOne = sw == dw && sh == dh && mw == dw && mh == dh;
    cairo_pattern_set_filter(src, oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_pattern_set_filter(msk, oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr, src);
    cairo_mask(cr, msk);
    cairo_pattern_destroy(src);
    cairo_pattern_destroy(msk);
  }
  cairo_restore(cr);
  cairo_surface_destroy(alpha);
  if (destination->surface) cairo_surface_mark_dirty(destination->surface);
}
