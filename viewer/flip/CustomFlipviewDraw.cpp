// The book view's page records and drawing: the static book into the
// renderer's back buffer, repaints, and redraws when a page image changes.
#include <cmath>

#include "platform/WindowSupport.h"
#include "platform/threads/Scheduler.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/Overlay.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackgroundMgr.h"
#include "viewer/pages/PageImage.h"

namespace {

// Cover lines.
constexpr RGBColor kCoverLightGray{0xEFFF, 0xEFFF, 0xEFFF};
constexpr RGBColor kCoverDarkGray{0x80FF, 0x80FF, 0x80FF};

// Copies a background picture, scaled, over the whole of the record's
// snapshot; false when there was nothing to copy.
bool SnapBackground(CImage* background, CImage* snapshot) {
  if (!background || !snapshot || !background->Canvas() || !snapshot->Canvas()) return false;
  Rect source{};
  background->GetBounds(source);
  if (source.right <= source.left || source.bottom <= source.top) return false;
  Rect target{};
  snapshot->GetBounds(target);
  snapshot->Canvas()->Lock();
  background->Canvas()->Lock();
  background->CopyImage(snapshot->GetMacGWorld(), target);
  background->Canvas()->Unlock();
  snapshot->Canvas()->Unlock();
  return true;
}

}  // namespace

void CCustomFlipview::PreparePageParam(PageParameters* record, int pageNo, EUsageContext usage,
                                       unsigned char holdBoth) {
  if (!record) return;
  record->ownImage = nullptr;
  record->pageImage = nullptr;
  record->widget = nullptr;
  record->page = nullptr;
  record->pageNo = pageNo;
  record->centerfold = false;
  record->drawFlag = false;
  record->coverFlag = false;
  record->coverOverhang = 0;
  record->snapAge = -1;

  const bool odd = pageNo % 2 != 0;
  if ((odd && pageNo < 0) || (!odd && pageNo > m_NumberOfPages - 1)) return;
  const int coverCandidate = odd ? 1 : m_NumberOfPages - 2;
  record->coverFlag = pageNo == coverCandidate && m_OverhangWidth > 0;
  record->drawFlag = !holdBoth;

  CFlipdoc* doc = GetFlipdoc();
  CPage* page = doc && InPageRange(pageNo) ? doc->GetPage(pageNo) : nullptr;
  record->page = page;
  CImage* background = nullptr;
  if (page) {
    if (pageNo != 0 && pageNo != m_NumberOfPages && page->getContent() &&
        page->getContent()->Attribute())
      record->centerfold = page->getContent()->Attribute()->getCenterfold();
    if (holdBoth)
      page->HoldBoth(record->widget, record->pageImage, usage, -1);
    else
      record->pageImage = page->HoldImage(usage, 0);
  }
  if (!record->pageImage) {
    const ESide side = odd ? eLeftSide : eRightSide;
    if (page)
      background = page->GetBackgndImage(AnimatorRunning());
    else if (doc && doc->getPageBgdMgr())
      background = doc->getPageBgdMgr()->DefaultImage(record->centerfold, side);
  }

  record->coverOverhang = record->coverFlag ? m_OverhangWidth : 0;
  if (record->coverFlag && holdBoth)
    record->ownImage = CreateInsideCoverPage(record->pageImage, record->centerfold, coverCandidate);
  if (!record->ownImage && record->pageImage && !holdBoth) {
    // The static book is drawn straight from the held page image: a copy
    // into a snapshot first would cost a page-sized buffer and a pass over
    // it for the same pixels.
    record->snapAge = record->pageImage->getLastUpdateAge();
    return;
  }
  if (!record->ownImage) {
    const short w = static_cast<short>(std::max(1, m_Geometry.pageWidth));
    const short h = static_cast<short>(std::max(1, m_Geometry.pageHeight));
    // A snapshot taken now covers the whole image, which then needs no
    // erasing first; a flip's face stays white until its page lifts.
    const bool snapNow = !record->pageImage && background != nullptr;
    record->ownImage = snapNow ? TakeSpareSnapshot(w, h) : new CImage(w, h, 32);
    bool covered = false;
    // A flip's face is copied when its page lifts; a background never
    // changes and is copied at once.
    if (!record->pageImage) covered = SnapBackground(background, record->ownImage);
    if (snapNow && !covered) record->ownImage->EraseToWhite();
  }
}

void CCustomFlipview::DrawBook(EUsageContext usage, DrawCallback callback) {
  if (!m_FlipGL) return;
  if (m_NumberOfPages < 1) {
    const CGRect frame = GetLocalFrame();
    m_FlipGL->DrawBlank(static_cast<int>(std::trunc(frame.size.width)),
                        static_cast<int>(std::trunc(frame.size.height)));
    return;
  }
  m_FlipGL->BeginDrawing();

  PageParameters left, right;
  // The side the last flip landed on is prepared (and its image queued) first.
  if (!m_Observer || m_Observer->getLandingSide() == eLeftSide) {
    PreparePageParam(&left, m_LShownPageNo, usage, false);
    PreparePageParam(&right, m_RShownPageNo, usage, false);
  } else {
    PreparePageParam(&right, m_RShownPageNo, usage, false);
    PreparePageParam(&left, m_LShownPageNo, usage, false);
  }

  m_FlipGL->Clear();
  if (m_Overlay) {
    m_Overlay->DrawCoverOverhangShadow(m_bStandardDirection, m_LShownPageNo, m_RShownPageNo,
                                       m_NumberOfPages, m_OverhangWidth);
    m_Overlay->Draw(m_bStandardDirection, m_LShownPageNo, m_RShownPageNo, m_NumberOfPages,
                    m_OverhangWidth);
  }
  if (callback && m_Observer) (m_Observer->*callback)(&left, &right, usage);
  // The tabs of pages not shown lie under the pages, those of the facing
  // pages over their edges.
  if (m_Bookmark) {
    m_Bookmark->UpdateBookmark();
    if (m_FlipGL->getCurrentBuffer()) m_Bookmark->Draw(false);
  }
  m_FlipGL->DrawBookPages(&left, &right);
  if (m_Bookmark && m_FlipGL->getCurrentBuffer()) m_Bookmark->Draw(true);

  const int overshoot = m_FlipGL->getOvershootSize();
  const int top = m_Geometry.pageBottom - m_Geometry.pageHeight - m_OverhangWidth + overshoot;
  const int bottom = m_Geometry.pageBottom + m_OverhangWidth + overshoot + 2;
  const int spine = m_Geometry.spineX;
  if (right.coverFlag) {
    m_FlipGL->DrawLine(spine, top, spine, bottom, kCoverLightGray);
    m_FlipGL->DrawLine(spine, top, spine + m_Geometry.pageWidth + m_OverhangWidth, top,
                       kCoverDarkGray);
  }
  if (left.coverFlag) {
    m_FlipGL->DrawLine(spine, top, spine, bottom, kCoverDarkGray);
    m_FlipGL->DrawLine(spine - m_Geometry.pageWidth - m_OverhangWidth, top, spine, top,
                       kCoverDarkGray);
  }
  m_FlipGL->EndDrawing();

  // The view's image cache keeps the drawn pages' image holds.
  for (PageParameters* record : {&left, &right}) {
    if (record->pageImage && record->page && m_ImageCache) m_ImageCache->Dispose(record->page);
    KeepSpareSnapshot(record->ownImage);
    record->ownImage = nullptr;
  }
}

CImage* CCustomFlipview::TakeSpareSnapshot(short width, short height) {
  for (auto& spare : m_SpareSnapshots) {
    if (!spare) continue;
    Rect bounds{};
    spare->GetBounds(bounds);
    if (bounds.right - bounds.left == width && bounds.bottom - bounds.top == height)
      return spare.release();
    spare.reset();  // the page size changed: it will not fit again
  }
  return new CImage(width, height, 32, CImage::Unerased{});
}

void CCustomFlipview::KeepSpareSnapshot(CImage* snapshot) {
  if (!snapshot) return;
  for (auto& spare : m_SpareSnapshots)
    if (!spare) {
      spare.reset(snapshot);
      return;
    }
  delete snapshot;
}

int CCustomFlipview::GetSpareSnapshotCount() const {
  int count = 0;
  for (const auto& spare : m_SpareSnapshots) count += spare != nullptr;
  return count;
}

void CCustomFlipview::DrawBaseDuringFlip(DrawCallback callback) {
  if (!m_FlipGL) return;
  m_FlipGL->LockBackBuffer(0);
  DrawBook(eUsageFlipping, callback);
  m_FlipGL->ReleaseBackBuffer();
}

void CCustomFlipview::DisplayBook() {
  if (!m_FlipGL) return;
  m_FlipGL->LockBackBuffer(0);
  DrawBook(eUsageNormal, nullptr);
  m_FlipGL->Display();
  m_FlipGL->ReleaseBackBuffer();
  if (m_NumberOfPages > 0)
    if (CApp* app = CApp::getApp()) {
      // A spread is up: the flip sound for the turns to come is wanted.
      app->StartFlipSound();
      // The first spread drawn with its pictures ends the start-up hold once
      // it has reached the screen.
      if (app->InStartupHold() && !m_HoldEndAsked && SpreadPicturesLoaded())
        m_HoldEndAsked = lt::gfx::AfterNextPaint(GetSysView(), [] {
          if (CApp* current = CApp::getApp()) current->EndStartupHoldSoon();
        });
    }
  if (m_SpreadShown && !m_SpreadShownAsked && m_NumberOfPages > 0 && SpreadPicturesLoaded()) {
    std::weak_ptr<std::function<void()>> waiting = m_SpreadShown;
    m_SpreadShownAsked = lt::gfx::AfterNextPaint(GetSysView(), [this, waiting] {
      if (waiting.lock()) RunSpreadShown();  // still this view's wait: the view lives
    });
    // A view that is not on the screen has nothing to wait for.
    if (!m_SpreadShownAsked) RunSpreadShown();
  }
  if (m_Flags & kFlipviewImageChanged) {
    m_Flags &= ~kFlipviewImageChanged;
    OnLT_ImageChanged(this);
  }
}

void CCustomFlipview::AfterSpreadShown(std::function<void()> done) {
  CancelAfterSpreadShown();
  if (!done) return;
  m_SpreadShown = std::make_shared<std::function<void()>>(std::move(done));
  m_SpreadShownLimit = g_timeout_add(
      kSpreadShownLimitMs,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<CCustomFlipview*>(self);
        me->m_SpreadShownLimit = 0;
        me->RunSpreadShown();
        return G_SOURCE_REMOVE;
      },
      this);
}

void CCustomFlipview::CancelAfterSpreadShown() {
  m_SpreadShown.reset();
  m_SpreadShownAsked = false;
  if (m_SpreadShownLimit) g_source_remove(m_SpreadShownLimit);
  m_SpreadShownLimit = 0;
}

void CCustomFlipview::RunSpreadShown() {
  std::shared_ptr<std::function<void()>> waiting = std::move(m_SpreadShown);
  CancelAfterSpreadShown();
  if (waiting && *waiting) (*waiting)();
}

bool CCustomFlipview::SpreadPicturesLoaded() {
  for (int pageNo : {m_LPageNo, m_RPageNo}) {
    if (!InPageRange(pageNo)) continue;
    CPage* page = GetPage(pageNo);
    if (page && (!page->getImage() || page->getImage()->getLoadStatus() != eLoadLoaded))
      return false;
  }
  return true;
}

void CCustomFlipview::Paint() {
  if (!GetFlipdoc() || !m_FlipGL) return;
  if (AnimatorHoldsFlip() || (m_Opf && m_Opf->IsGuarded()))
    m_FlipGL->DisplayMostRecent(Canvas(), Point{});
  else
    DisplayBook();
}

void CCustomFlipview::OnImageChange(CView*) {
  m_Flags |= kFlipviewImageChanged;
  if (AnimatorHoldsFlip()) {
    CCustomAnimator* animator = CStageCtrl::GetAnimator();
    animator->PostInteractiveCommand(1, 0, 0);
    if (animator->Suspended()) animator->Resume();
    return;
  }
  // A page loaded on a loading thread tells its listeners on that thread.
  // The book is redrawn from the main thread: drawing takes the back buffer,
  // then the shown pages' locks, and on a loading thread it would wait on
  // what the main thread's own drawing holds while that waits on it.
  if (!lt::fiber::OnMainFiber()) {
    if (!m_ImageChangeIdle)
      m_ImageChangeIdle = g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer p) -> gboolean {
            auto* view = static_cast<CCustomFlipview*>(p);
            view->m_ImageChangeIdle = 0;
            view->OnImageChange(nullptr);
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    return;
  }
  DisplayBook();
}

CPage* CCustomFlipview::AddImageListener(PageParameters* record, EUsageContext usage) {
  if (!record || !record->page || !InPageRange(record->pageNo)) return nullptr;
  record->page->AddImageListener(this, usage);
  return record->page;
}

void CCustomFlipview::RemoveImageListener(CPage* page) {
  if (page) page->RemoveImageListener(this);
}

void CCustomFlipview::RemoveImageListener(PageParameters* record) {
  if (record) RemoveImageListener(record->page);
}
