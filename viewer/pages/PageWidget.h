// The view that renders one page: base of every page type's widget. It keeps
// the load status, cancel flag and view size the page model relies on, and
// gives the defaults a page type does not override. It never draws to the
// screen: page content reaches it through the page image.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"
#include "viewer/core/View.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/ILoadAgent.h"

class CCanvas;
class CImage;
class CPage;
class IImageListener;

// Why pages are presented or taken away.
enum ECausedBy : std::int32_t {
  eCausedByNavigation = 0,
  eCausedByClearCache = 3,
  eCausedByRefresh = 4,
  eCausedByBeforeNavigation = 5,
};

// What an image hold is for: 0 the book on screen, 1 still pages under a flip.
enum EUsageContext : std::int32_t { eUsageNormal = 0, eUsageFlipping = 1 };

class CPageWidget : public CView, public CObject {
 public:
  // Style bits.
  enum : unsigned char { kStyleFastLoad = 1, kStyleAttachToPage = 4 };

  CPageWidget(CPage* page, unsigned char style);
  ~CPageWidget() override;
  CPageWidget(const CPageWidget&) = delete;
  CPageWidget& operator=(const CPageWidget&) = delete;

  // CView with feature 2; records the frame size in whole pixels.
  void Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // Nothing before Initialize; then the frame and the recorded size.
  void SetFrame(const CGRect& frame) override;
  void GetFrame(CGRect& frame) const override;
  void AdaptToSuperFrameSize(const CGRect& oldFrame, const CGRect& newFrame);
  void UpdateWidgetSize();
  // Clicks and moves go to the super view (the book view) in its coordinates.
  void MouseMove(CGPoint& point) override;
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void DrawSelf(CGContextRef context, Rect& area) override;

  // Page-type operations with their defaults.
  virtual bool FlipReloadImage() { return false; }
  virtual bool NeedRefresh() { return true; }
  virtual void DrawOnto(CCanvas*, Point) {}
  virtual void PrintOnto(CCanvas*, Point, int, int) {}
  // The rectangle a PrintOnto with these arguments covers in opaque pixels,
  // so that nothing needs drawing under it; false when none is known.
  virtual bool PrintCovers(Point, int, int, Rect&) { return false; }
  virtual void SetSourceImage(CImage* image);
  virtual CObList* GetObjList() { return nullptr; }
  virtual bool SearchText(bool*, CFAString, bool, bool, CObList&) { return false; }
  virtual void Highlight(CFAString, bool, bool) {}
  virtual void GetPreviewPage(CImage* image);
  virtual bool getImageURLUnderMouse(CGPoint, CImage**) { return false; }
  // The address of the picture getImageURLUnderMouse finds under the point,
  // its image in *image; empty when there is none.
  virtual PPx::CFString PictureUrlUnderMouse(CGPoint, CImage**) { return {}; }
  virtual void SetWidgetCursor(CGPoint) {}
  // The pointer is no longer over the widget (it left the page, the view or
  // the active window): a hover the widget shows ends.
  virtual void MouseLeave() {}
  virtual bool HasLink() { return false; }
  virtual bool PointOnLink(CGPoint, CFAString&) { return false; }
  virtual bool HandleClickOnLink(CFAString) { return false; }
  virtual ELoadStatus FastLoad() { return eLoadLoaded; }
  virtual ELoadStatus ThreadedLoad(ILoadThread*) { return eLoadNotLoaded; }
  virtual void StopLoading() { SetCancelled(true); }
  virtual void LoadingInProgress() {}
  // A load left partly done goes on by itself and reports its end through
  // the load thread (OnAsyncLoadComplete); see ILoadAgent::LoadsByItself.
  virtual bool LoadsByItself() const { return false; }
  virtual void AfterLoaded() {}
  virtual void LoadAnnotationOnly(bool*) {}

  // The super view, as the page passes it to image listeners.
  IImageListener* GetHostImageListener();
  void OnPresenting(ECausedBy, CView*, bool, ESide) {}
  // The loading thread's answer for a threaded load that returned 2.
  void OnAsyncLoadComplete(ELoadStatus status);
  // Recopies the widget into its page image and tells the listeners.
  void RefreshImage();
  // The picture under point scaled by factor (less when that would pass
  // 32766 pixels a side or kMaxZoomPicturePixels in all) and centred on the
  // page background in image, which grows to the scaled picture's size.
  // place, when given, gets where the picture lies in image.
  bool getZoomImageOfObject(CImage* image, float factor, CGPoint point, Rect* place = nullptr);
  bool getPreviewImageWithZooming(CImage* image, int mode);
  // Where getPreviewImageWithZooming puts the page's own picture in an image
  // of that size, for a page that is one picture; false for other pages.
  bool getZoomPicturePlace(const Rect& imageBounds, int mode, Rect& place);

  CPage* getPage() const { return m_Page; }
  ELoadStatus getLoadStatus() const { return m_LoadStatus; }
  void setLoadStatus(ELoadStatus status) { m_LoadStatus = status; }
  unsigned char getWidgetStyle() const { return m_Style; }
  void setWidgetStyle(unsigned char style) { m_Style = style; }
  bool* IsCancelled() const { return m_Cancelled; }
  void SetCancelled(bool cancelled) {
    if (m_Cancelled) *m_Cancelled = cancelled;
  }
  int getProgressReached() const { return m_ProgressReached; }
  int getViewWidth() const { return m_ViewWidth; }
  int getViewHeight() const { return m_ViewHeight; }
  // The thread loading this widget; null once that thread is gone.
  ILoadThread* getLoadThread() const { return m_LoadThreadLife.expired() ? nullptr : m_LoadThread; }
  // Records the thread and the load step it is running for this widget.
  void setLoadThread(ILoadThread* thread);
  int& HoldCount() { return m_HoldCount; }
  bool IsInitialized() const { return m_Initialized; }

 protected:
  void setProgressReached(int progress) { m_ProgressReached = progress; }

 private:
  void RecordSize(const CGRect& frame);

  int m_HoldCount = 0;
  CPage* m_Page;
  unsigned char m_Style;
  ELoadStatus m_LoadStatus = eLoadNotLoaded;
  int m_ProgressReached = 0;
  int m_ViewWidth = 0;
  int m_ViewHeight = 0;
  bool* m_Cancelled;
  ILoadThread* m_LoadThread = nullptr;
  std::weak_ptr<const void> m_LoadThreadLife;
  unsigned long m_LoadStep = 0;
  // The frame as last set; kept here too because a widget with no window
  // (no display, or never shown) has no system view to keep it.
  bool m_Initialized = false;
  CGRect m_Frame{};
};

struct PageParameters;
// Copies the record's page image into its snapshot (a centerfold record takes
// its own half of the spread). True when the copy covered the whole snapshot;
// false when nothing was copied.
bool SnapOrigImage(PageParameters* record);
// The part of the record's page image its page shows: the whole image, or
// the page's own half of a centerfold spread.
Rect ShownPart(const PageParameters* record);
// Deletes the record's snapshot image; the pointer is left as it is.
void DestroyImage(PageParameters* record);
