// Off-screen world: a 32-bit xRGB cairo image surface with its own port and
// bounds, and the copy operations from it to other ports (plain, tiled and
// through a deep mask).
#pragma once
#include <cairo.h>

#include "platform/GraphicsTypes.h"
#include "platform/Port.h"

// A clip region; only rectangular regions are needed.
struct MacRegion {
  Rect bbox;
};
using RgnHandle = MacRegion*;

// Transfer modes of the copy operations. Every mode copies the source
// pixels; the names stay so that callers read as they were written.
enum : short { srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3, transparent = 36, ditherCopy = 64 };

using GWorldPtr = GrafPtr;

namespace lt::gfx {
// Makes the pixel buffer of a world of the given size ready ahead of it: taken
// from the system, touched (white) and kept for the next world of that size,
// which then takes no fresh pages. Nothing for a size the kept buffers' bounds
// leave out (under 256 kB, over 16 MB). Any thread may call it; for a large
// world wanted soon, such as a window's first page buffer.
void PreparePixels(int width, int height);
// A surface of that size whose pixels are not set, for one that is drawn
// anew at each change of size: it takes back a kept buffer it fits in, and
// a new buffer has room to grow. Null when none can be made.
cairo_surface_t* NewRedrawSurface(int width, int height);
}  // namespace lt::gfx

class LGWorld {
 public:
  // A world of the given bounds, erased to white. Depth 0 takes the deepest
  // (32); every world keeps 32-bit words whatever depth is asked for.
  explicit LGWorld(const Rect& bounds, short depth = 0);
  // A world whose pixels are left unset, for a caller that covers it in full
  // before anything reads it: erasing a fresh buffer first costs as much as
  // the drawing that replaces it.
  struct Unerased {};
  LGWorld(const Rect& bounds, short depth, Unerased);
  // A world with scale x scale pixels for each unit of its bounds (a page
  // drawn for a screen at that device scale); drawing through its port's
  // cairo context works in units. Scale 1 is the plain world.
  LGWorld(const Rect& bounds, short depth, Unerased, int scale);
  virtual ~LGWorld();
  LGWorld(const LGWorld&) = delete;
  LGWorld& operator=(const LGWorld&) = delete;

  void GetBounds(Rect& bounds) const { bounds = mBounds; }
  GWorldPtr GetMacGWorld() { return &mPort; }
  short GetDepth() const { return mDepth; }
  // Pixels for each unit of the bounds, each way; kept across new bounds.
  int GetScale() const { return mScale; }

  // New bounds keeping the depth; old pixels stay where they still fit, the
  // rest is white. Returns false (world unchanged) when no such surface can be
  // made.
  bool UpdateBounds(const Rect& bounds);
  // New bounds for a world the caller is about to cover in full (a picture,
  // a fill, a scaled copy): the old pixels go and the new ones are left unset
  // until then, which spares erasing them first.
  bool UpdateBoundsToRedraw(const Rect& bounds);
  // A new scale (pixels for each unit, each way) for a world the caller is
  // about to cover in full: the old pixels go, as with UpdateBoundsToRedraw.
  // Returns false (world unchanged) when no such surface can be made.
  bool UpdateScaleToRedraw(int scale);
  // Sets every pixel white.
  void EraseToWhite();

  // Copies the whole world into destination of port, scaled to fit.
  void CopyImage(GrafPtr port, const Rect& destination, short mode = srcCopy,
                 RgnHandle maskRegion = nullptr);
  // Copies the world's top-left part into destination: a larger world is
  // cropped to the destination's size, a smaller one stretched to fill it.
  void CopyTiledImage(GrafPtr port, const Rect& destination, short mode, RgnHandle maskRegion);
  // Copies the whole world into destinationRect through the mask port's pixels
  // in maskRect: black mask pixels show the world, white ones keep the
  // destination, greys blend.
  void CopyImageWithMask(GrafPtr destination, GrafPtr mask, Rect destinationRect, Rect maskRect,
                         short mode, RgnHandle maskRegion);

 protected:
  // Makes s (which it takes over) the world's surface for bounds.
  void Take(cairo_surface_t* s, const Rect& bounds);

  GrafPort mPort;
  Rect mBounds{};
  short mDepth = 32;
  int mScale = 1;
};
