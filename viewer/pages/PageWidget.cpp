#include "viewer/pages/PageWidget.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/PictureLimits.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageParameters.h"

namespace {

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }

}  // namespace

CPageWidget::CPageWidget(CPage* page, unsigned char style)
    : m_Page(page), m_Style(style), m_Cancelled(new bool(false)) {
  if ((style & kStyleAttachToPage) && page) {
    page->setWidget(this);
    page->HoldWidget();
  }
}

CPageWidget::~CPageWidget() { delete m_Cancelled; }

void CPageWidget::Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                             std::uint32_t features) {
  // The page model gives no super view: such a widget stays a plain object
  // and reaches the screen only through its page image. A page type that
  // puts its widget into a view gets a system view too.
  if (superView) CView::Initialize(superView, frame, visible, enabled, features | 2);
  m_Initialized = true;
  m_Frame = frame;
  RecordSize(frame);
}

void CPageWidget::SetFrame(const CGRect& frame) {
  if (!m_Initialized) return;
  if (GetSysView()) CView::SetFrame(frame);
  m_Frame = frame;
  RecordSize(frame);
}

void CPageWidget::GetFrame(CGRect& frame) const {
  if (m_Initialized) frame = m_Frame;
}

void CPageWidget::AdaptToSuperFrameSize(const CGRect&, const CGRect&) { UpdateWidgetSize(); }

void CPageWidget::UpdateWidgetSize() {
  CGRect frame{};
  GetFrame(frame);
  RecordSize(frame);
}

void CPageWidget::RecordSize(const CGRect& frame) {
  m_ViewWidth = static_cast<int>(frame.size.width);
  m_ViewHeight = static_cast<int>(frame.size.height);
}

void CPageWidget::MouseMove(CGPoint& point) {
  // Converted like a click; the book view takes no moves from its pages.
  CGPoint inSuper{point.x + m_Frame.origin.x, point.y + m_Frame.origin.y};
  (void)inSuper;
}

void CPageWidget::MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  auto* super = dynamic_cast<CView*>(GetSuperView());
  if (!super) return;
  CGPoint inSuper{point.x + m_Frame.origin.x, point.y + m_Frame.origin.y};
  super->MouseClick(event, inSuper);
}

void CPageWidget::DrawSelf(CGContextRef, Rect& area) {
  CCanvas* canvas = Canvas();
  if (!canvas) return;
  canvas->Lock();
  DrawOnto(canvas, Point{area.left, area.top});
  canvas->Unlock();
}

IImageListener* CPageWidget::GetHostImageListener() {
  return dynamic_cast<IImageListener*>(GetSuperView());
}

void CPageWidget::SetSourceImage(CImage* image) {
  if (!image) return;
  CGRect frame{};
  GetFrame(frame);
  image->Resize(
      Rect{0, 0, static_cast<short>(frame.size.height), static_cast<short>(frame.size.width)});
  DrawOnto(image->Canvas(), Point{0, 0});
}

void CPageWidget::GetPreviewPage(CImage* image) {
  if (m_Page) CPage::GetPageBackgroundImage(m_Page->getContent(), m_Page->getFlipdoc(), image);
}

void CPageWidget::setLoadThread(ILoadThread* thread) {
  m_LoadThread = thread;
  auto* loader = dynamic_cast<CLoadThread*>(thread);
  m_LoadStep = loader ? loader->getCurrentStep() : 0;
  m_LoadThreadLife = loader ? loader->getLifeToken() : std::weak_ptr<const void>();
}

void CPageWidget::OnAsyncLoadComplete(ELoadStatus status) {
  bool taken = false;
  try {
    // Only the loading thread takes completions, and only while it exists.
    // A wait given up (its time ran out, or loading was stopped) no longer
    // takes this answer; the page is handed over again while it is needed.
    if (auto* thread = dynamic_cast<CLoadThread*>(getLoadThread())) {
      // A step that ended partly loaded leaves its page queued, to be asked
      // again: once loaded, it is asked as soon as the thread is free.
      if (!thread->CompleteStep(m_LoadStep, status) && status == eLoadLoaded &&
          m_LoadStatus != eLoadLoaded)
        thread->AskAgainSoon(m_LoadStep);
      taken = true;
    }
  } catch (...) {
  }
  // Outside the handler: taking the page lock may switch threads.
  if (!taken && m_Page) {
    m_Page->Lock();
    m_Page->setFlags(m_Page->getFlags() | CPage::kUnloadable);
    m_Page->Unlock();
  }
}

void CPageWidget::RefreshImage() {
  if (!m_Page) return;
  // The copy repaints the background: fetch a remote picture before locking.
  if (m_Page->getImage()) m_Page->FetchBackground();
  m_Page->Lock();
  bool tell = false;
  if (CPageImage* image = m_Page->getImage()) {
    image->RaiseUpdateCount();
    image->CopyImage(m_Page->FlipdocGeometry(), true);
    tell = m_Page->IsImageListening();
  }
  m_Page->Unlock();
  // The listeners hear of it with the page unlocked: a book view redraws the
  // book, taking its back buffer and then each shown page's lock, and a
  // view that holds its back buffer while it waits for this page's lock
  // would otherwise wait for ever.
  if (tell) {
    m_Page->BroadcastImageListeners();
    if (GetSysView() && IsVisible()) Update();
  }
}

bool CPageWidget::getZoomImageOfObject(CImage* image, float factor, CGPoint point, Rect* place) {
  if (!image) return false;
  Rect b{};
  image->GetBounds(b);
  const int bw = Width(b), bh = Height(b);
  CImage probe(1, 1, 0);
  CImage* picture = &probe;
  getImageURLUnderMouse(point, &picture);
  if (!picture) picture = &probe;
  Rect pb{};
  picture->GetBounds(pb);
  // An image ends at 32767 pixels a side, and cairo draws nothing of a
  // scaled copy that wide: a picture the factor would take past 32766 is
  // enlarged only as far as that, keeping its proportions.
  constexpr int kLargestSide = 32766;
  const int longest = std::max(Width(pb), Height(pb));
  if (longest > 0 && static_cast<float>(longest) * factor > kLargestSide)
    factor = static_cast<float>(kLargestSide) / static_cast<float>(longest);
  // Nor past the zoom picture's area.
  const double area = double(Width(pb)) * Height(pb);
  if (area > 0 && area * factor * factor > double(lt::gfx::kMaxZoomPicturePixels))
    factor = static_cast<float>(std::sqrt(double(lt::gfx::kMaxZoomPicturePixels) / area));
  const int zw = std::min(kLargestSide, static_cast<int>(static_cast<float>(Width(pb)) * factor));
  const int zh = std::min(kLargestSide, static_cast<int>(static_cast<float>(Height(pb)) * factor));
  const int w = std::max(zw, bw), h = std::max(zh, bh);
  if (b.bottom != h || b.right != w)
    image->Resize(Rect{0, 0, static_cast<short>(h), static_cast<short>(w)});
  const int x0 = bw > zw ? (bw - zw) / 2 : 0;
  const int y0 = bh > zh ? (bh - zh) / 2 : 0;
  if (m_Page) CPage::GetPageBackgroundImage(m_Page->getContent(), m_Page->getFlipdoc(), image);
  const Rect at{static_cast<short>(y0), static_cast<short>(x0), static_cast<short>(y0 + zh),
                static_cast<short>(x0 + zw)};
  picture->CopyImage(image->GetMacGWorld(), at);
  if (place) *place = at;
  return true;
}

bool CPageWidget::getZoomPicturePlace(const Rect& imageBounds, int mode, Rect& place) {
  const Rect v{0, 0, static_cast<short>(m_ViewHeight), static_cast<short>(m_ViewWidth)};
  const Rect p = mode < 1 ? CFlpUtil::PositionRectInAnother(v, imageBounds, true)
                          : CFlpUtil::PositionRectFitAnother(v, imageBounds, true);
  return PrintCovers(Point{p.top, p.left}, Width(p), Height(p), place);
}

bool CPageWidget::getPreviewImageWithZooming(CImage* image, int mode) {
  if (!image) return false;
  Rect b{};
  image->GetBounds(b);
  const Rect v{0, 0, static_cast<short>(m_ViewHeight), static_cast<short>(m_ViewWidth)};
  const Rect p = mode < 1 ? CFlpUtil::PositionRectInAnother(v, b, true)
                          : CFlpUtil::PositionRectFitAnother(v, b, true);
  if (Height(b) < Height(p) || Width(b) < Width(p)) image->Resize(p);
  // White and the page's background only where the page's own drawing
  // leaves them showing: at the zoom window's sizes each full pass costs as
  // much as the page. White first, as the image may come fresh from
  // ResizeToRedraw and a background may leave pixels unset.
  Rect covered{};
  const bool covers = PrintCovers(Point{p.top, p.left}, Width(p), Height(p), covered);
  cairo_t* cr = image->GetMacGWorld()->Cairo();
  if (cr) {
    image->GetBounds(b);
    cairo_save(cr);
    if (covers) {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(cr, b.left, b.top, Width(b), Height(b));
      cairo_rectangle(cr, covered.left, covered.top, Width(covered), Height(covered));
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (m_Page) CPage::GetPageBackgroundImage(m_Page->getContent(), m_Page->getFlipdoc(), image);
  if (cr) cairo_restore(cr);
  PrintOnto(image->Canvas(), Point{p.top, p.left}, Width(p), Height(p));
  return true;
}

Rect ShownPart(const PageParameters* record) {
  Rect whole{};
  if (!record || !record->pageImage) return whole;
  record->pageImage->GetBounds(whole);
  if (!record->centerfold || !record->page) return whole;
  CGeometry* g = record->page->FlipdocGeometry();
  const int pw = g ? g->m_PageWidth : Width(whole) / 2;
  const int ph = g ? g->m_PageHeight : Height(whole);
  const bool standard = record->page->getStandardDirection();
  const bool odd = record->pageNo % 2 != 0;
  const bool left = standard ? odd : !odd;
  return left ? Rect{0, 0, static_cast<short>(ph), static_cast<short>(pw)}
              : Rect{0, static_cast<short>(pw), static_cast<short>(ph),
                     static_cast<short>(Width(whole))};
}

bool SnapOrigImage(PageParameters* record) {
  if (!record || !record->ownImage || !record->pageImage) return false;
  CImage* snap = record->ownImage;
  CPageImage* source = record->pageImage;
  if (!snap->Canvas() || !source->Canvas()) return false;
  snap->Canvas()->Lock();
  source->Canvas()->Lock();
  Rect target{};
  snap->GetBounds(target);
  Rect whole{};
  source->GetBounds(whole);
  // Every copy below paints the whole target from a source with pixels.
  const bool covers = Width(whole) > 0 && Height(whole) > 0;
  if (record->centerfold && record->page)
    source->CopyPart(snap->GetMacGWorld(), ShownPart(record), target);
  else
    source->CopyImage(snap->GetMacGWorld(), target);
  record->snapAge = source->getLastUpdateAge();
  source->Canvas()->Unlock();
  snap->Canvas()->Unlock();
  return covers;
}

void DestroyImage(PageParameters* record) {
  if (record && record->ownImage) delete record->ownImage;
}
