/*
 * Keeps track of the pages and widgets that lie open as leaves turn. A lift changes the shown page
 * number of one side; a landing commits the page number and takes over the widget of the face that
 * came up. Widgets move by pointer from landed to presented to unpresented slots, the hold moving
 * with them, and then go to the widget cache or are released. A turn runs OnBeforeUnPresenting,
 * the lifts and landings, then OnBeforePresenting, whose layout depends on the last landing side.
 */
#include "viewer/flip/FlipObserver.h"

#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/Flip.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"

namespace {

bool ContentIsCenterfold(CPage* page) {
  IContent* content = page ? page->getContent() : nullptr;
  return content && content->Attribute() && content->Attribute()->getCenterfold();
}

bool WidgetIsCenterfold(CPageWidget* widget) {
  return widget && ContentIsCenterfold(widget->getPage());
}

}  // namespace

CFlipObserver::CFlipObserver(CCustomFlipview* view) : m_View(view) {
  CObList* owner = view ? view->getCacheOwner() : nullptr;
  m_FlipCache = new CCacheImage(owner, 4);
  m_FlipCache->setEnabled(true);
  m_WidgetCache = new CCacheWidget(owner, 4);
  m_WidgetCache->setEnabled(true);
}

// The view must still be alive here, because ClearAllCache notifies it. That call also uses both
// caches, so it comes before their deletion.
CFlipObserver::~CFlipObserver() {
  ClearAllCache();
  delete m_FlipCache;
  delete m_WidgetCache;
}

// ---------------------------------------------------------------- flips

void CFlipObserver::NotifyFlipLifting(CFlip* flip, ESide side) {
  if (flip) FlipLifting(flip, &flip->getLeftFace(), &flip->getRightFace(), side);
}

void CFlipObserver::NotifyFlipLanding(CFlip* flip, ESide side) {
  if (flip) FlipLanding(flip, &flip->getLeftFace(), &flip->getRightFace(), side);
}

// The page uncovered is the neighbour of the leaf's far face. When a leaf whose right face is page
// 7 leaves the right side, the shown right page becomes 7 + 1 = 8 in the standard direction, else
// 6. The committed page numbers wait for the landing.
void CFlipObserver::FlipLifting(CFlip* flip, PageParameters* leftFace, PageParameters* rightFace,
                                ESide side) {
  if (!leftFace || !rightFace) return;
  const bool standard = m_View->getStandardDirection();
  if (side == eRightSide) {
    m_View->setRShownPageNo(rightFace->pageNo + (standard ? 1 : -1));
    ReleaseWidget(m_RLandedWidget);
    m_RLandedWidget = nullptr;
    m_View->AddImageListener(rightFace, eUsageFlipping);
    rightFace->liftListened = true;
  } else {
    m_View->setLShownPageNo(leftFace->pageNo + (standard ? -1 : 1));
    ReleaseWidget(m_LLandedWidget);
    m_LLandedWidget = nullptr;
    m_View->AddImageListener(leftFace, eUsageFlipping);
    leftFace->liftListened = true;
  }
  m_View->DrawBaseDuringFlip(nullptr);
  m_View->OnFlipLifting(flip, side);
}

void CFlipObserver::FlipLanding(CFlip* flip, PageParameters* leftFace, PageParameters* rightFace,
                                ESide side) {
  if (!leftFace || !rightFace) return;
  // The face that ends up on top bears the name of the opposite side: a leaf resting on the left
  // shows its right face.
  PageParameters* face = side == eLeftSide ? rightFace : leftFace;
  PageParameters* other = side == eLeftSide ? leftFace : rightFace;
  CPageWidget*& landed = side == eLeftSide ? m_LLandedWidget : m_RLandedWidget;
  CPage*& listened = side == eLeftSide ? m_LListenedPage : m_RListenedPage;
  if (side == eLeftSide) {
    m_View->setLPageNo(face->pageNo);
    m_View->setLShownPageNo(face->pageNo);
  } else {
    m_View->setRPageNo(face->pageNo);
    m_View->setRShownPageNo(face->pageNo);
  }
  face->liftListened = false;
  other->liftListened = false;
  ReleaseWidget(landed);
  // The hold passes from the face to the observer; clearing the face's pointer keeps the flip from
  // holding the same widget when it is deleted.
  landed = face->widget;
  face->widget = nullptr;
  m_View->RemoveImageListener(other);
  m_View->RemoveImageListener(listened);
  listened = face->page;
  m_LandingSide = side;
  m_View->OnFlipLanding(flip, side);
}

// ---------------------------------------------------------------- presenting

void CFlipObserver::Unpresent(CPageWidget*& presented, CPageWidget*& unpresented, ECausedBy cause,
                              unsigned char activatable, ESide side) {
  // Nothing is released here. The hold moves to the unpresented slot, whose old pointer is
  // overwritten, so the caller must have emptied that slot.
  if (!presented) return;
  if (CPage* page = presented->getPage()) {
    page->RemoveImageListener(m_View);
    page->OnUnpresenting(cause, m_View, activatable, side);
  }
  presented->SetVisible(false);
  unpresented = presented;
  presented = nullptr;
}

bool CFlipObserver::OnBeforeUnPresenting(ECausedBy cause, unsigned char activatable) {
  m_View->OnUnpresenting(eCausedByNavigation, m_LWidget, m_RWidget);
  // Read before Unpresent empties both slots, or the result would be false every time.
  const bool had = m_LWidget || m_RWidget;
  // A landed widget's hold is the presented slot's by now; an unpresented
  // one left from an interrupted presenting is given back first.
  m_LLandedWidget = nullptr;
  m_RLandedWidget = nullptr;
  DisposeWidget(m_LUnpresentedWidget, nullptr);
  DisposeWidget(m_RUnpresentedWidget, nullptr);
  Unpresent(m_LWidget, m_LUnpresentedWidget, cause, activatable, eLeftSide);
  Unpresent(m_RWidget, m_RUnpresentedWidget, cause, activatable, eRightSide);
  m_View->ActivateSleeve(false, false);
  return had;
}

// Fills the slot with the landed widget or, without one, with a new hold on the page's widget. A
// centerfold spans both pages but is presented once, with the odd page number: for the spread 6
// and 7 the call for 6 presents nothing and the call for 7 fills its slot. A refused landed widget
// leaves the slot as it was, so the caller clears the slots first.
CPage* CFlipObserver::SetupWidget(CPageWidget*& slot, CPageWidget* landed, int pageNo, Point origin,
                                  CGeometry* geometry, unsigned char activatable) {
  const bool even = pageNo % 2 == 0;
  if (landed) {
    if (!(WidgetIsCenterfold(landed) && even)) slot = landed;
  } else {
    CPage* page = m_View->InPageRange(pageNo) ? m_View->GetPage(pageNo) : nullptr;
    if (page && !(page->IsCenterfold() && even))
      slot = page->HoldWidget();
    else
      slot = nullptr;
  }
  if (!slot) return nullptr;
  CPage* page = slot->getPage();
  if (page) {
    m_WidgetCache->Prune(page);
    page->AddImageListener(m_View, eUsageNormal);
  }
  if (activatable && geometry) {
    const bool centerfold = WidgetIsCenterfold(slot);
    const int width = centerfold ? geometry->m_BookContentWidth : geometry->m_ContentWidth;
    const CGRect frame = CGRectMake(origin.h, origin.v, width, geometry->m_ContentHeight);
    // A widget without a native view is created, and one whose view has lost its parent is put
    // back into the view's container. The 0, 0 is provisional, since SetFrame below gives the real
    // position.
    if (!slot->GetSysView()) {
      slot->Initialize(m_View, frame, true, true, 0);
      slot->InitCanvas();
    } else if (!gtk_widget_get_parent(slot->GetSysView()) && m_View->GetSysView()) {
      gtk_fixed_put(GTK_FIXED(m_View->GetSysView()), slot->GetSysView(), 0, 0);
      slot->InitCanvas();
    }
    slot->SetVisible(true);
    slot->SetFrame(frame);
    slot->UpdateWidgetSize();
  }
  return page;
}

// If the same widget is presented again, both slots have a hold on it, so one is given back and it
// stays visible. Otherwise it is hidden and handed to the cache under its page; a null current
// leads there too.
void CFlipObserver::DisposeWidget(CPageWidget*& oldSlot, CPageWidget* current) {
  if (!oldSlot) return;
  if (oldSlot == current) {
    ReleaseWidget(oldSlot);
  } else {
    oldSlot->SetVisible(false);
    if (CPage* page = oldSlot->getPage()) m_WidgetCache->Dispose(page);
  }
  oldSlot = nullptr;
}

bool CFlipObserver::OnBeforePresenting(ECausedBy cause, unsigned char activatable) {
  CFlipdoc* doc = m_View->GetFlipdoc();
  if (!doc) return true;
  CGeometry* g = doc->getGeometry();
  const bool standard = doc->getStandardDirection();
  const int lPage = m_View->getLPageNo(), rPage = m_View->getRPageNo();
  const Point leftOrigin = m_View->getGeometry().leftContentOrigin;
  const Point rightOrigin = m_View->getGeometry().rightContentOrigin;

  // Presenting without unpresenting first (a refresh): the widgets shown now
  // are disposed of like unpresented ones.
  if (m_LWidget && !m_LUnpresentedWidget) std::swap(m_LWidget, m_LUnpresentedWidget);
  if (m_RWidget && !m_RUnpresentedWidget) std::swap(m_RWidget, m_RUnpresentedWidget);
  // The swaps leave a widget here if the unpresented slot was already taken; its hold is given
  // back before the slots are filled anew.
  ReleaseWidget(m_LWidget);
  ReleaseWidget(m_RWidget);
  m_LWidget = m_RWidget = nullptr;

  CPage* left = nullptr;
  CPage* right = nullptr;
  // A centerfold widget goes to the left page's origin, with the spread's width.
  auto originFor = [&](CPageWidget* landed, int pageNo, Point own) {
    if (landed) return WidgetIsCenterfold(landed) ? leftOrigin : own;
    CPage* page = m_View->InPageRange(pageNo) ? m_View->GetPage(pageNo) : nullptr;
    return page && page->IsCenterfold() ? leftOrigin : own;
  };
  if (WidgetIsCenterfold(m_LLandedWidget) || WidgetIsCenterfold(m_RLandedWidget)) {
    // After a landing on the right in the standard direction, the widget that landed there crosses
    // over to the left slot and the right slot stays empty. The next case is the mirror image.
    if (standard && m_LandingSide == eRightSide) {
      left = SetupWidget(m_LWidget, m_RLandedWidget, lPage, leftOrigin, g, activatable);
    } else if (!standard && m_LandingSide == eLeftSide) {
      right = SetupWidget(m_RWidget, m_LLandedWidget, rPage, leftOrigin, g, activatable);
    } else {
      right = SetupWidget(m_RWidget, m_RLandedWidget, rPage,
                          originFor(m_RLandedWidget, rPage, rightOrigin), g, activatable);
      left = SetupWidget(m_LWidget, m_LLandedWidget, lPage,
                         originFor(m_LLandedWidget, lPage, leftOrigin), g, activatable);
    }
  } else {
    CPage* lp = m_View->InPageRange(lPage) ? m_View->GetPage(lPage) : nullptr;
    CPage* rp = m_View->InPageRange(rPage) ? m_View->GetPage(rPage) : nullptr;
    // No centerfold widget has landed, but the pages themselves may be a centerfold, as after a
    // jump. One widget at the left origin then covers both halves.
    if (standard && lp && lp->IsCenterfold()) {
      left = SetupWidget(m_LWidget, m_LLandedWidget, lPage, leftOrigin, g, activatable);
    } else if (!standard && rp && rp->IsCenterfold()) {
      right = SetupWidget(m_RWidget, m_RLandedWidget, rPage, leftOrigin, g, activatable);
    } else {
      right = SetupWidget(m_RWidget, m_RLandedWidget, rPage, rightOrigin, g, activatable);
      left = SetupWidget(m_LWidget, m_LLandedWidget, lPage, leftOrigin, g, activatable);
    }
  }
  // A landed widget that was not presented gives its hold back; one that was
  // is the presented slot's hold from now on.
  if (m_LLandedWidget && m_LLandedWidget != m_LWidget && m_LLandedWidget != m_RWidget)
    ReleaseWidget(m_LLandedWidget);
  if (m_RLandedWidget && m_RLandedWidget != m_LWidget && m_RLandedWidget != m_RWidget)
    ReleaseWidget(m_RLandedWidget);
  m_LLandedWidget = m_RLandedWidget = nullptr;

  if (m_LandingSide == eLeftSide) {
    if (left) left->OnPresenting(cause, m_View, activatable, eLeftSide);
    if (right) right->OnPresenting(cause, m_View, activatable, eRightSide);
  } else {
    if (right) right->OnPresenting(cause, m_View, activatable, eRightSide);
    if (left) left->OnPresenting(cause, m_View, activatable, eLeftSide);
  }
  m_View->OnPresenting(eCausedByNavigation, m_LWidget, m_RWidget);
  if (cause != eCausedByClearCache) {
    m_View->ActivateSleeve(true, true);
    m_View->OnPageChange(m_View, lPage, rPage, left ? left->getContent() : nullptr,
                         right ? right->getContent() : nullptr);
    m_View->SetFlag(kFlipviewImageChanged);
  }
  // Done after the new slots are filled, so that a widget shown again is recognised by its pointer
  // and not hidden.
  DisposeWidget(m_RUnpresentedWidget, m_RWidget);
  DisposeWidget(m_LUnpresentedWidget, m_LWidget);
  m_View->ActivatePrestreamer();
  return true;
}

// ---------------------------------------------------------------- caches

void CFlipObserver::ClearAllCache() {
  // Unpresenting moves the shown widgets to the unpresented slots, which are released below
  // instead of cached. It can also put older ones into the widget cache, so the caches are emptied
  // afterwards.
  OnBeforeUnPresenting(eCausedByClearCache, true);
  ReleaseWidget(m_LWidget);
  ReleaseWidget(m_RWidget);
  m_LWidget = m_RWidget = nullptr;
  ReleaseWidget(m_LUnpresentedWidget);
  ReleaseWidget(m_RUnpresentedWidget);
  m_LUnpresentedWidget = m_RUnpresentedWidget = nullptr;
  m_FlipCache->ReleaseItems();
  m_WidgetCache->ReleaseItems();
  m_LListenedPage = m_RListenedPage = nullptr;
}

// Reading goes on in the direction of the last turn. With pages 7 and 8 open in the standard
// direction, a landing on the left gives a = 8, b = 7, step 1, so page 9 is next; one on the right
// gives a = 7, step -1, so page 6 is next.
void CFlipObserver::PrestreamFrontiers(int& a, int& b, int& step) {
  const bool standard = m_View->getStandardDirection();
  if (m_LandingSide == eRightSide) {
    a = m_View->getLPageNo();
    b = m_View->getRPageNo();
    step = standard ? -1 : 1;
  } else {
    a = m_View->getRPageNo();
    b = m_View->getLPageNo();
    step = standard ? 1 : -1;
  }
}
