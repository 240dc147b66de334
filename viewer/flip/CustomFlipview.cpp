#include "viewer/flip/CustomFlipview.h"

#include <algorithm>
#include <cmath>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ToolTip.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/core/events/ToolbarEvents.h"
#include "viewer/flip/BookMargins.h"
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/Overlay.h"
#include "viewer/flip/WebViewList.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/package/OverShoot.h"
#include "viewer/package/ViewSize.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"

std::uint32_t CCustomFlipview::staticImageListeningHandle = 0xFFFFFFFF;

namespace {

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// An empty list of shared PDF documents; freeing it deletes its entries.
std::shared_ptr<CObList> NewPDFDocumentList() {
  return std::shared_ptr<CObList>(new CObList(10), [](CObList* list) {
    while (list->GetCount() > 0) delete list->RemoveTail();
    delete list;
  });
}

}  // namespace

CCustomFlipview::CCustomFlipview() = default;

CCustomFlipview::~CCustomFlipview() {
  // Flips still queued or in flight hold pages of this view: they go while
  // the view's observer and renderer still exist.
  if (CFlipAnimator* animator = GetAnimator()) animator->ReleaseAllFlips();
  RemoveTimer();
  lt::event::RemoveEventObserver(m_HoverObserver);
  if (m_FollowedRoot && m_SizeHandler) g_signal_handler_disconnect(m_FollowedRoot, m_SizeHandler);
  if (m_FollowedRoot && m_ScaleHandler) g_signal_handler_disconnect(m_FollowedRoot, m_ScaleHandler);
  for (guint tick : {m_ResizeTick, m_DrawTick})
    if (m_FollowedRoot && tick) gtk_widget_remove_tick_callback(m_FollowedRoot, tick);
  if (m_FollowedRoot)
    g_object_remove_weak_pointer(G_OBJECT(m_FollowedRoot),
                                 reinterpret_cast<gpointer*>(&m_FollowedRoot));
  for (guint idle : {m_ResizeIdle, m_DrawIdle})
    if (idle) g_source_remove(idle);
  if (m_ResizeContent) std::exchange(m_ResizeContent, nullptr)->_Release();
  if (m_ImageChangeIdle) g_source_remove(m_ImageChangeIdle);
  if (m_TurnsWaitingIdle) g_source_remove(m_TurnsWaitingIdle);
  CancelAfterSpreadShown();
  CApp* app = CApp::getApp();
  if (app && app->getLoadScheduler()) app->getLoadScheduler()->TmpStopLoading();
  setOpf(nullptr);
  ClearBookJobs();
  // Unregistered after the pages stopped naming the view as a listener, so
  // that no page keeps its bit for a view registered later.
  if (app && app->getImageListeningMgr()) app->getImageListeningMgr()->UnregisterListener(this);
  delete m_ImageCache;
  m_ImageCache = nullptr;
  delete m_Overlay;
  m_Overlay = nullptr;
  delete m_Bookmark;
  m_Bookmark = nullptr;
  delete m_Booksleeve;
  m_Booksleeve = nullptr;
  delete m_FlipGL;
  m_FlipGL = nullptr;
  delete m_OverShoot;
  m_OverShoot = nullptr;
  delete m_Observer;
  m_Observer = nullptr;
  DeletePrestreamer();
  delete m_ViewSize;
  m_ViewSize = nullptr;
  delete m_WebViewList;
  m_WebViewList = nullptr;
  delete m_History;
  m_History = nullptr;
  if (app) app->UnregisterCacheOwner(m_CacheOwner);
  m_CacheOwner = nullptr;
  m_PDFDocuments.reset();
  if (m_EventDoer) RemoveHandler(m_EventDoer);
}

void CCustomFlipview::Initialize(PPx::View* superView, const CGRect& frame, bool visible,
                                 bool enabled, std::uint32_t features) {
  if (m_Observer) return;  // once
  CView::Initialize(superView, frame, visible, enabled, features | 0x82);
  CView::InitCanvas();
  m_WebViewList = new CWebViewList(-1, GetSysView());
  m_Opf = nullptr;
  SetCurrentHandle();
  m_Flags = 0;
  m_bActivatable = false;
  m_OverhangWidth = 0;
  m_MaxSingleFlips = 4;
  m_bStandardDirection = true;
  m_FlipGL = nullptr;
  CApp* app = CApp::getApp();
  m_CacheOwner = app ? app->RegisterCacheOwner() : nullptr;
  m_ImageCache = new CCacheImage(m_CacheOwner, 8);
  m_ImageCache->setEnabled(true);
  m_Observer = new CFlipObserver(this);
  m_Overlay = new COverlay(this);
  if (IBookEdgeMaker* maker = IBookEdgeMaker::Get()) {
    m_Bookmark = maker->MakeBookmark(this);
    m_Booksleeve = maker->MakeBooksleeve(this);
  }
  if (m_Booksleeve) {
    m_Booksleeve->SetBookmark(m_Bookmark);
    m_Booksleeve->SetOverlay(m_Overlay);
    m_Booksleeve->Init();
  }
  m_bNotifyFindDialogAfterFlip = m_bNotifyFindResultDialogAfterFlip = false;
  m_bMouseClickEnabled = true;
  m_OverShoot = new COverShoot(eYes, 0, 0);
  m_OverShoot->setEnabled(true);
  MakePrestreamer();
  m_ViewSize = new CViewSize();
  SetCurrentPage(0);
  m_HistoryMax = 10;
  m_History = new CPtrList(m_HistoryMax + 1);
  m_bAutoFlipRunning = false;
  std::vector<EventTypeSpec> kinds;
  for (std::uint32_t kind = kFlipviewTurnRight; kind <= kFlipviewInfoRight; ++kind)
    if (kind != 19) kinds.push_back({kEventClassFlipview, kind});
  m_EventDoer =
      InstallHandler(kinds, [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) -> OSStatus {
        if (e.GetClass() != kEventClassFlipview) return eventNotHandledErr;
        return HandleEvent(e);
      });
  m_PDFDocuments = NewPDFDocumentList();
  m_bFlipping = false;
}

void CCustomFlipview::AttachToWindow(WindowRef window) {
  if (!window) return;
  GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
  const int w = std::max(1, gtk_widget_get_allocated_width(root));
  const int h = std::max(1, gtk_widget_get_allocated_height(root));
  Initialize(nullptr, CGRectMake(0, 0, w, h), true, true, 0);
  if (!GetSysView()) return;
  PlaceInWindow(window);
  InitCanvas();
  // Pages are drawn with the window's pixels: at a device scale of 2 a
  // page image has four pixels for each point of the page.
  PageImageScale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  m_FollowedRoot = root;
  g_object_add_weak_pointer(G_OBJECT(root), reinterpret_cast<gpointer*>(&m_FollowedRoot));
  m_SizeHandler = g_signal_connect(root, "size-allocate", G_CALLBACK(OnRootSizeAllocate), this);
  m_ScaleHandler =
      g_signal_connect(root, "notify::scale-factor", G_CALLBACK(OnRootScaleChanged), this);
}

void CCustomFlipview::OnRootScaleChanged(GtkWidget* widget, GParamSpec*, gpointer data) {
  auto* self = static_cast<CCustomFlipview*>(data);
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (scale == PageImageScale) return;
  // The window's port follows by itself; page images are made at the new
  // scale from now on, and the pages are laid out and drawn again (as for
  // a new size) so that the shown ones are made anew.
  PageImageScale = scale;
  self->m_ScaleChanged = true;
  self->AfterNextFrame(self->m_ResizeTick, self->m_ResizeIdle, &CCustomFlipview::ResizeLayoutStep);
}

void CCustomFlipview::OnRootSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<CCustomFlipview*>(data);
  CGRect frame{};
  self->GetFrame(frame);
  if (int(frame.size.width) == allocation->width && int(frame.size.height) == allocation->height)
    return;
  self->SetFrame(CGRectMake(0, 0, allocation->width, allocation->height));
  // Layout and drawing run outside GTK's size pass, once per burst of sizes,
  // each in a turn of its own after a frame: the frame that shows the window
  // at its new size (a new port, drawn by GTK right after this pass) is
  // painted first, then the layout runs, then after another frame the
  // drawing, so that no two of them hold one frame together. A drawing still
  // to come waits for the new layout.
  if (self->m_DrawTick && self->m_FollowedRoot)
    gtk_widget_remove_tick_callback(self->m_FollowedRoot, self->m_DrawTick);
  if (self->m_DrawIdle) g_source_remove(self->m_DrawIdle);
  self->m_DrawTick = self->m_DrawIdle = 0;
  self->AfterNextFrame(self->m_ResizeTick, self->m_ResizeIdle, &CCustomFlipview::ResizeLayoutStep);
}

void CCustomFlipview::AfterNextFrame(guint& tick, guint& idle, ResizeStep step) {
  if (tick || idle) return;
  // The wait's source ids live in the view, which removes what still waits
  // when it goes.
  struct Wait {
    CCustomFlipview* view;
    guint* tick;
    guint* idle;
    ResizeStep step;
    // An idle, not the frame's own phase: threads may switch while the view
    // lays out or draws, never while GTK paints.
    static void Idle(Wait* wait) {
      *wait->idle = g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer p) -> gboolean {
            auto* w = static_cast<Wait*>(p);
            *w->idle = 0;
            (w->view->*w->step)();
            return G_SOURCE_REMOVE;
          },
          wait, [](gpointer p) { delete static_cast<Wait*>(p); });
    }
  };
  auto* wait = new Wait{this, &tick, &idle, step};
  GtkWidget* root = m_FollowedRoot;
  if (!root || !gtk_widget_get_mapped(root)) {
    Wait::Idle(wait);
    return;
  }
  tick = gtk_widget_add_tick_callback(
      root,
      [](GtkWidget*, GdkFrameClock*, gpointer p) -> gboolean {
        auto* w = static_cast<Wait*>(p);
        *w->tick = 0;
        Wait::Idle(new Wait(*w));
        return G_SOURCE_REMOVE;
      },
      wait, [](gpointer p) { delete static_cast<Wait*>(p); });
}

void CCustomFlipview::ResizeLayoutStep() {
  if (SizeChangedSinceLayout() || m_ScaleChanged) {
    m_ScaleChanged = false;
    m_DeferResizeDraw = true;
    Resize(true);
    m_DeferResizeDraw = false;
  }
  AfterNextFrame(m_DrawTick, m_DrawIdle, &CCustomFlipview::ResizeDrawStep);
}

void CCustomFlipview::ResizeDrawStep() {
  IContent* content = std::exchange(m_ResizeContent, nullptr);
  const int first = content ? FirstPageOfContent("", content) : -1;
  if (first >= 0) {
    // The spread is drawn once, by the reset, into the port at the window's
    // size.
    if (WindowRef window = GetOwnerWindow()) lt::gfx::GetWindowPort(window);
    ResetToPage(first);
    ShowDrawn();
  } else {
    Update();
  }
  if (content) content->_Release();
  HoverSoon(true);  // the pages moved under the pointer
}

bool CCustomFlipview::DrawingComing() const {
  return m_ResizeTick || m_ResizeIdle || m_DrawTick || m_DrawIdle;
}

bool CCustomFlipview::CreateCtrl(CCustomAnimator* animator, CGRect frame) {
  CStageCtrl::CreateCtrl(animator, frame);
  delete m_FlipGL;
  m_FlipGL = new CFlipGL(this, animator);
  return true;
}

void CCustomFlipview::SetCurrentHandle() {
  // The image-listening manager hands out the bits it delivers by; the shared
  // mask records which ones views took.
  CApp* app = CApp::getApp();
  m_ImageListeningHandle = 0;
  if (app && app->getImageListeningMgr())
    m_ImageListeningHandle =
        static_cast<std::uint32_t>(app->getImageListeningMgr()->RegisterListener(this));
  staticImageListeningHandle &= ~m_ImageListeningHandle;
  if (staticImageListeningHandle == 0) staticImageListeningHandle = 0xFFFFFFFF;
}

// ---------------------------------------------------------------- book

CFlipdoc* CCustomFlipview::GetFlipdoc() const { return m_Opf ? m_Opf->getFlipdoc() : nullptr; }

void CCustomFlipview::SetOpf(CCustomOpf* opf) {
  if (opf == m_Opf) return;  // the same book: nothing to attach again
  // The old book's work ends with it, before its pages go.
  ClearBookJobs();
  if (m_Opf) {
    // A page of the old book may be halfway through its load step on the
    // loading thread: the step is stopped and run to its end while the book
    // it reads is still there.
    if (CApp* app = CApp::getApp(); app && app->getLoadScheduler()) app->StopLoading();
    // A bookmark dialog must not write into the pages about to be freed.
    if (IBookmarkDialogs* dialogs = IBookmarkDialogs::Get()) dialogs->BookClosing(this);
    if (CFlipdoc* doc = m_Opf->getFlipdoc()) doc->RemoveView(this);
    ClearAllCache();
    CCustomOpf* old = m_Opf;
    m_Opf = nullptr;
    old->Release();
  }
  m_Opf = opf;
  if (!opf) {
    SetCurrentPage(0);
    return;
  }
  opf->Hold();
  CFlipdoc* doc = opf->getFlipdoc();
  if (doc) doc->AddView(this);
  m_Flags |= kFlipviewNewBook;
  Resize(true);
  if (doc) OL_ViewdocChanged(doc);
}

void CCustomFlipview::KeepBookJob(std::string key, std::shared_ptr<void> job) {
  std::shared_ptr<void> replaced;
  for (auto& [k, j] : m_BookJobs)
    if (k == key) {
      replaced = std::exchange(j, std::move(job));
      return;  // the earlier job is deleted on the way out
    }
  m_BookJobs.emplace_back(std::move(key), std::move(job));
}

void CCustomFlipview::EndBookJob(const void* job) {
  for (auto it = m_BookJobs.begin(); it != m_BookJobs.end(); ++it)
    if (it->second.get() == job) {
      // Deleted after it left the list: its destructor may reach the view.
      std::shared_ptr<void> ended = std::move(it->second);
      m_BookJobs.erase(it);
      return;
    }
}

void CCustomFlipview::ClearBookJobs() {
  // Deleted outside the list, for the same reason.
  auto jobs = std::move(m_BookJobs);
  m_BookJobs.clear();
  jobs.clear();
}

void CCustomFlipview::ClearAllCache() {
  UnparentAllPageWidgets();
  if (m_ImageCache) m_ImageCache->ReleaseItems();
  if (m_Observer) m_Observer->ClearAllCache();
  ClearPrestreamer();
  if (m_PDFDocuments) m_PDFDocuments = NewPDFDocumentList();
}

void CCustomFlipview::UnparentAllPageWidgets() {
  // The page widgets the observer put over the pages: hidden and taken out of
  // the view's widget (their views keep their own reference).
  std::vector<PPx::View*> subs = GetSubViews();
  for (PPx::View* sub : subs) {
    if (!dynamic_cast<CPageWidget*>(sub)) continue;
    sub->SetVisible(false);
    if (GtkWidget* w = sub->GetSysView()) {
      if (GtkWidget* parent = gtk_widget_get_parent(w))
        gtk_container_remove(GTK_CONTAINER(parent), w);
    }
  }
}

void CCustomFlipview::RestartLoading() {
  if (PrestreamerEnabled()) ActivatePrestreamer();
}

void CCustomFlipview::InstallTimer() {
  if (!m_HoverObserver) {
    m_HoverObserver = lt::event::AddEventObserver([this](GdkEvent* event) {
      bool force = false;
      switch (event->type) {
        case GDK_MOTION_NOTIFY:
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
        case GDK_FOCUS_CHANGE:
        case GDK_CONFIGURE:
        case GDK_WINDOW_STATE:
          break;
        // A click or a scroll may change what lies under a still pointer.
        case GDK_BUTTON_RELEASE:
        case GDK_SCROLL:
          force = true;
          break;
        default:
          return;
      }
      GtkWidget* widget = GetSysView();
      GdkWindow* own = widget ? gtk_widget_get_window(widget) : nullptr;
      GdkWindow* at = event->any.window;
      if (own && at && gdk_window_get_toplevel(at) == gdk_window_get_toplevel(own))
        HoverSoon(force);
    });
  }
  m_HoverOn = true;
  HoverSoon(true);
}

void CCustomFlipview::RemoveTimer() {
  m_HoverOn = false;
  m_HoverForced = false;
  if (IsInstalled()) Remove();
}

void CCustomFlipview::HoverSoon(bool force) {
  // One update at most every kHoverDelay: a burst of motion asks once.
  static constexpr double kHoverDelay = 0.04;
  if (!m_HoverOn) return;
  m_HoverForced = m_HoverForced || force;
  if (!IsInstalled()) Install(kHoverDelay, 0);
}

CWebView* CCustomFlipview::GetWebView() {
  return m_WebViewList ? m_WebViewList->GetWebView() : nullptr;
}

Rect CCustomFlipview::GetClientRectangle() {
  CGRect f{};
  GetFrame(f);
  return Rect{static_cast<short>(Trunc(f.origin.y)), static_cast<short>(Trunc(f.origin.x)),
              static_cast<short>(Trunc(f.origin.y + f.size.height)),
              static_cast<short>(Trunc(f.origin.x + f.size.width))};
}

void CCustomFlipview::OL_ViewdocChanged(CViewdoc* viewdoc) {
  auto* doc = dynamic_cast<CFlipdoc*>(viewdoc);
  if (doc) m_bStandardDirection = doc->getStandardDirection();
}

void CCustomFlipview::OL_ReleaseContents(CCustomOpf*) {
  ClearAllCache();
  // The history never names a content of a book no longer shown.
  if (m_History) m_History->RemoveAll();
}

void CCustomFlipview::OL_NewContents(CCustomOpf* opf) {
  ++m_ContentsSerial;  // notices still queued for the old contents go stale
  CFlipdoc* doc = GetFlipdoc();
  if (!doc) return;
  m_bStandardDirection = doc->getStandardDirection();
  if (m_Observer) m_Observer->setLandingSide(m_bStandardDirection ? eLeftSide : eRightSide);

  // The book background; a relative texture lies in the package's folder.
  if (CBackground* bg = doc->getBookAttribute()->m_pBookBackground) {
    PPx::CFString url = bg->getUrl();
    if (!url.IsEmpty() && CFileInfo(CFAString(url)).IsRelative()) {
      PPx::CFString full = opf ? opf->getDocBase() : m_Opf->getDocBase();
      full.AppendString("/");
      full.AppendString(url);
      url = full;
    }
    if (m_FlipGL) m_FlipGL->setBackground(url, bg->getBg());
  }

  ResetToPage(0);
  OnNewContents(this);

  // Cursor feedback over the opened book.
  InstallTimer();

  // A new book starts a new history: entries of the previous book are gone.
  m_History->RemoveAll();
  IContent* left = nullptr;
  IContent* right = nullptr;
  GetFacePageContents(left, right);
  IContent* current = m_bStandardDirection ? right : left;
  if (!current) current = ContentAtPage(m_bStandardDirection ? m_RShownPageNo : m_LShownPageNo);
  if (current) m_History->AddHead(current);
  // A book without pages (an open that failed) leaves every page button
  // disabled, as the menus are.
  UpdateToolbarButtons();
}

void CCustomFlipview::OL_ResetContents(CCustomOpf*) {
  CPageWidget* left = m_Observer ? m_Observer->getLWidget() : nullptr;
  if (left) {
    CPage* page = left->getPage();
    if (page && page->getContent()) {
      IContent* content = page->getContent();
      content->_AddRef();  // clearing the caches may free the page
      ClearAllCache();
      ResetToContent("", content, 0);
      content->_Release();
    }
    return;
  }
  CFlipdoc* doc = GetFlipdoc();
  if (!doc || doc->getNumPages() < 1)
    ClearAllCache();
  else
    ResetToPage(0);
}

IContent* CCustomFlipview::ContentAtPage(int n) const {
  CFlipdoc* doc = GetFlipdoc();
  if (!doc || n < 0 || n >= doc->getNumPages()) return nullptr;
  return doc->GetContent(n);
}

bool CCustomFlipview::SizeChangedSinceLayout() const {
  const CGRect frame = GetLocalFrame();
  return Trunc(frame.size.width) != m_LaidOutWidth || Trunc(frame.size.height) != m_LaidOutHeight;
}

void CCustomFlipview::DoResize(bool post) {
  CFlipdoc* doc = GetFlipdoc();
  if (!doc) return;
  // A content a resize still has to show again is the one shown: the pages
  // have not been numbered anew for it yet.
  IContent* remembered = m_ResizeContent;
  if (!remembered) remembered = ContentAtPage(m_LPageNo);
  if (!remembered) remembered = ContentAtPage(m_RPageNo);
  // Clearing the caches may release the last page of the content; keep it.
  if (remembered) remembered->_AddRef();

  ClearAllCache();
  ResetContentImagesFrom(nullptr);

  const CGRect frame = GetLocalFrame();
  const int frameW = Trunc(frame.size.width), frameH = Trunc(frame.size.height);
  ++m_LayoutPasses;
  m_LaidOutWidth = frameW;
  m_LaidOutHeight = frameH;
  int w = frameW, h = frameH;
  doc->OnViewResize(this, w, h);
  CGeometry* g = doc->getGeometry();

  const bool stretch = m_ViewSize && m_ViewSize->getStretch();
  m_BookOffset = CBookMargins::Compute(stretch, g->m_Width, g->m_Height, w, h);

  CGeometry fresh;
  if (g->m_Width != w || g->m_Height != h) {
    m_bActivatable = false;
    doc->ComputeGeometry(&fresh, m_BookOffset, w, h);
    g = &fresh;
  } else {
    m_bActivatable = doc->getActivatingView() == static_cast<ICustomOpfListener*>(this);
  }

  m_Geometry.spineX = g->m_SpineX;
  m_Geometry.pageBottom = g->m_PageBottom;
  m_Geometry.pageWidth = g->m_PageWidth;
  m_Geometry.pageHeight = g->m_PageHeight;
  m_Geometry.spreadWidth = g->m_BookWidth;
  m_Geometry.contentWidth = g->m_ContentWidth;
  m_Geometry.contentHeight = g->m_ContentHeight;
  m_Geometry.spreadContentWidth = g->m_BookContentWidth;
  m_Geometry.leftPage = g->m_LeftPageRect;
  m_Geometry.rightPage = g->m_RightPageRect;
  m_Geometry.book = g->m_BookRect;
  m_Geometry.leftContent = g->m_LeftContentRect;
  m_Geometry.rightContent = g->m_RightContentRect;
  m_Geometry.spreadContent = g->m_BookContentRect;
  m_Geometry.leftInset = g->m_LeftContentPageRect;
  m_Geometry.rightInset = g->m_RightContentPageRect;
  m_Geometry.leftContentOrigin = g->m_LeftContentOrigin;
  m_Geometry.rightContentOrigin = g->m_RightContentOrigin;

  if (m_Overlay)
    m_Overlay->ChangeSize(m_Geometry.leftPage, m_Geometry.rightPage, w,
                          doc->getBookAttribute()->m_pBookInset);
  if (m_Bookmark) m_Bookmark->ChangeSize(w, doc->getBookAttribute()->m_pBookInset);
  ResizeAnimator();
  if (m_FlipGL) {
    const int minimum = Trunc((m_OverShoot ? m_OverShoot->getMinimum() : 0) + frame.origin.x);
    m_FlipGL->ChangeSize(frameW, frameH, m_Geometry.spineX, m_Geometry.pageBottom,
                         m_Geometry.pageWidth, m_Geometry.pageHeight, minimum, m_OverhangWidth,
                         m_Geometry.spreadContent);
  }

  if (m_Flags & kFlipviewNewBook) {
    m_Flags &= ~kFlipviewNewBook;
    ResetToPage(0);
  }

  if (!post) {
    if (remembered) ResetToContent("", remembered, 0);
  } else if (m_DeferResizeDraw) {
    // The resize's drawing step shows it again, after a frame.
    if (remembered && !m_ResizeContent) {
      m_ResizeContent = remembered;
      remembered->_AddRef();
    }
  } else if (remembered) {
    PPx::SysCarbonEvent event(kEventClassFlipview, kFlipviewResetToContent);
    SetContentParameter(event, remembered);
    event.SetParameter(kEventParamPostTarget, typeEventTargetRef, GetRef());
    lt::event::PostEvent(event, kEventPriorityStandard);
  }
  if (remembered) remembered->_Release();
}

// ---------------------------------------------------------------- spreads

void CCustomFlipview::SetCurrentPage(int n) {
  const int e = n + (n % 2);
  if (m_bStandardDirection) {
    m_RShownPageNo = e;
    m_LShownPageNo = e - 1;
  } else {
    m_LShownPageNo = e;
    m_RShownPageNo = e - 1;
  }
  m_LPageNo = m_LShownPageNo;
  m_RPageNo = m_RShownPageNo;
  CFlipdoc* doc = GetFlipdoc();
  m_NumberOfPages = doc ? doc->getNumPages() : 0;
  m_bLPagePresent = InPageRange(m_LShownPageNo);
  m_bRPagePresent = InPageRange(m_RShownPageNo);
}

void CCustomFlipview::ResetToPage(int n) {
  if (m_Observer) m_Observer->OnBeforeUnPresenting(eCausedByRefresh, m_bActivatable);
  SetCurrentPage(n);
  DisplayBook();
  if (m_Observer) m_Observer->OnBeforePresenting(eCausedByRefresh, m_bActivatable);
  UpdateToolbarButtons();
  SentContentIndexToWin(m_LShownPageNo, m_RShownPageNo);
}

void CCustomFlipview::RefreshPage(int n) {
  ActivateSleeve(false, false);
  SetCurrentPage(n);
  DisplayBook();
  if (m_Observer) m_Observer->OnBeforePresenting(eCausedByRefresh, m_bActivatable);
  UpdateToolbarButtons();
  SentContentIndexToWin(m_LShownPageNo, m_RShownPageNo);
}

void CCustomFlipview::ActivateSleeve(bool left, bool right) {
  // The sleeve activates its controls, the tabs and the page-stack edges;
  // without it the edges are activated directly.
  if (m_Booksleeve)
    m_Booksleeve->Activate(left, right);
  else if (m_Overlay)
    m_Overlay->Activate(left, right);
}

namespace {

// Sets the load status of the cached page's image (and widget) of each child
// of the main content from `from` on to "not loaded".
void MarkForReload(CCustomOpf* opf, IContent* from, bool widgets) {
  IContent* main = opf ? opf->GetMainContent() : nullptr;
  if (!main) return;
  bool started = from == nullptr;
  const int count = main->GetContentCount();
  for (int i = 0; i < count; ++i) {
    IContent* child = main->GetContent(i);
    if (!child) continue;
    if (!started && child == from) started = true;
    if (!started) continue;
    auto* content = dynamic_cast<CContent*>(child);
    CPage* page = content ? content->getPageCache() : nullptr;
    if (!page) continue;
    if (page->getImage()) page->getImage()->setLoadStatus(eLoadNotLoaded);
    if (widgets && page->getWidget()) page->getWidget()->setLoadStatus(eLoadNotLoaded);
  }
}

}  // namespace

void CCustomFlipview::ResetContentsFrom(IContent* from) {
  if (CApp* app = CApp::getApp()) app->StopLoading();
  if (CFlipdoc* doc = GetFlipdoc()) doc->ComputePageIndex(nullptr);
  MarkForReload(m_Opf, from, true);
  if (m_Bookmark) m_Bookmark->SetRefreshFlag();
}

void CCustomFlipview::ResetContentImagesFrom(IContent* from) {
  if (CApp* app = CApp::getApp()) app->StopLoading();
  MarkForReload(m_Opf, from, false);
  if (m_Bookmark) m_Bookmark->SetRefreshFlag();
}

void CCustomFlipview::ResetToContent(PPx::CFString url, IContent* content, int offset) {
  const int first = FirstPageOfContent(url, content);
  if (first >= 0) ResetToPage(first + offset);
}

int CCustomFlipview::FirstPageOfContent(const PPx::CFString& url, IContent* content) {
  CFlipdoc* doc = GetFlipdoc();
  if (!doc) return -1;
  int first = -1;
  if (content) {
    if (!BelongsToBook(content)) return -1;
    first = doc->GetPageNoOfContent(content);
  } else if (url.IsEmpty() || !doc->GetContentByUrl(url, first)) {
    return -1;
  }
  return first;
}

bool CCustomFlipview::BelongsToBook(IContent* content) const {
  if (!content || !m_Opf) return false;
  IContent* root = m_Opf->getRootContent();
  int depth = 0;
  for (IContent* c = content; c && depth < 64; c = c->getParent(), ++depth)
    if (c == root) return true;
  return false;
}

void CCustomFlipview::SetContentParameter(PPx::SysCarbonEvent& event, IContent* content) {
  if (!content) return;
  content->_AddRef();
  ContentHandle handle(content, [](IContent* c) { c->_Release(); });
  event.SetParameter(kEventParamContent, typeSInt32, handle);
}

IContent* CCustomFlipview::ContentFromEvent(const PPx::SysCarbonEvent& event) const {
  ContentHandle handle;
  if (event.GetParameter(kEventParamContent, typeSInt32, handle) != noErr || !handle)
    return nullptr;
  return BelongsToBook(handle.get()) ? handle.get() : nullptr;
}

void CCustomFlipview::GetFacePageContents(IContent*& left, IContent*& right) {
  left = right = nullptr;
  if (!m_Observer) return;
  if (CPageWidget* w = m_Observer->getLWidget())
    if (w->getPage()) left = w->getPage()->getContent();
  if (CPageWidget* w = m_Observer->getRWidget())
    if (w->getPage()) right = w->getPage()->getContent();
}

bool CCustomFlipview::IsLWidget(CPageWidget* widget) {
  return m_Observer && widget == m_Observer->getLWidget();
}

// ---------------------------------------------------------------- events to the window

void CCustomFlipview::SendToolbarEvent(const PPx::CFString& itemIdentifier, int kind) {
  WindowRef window = GetOwnerWindow();
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassToolbar, static_cast<std::uint32_t>(kind));
  event.SetParameter(kEventParamToolbarItem, typeCFStringRef, itemIdentifier);
  target->SendEvent(event);
}

int CCustomFlipview::GetPageContentIndex(int pageNo) {
  CFlipdoc* doc = GetFlipdoc();
  if (!doc || pageNo < 0 || pageNo >= doc->getNumPages()) return -1;
  CPage* page = doc->GetPage(pageNo);
  IContent* content = page ? page->getContent() : doc->GetContent(pageNo);
  if (!content) return -1;
  IContent* parent = nullptr;
  return content->ContentIndex(parent);
}

void CCustomFlipview::SentContentIndexToWin(int leftPage, int rightPage) {
  WindowRef window = GetOwnerWindow();
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassMainframe, kMainframeContentIndex);
  event.SetParameter(kEventParamLeftIndex, typeSInt32,
                     static_cast<std::int32_t>(GetPageContentIndex(leftPage)));
  event.SetParameter(kEventParamRightIndex, typeSInt32,
                     static_cast<std::int32_t>(GetPageContentIndex(rightPage)));
  event.SetParameter(kEventParamContentsSerial, typeUInt32, m_ContentsSerial);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(event, kEventPriorityStandard);
}

// ---------------------------------------------------------------- IFlipView

void CCustomFlipview::FlushCanvas(CCanvas* canvas, const Rect& area) {
  if (FlushFlipCanvas(canvas, area)) return;
  if (GetSysView()) gtk_widget_queue_draw(GetSysView());
}

CPage* CCustomFlipview::GetPage(int pageNo) {
  CFlipdoc* doc = GetFlipdoc();
  return doc && pageNo >= 0 && pageNo < doc->getNumPages() ? doc->GetPage(pageNo) : nullptr;
}

PPx::CFString CCustomFlipview::GetResourceString(short listId, short index) {
  return GetStringFromResource(listId, index, false);
}

void CCustomFlipview::ShowToolTip(const PPx::CFString& text) {
  CToolTip* tip = CToolTip::getToolTip();
  if (!tip) return;
  tip->setContent(text);
  tip->Show(GetGlobalMouse(), 0);
}

Point CCustomFlipview::GetGlobalMouse() {
  GdkDisplay* display =
      GetSysView() ? gtk_widget_get_display(GetSysView()) : gdk_display_get_default();
  if (!display) return Point{};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{static_cast<short>(y), static_cast<short>(x)};
}

// ---------------------------------------------------------------- stage control

void CCustomFlipview::OnBeforeNavigation(CObject*) { HandleBeforeNavigation(); }

void CCustomFlipview::OnAfterNavigation(CObject*) { HandleAfterNavigation(); }
