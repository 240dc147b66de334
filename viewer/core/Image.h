// CImage: the off-screen bitmap behind every page image, background, thumbnail
// and picture: a 32-bit world with a canvas on its port. It loads pictures
// from files or (through the cache) URLs, saves them, tiles, masks and reads
// or writes single pixels.
#pragma once
#include <functional>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/LGWorld.h"
#include "platform/PictureDecode.h"
#include "platform/net/HttpMessage.h"
#include "viewer/core/Canvas.h"

// Pixel depth of the page buffers, 32 or 16; selects the pixel layout of
// CImage::SetPixel and GetPixel. 32 at start; the page-curl renderer sets it.
extern int BufferPixelFormat;
// Pixels for each unit, each way, of the page images made from now on: the
// device scale of the screen the book view is on (1 at start; the book view
// sets it), so that page text is drawn at the screen's own resolution.
extern int PageImageScale;

class CImage : public LGWorld {
 public:
  // A 1 x 1 image of the default depth.
  CImage();
  CImage(short width, short height, short depth);
  // An image whose pixels are left unset, for a caller that covers it in
  // full before it is read (see LGWorld::Unerased).
  CImage(short width, short height, short depth, Unerased);
  // The same with scale x scale pixels for each unit (see LGWorld).
  CImage(short width, short height, short depth, Unerased, int scale);
  ~CImage() override;

  CCanvas* Canvas() { return m_canvas; }
  // Attaches the canvas to the world's port again.
  void SetValidCanvas();
  void SetWindowRef(WindowRef window) { m_window = window; }
  WindowRef GetWindowRef() const { return m_window; }

  // New bounds; old pixels stay where they fit. Equal bounds change nothing.
  void Resize(const Rect& bounds);
  // New bounds for an image the caller then covers in full (a picture, a fill,
  // a scaled copy): nothing is kept or erased. Equal bounds change nothing.
  void ResizeToRedraw(const Rect& bounds);
  // A new scale (see LGWorld) for an image the caller then covers in full:
  // nothing is kept. An equal scale changes nothing.
  void RescaleToRedraw(int scale);
  // First byte of pixel row y (in pixels, not units); null outside the image.
  unsigned char* ScanLine(unsigned long y);
  // One point (in units: every pixel of it) in the layout BufferPixelFormat
  // selects; points outside the image are ignored.
  void SetPixel(int x, int y, RGBColor colour);
  // The top-left pixel of a point; white outside the image or for other depths.
  RGBColor GetPixel(int x, int y);
  // mask becomes this image's size: all-ones words where this image has the
  // key colour, zero words elsewhere.
  void GetMask(RGBColor key, CImage* mask);
  // Tiles the image over destination of port from its top-left corner; tiles
  // are cut at the right and bottom edges.
  void TiledCopyImage(GrafPtr port, Rect& destination);
  // The Quartz-context form does nothing, as do Scale and Rotate.
  void TiledCopyImage(CGContextRef context, CGRect& destination);
  void Scale(const Rect& bounds);
  void Rotate(double angle, long mode);
  // Opens a drawing context over the pixels and attaches the canvas to it;
  // a second call gives the open one. Null when none can be made.
  CGContextRef BeginCGContext();
  // Releases the context and attaches the canvas to the world's port again.
  void EndCGContext();
  // A surface over the pixels, made on first request and kept until the
  // image is resized, loaded again or destroyed. Null for an empty image.
  CGImageRef GetCGImage();
  // Fills the whole image with the theme's selection colour.
  bool GenerateHighlightPicture();
  // Loads a picture from a local path or a URL (through its cache file) and
  // sizes the image to it, decoded at no more than fit asks (by default its
  // own size within the shown-picture limit). On a cooperative thread other
  // than the main one the decoding runs on an OS thread while this one
  // sleeps; a set *cancel stops the load (false) and the decode with it,
  // local or remote. cancel may be null.
  bool Load(PPx::CFString& location, bool* cancel, const lt::gfx::PictureFit& fit);
  bool Load(PPx::CFString& location, bool* cancel) {
    return Load(location, cancel, lt::gfx::PictureFit{});
  }
  // For a URL, whether its cache file is there; a local path counts as there.
  static bool IsFetched(const PPx::CFString& location);
  // The file a location's picture is read from: a local path as it is, a
  // URL's cache file once fetched; empty for a URL not fetched yet.
  static std::string LocalFileOf(const PPx::CFString& location);
  // Downloads a URL into its cache file unless it is there already; true when
  // the picture can then be read without the network. cancel may be null;
  // mayGo, when given, is asked for the first address and every redirect's.
  static bool Fetch(const PPx::CFString& location, bool* cancel,
                    const std::function<bool(const lt::net::Url&)>& mayGo = {});
  // 0 on success; -50 when no writer exists for fileType or the image is
  // empty; -108 when encoding or writing fails. The file is replaced whole.
  OSStatus Save(PPx::CFString& path, bool create, OSType fileType, unsigned long quality);

 private:
  void DropCGImage();

  CCanvas* m_canvas = nullptr;
  CGContextRef m_context = nullptr;
  CGImageRef m_cgImage = nullptr;
  WindowRef m_window = nullptr;
};
