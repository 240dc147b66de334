#include "viewer/markup/ImageItem.h"

#include <gtk/gtk.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/View.h"
#include "viewer/markup/wFlp.h"

const _EImgFrame OriginFrame{};

namespace {

bool DefaultLoader(CImage& image, PPx::CFString& location, bool* cancel) {
  return image.Load(location, cancel);
}

CImageItem::PictureLoader g_loader = &DefaultLoader;

RGBColor ColourOfText(const char* text) {
  CFAString s(text);
  const int hash = s.Find('#');
  if (hash >= 0) s.Remove(0, hash + 1);
  return CItem::StringtoColor(s);
}

int RectWidth(const Rect& r) { return r.right - r.left; }

short Add16(short edge, long long delta) {
  const long long v = edge + delta;
  return static_cast<short>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int AddInt(int a, long long b) {
  const long long v = a + b;
  return static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
}

short Truncate16(double v) {
  if (!(v < 32767.0)) return v != v ? 0 : 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<short>(v);
}

}  // namespace

void CImageItem::SetPictureLoader(PictureLoader loader) {
  g_loader = loader ? loader : &DefaultLoader;
}

CImageItem::CImageItem(CFAString url, RGBColor& transparentColor, _EImgFrame& frame, bool threeD,
                       bool shadow, Rect& bound, bool transparent, CFAString link, CView* parent)
    : CItem(bound, transparent, false, link, parent),
      m_ImgURL(url),
      m_TransparentColor(transparentColor),
      m_3DEffect(threeD),
      m_Shadow(shadow),
      m_FrameData(frame) {
  m_Type = kImage;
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
  m_TransparentColor = InttoColor(20000000);
  setImage(&image);
}

CImageItem::~CImageItem() = default;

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
  if (!FitToView(viewWidth, viewHeight, pageWidth, pageHeight)) return;
  if (pageHeight <= 0 || viewHeight <= 0) return;
  // Decorations follow the page height, capped at 2 % of the view height.
  auto adjust = [&](int& width) {
    width = CFlpUtil::GetAdjustedValue(width, 0.02f, pageHeight, viewHeight, 0, 0);
  };
  if (m_Shadow) adjust(m_ShadowWidth);
  if (m_3DEffect) adjust(m_3DEffectWidth);
  if (m_HasFrame) adjust(m_FrameWidth);
}

void CImageItem::HandleObjOrgPos(int viewWidth, int viewHeight, int pageWidth, int pageHeight) {
  OriginalFromView(viewWidth, viewHeight, pageWidth, pageHeight);
}

void CImageItem::setShadowProperty(bool on) {
  m_Shadow = on;
  if (on && m_ShadowWidth < 1) m_ShadowWidth = 8;
}

void CImageItem::set3DEffectProperty(bool on) {
  m_3DEffect = on;
  if (!on) return;
  const int cap = RoundToInt(0.02 * RectWidth(m_Bound));
  if (m_3DEffectWidth < 1)
    m_3DEffectWidth = 8;
  else if (m_3DEffectWidth > cap)
    m_3DEffectWidth = cap;
  else if (m_3DEffectWidth < 5)
    m_3DEffectWidth *= 2;
}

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
    GtkWidget* top = gtk_widget_get_toplevel(m_Parent->GetSysView());
    if (top && GTK_IS_WINDOW(top)) window = GTK_WINDOW(top);
  }
  if (!window)
    if (auto* flp = dynamic_cast<CpwFlp*>(m_Parent)) window = flp->GetMainWindowRef();
  m_Image.SetWindowRef(window);
}

void CImageItem::setImgURL(CFAString url) {
  if (url == m_ImgURL) return;
  m_ImgURL = url;
  m_Mask.reset();
  m_HasPicture = !m_ImgURL.IsEmpty();
  if (m_ImgURL.IsEmpty()) return;
  BindWindow();
  PPx::CFString location = m_ImgURL;
  g_loader(m_Image, location, nullptr);
}

void CImageItem::Load() {
  if (m_ImgURL.IsEmpty() || !m_Parent) return;
  BindWindow();
  m_Mask.reset();
  CFileInfo info(m_ImgURL);
  if (!info.IsRemoteFile() && !info.Exists()) {
    PPx::CFString error =
        StringFunc::GetDefaultErrorImage(StringFunc::GetCurrentBundleResourcePath());
    g_loader(m_Image, error, nullptr);
    return;
  }
  bool* cancel = nullptr;
  if (auto* widget = dynamic_cast<CPageWidget*>(m_Parent)) cancel = widget->IsCancelled();
  PPx::CFString location = m_ImgURL;
  g_loader(m_Image, location, cancel);
}

void CImageItem::setImage(CImage* image) {
  if (!image) return;
  Rect b{};
  image->GetBounds(b);
  m_Image.Resize(b);
  m_Mask.reset();
  m_HasPicture = true;
  image->CopyImage(m_Image.GetMacGWorld(), b, srcCopy, nullptr);
}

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
  const Rect destination{Truncate16(float(r.top) + float(point.v) + oy),
                         Truncate16(float(r.left) + float(point.h) + ox),
                         Truncate16(float(r.bottom) + float(point.v) + oy),
                         Truncate16(float(r.right) + float(point.h) + ox)};
  if (m_Transparent) {
    GrafPtr mask = MaskPort();
    Rect maskBounds{};
    m_Mask->GetBounds(maskBounds);
    m_Image.CopyImageWithMask(port, mask, destination, maskBounds, srcCopy, nullptr);
    return;
  }
  // Shadows, 3-D edges and frames are painted by the frame painter; until
  // an item has one, the picture alone is copied.
  m_Image.CopyImage(port, destination, srcCopy, nullptr);
}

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
    r = Rect{m_Bound.top, m_Bound.left, Truncate16(m_Bound.top + h), Truncate16(m_Bound.left + w)};
    r = CFlpUtil::AdjustBounds(r, viewWidth, viewHeight, 0);
  }
  m_OriginalBound = r;
  m_Bound = r;
}
