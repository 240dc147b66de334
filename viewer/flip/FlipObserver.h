// CFlipObserver: follows the flips of the book view's animator. It moves the
// view's page numbers as flips lift and land, keeps the landed faces' widgets,
// presents the facing pages' widgets over the pages (and takes them away), and
// keeps recently used page images and widgets in two small caches.
#pragma once
#include "viewer/core/ObList.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/PageWidget.h"

class CCacheImage;
class CCacheWidget;
class CCustomFlipview;
class CFlip;
class CGeometry;
class CPage;
struct PageParameters;

class CFlipObserver : public CObject {
 public:
  // Caches on the view's cache-owner list, both enabled.
  explicit CFlipObserver(CCustomFlipview* view);
  ~CFlipObserver() override;
  CFlipObserver(const CFlipObserver&) = delete;
  CFlipObserver& operator=(const CFlipObserver&) = delete;

  // Called by the animator on the animation thread. Lifting: a flip left the
  // side; landing: a flip came to rest on the side and is deleted right after
  // (its landed face's widget hold passes to the observer).
  void NotifyFlipLifting(CFlip* flip, ESide side);
  void NotifyFlipLanding(CFlip* flip, ESide side);
  // The same on the flip's two face records (left face: up while the leaf
  // lies on the right half; right face: up while it lies on the left half).
  // NotifyFlip... forward here; the animator may call these directly.
  void FlipLifting(CFlip* flip, PageParameters* leftFace, PageParameters* rightFace, ESide side);
  void FlipLanding(CFlip* flip, PageParameters* leftFace, PageParameters* rightFace, ESide side);

  // Before a flip starts (cause 5) or a jump without flips (cause 4): takes
  // the presented widgets off; true when one was presented.
  bool OnBeforeUnPresenting(ECausedBy cause, unsigned char activatable);
  // After a run of flips (cause 0) or a jump (cause 4): presents the facing
  // pages' widgets; true (also without an open book).
  bool OnBeforePresenting(ECausedBy cause, unsigned char activatable);
  // Releases every widget and image held, the caches' included.
  void ClearAllCache();
  // Where the read-ahead starts: a is the page beyond which reading goes on.
  void PrestreamFrontiers(int& a, int& b, int& step);

  CCacheImage* getFlipCache() const { return m_FlipCache; }
  CCacheWidget* getWidgetCache() const { return m_WidgetCache; }
  CPageWidget* getLWidget() const { return m_LWidget; }
  CPageWidget* getRWidget() const { return m_RWidget; }
  CPageWidget* getLLandedWidget() const { return m_LLandedWidget; }
  CPageWidget* getRLandedWidget() const { return m_RLandedWidget; }
  ESide getLandingSide() const { return m_LandingSide; }
  void setLandingSide(ESide side) { m_LandingSide = side; }
  CPage* getLListenedPage() const { return m_LListenedPage; }
  CPage* getRListenedPage() const { return m_RListenedPage; }

 private:
  // Puts a landed widget (or a newly held one) into a presented slot.
  CPage* SetupWidget(CPageWidget*& slot, CPageWidget* landed, int pageNo, Point origin,
                     CGeometry* geometry, unsigned char activatable);
  // Caches or releases a widget taken off by the last unpresenting.
  void DisposeWidget(CPageWidget*& oldSlot, CPageWidget* current);
  void Unpresent(CPageWidget*& presented, CPageWidget*& unpresented, ECausedBy cause,
                 unsigned char activatable, ESide side);

  CCustomFlipview* m_View;
  CCacheImage* m_FlipCache = nullptr;
  CCacheWidget* m_WidgetCache = nullptr;
  CPageWidget* m_LWidget = nullptr;
  CPageWidget* m_RWidget = nullptr;
  CPageWidget* m_LLandedWidget = nullptr;
  CPageWidget* m_RLandedWidget = nullptr;
  CPageWidget* m_LUnpresentedWidget = nullptr;
  CPageWidget* m_RUnpresentedWidget = nullptr;
  // Before the first landing: left, as after a turn onward in the standard
  // direction (the book view sets it per book in OL_NewContents).
  ESide m_LandingSide = eLeftSide;
  CPage* m_LListenedPage = nullptr;
  CPage* m_RListenedPage = nullptr;
};
