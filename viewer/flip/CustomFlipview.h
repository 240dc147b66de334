// CCustomFlipview: the book view. The one control of a main window that shows
// the open book as two facing pages: it hosts the window's flip animator, owns
// the page-curl renderer, the flip observer, the prestreamer and the page-stack
// edges, and hears the open book (ICustomOpfListener) and page images
// (IImageListener).
//
// Making one in a main window (the order the main window follows):
//   auto* view = new CCustomFlipview;
//   view->AttachToWindow(window);        // fills the window's root widget and
//                                        // follows its size (or: Initialize
//                                        // under a content view, then InitCanvas)
//   animator->SetStageCtrl(view);        // the window's CFlipAnimator (may be null)
//   view->CreateCtrl(animator, frame);   // makes the renderer
//   view->SetOpf(book);                  // attaches the book and lays it out
// The view's GTK widget is GetSysView(). It must sit at the origin of the
// window's root widget: the renderer copies its pictures to the window's port
// at (0, 0). The window deletes the view before its animator.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/Timer.h"
#include "viewer/core/ObList.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/BookEdges.h"
#include "viewer/flip/Flip.h"
#include "viewer/flip/FlipView.h"
#include "viewer/flip/StageCtrl.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpfListener.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/PageParameters.h"
#include "viewer/pages/PageWidget.h"

class CCacheImage;
class CCustomAnimator;
class CCustomOpf;
class CFlip;
class CFlipAnimator;
class CFlipForm;
class CFlipdoc;
class CFlipGL;
class CFlipObserver;
class CMenubarMask;
class COverlay;
class COverShoot;
class CPage;
class CPageBookmark;
class CPrestreamer;
class CViewdoc;
class CViewSize;
class CWebView;
class CWebViewList;
class IContent;

// Flag bits of m_Flags.
enum : std::uint32_t { kFlipviewImageChanged = 1, kFlipviewNewBook = 8 };

class CCustomFlipview : public CStageCtrl,
                        public IImageListener,
                        public ICustomOpfListener,
                        public IFlipView,
                        public IFlipHost,
                        private PPx::Timer {
 public:
  // A content carried by an event ('CntP'): holds a reference, so the content
  // outlives the event; the handler takes it only when it still belongs to
  // the open book (ContentFromEvent).
  using ContentHandle = std::shared_ptr<IContent>;

  CCustomFlipview();
  ~CCustomFlipview() override;
  CCustomFlipview(const CCustomFlipview&) = delete;
  CCustomFlipview& operator=(const CCustomFlipview&) = delete;

  // ------------------------------------------------------ life cycle
  void Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // Initialize at the origin of the window's root widget with its size, bind
  // the canvas, and follow the root widget's size (Resize(true) on change).
  void AttachToWindow(WindowRef window);
  // Binds the animator (may be null) and makes the renderer; true.
  bool CreateCtrl(CCustomAnimator* animator, CGRect frame) override;
  short getMenuID(CGPoint point) override;

  // Attach a book (or detach with null).
  void setOpf(CCustomOpf* opf) { SetOpf(opf); }
  void SetOpf(CCustomOpf* opf);
  virtual void Resize(bool post) { DoResize(post); }
  void DoResize(bool post);
  // True when the frame's size differs from the one the last layout pass
  // used (or no pass has run): a size change is laid out once, whoever
  // notices it first.
  bool SizeChangedSinceLayout() const;
  // Layout passes run so far.
  int getLayoutPasses() const { return m_LayoutPasses; }
  // True while a new size's layout or its drawing of the shown spread is
  // still to come.
  bool DrawingComing() const override;
  // Runs done once a spread drawn with its pictures has reached the screen
  // (or, should that never happen, kSpreadShownLimitMs after the call).
  // Replaces a call still waiting; dropped with the view. done must not
  // delete the view.
  static constexpr unsigned kSpreadShownLimitMs = 3000;
  void AfterSpreadShown(std::function<void()> done);
  void CancelAfterSpreadShown();
  bool WaitingForSpreadShown() const { return m_SpreadShown != nullptr; }
  void ClearAllCache();
  void UnparentAllPageWidgets();
  void RestartLoading();
  // Hover feedback (the cursor and the facing widgets' hover) on while no
  // turn runs: it is brought up to date shortly after each pointer, crossing
  // or focus event of the view's window that finds the pointer moved or the
  // window's activation changed, and after each switching on, click, scroll
  // and new layout whatever the pointer did.
  void InstallTimer();
  void RemoveTimer();
  // True while a redraw a loading thread asked for waits for the main loop.
  bool ImageChangePending() const { return m_ImageChangeIdle != 0; }
  bool HoverOn() const { return m_HoverOn; }
  // True while an update of the hover feedback is due.
  bool HoverDue() const { return IsInstalled(); }
  // A new held web-view record from the view's pool, for an HTML page widget.
  CWebView* GetWebView();

  // Work a page started for the open book that must outlive the page's
  // widget (flipping releases widgets): kept until EndBookJob or until the
  // book goes, when it is deleted. A job kept under the key of one still
  // kept replaces it; the earlier one is deleted.
  void KeepBookJob(std::string key, std::shared_ptr<void> job);
  // Deletes the job if still kept; it may be the caller's own object.
  void EndBookJob(const void* job);
  size_t getBookJobCount() const { return m_BookJobs.size(); }

  // ------------------------------------------------------ ICustomOpfListener
  void OL_ReleaseContents(CCustomOpf* opf) override;
  void OL_NewContents(CCustomOpf* opf) override;
  void OL_ResetContents(CCustomOpf* opf) override;
  void OL_ViewdocChanged(CViewdoc* viewdoc) override;
  Rect GetClientRectangle() override;
  int getOpfBroadcastIDs() override { return m_OpfBroadcastIDs; }
  void OnOpfBroadcast(CView*, unsigned char) override {}

  // ------------------------------------------------------ IImageListener
  void OnImageChange(CView* view) override;
  unsigned long ImageListenerHandle() override { return m_ImageListeningHandle; }
  bool DoHighPriorityIdleProcessing() override { return false; }
  void NotifyFree(CObject*) override {}

  // Hooks (do nothing here).
  virtual void OnLT_ImageChanged(CView*) {}
  virtual void OnLT_NewPages(CView*) {}
  virtual void OnLT_PageChange(CView*, int, int, IContent*, IContent*) {}

  // ------------------------------------------------------ IFlipView
  CCanvas* GetViewCanvas() override { return Canvas(); }
  void FlushCanvas(CCanvas* canvas, const Rect& area) override;
  CFlipGL* getFlipGL() override { return m_FlipGL; }
  CPage* GetPage(int pageNo) override;
  // How reading statistics name a page: its item's path relative to the
  // book's folder (a web item's URL), "tmb", "toc" or "idx" for generated
  // pages, else its background's file name; "" for none.
  CFAString StatisticsPageId(int pageNo);
  PPx::CFString GetResourceString(short listId, short index) override;
  void ShowToolTip(const PPx::CFString& text) override;
  Point GetGlobalMouse() override;

  // ------------------------------------------------------ stage control
  void OnBeforeNavigation(CObject* animator) override;
  void OnEndNavigation(CObject* animator) override { CStageCtrl::OnEndNavigation(animator); }
  void OnAfterNavigation(CObject* animator) override;
  void Paint() override;
  // Mouse (CustomFlipviewMouse.cpp). Clicks and moves in view coordinates:
  // Activate... while no flip runs, Inactivate... while flips run
  // interactively.
  void InactivateClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void ActivateClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void InactivateMouseMove(CGPoint& point) override;
  void ActivateMouseMove(CGPoint&) override {}
  // The hold regions: right triangles at the book's four outer corners with
  // legs of round(0.05 x page height). ClickRegion is true outside all four.
  bool ClickRegion(int x, int y) const;
  bool IsInHoldRegion(CGPoint p) const;
  bool IsLeftHoldRegionForCenterFold(int x, int y) const;
  // Leg length of the hold triangles.
  int HoldRegionSize() const;
  // The side's page is present and the point lies in its rectangle, edges
  // included.
  bool PointInLeftPage(CGPoint p) const;
  bool PointInRightPage(CGPoint p) const;
  // Where a point in view coordinates lies: 1 the left page, -1 the right
  // page, 0 elsewhere (and wherever x or y is not positive). A centerfold
  // shown alone counts on its own side; 2 and -2 on a bookmark tab of the
  // left or right edge.
  int LocationCode(CGPoint p);
  // Loads the page a modal turn uncovers at once (holding it in the view's
  // image cache), waiting at most kReadyWaitMs for it.
  void ReadyPageUnderTurn(int pageNo);
  static constexpr int kReadyWaitMs = 1500;
  // A held page is let go towards the side it is on, before anything else
  // turns pages: turns made under a held page would show spreads the book
  // does not have. True when a page was held.
  bool LetGoOfHeldPage();
  // Page turns asked for while this many flips are under way wait and go as
  // one turn once the run ends: the pages they pass were never shown, and
  // are never held, whatever the pace of the requests.
  static constexpr int kMaxFlipsUnderWay = 4;
  // The flips queued for or moved by the animation thread.
  int FlipsUnderWay();
  // Makes the waiting page turns (see kMaxFlipsUnderWay) as one turn.
  void TurnWaitingPages();
  // Records in m_MouseDownX the side of a coming turn to page (or to the
  // first page of content).
  void SetMouseFixedLocation(int page, IContent* content);
  // The cursor for a point in view coordinates (steps of the idle tick after
  // the mouse was found over the window).
  void UpdateCursor(CGPoint point);
  // Sets the cursor for point; the facing widget that was handed the
  // cursor, or null.
  CPageWidget* CursorAt(CGPoint point);
  // Tells each facing widget but under that the pointer is not over it.
  void LeaveFacingWidgets(CPageWidget* under);
  // getMenuID for a pointer inside the window or not, at a point in view
  // coordinates.
  short MenuIDAt(bool inWindow, CGPoint point) const;
  // For each facing page whether it can be zoomed: an ordinary page file
  // ("ContentUrl"), unless it is an HTML page (".html" or ".htm", as
  // written) without a preview.
  void CheckPageZoomingAvaliability(bool& left, bool& right);
  // The picture under p (view coordinates) of the facing page there, in the
  // zoom window; nothing off the pages.
  void ZoomObject(CGPoint p);
  // The page's preview (a PDF in the zoom window, anything else in the web
  // page window), or the page itself in the zoom window when it has none.
  void PreviewThePage(CPageWidget* widget);
  // A hold cursor shows (shared by all book views).
  static bool CursorInHoldRegion() { return InHoldRegion; }

  // ------------------------------------------------------ accessors
  CFlipAnimator* GetAnimator() const;
  CFlipAnimator* getAnimator() const { return GetAnimator(); }
  CFlipdoc* GetFlipdoc() const;
  CFlipdoc* getFlipdoc() const { return GetFlipdoc(); }
  CCustomOpf* getOpf() const { return m_Opf; }
  CFlipObserver* getObserver() const { return m_Observer; }
  CPrestreamer* getPrestreamer() const { return m_Prestreamer; }
  COverlay* getOverlay() const { return m_Overlay; }
  IBookmarkTabs* getBookmark() const { return m_Bookmark; }
  IBooksleeve* getBooksleeve() const { return m_Booksleeve; }
  COverShoot* getOvershoot() const { return m_OverShoot; }
  CViewSize* getViewSize() const { return m_ViewSize; }
  CCacheImage* getImageCache() const { return m_ImageCache; }
  CObList* getCacheOwner() const { return m_CacheOwner; }
  bool GetActivatable() const { return m_bActivatable; }
  bool getActivatable() const { return m_bActivatable; }
  bool getStandardDirection() const { return m_bStandardDirection; }
  int getNumberOfPages() const { return m_NumberOfPages; }
  int GetNumberOfPages() const { return m_NumberOfPages; }
  bool IsLPagePresent() const { return m_bLPagePresent; }
  bool IsRPagePresent() const { return m_bRPagePresent; }
  int getLeftPageNo() const { return m_LShownPageNo; }
  int getRightPageNo() const { return m_RShownPageNo; }
  int getCurrentPageNo() const { return m_bStandardDirection ? m_RShownPageNo : m_LShownPageNo; }
  int GetOverhangWidth() const { return m_OverhangWidth; }
  CObList* GetPDFDocuments() const { return m_PDFDocuments.get(); }
  // A handle on the list that holders of its entries keep: it expires when
  // the list goes with the view or with the book's contents, so a holder
  // released later touches nothing of it.
  std::weak_ptr<CObList> GetPDFDocumentsHandle() const { return m_PDFDocuments; }
  int getMouseDownX() const { return m_MouseDownX; }
  bool IsFlipping() const { return m_bFlipping; }
  bool InPageRange(int n) const { return n >= 0 && n < m_NumberOfPages; }
  std::uint32_t getFlags() const { return m_Flags; }
  Point getBookOffset() const { return m_BookOffset; }
  CPtrList* getHistory() const { return m_History; }
  int getHistoryMax() const { return m_HistoryMax; }
  int getMaxSingleFlips() const { return m_MaxSingleFlips; }
  bool getMouseClickEnabled() const { return m_bMouseClickEnabled; }
  void SetMouseClickEnabled(bool enabled) { m_bMouseClickEnabled = enabled; }

  // The page numbers the observer and navigation move.
  int getLPageNo() const { return m_LPageNo; }
  int getRPageNo() const { return m_RPageNo; }
  void setLPageNo(int n) { m_LPageNo = n; }
  void setRPageNo(int n) { m_RPageNo = n; }
  void setLShownPageNo(int n) { m_LShownPageNo = n; }
  void setRShownPageNo(int n) { m_RShownPageNo = n; }
  void SetFlag(std::uint32_t bits) { m_Flags |= bits; }
  void ClearFlag(std::uint32_t bits) { m_Flags &= ~bits; }

  void GetFacePageContents(IContent*& left, IContent*& right);
  void GetFacePages(int& left, int& right, IContent*, IContent*) {
    left = m_LPageNo;
    right = m_RPageNo;
  }
  bool IsLWidget(CPageWidget* widget);

  // Empty hooks called by the observer and the navigation.
  virtual void OnBeforeFlip(CView*) {}
  virtual void OnAfterFlip(CView*) {}
  virtual void OnNewContents(CView*) {}
  virtual void OnPageChange(CView*, int, int, IContent*, IContent*) {}
  virtual void OnFlipLifting(CFlip*, ESide) {}
  virtual void OnFlipLanding(CFlip*, ESide) {}
  virtual void OnPresenting(ECausedBy, CPageWidget*, CPageWidget*) {}
  virtual void OnUnpresenting(ECausedBy, CPageWidget*, CPageWidget*) {}
  virtual void PostResetPages(int) {}
  virtual void DisconectRecursivelyDependentViews() {}
  virtual void HandleStartDrag() {}
  virtual void HandleEndDrag() {}
  virtual void HandleDragOver() {}
  virtual void HandleDragDrop() {}
  virtual int DefaultWidgetCursor() { return 0; }

  // ------------------------------------------------------ spreads
  // The spread of page n, without animation bookkeeping.
  void SetCurrentPage(int n);
  // Show a spread at once, without flips.
  void ResetToPage(int n);
  void RefreshPage(int n);
  // Mark the pages of the main content's children (from `from` on, all for
  // null) for reloading.
  void ResetContentsFrom(IContent* from);
  void ResetContentImagesFrom(IContent* from);
  // ResetToPage(first page of content (or of the content at url) + offset).
  void ResetToContent(PPx::CFString url, IContent* content, int offset);
  // The content lies in the open book's content tree.
  bool BelongsToBook(IContent* content) const;
  // First page of content (when it belongs to the open book), else of the
  // content at url; -1 when there is neither.
  int FirstPageOfContent(const PPx::CFString& url, IContent* content);
  // The 'CntP' parameter: a held content; ContentFromEvent answers it only
  // when it still belongs to the open book, else null.
  static void SetContentParameter(PPx::SysCarbonEvent& event, IContent* content);
  IContent* ContentFromEvent(const PPx::SysCarbonEvent& event) const;

  // Events to the window.
  void SendToolbarEvent(const PPx::CFString& itemIdentifier, int kind);
  // The page buttons of the window's toolbar as the facing pages allow, by
  // the rules of the matching menu commands: back while the history steps
  // back, previous and next while that side shows a page, refresh and the
  // centerfold button while either does.
  void UpdateToolbarButtons();
  // Posts 'QLMF' 6 with the content indexes and the contents serial below.
  void SentContentIndexToWin(int leftPage, int rightPage);
  void NotifyFloatingToolbar() { SentContentIndexToWin(m_LShownPageNo, m_RShownPageNo); }
  int GetPageContentIndex(int pageNo);
  // Counts the books this view has shown: each new contents takes the next
  // number, so that a posted notice can tell which book it speaks of.
  std::uint32_t GetContentsSerial() const { return m_ContentsSerial; }

  // ------------------------------------------------------ navigation
  // (CustomFlipviewNav.cpp.)
  bool FlipToPage(int page, int mouseY, unsigned char held, unsigned char wait);
  void FlipOnePage(ESide side, int mouseY, unsigned char held);
  int DetermineFlipSpeed(int) { return 400; }
  static int getDefaultSpeed() { return 1840; }
  int LSidePageNo(int i, int n, EFlipDir dir, int count);
  int RSidePageNo(int i, int n, EFlipDir dir, int count);
  void FlipToContent(const PPx::CFString& url, IContent* content, int);
  void setAllCenterfold();
  void setLCenterfold();
  void setRCenterfold();
  // The information dialog for the left (true) or right facing page; a
  // centerfold on the other side counts for both ('QLLT' 23 and 24).
  void ShowInformation(bool left);
  bool CanBackStep() const;

  // ------------------------------------------------------ bookmarks
  // (CustomFlipviewBookmarks.cpp.) A bookmark lives in its content's
  // attributes; a content stands once in page order, at its first page.
  // The add-bookmark and style dialogs are reached through the registered
  // IBookmarkDialogs (nothing opens without one).
  void AddPagemark(bool left);
  void EditPagemark(bool left, CGPoint p);
  // Removes the bookmark of the left or right facing page (p is (-1, -1)) or
  // of the page whose tab lies under p.
  void RemovePagemark(bool left, CGPoint p);
  void ClearAllBookmarks();
  void ChangeBookmarkStyle();
  // Lays the tabs out anew and redraws the book ('QLLT' 22).
  void DrawBookmark();
  bool PointInLeftBookmark(CGPoint p);
  bool PointInRightBookmark(CGPoint p);
  // The bookmark texts in page order.
  std::vector<PPx::CFString> getAllBookmarkText();
  // Turns to the page of the index-th bookmark (from 0); nothing past the end.
  void FliptoBookmarkWithIndex(int index);
  // Writes the book's bookmarks and their style to its bookmark file; a
  // bookmark without a content id gets its content's URL. False when the
  // book has no pages or the file could not be written (why then gets the
  // reason; the bookmarks stay marked as changed).
  bool WriteCustomerBookmarkSetting(std::string* why = nullptr);
  // The bookmark file of the book shown in window: "_bm" + the MD5 of its
  // URL + ".plist" in the bookmark folder.
  static PPx::CFString BookmarkFilePath(WindowRef window);
  // For the left or right facing page, while both are shown: whether it is
  // an ordinary page and whether it carries a bookmark.
  void CheckPageBookmark(bool left, bool& isPage, bool& hasBookmark);
  // Calls visit for each bookmarked content in page order, at its first
  // page, until it answers false.
  void ForEachBookmarkedPage(
      const std::function<bool(int page, IContent* content, CPageBookmark* mark)>& visit);
  // The first ordinary page of the book is one of the facing pages (true
  // also when the book has none).
  bool IsFirstPageOn();
  // A bookmark was added, edited or removed, or the tabs' style changed,
  // since the book was opened or its bookmarks last written.
  bool BookmarksChanged() const { return m_bBookmarksChanged; }
  void SetBookmarksChanged(bool changed) { m_bBookmarksChanged = changed; }

  void HandleBeforeNavigation();
  void HandleAfterNavigation();
  // The 'QLLT' handler.
  OSStatus HandleEvent(PPx::SysCarbonEvent& event);
  void SetNotifyFindDialogAfterFlip() { m_bNotifyFindDialogAfterFlip = true; }
  void SetNotifyFindResultDialogAfterFlip() { m_bNotifyFindResultDialogAfterFlip = true; }

  // ------------------------------------------------------ drawing
  void PreparePageParam(PageParameters* record, int pageNo, EUsageContext usage,
                        unsigned char holdBoth);
  virtual CImage* CreateInsideCoverPage(CPageImage*, unsigned char, int) { return nullptr; }
  using DrawCallback = void (CObject::*)(PageParameters*, PageParameters*, EUsageContext);
  void DrawBook(EUsageContext usage, DrawCallback callback);
  // How many page snapshots the view keeps between draws of the static book.
  int GetSpareSnapshotCount() const;
  void DrawBaseDuringFlip(DrawCallback callback);
  void DisplayBook();
  // Whether the pages shown have their final pictures (loaded, or failed).
  bool SpreadPicturesLoaded();
  CPage* AddImageListener(PageParameters* record, EUsageContext usage);
  void RemoveImageListener(CPage* page);
  void RemoveImageListener(PageParameters* record);

  // Geometry in view coordinates, copied from the book document by DoResize.
  struct Geometry {
    int spineX = 0, pageBottom = 0, pageWidth = 0, pageHeight = 0;
    int spreadWidth = 0, contentWidth = 0, contentHeight = 0, spreadContentWidth = 0;
    Rect leftPage{}, rightPage{}, book{};
    Rect leftContent{}, rightContent{}, spreadContent{};
    Rect leftInset{}, rightInset{};
    Point leftContentOrigin{}, rightContentOrigin{};
  };
  const Geometry& getGeometry() const { return m_Geometry; }

  // The sleeve over the edges and tabs; without one, the edges alone.
  void ActivateSleeve(bool left, bool right);

  // The flip animator and the prestreamer are reached through these, so that
  // the view works without them (no page turning, no read-ahead).
  // ActivatePrestreamer: ActivateIdleLoad(true) when the prestreamer is enabled.
  void ActivatePrestreamer();
  bool PrestreamerEnabled() const;
  // The animator holds a flip the reader drags.
  bool AnimatorHoldsFlip() const;
  // The animator's thread runs (not suspended).
  bool AnimatorRunning() const;

  // Free listening bits of all views.
  static std::uint32_t staticImageListeningHandle;

  // ------------------------------------------------------ the flip window, the flips' host
  // (CustomFlipviewNav.cpp.)
  // The flip window over the view's window and the menu-bar mask over its
  // menu bar and toolbar, made on first use (the mask once the view is in a
  // window; null before).
  CFlipForm* GetFlipForm();
  CMenubarMask* GetMenubarMask();
  CCanvas* GetFlipCanvas() override;
  Rect GetFlipWindowBounds() override;
  void SetFlipWindowBounds(const Rect& bounds) override;
  void ShowFlipWindow(int overshoot) override;
  void HideFlipWindow() override;
  bool CopyScreen(const Rect& global, CImage* image) override;
  // True when canvas is the flip window's: the area is shown there.
  bool FlushFlipCanvas(CCanvas* canvas, const Rect& area);
  // left <= x <= right and top <= y <= bottom of the book rectangle.
  bool PointInPages(CGPoint point) const;

  CFlipGL* GetHostFlipGL() override { return m_FlipGL; }
  int GetSpineX() override { return m_Geometry.spineX; }
  int GetPageBottom() override { return m_Geometry.pageBottom; }
  int GetHostPageWidth() override { return m_Geometry.pageWidth; }
  int GetHostPageHeight() override { return m_Geometry.pageHeight; }
  int GetBookLeft() override { return m_Geometry.book.left; }
  bool IsStandardDirection() override { return m_bStandardDirection; }
  int GetDefaultFlipSpeed() override { return getDefaultSpeed(); }
  void DrawBaseUnderFlips() override { DrawBaseDuringFlip(nullptr); }
  void FlipLifting(CFlip* flip, ESide side) override;
  void FlipLanding(CFlip* flip, ESide side) override;
  void PrepareFlipFace(PageParameters* record, int pageNo) override;
  void ListenToFace(PageParameters* record) override;
  void StopListeningToFace(PageParameters* record) override { RemoveImageListener(record); }
  void ReleaseFlipFace(PageParameters* record) override;

 private:
  struct FlipWindows;
  struct FlipWindowsDeleter {
    void operator()(FlipWindows* windows) const;
  };
  // Deletes every kept book job.
  void ClearBookJobs();
  // Armed find notices go out (step 3 of FlipToPage and after a run).
  void NotifyFindDialogs();
  // Tells the front window's reading reporter of the spread whose even page is n.
  void ReportSpread(int n);
  // The content of the page on the side the history follows.
  IContent* CurrentContent() const;
  CPageWidget* FacingWidget(bool left) const;
  // The book's tab style record; null without a book.
  CBookmarkItem* BookmarkStyle() const;
  // The content RemovePagemark and EditPagemark act on; null for none.
  IContent* BookmarkTarget(bool left, CGPoint p);
  bool m_bBookmarksChanged = false;
  std::unique_ptr<FlipWindows, FlipWindowsDeleter> m_FlipWindows;

 public:
 protected:
  // The hover update: cursor feedback over the book, from the pointer's
  // place now.
  void DoTimer() override;

 public:
  // Cursors 135 and 136 (left and right page-stack edge), 137 and 138 (grab
  // on the left and on the right), 141 (over a bookmark tab); 0: the arrow.
  virtual void SetViewCursor(int id);

 protected:
  static inline bool InHoldRegion = false;
  // Moves the mouse pointer to a global point.
  virtual void WarpMouseCursor(int x, int y);
  void SetCurrentHandle();

  int m_MouseDownX = 0, m_MouseDownY = 0;
  bool m_bStandardDirection = true;
  bool m_bActivatable = false;
  int m_OverhangWidth = 0;
  int m_NumberOfPages = 0;
  std::uint32_t m_ContentsSerial = 0;
  bool m_bLPagePresent = false, m_bRPagePresent = false;
  int m_MaxSingleFlips = 4;
  int m_LPageNo = -1, m_RPageNo = 0;
  int m_LShownPageNo = -1, m_RShownPageNo = 0;
  bool m_bFlipping = false;
  std::uint32_t m_ImageListeningHandle = 0;
  Point m_BookOffset{};
  std::uint32_t m_Flags = 0;
  CObList* m_CacheOwner = nullptr;
  CCacheImage* m_ImageCache = nullptr;
  CFlipGL* m_FlipGL = nullptr;
  CFlipObserver* m_Observer = nullptr;
  COverlay* m_Overlay = nullptr;
  IBookmarkTabs* m_Bookmark = nullptr;  // bookmark tabs (null without a maker)
  IBooksleeve* m_Booksleeve = nullptr;  // the sleeve over edges and tabs (likewise)
  bool m_bNotifyFindResultDialogAfterFlip = false, m_bNotifyFindDialogAfterFlip = false;
  bool m_bMouseClickEnabled = true;
  COverShoot* m_OverShoot = nullptr;
  CViewSize* m_ViewSize = nullptr;
  CPrestreamer* m_Prestreamer = nullptr;
  CCustomOpf* m_Opf = nullptr;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> m_BookJobs;
  CWebViewList* m_WebViewList = nullptr;  // web-view pool, made by Initialize
  // The 'QLLT' handler installed on the view's own target.
  PPx::EventTarget::HandlerId m_EventDoer = 0;
  unsigned char m_OpfBroadcastIDs = 0;
  Geometry m_Geometry;
  CPtrList* m_History = nullptr;
  int m_HistoryMax = 10;

 public:
  // Written by the main window when it starts and stops automatic flipping.
  bool m_bAutoFlipRunning = false;

 protected:
  // Open PDF files of the book (CPDFFile), shared by the pages that show
  // them; made with the view, emptied (a new list replaces it) when the
  // book's contents go. Freeing the list deletes the entries left in it.
  std::shared_ptr<CObList> m_PDFDocuments;

 private:
  void MakePrestreamer();
  void DeletePrestreamer();
  void ClearPrestreamer();
  void ResizeAnimator();
  // The content shown at page n of the book document, or null.
  IContent* ContentAtPage(int n) const;

  static void OnRootSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  // The window's device scale changed (it went to a screen of another
  // scale): pages are made again at the new one.
  static void OnRootScaleChanged(GtkWidget* widget, GParamSpec*, gpointer self);
  // A new size (or scale) is dealt with in two steps, each in an idle turn
  // after a frame of the window (at once for a window not shown): the
  // layout, then the drawing of the shown spread.
  using ResizeStep = void (CCustomFlipview::*)();
  void AfterNextFrame(guint& tick, guint& idle, ResizeStep step);
  void ResizeLayoutStep();
  void ResizeDrawStep();
  GtkWidget* m_FollowedRoot = nullptr;
  gulong m_SizeHandler = 0;
  gulong m_ScaleHandler = 0;
  bool m_ScaleChanged = false;               // the pages are still at the old scale
  guint m_ResizeTick = 0, m_ResizeIdle = 0;  // the layout step's wait
  guint m_DrawTick = 0, m_DrawIdle = 0;      // the drawing step's wait
  // Set while the layout step lays out: the shown content is kept (with a
  // reference) in m_ResizeContent for the drawing step to show again.
  bool m_DeferResizeDraw = false;
  IContent* m_ResizeContent = nullptr;
  guint m_ImageChangeIdle = 0;  // a redraw asked for from a loading thread
  // Page turns waiting for the run to end: right-page turns count up,
  // left-page turns down; and the idle call that makes them.
  int m_TurnsWaiting = 0;
  guint m_TurnsWaitingIdle = 0;
  // Asks for a hover update soon, while the hover feedback is on; a forced
  // one runs even when the pointer has not moved since the last update.
  void HoverSoon(bool force = false);
  bool m_HoverOn = false;
  bool m_HoverForced = false;
  unsigned m_HoverObserver = 0;
  // Where the last hover update found the pointer: an event that moved
  // nothing under it (a popup or a menu mapped over it, a focus or stacking
  // change of another window) leaves the hover as it is.
  struct HoverPlace {
    bool active = false;  // the window is active
    bool inside = false;  // the pointer is within the window
    int x = 0, y = 0;     // in the view
    bool operator==(const HoverPlace&) const = default;
  };
  std::optional<HoverPlace> m_HoverPlace;
  // A static draw's page snapshots, kept for the next draw: copying into
  // memory already in use spares a page-sized allocation per side and draw.
  // Only snapshots that are covered in full before they are read come
  // from here.
  CImage* TakeSpareSnapshot(short width, short height);
  void KeepSpareSnapshot(CImage* snapshot);
  std::unique_ptr<CImage> m_SpareSnapshots[2];
  // This view has asked to end the application's start-up hold.
  bool m_HoldEndAsked = false;
  // What waits for a spread with its pictures on the screen; the paint
  // watch holds it weakly, so that a cancelled wait stays cancelled.
  std::shared_ptr<std::function<void()>> m_SpreadShown;
  bool m_SpreadShownAsked = false;
  guint m_SpreadShownLimit = 0;
  void RunSpreadShown();
  int m_LayoutPasses = 0;
  int m_LaidOutWidth = -1, m_LaidOutHeight = -1;
};
