#include "viewer/pagetypes/image/wImage.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "viewer/core/Application.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/image/ImageLayout.h"

namespace {

int RectW(const Rect& r) { return r.right - r.left; }
int RectH(const Rect& r) { return r.bottom - r.top; }

// A page is never drawn larger than the largest screen: its picture is
// decoded to fit there (its own size without a display).
lt::gfx::PictureFit PageFit() {
  lt::gfx::PictureFit fit;
  GdkDisplay* display = gdk_display_get_default();
  const int monitors = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < monitors; ++i) {
    GdkRectangle r{};
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      gdk_monitor_get_geometry(monitor, &r);
    fit.width = std::max(fit.width, r.width);
    fit.height = std::max(fit.height, r.height);
  }
  return fit;
}

}  // namespace

CwImage::CwImage(CObject* page) : CPluginPageWidget(page, 0), m_Picture(new CImage(1, 1, 0)) {}

CwImage::~CwImage() { delete m_Picture; }

void CwImage::PictureSize(int& width, int& height) const {
  Rect b{};
  m_Picture->GetBounds(b);
  width = RectW(b);
  height = RectH(b);
}

PPx::CFString CwImage::PictureLocation() const { return ReadableLocation(); }

ELoadStatus CwImage::ThreadedLoad(ILoadThread*) {
  PPx::CFString location = PictureLocation();
  if (location.IsEmpty()) return eLoadLoaded;
  // A missing or undecodable file leaves the picture as it was; a stopped
  // load is done again when the page is wanted again.
  bool* cancel = IsCancelled();
  // A picture of the web is fetched first, each redirect asked of the
  // book's scope; one that may not be fetched stays blank.
  if (CFileInfo(CFAString(location)).IsRemoteFile() &&
      !CImage::Fetch(location, cancel, Scope().MayGo()) && !(cancel && *cancel))
    return eLoadLoaded;
  m_Picture->Load(location, cancel, PageFit());
  if (cancel && *cancel) {
    SetCancelled(false);
    return eLoadNotLoaded;
  }
  return eLoadLoaded;
}

void CwImage::CopyPicture(CCanvas* canvas, const Rect& destination, bool recolour) {
  if (!canvas || RectW(destination) <= 0 || RectH(destination) <= 0) return;
  if (GrafPtr port = canvas->Port()) {
    if (recolour) {
      port->foreColor = RGBColor{0, 0, 0};
      port->backColor = RGBColor{65535, 65535, 65535};
    }
    m_Picture->CopyImage(port, destination, srcCopy, nullptr);
    return;
  }
  // A view's canvas in its drawing callback: paint through its context.
  cairo_t* cr = canvas->Context();
  cairo_surface_t* source = m_Picture->GetMacGWorld()->surface;
  int iw = 0, ih = 0;
  PictureSize(iw, ih);
  if (!cr || !source || iw <= 0 || ih <= 0) return;
  cairo_surface_flush(source);
  cairo_save(cr);
  cairo_rectangle(cr, destination.left, destination.top, RectW(destination), RectH(destination));
  cairo_clip(cr);
  cairo_translate(cr, destination.left, destination.top);
  cairo_scale(cr, double(RectW(destination)) / iw, double(RectH(destination)) / ih);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CwImage::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas || getLoadStatus() != eLoadLoaded) return;
  CGRect frame{};
  GetFrame(frame);
  // On the widget's own canvas the picture sits in the frame; on any other
  // (the page image) the frame's size at the canvas's origin.
  CGRect reference = frame;
  if (canvas != Canvas()) reference.origin = CGPoint{0, 0};
  int iw = 0, ih = 0;
  PictureSize(iw, ih);
  CopyPicture(canvas, CImageLayout::DrawRect(iw, ih, reference, origin), true);
}

void CwImage::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  if (!canvas || getLoadStatus() != eLoadLoaded) return;
  CGRect frame{};
  GetFrame(frame);
  int iw = 0, ih = 0;
  PictureSize(iw, ih);
  bool recolour = false;
  const Rect destination = CImageLayout::PrintRect(iw, ih, frame, origin, width, height, recolour);
  CopyPicture(canvas, destination, recolour);
}

bool CwImage::PrintCovers(Point origin, int width, int height, Rect& covered) {
  if (getLoadStatus() != eLoadLoaded || !m_Picture) return false;
  CGRect frame{};
  GetFrame(frame);
  int iw = 0, ih = 0;
  PictureSize(iw, ih);
  if (iw <= 0 || ih <= 0) return false;
  // The picture's pixels carry no alpha: its copy covers its rectangle.
  bool recolour = false;
  covered = CImageLayout::PrintRect(iw, ih, frame, origin, width, height, recolour);
  return RectW(covered) > 0 && RectH(covered) > 0;
}

void CwImage::HandleObjResize(int fw, int fh, int tw, int th, Rect r, Rect* result) {
  if (result) *result = CImageLayout::HandleObjResize(fw, fh, tw, th, r);
}

short CwImage::getMenuID(CGPoint point) {
  CGRect frame{};
  GetFrame(frame);
  int iw = 0, ih = 0;
  PictureSize(iw, ih);
  return static_cast<short>(CImageLayout::MenuId(iw, ih, frame, point));
}

void CwImage::GetPreviewPage(CImage* preview) {
  if (!preview) return;
  if (CPage* page = getPage())
    CPage::GetPageBackgroundImage(page->getContent(), page->getFlipdoc(), preview);
  Rect source{}, target{};
  m_Picture->GetBounds(source);
  preview->GetBounds(target);
  const Rect destination = CFlpUtil::PositionRectInAnother(source, target, false);
  if (RectW(destination) <= 0 || RectH(destination) <= 0) return;
  m_Picture->CopyImage(preview->GetMacGWorld(), destination, srcCopy, nullptr);
}

bool CwImage::getImageURLUnderMouse(CGPoint, CImage** picture) {
  if (picture) *picture = m_Picture;
  return !PictureLocation().IsEmpty();
}

PPx::CFString CwImage::PictureUrlUnderMouse(CGPoint point, CImage** picture) {
  if (!getImageURLUnderMouse(point, picture)) return {};
  // A widget that has not read its picture hands out none: the file is read.
  if (picture && getLoadStatus() != eLoadLoaded) *picture = nullptr;
  return PictureLocation();
}

void CwImage::SetWidgetCursor(CGPoint) {
  if (!IsVisible()) return;
  CPage* page = getPage();
  auto* view = dynamic_cast<CCustomFlipview*>(GetSuperView());
  if (!page || !page->getFlipdoc() || !view) return;
  // Cursor 139 over the left page, 140 over the right one.
  GtkWidget* target = view->GetSysView() ? view->GetSysView() : GetSysView();
  GdkWindow* window = target ? gtk_widget_get_window(target) : nullptr;
  if (!window) return;
  // The arrow while a menu is open.
  CApplication* app = CApplication::getApp();
  const char* name = app && app->IsMenuOpen() > 0 ? "default"
                     : view->IsLWidget(this)      ? "w-resize"
                                                  : "e-resize";
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
  if (!cursor) return;
  gdk_window_set_cursor(window, cursor);
  g_object_unref(cursor);
}
