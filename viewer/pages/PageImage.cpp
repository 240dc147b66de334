/*
 * Builds a page's picture in layers: the background, then page number and file name, then the
 * widget's drawing. A flag tracks whether the pixels are still unset, so the white erase is
 * skipped where a background has covered the image. CopyImage repaints the lower layers only when
 * forced or when the content size changed.
 */
#include "viewer/pages/PageImage.h"

#include <cairo.h>

#include <algorithm>

#include "viewer/package/Geometry.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

using namespace lt::gfx;

// Page images have the book view's device scale: what is drawn into them
// through cairo (text, PDF pages, pictures) gets the screen's pixels.
CPageImage::CPageImage(CPage* page, int width, int height)
    : CImage(static_cast<short>(width), static_cast<short>(height), 0, Unerased{}, PageImageScale),
      m_Page(page) {
  EraseToWhite();
}

CPageImage::CPageImage(CPage* page, int width, int height, Unerased)
    : CImage(static_cast<short>(width), static_cast<short>(height), 0, Unerased{}, PageImageScale),
      m_Unerased(true),
      m_Page(page) {}

void CPageImage::EnsurePixelsSet() {
  if (!m_Unerased) return;
  EraseToWhite();
  m_Unerased = false;
}

void CPageImage::FollowPageImageScale() {
  // The wanted scale is limited to 1 to 4 before comparing: with PageImageScale at 6, an image of
  // scale 4 is left alone.
  if (GetScale() == std::clamp(PageImageScale, 1, 4)) return;
  RescaleToRedraw(PageImageScale);
  m_Unerased = true;
  EnsurePixelsSet();
  // The next copy paints the background and decorations again.
  m_ContentWidth = m_ContentHeight = 0;
  m_LoadStatus = eLoadNotLoaded;
}

void CPageImage::CopyImage(CGeometry* geometry, bool force) {
  if (!m_Page || !geometry) {
    EnsurePixelsSet();
    return;
  }
  CPageWidget* held = nullptr;
  CPageWidget* widget = m_Page->getWidget();
  if (!widget) {
    // Held for this copy only and released at the end, so no return may come in between.
    held = m_Page->HoldWidget();
    if (!held) {
      EnsurePixelsSet();
      return;
    }
    widget = held;
  }
  const bool centerfold = m_Page->IsCenterfold();
  // In the standard direction page 3 takes the left origin and page 4 the right; the other
  // direction swaps them. A centerfold counts as odd.
  const bool odd = centerfold || m_Page->getPageNo() % 2 != 0;
  const bool leftOrigin = m_Page->getStandardDirection() ? odd : !odd;
  const Point origin =
      leftOrigin ? geometry->m_LeftContentPageOrigin : geometry->m_RightContentPageOrigin;
  const int w = centerfold ? geometry->m_BookContentWidth : geometry->m_ContentWidth;
  const int h = geometry->m_ContentHeight;
  if (force || m_ContentWidth != w || m_ContentHeight != h) {
    Rect b{};
    GetBounds(b);
    const int pw = centerfold ? geometry->m_BookWidth : geometry->m_PageWidth;
    Resize(Rect{b.top, b.left, static_cast<short>(b.top + geometry->m_PageHeight),
                static_cast<short>(b.left + pw)});
    CGRect frame{};
    widget->GetFrame(frame);
    frame.size.width = w;
    frame.size.height = h;
    widget->SetFrame(frame);
    // Only a successful fill clears the flag; otherwise an image still unset turns white in the
    // next call.
    if (FillPage()) PixelsSet();
    EnsurePixelsSet();
    m_ContentWidth = w;
    m_ContentHeight = h;
    m_Page->DrawPageNumber();
    m_Page->DrawPageFileName();
  }
  EnsurePixelsSet();
  CCanvas* canvas = Canvas();
  if (canvas) canvas->Lock();
  // An exception from the widget stops here, so the canvas is still unlocked and a held widget
  // released.
  try {
    PortSaver saved;
    SetPort(GetMacGWorld());
    widget->DrawOnto(canvas, origin);
  } catch (...) {
    // What was drawn stays; the copy counts as complete.
  }
  if (canvas) canvas->Unlock();
  m_LoadStatus = widget->getLoadStatus();
  m_Progress = widget->getProgressReached();
  // RefreshImage raises the update count before copying, so its copy leaves both counters equal;
  // SnapOrigImage stores this value as snapAge.
  m_LastUpdateAge = m_UpdateCount;
  if (held) m_Page->ReleaseWidget();
}

bool CPageImage::FillPage() { return m_Page && m_Page->FillWithBackground(this); }

void CPageImage::CopyPart(GrafPtr port, const Rect& source, const Rect& destination) {
  cairo_t* cr = port ? port->Cairo() : nullptr;
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  if (!cr || !mPort.surface || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_surface_flush(mPort.surface);
  cairo_save(cr);
  // Clipped in port coordinates, before the scaling; without it the SOURCE operator would also
  // replace pixels outside the destination.
  cairo_rectangle(cr, destination.left, destination.top, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, destination.left, destination.top);
  cairo_scale(cr, double(dw) / sw, double(dh) / sh);
  // The offset is in source units: for the right half of an 800 wide spread source.left is 400,
  // and column 400 lands on the destination's left edge.
  cairo_set_source_surface(cr, mPort.surface, -source.left, -source.top);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  if (port->surface) cairo_surface_mark_dirty(port->surface);
}
