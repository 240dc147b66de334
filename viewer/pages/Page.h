// One page of the open book: ties its content, its widget (made on the first
// widget hold), its off-screen image (made on the first image hold) and its
// background together; reference-counted, queued and loaded by the load
// scheduler, and decorated with the page number and file name.
#pragma once
#include <atomic>
#include <memory>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/XMutex.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/ILoadAgent.h"
#include "viewer/pages/PageWidget.h"

class CGeometry;
class CImage;
class CPageBackground;
class CPageImage;
class CView;
class IContent;
class IImageListener;

class CPage : public ILoadAgent {
 public:
  // Flag bits.
  enum : int { kQueued = 1, kUnloadable = 4, kDisposed = 8 };

  // Count 0 and no flags; the content that keeps the page holds it with
  // HoldThruContent.
  CPage(IContent* content, CObject* flipdoc, int pageNo, int relPage);
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  void Lock() {
    m_Lock.lock();
    ++m_LockDepth;
  }
  void Unlock() {
    if (HeldByCaller()) --m_LockDepth;
    m_Lock.unlock();
  }
  // The calling thread holds the page lock.
  bool HeldByCaller() { return m_LockDepth > 0 && !m_Lock.locked(); }
  // The flip document's current geometry; null without a flip document.
  CGeometry* FlipdocGeometry() const;

  CPageWidget* getWidget() const { return m_Widget; }
  // A widget attaching itself on construction (style 4).
  void setWidget(CPageWidget* widget) { m_Widget = widget; }
  CPageImage* getImage() const { return m_Image; }
  IContent* getContent() const { return m_Content; }
  CObject* getFlipdoc() const { return m_Flipdoc; }
  int getPageNo() const { return m_PageNo; }
  void setPageNo(int pageNo) { m_PageNo = pageNo; }
  int getRelPageNum() const { return m_RelPageNo; }
  int getFlags() const { return m_Flags; }
  void setFlags(int flags) { m_Flags = flags; }
  int getRefCount() const { return m_RefCount.load(); }
  unsigned long getListenerMask() const { return m_ListenerMask; }
  CPageBackground* GetPageBackground() const { return m_Background; }
  // The book reads left to right.
  bool getStandardDirection() const;
  // The page's content is shown across both pages of a spread.
  bool IsCenterfold() const;

  // A hold of the page through a widget or image hold: holds the content too.
  void HoldContainer();
  void ReleaseContainer();
  // The content's own hold. Releasing it marks the page disposed; the page
  // deletes itself when its last hold goes.
  void HoldThruContent();
  void ReleaseThruContent();
  // A token that expires once the content lets go of the page: what names
  // the page without holding it (a search hit) checks it before touching the
  // page, which may be deleted soon after.
  std::weak_ptr<const void> Presence();

  // Null for a page without a content.
  CPageWidget* HoldWidget();
  void ReleaseWidget();
  CPageImage* HoldImage(EUsageContext ctx, int priority);
  void ReleaseImage();
  void HoldBoth(CPageWidget*& widget, CPageImage*& image, EUsageContext ctx, int priority);
  void ReleaseBoth();

  void AddImageListener(IImageListener* listener, EUsageContext ctx);
  void RemoveImageListener(IImageListener* listener);
  void BroadcastImageListeners();

  ELoadStatus ThreadedLoad(ILoadThread* thread) override;
  void StopLoading() override;
  void LoadingInProgress(void*) override;
  bool NoLongerNeedToLoad() override;
  bool IsImageListening() override { return m_ListenerMask != 0; }
  void NotifyQueued() override;
  void NotifyDequeued() override;
  void NotifyUnloadable() override;
  void NotifyLoadEnded(bool ok, ELoadStatus status) override;
  bool LoadsByItself() override;
  bool Abandoned() override;
  virtual void OnPresenting(ECausedBy cause, CView* view, bool flag, ESide side);
  void OnUnpresenting(ECausedBy cause, CView* view, bool flag, ESide side);

  // Loads now (style 1) or queues the page with the application's scheduler.
  void LoadWhenPossible(CGeometry* geometry);
  void LoadWhenPossible() { LoadWhenPossible(FlipdocGeometry()); }

  void SetBackground(PPx::CFString& url, bool tiled, RGBColor color, bool isColor);
  // Under the page lock a remote picture that is not in the cache yet is not
  // downloaded (the background shows its fallback colour and stays
  // unprepared): FetchBackground does that before the lock is taken.
  CImage* GetBackgndImage(bool keepBackground);
  // Paints the page's background (chosen as GetBackgndImage does, without
  // keeping the old one) over image, a page image of the page's size;
  // false when there is none.
  bool FillWithBackground(CImage* image);
  // Downloads into the cache the remote pictures the page's background may
  // need, without holding the page lock, so that no thread waits on the lock
  // of a page whose holder waits on the network. Nothing when the caller
  // holds the lock already.
  void FetchBackground();
  static void GetPageBackgroundImage(IContent* content, CObject* flipdoc, CImage* destination);

  void DrawPageNumber();
  void DrawPageFileName();
  static void FillRect(Rect r, RGBColor c);
  static void DrawRect(Rect r, RGBColor c);

 protected:
  ~CPage() override;

 private:
  // Sets m_Background to the background GetBackgndImage uses; false when
  // there is none.
  bool ChooseBackground(bool keepBackground);
  // Draws one label box and its text into the current port.
  void DrawLabel(class CTextType* settings, PPx::CFString text, int x, int y, int w, int a, int d);
  // Where a label of the settings' font, alignment and position goes on a
  // span (the page, or both pages of a centerfold) of a left or right page.
  struct LabelPlace {
    short w, a, d;
    int x, y;
  };
  LabelPlace PlaceLabel(class CTextType* settings, const PPx::CFString& text, int span,
                        bool leftPage, int pageHeight);

  std::atomic<int> m_RefCount{0};
  std::shared_ptr<const void> m_Presence = std::make_shared<const char>(0);
  CPageWidget* m_Widget = nullptr;
  CPageImage* m_Image = nullptr;
  int m_Flags = 0;
  unsigned long m_ListenerMask = 0;
  int m_PageNo;
  int m_RelPageNo;
  IContent* m_Content;
  CObject* m_Flipdoc;
  XMutex m_Lock;
  // Levels of m_Lock taken through Lock(); changed only by the holder.
  int m_LockDepth = 0;
  CPageBackground* m_Background = nullptr;
};

// Gives back the widget hold through the widget's page; nothing for null.
void ReleaseWidget(CPageWidget* widget);
