/*
 * Loads a picture through a replaceable loader, draws it stretched into a rectangle with optional
 * shadow, bevel and frame, and keeps its bounds in step with those decorations. Load or setImgURL
 * fills m_Image, after which Draw takes one of three paths: through the colour-key mask, as a
 * plain copy, or as a decorated composite. The composite is built over pixels captured from the
 * canvas and kept with a key of size and settings. Frame values live in the item and are handed to
 * m_Frame by ApplyFrameSettings before it paints. Bounds are 16-bit, so edge arithmetic is done in
 * wider types and then clamped.
 */
#include "viewer/markup/ImageItem.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/View.h"
#include "viewer/markup/wFlp.h"

const _EImgFrame OriginFrame{};

namespace {

bool DefaultLoader(CImage& image, PPx::CFString& location, bool* cancel,
                   const lt::gfx::PictureFit& fit) {
  return image.Load(location, cancel, fit);
}

// One loader serves all items, and both Load and setImgURL call through it. It is never null,
// because SetPictureLoader puts the default in place of null.
CImageItem::PictureLoader g_loader = &DefaultLoader;

// Cuts the text after its first "#", so "#FF0000" is parsed as "FF0000". A text without "#" is
// parsed whole.
RGBColor ColourOfText(const char* text) {
  CFAString s(text);
  const int hash = s.Find('#');
  if (hash >= 0) s.Remove(0, hash + 1);
  return CItem::StringtoColor(s);
}

// The shorts are widened to int before subtracting, so even edges of -32768 and 32767 give 65535
// without overflow. Swapped edges give a negative width, which callers test for.
int RectWidth(const Rect& r) { return r.right - r.left; }

// Moves an edge and stops at the limits of a short instead of wrapping round: 32760 plus 20 gives
// 32767.
short Add16(short edge, long long delta) {
  const long long v = edge + delta;
  return static_cast<short>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int AddInt(int a, long long b) {
  const long long v = a + b;
  return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

// Drops the fraction towards zero, so -3.7 becomes -3. The first test is written as a negation so
// that NaN, which fails every comparison, also enters that branch and gives 0; converting an
// out-of-range double to short would be undefined.
short Truncate16(double v) {
  if (!(v < 32767.0)) return v != v ? 0 : 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<short>(v);
}

int RectHeight(const Rect& r) { return r.bottom - r.top; }

// One pass of a box blur of the given radius along rows (step 1) or columns
// (step stride) of an A8 surface's bytes; pixels beyond the edges count as 0.
void BoxBlurPass(unsigned char* data, int lines, int length, int lineStep, int step, int radius,
                 std::vector<unsigned char>& scratch) {
  // Results go to scratch first, because the running sum must subtract the line's original bytes
  // after their places have been passed.
  scratch.resize(length);
  const int window = 2 * radius + 1;
  for (int line = 0; line < lines; ++line) {
    unsigned char* p = data + static_cast<size_t>(line) * lineStep;
    int sum = 0;
    // Primes the sum with the pixels ahead of the first one. Each step below then adds one pixel
    // and drops one, so at i the sum covers i - radius to i + radius whatever the radius costs.
    for (int i = 0; i < std::min(radius, length); ++i) sum += p[static_cast<size_t>(i) * step];
    for (int i = 0; i < length; ++i) {
      const int add = i + radius, drop = i - radius - 1;
      if (add < length) sum += p[static_cast<size_t>(add) * step];
      if (drop >= 0) sum -= p[static_cast<size_t>(drop) * step];
      // Adding half the window rounds to nearest. The divisor stays the full window at the edges
      // too, so they fade: with radius 3, a lone 255 becomes (255 + 3) / 7 = 36 over seven pixels.
      scratch[i] = static_cast<unsigned char>((sum + window / 2) / window);
    }
    for (int i = 0; i < length; ++i) p[static_cast<size_t>(i) * step] = scratch[i];
  }
}

// Three box passes of radius 3 each way: close to a Gaussian of deviation
// 3.5, the spread of a shadow blur of 7.
void BlurA8(cairo_surface_t* surface) {
  // Cairo needs a flush before its pixel bytes are touched directly and a mark_dirty afterwards;
  // otherwise pending drawing or cached content may disagree with the bytes.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!data || w <= 0 || h <= 0) return;
  std::vector<unsigned char> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    // The same pass serves both directions by swapping the steps: rows lie stride bytes apart with
    // pixels 1 apart, columns lie 1 apart with pixels stride apart.
    BoxBlurPass(data, h, w, stride, 1, 3, scratch);
    BoxBlurPass(data, w, h, 1, stride, 3, scratch);
  }
  cairo_surface_mark_dirty(surface);
}

// A composite this large, or beyond an image's 16-bit size, is not made:
// the picture is drawn plain.
bool TooLargeForEffect(long long w, long long h) {
  // The 64-bit arguments keep the product from overflowing. The limit is 33,554,432 pixels, so
  // 8000 x 4000 passes and 6000 x 6000 does not.
  return w > SHRT_MAX || h > SHRT_MAX || w * h > 32LL * 1024 * 1024;
}

// The canvas's pixels under area, scaled into the whole image.
void CaptureBackground(GrafPtr port, const Rect& area, CImage& image) {
  // Without a context, a source surface or a positive area, the image is left as it was.
  GrafPtr target = image.GetMacGWorld();
  cairo_t* cr = target->Cairo();
  if (!cr || !port || !port->surface || RectWidth(area) <= 0 || RectHeight(area) <= 0) return;
  cairo_surface_flush(port->surface);
  cairo_save(cr);
  // The scale is set before the source, so the offsets below are in canvas pixels. An area 100
  // wide going into an image 200 wide is scaled by 2, and its left edge lands at 0.
  cairo_scale(cr, double(target->Width()) / RectWidth(area),
              double(target->Height()) / RectHeight(area));
  cairo_set_source_surface(cr, port->surface, -area.left, -area.top);
  // SOURCE replaces the image's pixels, alpha included, instead of blending the canvas over what
  // was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_mark_dirty(target->surface);
}

}  // namespace

void CImageItem::SetPictureLoader(PictureLoader loader) {
  g_loader = loader ? loader : &DefaultLoader;
}

// Stores the settings without loading anything; Load does that later. Frame fields are taken over
// when the style is above 0 and otherwise keep their zero defaults. The shadow and 3-D widths stay
// 0 here even when their flags are on.
CImageItem::CImageItem(CFAString url, RGBColor& transparentColor, _EImgFrame& frame, bool threeD,
                       bool shadow, Rect& bound, bool transparent, CFAString link, CView* parent)
    : CItem(bound, transparent, false, link, parent),
      m_ImgURL(url),
      m_TransparentColor(transparentColor),
      m_3DEffect(threeD),
      m_Shadow(shadow),
      m_FrameData(frame) {
  m_Type = kImage;
  m_Frame.setPicture(this);
  m_HasPicture = !url.IsEmpty();
  m_HasFrame = frame.frmStyle > 0;
  if (m_HasFrame) {
    m_FrameStyle = frame.frmStyle;
    m_FrameCorner = frame.frmCorner;
    m_FrameWidth = m_FrameWidthAsRead = frame.frmWidth;
    m_CornerRadius = frame.frmRadius;
    m_FrameColor = ColourOfText(frame.frmColor);
    m_ShadowColor = ColourOfText(frame.shwColor);
    m_ColorHigh = ColourOfText(frame.topsColor);
    m_ColorLow = ColourOfText(frame.bottomsColor);
  }
}

CImageItem::CImageItem(Rect& bound, CImage& image, CView* parent)
    : CItem(bound, false, false, CFAString(), parent), m_FrameData(OriginFrame) {
  m_Type = kImage;
  m_Frame.setPicture(this);
  m_TransparentColor = InttoColor(20000000);
  setImage(&image);
}

CImageItem::~CImageItem() = default;

// Gives the picture's rectangle plus its decorations: the shadow adds to the right and bottom, the
// frame to all four sides. A picture from 100 to 200 with shadow 8 and frame 10 reaches from 90 to
// 218.
Rect CImageItem::getCurrentBound() {
  Rect r = m_Bound;
  if (m_Shadow) {
    r.right = Add16(r.right, m_ShadowWidth);
    r.bottom = Add16(r.bottom, m_ShadowWidth);
  }
  if (m_HasFrame) {
    r.left = Add16(r.left, -static_cast<long long>(m_FrameWidth));
    r.top = Add16(r.top, -static_cast<long long>(m_FrameWidth));
    r.right = Add16(r.right, m_FrameWidth);
    r.bottom = Add16(r.bottom, m_FrameWidth);
  }
  return r;
}

// The reverse of getCurrentBound: takes the frame and shadow off the outer rectangle before
// storing the picture's own. An edge that was clamped at the 16-bit limit does not come back
// exactly.
void CImageItem::setCurrentBound(Rect r, int viewWidth, int viewHeight, int pageWidth,
                                 int pageHeight) {
  if (m_HasFrame) {
    r.left = Add16(r.left, m_FrameWidth);
    r.top = Add16(r.top, m_FrameWidth);
    r.right = Add16(r.right, -static_cast<long long>(m_FrameWidth));
    r.bottom = Add16(r.bottom, -static_cast<long long>(m_FrameWidth));
  }
  if (m_Shadow) {
    r.right = Add16(r.right, -static_cast<long long>(m_ShadowWidth));
    r.bottom = Add16(r.bottom, -static_cast<long long>(m_ShadowWidth));
  }
  setSpecialBound(r, viewWidth, viewHeight, pageWidth, pageHeight);
}

// Moves the point by the widths of the decorations in use, and only while the resize flag is set.
// With shadow 8 and frame 10, both coordinates grow by 18.
void CImageItem::GetResizObjPos(int& x, int& y) {
  if (!m_ResizeFlag) return;
  if (m_Shadow) {
    x = AddInt(x, m_ShadowWidth);
    y = AddInt(y, m_ShadowWidth);
  }
  if (m_HasFrame) {
    x = AddInt(x, m_FrameWidth);
    y = AddInt(y, m_FrameWidth);
  }
}

void CImageItem::HandleObjResize(int viewWidth, int viewHeight, int pageWidth, int pageHeight) {
  // When FitToView reports false, the decoration widths are left alone, so they change together
  // with the bound.
  if (!FitToView(viewWidth, viewHeight, pageWidth, pageHeight)) return;
  if (pageHeight <= 0 || viewHeight <= 0) return;
  // Decorations follow the page height, capped at 2 % of the view height.
  auto adjust = [&](int& width) {
    width = CFlpUtil::GetAdjustedValue(width, 0.02f, pageHeight, viewHeight, 0, 0);
  };
  if (m_Shadow) adjust(m_ShadowWidth);
  if (m_3DEffect) adjust(m_3DEffectWidth);
  // m_FrameWidth is overwritten by the adjusted value, while m_FrameWidthAsRead keeps the width
  // from the frame record.
  if (m_HasFrame) adjust(m_FrameWidth);
}

void CImageItem::HandleObjOrgPos(int viewWidth, int viewHeight, int pageWidth, int pageHeight) {
  OriginalFromView(viewWidth, viewHeight, pageWidth, pageHeight);
}

// Switching the shadow on gives it width 8 if it had none; switching it off keeps the width for
// the next time.
void CImageItem::setShadowProperty(bool on) {
  m_Shadow = on;
  if (on && m_ShadowWidth < 1) m_ShadowWidth = 8;
}

void CImageItem::set3DEffectProperty(bool on) {
  m_3DEffect = on;
  if (!on) return;
  // The cap is 2 % of the picture's width. At 500 pixels it is 10, so a width of 20 becomes 10, 7
  // stays and 3 becomes 6. The result replaces the stored width, so a further call starts from it:
  // 2 becomes 4, then 8.
  const int cap = RoundToInt(0.02 * RectWidth(m_Bound));
  if (m_3DEffectWidth < 1)
    m_3DEffectWidth = 8;
  else if (m_3DEffectWidth > cap)
    m_3DEffectWidth = cap;
  else if (m_3DEffectWidth < 5)
    m_3DEffectWidth *= 2;
}

// Going back through setShadowProperty applies the minimum when the shadow is on. With the shadow
// off, the width is stored as given.
void CImageItem::setShadowWidth(int w) {
  m_ShadowWidth = w;
  setShadowProperty(m_Shadow);
}

void CImageItem::set3DEffectWidth(int w) {
  m_3DEffectWidth = w;
  set3DEffectProperty(m_3DEffect);
}

void CImageItem::BindWindow() {
  WindowRef window = nullptr;
  if (m_Parent && m_Parent->GetSysView()) {
    // gtk_widget_get_toplevel returns the topmost ancestor even when that is not a window, for
    // instance before the view is placed in one, hence the type check before the cast.
    GtkWidget* top = gtk_widget_get_toplevel(m_Parent->GetSysView());
    if (top && GTK_IS_WINDOW(top)) window = GTK_WINDOW(top);
  }
  // A page parent can name its main window when the widget tree gives none. If both fail, the
  // image is bound to null.
  if (!window)
    if (auto* flp = dynamic_cast<CpwFlp*>(m_Parent)) window = flp->GetMainWindowRef();
  m_Image.SetWindowRef(window);
}

void CImageItem::setImgURL(CFAString url) {
  // An unchanged URL returns early, so setting it again does not reload; Load does.
  if (url == m_ImgURL) return;
  m_ImgURL = url;
  // The mask was derived from the old picture's pixels, so it is dropped here and rebuilt by
  // MaskPort on the next masked draw.
  m_Mask.reset();
  m_HasPicture = !m_ImgURL.IsEmpty();
  if (m_ImgURL.IsEmpty()) return;
  BindWindow();
  PPx::CFString location = m_ImgURL;
  g_loader(m_Image, location, nullptr, ShownFit());
}

// Tells the loader how large the picture will be shown and how many pixels it may use. The page's
// remaining budget can lower the limit but not raise it.
lt::gfx::PictureFit CImageItem::ShownFit() const {
  lt::gfx::PictureFit fit;
  // The size the item is drawn at; an item not placed yet keeps the
  // picture's own size within the limit.
  if (RectWidth(m_Bound) > 0 && RectHeight(m_Bound) > 0) {
    fit.width = RectWidth(m_Bound);
    fit.height = RectHeight(m_Bound);
  }
  // What the page's other pictures left of its budget.
  if (auto* flp = dynamic_cast<CpwFlp*>(m_Parent))
    fit.maxPixels = std::min(fit.maxPixels, flp->PicturePixelsLeft());
  return fit;
}

void CImageItem::Load() {
  if (m_ImgURL.IsEmpty() || !m_Parent) return;
  BindWindow();
  m_Mask.reset();
  CFileInfo info(m_ImgURL);
  // A missing local file shows the error picture. This returns ahead of the budget check, so the
  // error picture is asked for even when the page's budget is used up.
  if (!info.IsRemoteFile() && !info.Exists()) {
    PPx::CFString error =
        StringFunc::GetDefaultErrorImage(StringFunc::GetCurrentBundleResourcePath());
    g_loader(m_Image, error, nullptr, ShownFit());
    return;
  }
  const lt::gfx::PictureFit fit = ShownFit();
  // A page whose pictures used up its budget shows no more of them.
  if (fit.maxPixels <= 0) {
    // Clearing this flag makes Draw and Print return at once; setImage or a new non-empty URL sets
    // it again.
    m_HasPicture = false;
    return;
  }
  bool* cancel = nullptr;
  // Only a page widget supplies a cancel flag; under another kind of parent the loader gets null.
  if (auto* widget = dynamic_cast<CPageWidget*>(m_Parent)) cancel = widget->IsCancelled();
  PPx::CFString location = m_ImgURL;
  g_loader(m_Image, location, cancel, fit);
}

// Copies the pixels into the item's own image, which is first resized to the source's bounds so
// the copy is one to one. Null is ignored and keeps the current picture.
void CImageItem::setImage(CImage* image) {
  if (!image) return;
  Rect b{};
  image->GetBounds(b);
  m_Image.Resize(b);
  m_Mask.reset();
  m_HasPicture = true;
  image->CopyImage(m_Image.GetMacGWorld(), b, srcCopy, nullptr);
}

// Builds the mask on first use and keeps it until the picture is replaced. m_Mask is set once this
// returns, which Draw relies on when it reads the mask's bounds.
GrafPtr CImageItem::MaskPort() {
  if (!m_Mask) {
    m_Mask = std::make_unique<CImage>();
    m_Image.GetMask(m_TransparentColor, m_Mask.get());
  }
  return m_Mask->GetMacGWorld();
}

void CImageItem::Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) {
  if (!canvas || !CFlpUtil::IsRectValid(m_Bound) || !m_HasPicture) return;
  GrafPtr port = canvas->Port();
  if (!port) return;
  const Rect r = useOriginal ? m_OriginalBound : m_Bound;
  const float ox = static_cast<float>(frame.origin.x), oy = static_cast<float>(frame.origin.y);
  // Rect is ordered top, left, bottom, right. Each edge is the bound plus the point plus the
  // frame's origin, summed in float and cut to 16 bits last.
  const Rect destination{Truncate16(float(r.top) + float(point.v) + oy),
                         Truncate16(float(r.left) + float(point.h) + ox),
                         Truncate16(float(r.bottom) + float(point.v) + oy),
                         Truncate16(float(r.right) + float(point.h) + ox)};
  // A colour-keyed picture takes its own path: the mask and the frame apply, the shadow and 3-D
  // effect do not.
  if (m_Transparent) {
    GrafPtr mask = MaskPort();
    Rect maskBounds{};
    m_Mask->GetBounds(maskBounds);
    m_Image.CopyImageWithMask(port, mask, destination, maskBounds, srcCopy, nullptr);
    PaintFrameAround(canvas, destination);
    return;
  }
  if (!m_Shadow && !m_3DEffect && !m_HasFrame) {
    m_Image.CopyImage(port, destination, srcCopy, nullptr);
    return;
  }
  // The decorated picture (effect and frame over the background they fall
  // on) is made once per drawn size and settings, then copied as it is.
  const DecorationKey key = MakeDecorationKey(destination);
  const Rect area = DecoratedArea(destination);
  const int aw = RectWidth(area), ah = RectHeight(area);
  if (m_Decorated && key == m_DecorationKey) {
    m_Decorated->CopyImage(port, area, srcCopy, nullptr);
    return;
  }
  // With no usable composite size, the decorations are drawn straight onto the canvas and nothing
  // is kept.
  if (aw <= 0 || ah <= 0 || TooLargeForEffect(aw, ah)) {
    DrawDecorations(canvas, r, destination);
    return;
  }
  auto decorated = std::make_unique<CImage>(static_cast<short>(aw), static_cast<short>(ah), 0);
  // The background must be captured before anything is drawn, since the finished composite is
  // copied back over the whole area, margins included.
  CaptureBackground(port, area, *decorated);
  // The destination in the composite's own coordinates: with the picture's left edge at 100 and
  // the area's at 90, it is drawn at 10.
  const Rect local{static_cast<short>(destination.top - area.top),
                   static_cast<short>(destination.left - area.left),
                   static_cast<short>(destination.bottom - area.top),
                   static_cast<short>(destination.right - area.left)};
  DrawDecorations(decorated->Canvas(), r, local);
  decorated->CopyImage(port, area, srcCopy, nullptr);
  m_Decorated = std::move(decorated);
  m_DecorationKey = key;
}

Rect CImageItem::DecoratedArea(const Rect& destination) const {
  // The frame's outer box, with a margin for the ring's offset layers and
  // the inner gradient's outermost ring; the shadow beyond the picture.
  int grow = 0;
  if (m_HasFrame) {
    // Clamped to the same 4..240 that the painter's setFrameWidth applies, since m_FrameWidth may
    // lie outside it. An odd width is rounded up to even before the margin of 2, so 7 and 8 both
    // grow the area by 10.
    const int width = std::clamp(m_FrameWidth, 4, 240);
    grow = width + (width & 1) + 2;
  }
  const int sw = m_Shadow ? std::max(0, m_ShadowWidth) : 0;
  // The right and bottom take the larger of the two, not the sum, because frame and shadow both
  // start at the picture's edge: a grow of 10 and a shadow of 20 give 20.
  return Rect{Add16(destination.top, -grow), Add16(destination.left, -grow),
              Add16(destination.bottom, std::max(grow, sw)),
              Add16(destination.right, std::max(grow, sw))};
}

CImageItem::DecorationKey CImageItem::MakeDecorationKey(const Rect& destination) const {
  DecorationKey k{};
  k.width = RectWidth(destination);
  k.height = RectHeight(destination);
  // -1 stands for an effect that is off, which keeps it apart from one that is on with width 0.
  k.shadow = m_Shadow ? m_ShadowWidth : -1;
  k.threeD = m_3DEffect ? m_3DEffectWidth : -1;
  // Without a frame these fields stay zero, so leftover frame settings do not force a new
  // composite.
  if (m_HasFrame) {
    k.style = m_FrameStyle;
    k.corner = m_FrameCorner;
    k.frameWidth = m_FrameWidth;
    k.radius = m_CornerRadius;
    k.colours[0] = m_FrameColor;
    k.colours[1] = m_ShadowColor;
    k.colours[2] = m_ColorHigh;
    k.colours[3] = m_ColorLow;
  }
  return k;
}

void CImageItem::DrawDecorations(CCanvas* canvas, Rect source, Rect destination) {
  GrafPtr port = canvas->Port();
  // The shadow wins when both effects are on; the two are not combined. The frame is painted last
  // so that it lies over the effect.
  if (m_Shadow)
    ShadowEffect(canvas, source, destination);
  else if (m_3DEffect)
    Apply3dEffect(canvas, source, destination);
  else
    m_Image.CopyImage(port, destination, srcCopy, nullptr);
  PaintFrameAround(canvas, destination);
}

void CImageItem::PaintFrameAround(CCanvas* canvas, Rect destination) {
  if (m_HasFrame) {
    // The settings are handed over before each paint because the item's widths can change between
    // draws, as in HandleObjResize.
    ApplyFrameSettings();
    m_Frame.PaintFrame(canvas, destination, false);
  }
}

void CImageItem::ShadowEffect(CCanvas* canvas, Rect source, Rect dest) {
  GrafPtr port = canvas ? canvas->Port() : nullptr;
  if (!port) return;
  // A negative width counts as 0, so the composite is never smaller than the picture.
  const int sw = std::max(0, m_ShadowWidth);
  const Rect extended{dest.top, dest.left, Add16(dest.bottom, sw), Add16(dest.right, sw)};
  const int w = RectWidth(source), h = RectHeight(source);
  if (w <= 0 || h <= 0 || RectWidth(extended) <= 0 || RectHeight(extended) <= 0) return;
  // Past the size limit the picture is still drawn, only without its shadow.
  if (TooLargeForEffect(w + sw, h + sw)) {
    m_Image.CopyImage(port, dest, srcCopy, nullptr);
    return;
  }
  if (m_EffectImage && m_EffectWidth == RectWidth(extended) &&
      m_EffectHeight == RectHeight(extended)) {
    m_EffectImage->CopyImage(port, extended, srcCopy, nullptr);
    return;
  }
  // The composite is made at the source size plus the shadow and stretched to the drawn size when
  // copied. A 100 x 80 source with shadow 8 gives 108 x 88.
  auto image = std::make_unique<CImage>(static_cast<short>(std::min(w + sw, 32767)),
                                        static_cast<short>(std::min(h + sw, 32767)), 0);
  GrafPtr world = image->GetMacGWorld();
  cairo_t* cr = world->Cairo();
  if (!cr) return;
  CaptureBackground(port, extended, *image);
  // The shadow: the picture's shape moved by half the width right and down,
  // blurred, painted in black at 60 %.
  cairo_surface_t* shape =
      cairo_image_surface_create(CAIRO_FORMAT_A8, world->Width(), world->Height());
  // If the mask surface could not be made, the shadow is left out and the picture still goes over
  // the background. Destroying a surface in an error state is allowed.
  if (cairo_surface_status(shape) == CAIRO_STATUS_SUCCESS) {
    cairo_t* sc = cairo_create(shape);
    // With a shadow width of 8 the shape starts at 4, 4 and ends 4 pixels short of the right and
    // bottom edges, which leaves room for the blur to fade.
    cairo_rectangle(sc, sw / 2, sw / 2, w, h);
    cairo_set_source_rgba(sc, 0, 0, 0, 1);
    cairo_fill(sc);
    cairo_destroy(sc);
    BlurA8(shape);
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_mask_surface(cr, shape, 0, 0);
    // Fills the picture's own rectangle with opaque black, covering the background and the part of
    // the shadow beneath it before the picture is copied there.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(shape);
  cairo_surface_mark_dirty(world->surface);
  m_Image.CopyImage(world, Rect{0, 0, static_cast<short>(h), static_cast<short>(w)}, srcCopy,
                    nullptr);
  image->CopyImage(port, extended, srcCopy, nullptr);
  // Kept only once it is finished, so an early return leaves the previous composite in place. The
  // size recorded is the drawn one, which the lookup above compares.
  m_EffectImage = std::move(image);
  m_EffectWidth = RectWidth(extended);
  m_EffectHeight = RectHeight(extended);
}

void CImageItem::Apply3dEffect(CCanvas* canvas, Rect source, Rect dest) {
  GrafPtr port = canvas ? canvas->Port() : nullptr;
  if (!port) return;
  const int w = RectWidth(source), h = RectHeight(source);
  if (w <= 0 || h <= 0 || RectWidth(dest) <= 0 || RectHeight(dest) <= 0) return;
  if (TooLargeForEffect(w, h)) {
    m_Image.CopyImage(port, dest, srcCopy, nullptr);
    return;
  }
  if (m_EffectImage && m_EffectWidth == RectWidth(dest) && m_EffectHeight == RectHeight(dest)) {
    m_EffectImage->CopyImage(port, dest, srcCopy, nullptr);
    return;
  }
  auto image = std::make_unique<CImage>(static_cast<short>(w), static_cast<short>(h), 0);
  GrafPtr world = image->GetMacGWorld();
  cairo_t* cr = world->Cairo();
  if (!cr) return;
  CaptureBackground(port, dest, *image);
  m_Image.CopyImage(world, Rect{0, 0, static_cast<short>(h), static_cast<short>(w)}, srcCopy,
                    nullptr);
  // Splits the width into a stronger outer band P and a weaker inner band Q that add up to W; an
  // odd width gives the extra line to the outer one, so 5 becomes 3 and 2.
  const int W = std::max(0, m_3DEffectWidth), P = (W + 1) / 2, Q = W / 2;
  // x, y (from the bottom row up), width, height; darker bottom and right,
  // lighter top and left, each fading over three more lines.
  const struct {
    // Grey is 0 for black or 1 for white, and alpha falls towards the inside. With W = 8, the
    // bottom has 4 rows at 0.4, 4 at 0.3, then single rows at 0.225, 0.15 and 0.075.
    double grey, alpha;
    int x, y, width, height;
  } strips[] = {
      {0, 0.4, 0, 0, w, P},
      {0, 0.3, 0, P, w, Q},
      {0, 0.225, 0, W, w, 1},
      {0, 0.15, 0, W + 1, w, 1},
      {0, 0.075, 0, W + 2, w, 1},
      {0, 0.4, w - P, W, P, h - W},
      {0, 0.3, w - W, W, Q, h - W},
      {0, 0.225, w - W - 1, W, 1, h - W},
      {0, 0.15, w - W - 2, W, 1, h - W},
      {0, 0.075, w - W - 3, W, 1, h - W},
      {1, 0.3, 0, h - P, w, P},
      {1, 0.25, 0, h - W, w, Q},
      {1, 0.2, 0, h - W - 1, w, 1},
      {1, 0.15, 0, h - W - 2, w, 1},
      {1, 0.1, 0, h - W - 3, w, 1},
      {1, 0.3, 0, 0, P, h - W},
      {1, 0.25, P, 0, Q, h},
      {1, 0.2, W, 0, 1, h},
      {1, 0.15, W + 1, 0, 1, h},
      {1, 0.1, W + 2, 0, 1, h},
  };
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const auto& s : strips) {
    // A strip can vanish or turn negative: W = 1 gives Q = 0, and a picture lower than W makes h -
    // W negative.
    if (s.width <= 0 || s.height <= 0) continue;
    // Turns the bottom-up y into cairo's top-down one: at height 100, a strip with y 0 and height
    // 4 starts at row 96.
    cairo_rectangle(cr, s.x, h - s.y - s.height, s.width, s.height);
    cairo_set_source_rgba(cr, s.grey, s.grey, s.grey, s.alpha);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  cairo_surface_mark_dirty(world->surface);
  image->CopyImage(port, dest, srcCopy, nullptr);
  m_EffectImage = std::move(image);
  m_EffectWidth = RectWidth(dest);
  m_EffectHeight = RectHeight(dest);
}

// Takes the frame fields from the stored record again, replacing widths that a resize has
// adjusted. A style of 0 or less turns the frame off and leaves the other frame fields as they
// were.
void CImageItem::DeployFrameData() {
  m_HasFrame = m_FrameData.frmStyle > 0;
  if (m_HasFrame) {
    m_FrameStyle = CFrameImage::IntToFrmstyle(m_FrameData.frmStyle);
    m_FrameCorner = CFrameImage::IntToFrmcorner(m_FrameData.frmCorner);
    m_FrameWidth = m_FrameWidthAsRead = m_FrameData.frmWidth;
    m_CornerRadius = m_FrameData.frmRadius;
    // As the texts stand: a leading "#" makes the colour black.
    m_FrameColor = StringtoColor(CFAString(m_FrameData.frmColor));
    m_ShadowColor = StringtoColor(CFAString(m_FrameData.shwColor));
    m_ColorHigh = StringtoColor(CFAString(m_FrameData.topsColor));
    m_ColorLow = StringtoColor(CFAString(m_FrameData.bottomsColor));
  }
  if (m_Shadow) {
    // The shadow is 2 % of the picture's width, with small results raised: width 300 gives 6,
    // width 100 gives 2 and so 4, and a result of 0 becomes 4.
    int sw = RoundToInt(0.02 * RectWidth(m_Bound));
    if (sw == 0)
      sw = 4;
    else if (sw < 5)
      sw *= 2;
    m_ShadowWidth = sw;
  }
  ApplyFrameSettings();
}

// Hands the item's frame settings to its frame painter.
void CImageItem::ApplyFrameSettings() {
  m_Frame.setFrameColor(m_FrameColor);
  m_Frame.setShadowColor(m_ShadowColor);
  m_Frame.setColor_High(m_ColorHigh);
  m_Frame.setColor_Low(m_ColorLow);
  m_Frame.setFrameCorner(CFrameImage::IntToFrmcorner(m_FrameCorner));
  m_Frame.setCornerRadius(m_CornerRadius);
  m_Frame.setFrameStyle(CFrameImage::IntToFrmstyle(m_FrameStyle));
  m_Frame.setFrameWidth(m_FrameWidth);
}

// Moves the picture back so that frame and shadow end inside the resize area, and shrinks it if
// that pushes the frame past the top or left. Positions are those of the picture, not of its
// frame. The sums use 64 bits and are clamped when stored.
void CImageItem::GetAdjustPosition(int& x, int& y, int& width, int& height) {
  const long long fw = m_FrameWidth, sw = m_ShadowWidth;
  const long long bw = RectWidth(m_Bound), bh = RectHeight(m_Bound);
  // One axis: position, size, area, bound size; gives the decorated size.
  auto axis = [&](int& pos, int size, int area, long long bound) {
    const long long total = size + sw + 2 * fw;
    // pos + total - fw is the outer far edge. For size 100, frame 10, shadow 8 and area 200, a
    // position of 100 reaches 218, so it moves to 82 and the shadow ends at 200.
    if (pos + total - fw > area) {
      pos = static_cast<int>(std::clamp<long long>(area - size - fw - sw, INT_MIN, INT_MAX));
      // A position below the frame width means the item is too large, and the shortfall comes off
      // its size. With size and bound 190 in the same area, the position becomes -8 and the result
      // is 28 + 190 - 8 - 10 = 200, the whole area.
      return 2 * fw + sw + (pos < fw ? bound + pos - fw : bound);
    }
    return bound + 2 * fw + sw;
  };
  const long long tw = width + sw + 2 * fw, th = height + sw + 2 * fw;
  long long nw = axis(x, width, m_AreaWidth, bw);
  long long nh = axis(y, height, m_AreaHeight, bh);
  // One axis falling short refits both, so width and height are changed together. The fit works on
  // decorated sizes, and the frame and shadow are taken off again afterwards.
  if (x < fw || y < fw) {
    int fitW = static_cast<int>(std::clamp<long long>(nw, INT_MIN, INT_MAX));
    int fitH = static_cast<int>(std::clamp<long long>(nh, INT_MIN, INT_MAX));
    CFlpUtil::GeneralFitImageSize(static_cast<int>(std::clamp<long long>(tw, 0, INT_MAX)),
                                  static_cast<int>(std::clamp<long long>(th, 0, INT_MAX)), fitW,
                                  fitH, true);
    width = static_cast<int>(std::clamp<long long>(fitW - 2 * fw - sw, INT_MIN, INT_MAX));
    height = static_cast<int>(std::clamp<long long>(fitH - 2 * fw - sw, INT_MIN, INT_MAX));
    // A position equal to the frame width puts the frame's outer edge at 0.
    if (x < fw) x = static_cast<int>(fw);
    if (y < fw) y = static_cast<int>(fw);
  }
}

void CImageItem::CountFramePosition() {
  int x = m_Bound.left, y = m_Bound.top;
  int width = RectWidth(m_Bound), height = RectHeight(m_Bound);
  GetAdjustPosition(x, y, width, height);
  // Adding in double keeps position plus size from overflowing int before the cut to 16 bits.
  m_Bound = Rect{Truncate16(y), Truncate16(x), Truncate16(double(y) + height),
                 Truncate16(double(x) + width)};
  const int fw = m_FrameWidth, sw = m_ShadowWidth;
  // The frame box holds the picture, the shadow and the frame on both sides. It and the settings
  // are handed over before CalculatePicRect, which places the picture inside that box.
  m_Frame.setWidth(AddInt(AddInt(sw, width), 2LL * fw));
  m_Frame.setHeight(AddInt(AddInt(sw, height), 2LL * fw));
  ApplyFrameSettings();
  Rect pic = m_Bound;
  // The rectangle's top left is the frame's outer corner, held at 0 when the frame would reach
  // beyond the page's top or left.
  pic.top = std::max<short>(0, Add16(pic.top, -static_cast<long long>(fw)));
  pic.left = std::max<short>(0, Add16(pic.left, -static_cast<long long>(fw)));
  m_Frame.setPicRect(pic);
  if (width != 0 && height != 0) m_Frame.CalculatePicRect(width, height);
}

// Copies the picture alone, with no shadow, 3-D edges, frame or kept composite. Each edge is
// scaled and then moved: left 10 at scale 2 with point.h 5 prints at 25.
void CImageItem::Print(CCanvas* canvas, Point point, double scale) {
  if (!canvas || !CFlpUtil::IsRectValid(m_Bound) || !m_HasPicture) return;
  GrafPtr port = canvas->Port();
  if (!port) return;
  const Rect destination{
      Truncate16(m_Bound.top * scale + point.v), Truncate16(m_Bound.left * scale + point.h),
      Truncate16(m_Bound.bottom * scale + point.v), Truncate16(m_Bound.right * scale + point.h)};
  m_Image.CopyImage(port, destination, m_Transparent ? short(transparent) : short(srcCopy),
                    nullptr);
}

void CImageItem::FitImage(int imageWidth, int imageHeight, int width, int height, bool centre) {
  if (!m_Parent) return;
  CGRect frame{};
  m_Parent->GetFrame(frame);
  const int viewWidth = static_cast<int>(frame.size.width);
  const int viewHeight = static_cast<int>(frame.size.height);
  Rect r{};
  if (centre) {
    int w = imageWidth, h = imageHeight;
    // A picture that fits the view keeps its size; a larger one is fitted to the view first. One
    // 300 wide in a view of 800 gets its left edge at 250.
    if (imageWidth > viewWidth || imageHeight > viewHeight) {
      w = viewWidth;
      h = viewHeight;
      CFlpUtil::GeneralFitImageSize(imageWidth, imageHeight, w, h, true);
    }
    const int left = std::max(0, (viewWidth - w) / 2), top = std::max(0, (viewHeight - h) / 2);
    r = Rect{Truncate16(top), Truncate16(left), Truncate16(top + h), Truncate16(left + w)};
  } else {
    int w = width, h = height;
    CFlpUtil::GeneralFitImageSize(imageWidth, imageHeight, w, h, true);
    // Keeps the current top-left corner and replaces the size, then lets AdjustBounds fit the
    // result to the view.
    r = Rect{m_Bound.top, m_Bound.left, Truncate16(m_Bound.top + h), Truncate16(m_Bound.left + w)};
    r = CFlpUtil::AdjustBounds(r, viewWidth, viewHeight, 0);
  }
  // Both rectangles are set, so Draw gives the same placement with or without useOriginal.
  m_OriginalBound = r;
  m_Bound = r;
}
