// The book view's navigation: turning to a page as flips handed to the flip
// animator, the faces of those flips, what happens before and after a run of
// flips, the history, centerfold switches and the 'QLLT' events; and the
// view's side of its flips (their host) and of the flip window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/CFURL.h"
#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Application.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ReadingTracker.h"
#include "viewer/core/SaveDialog.h"
#include "viewer/core/View.h"
#include "viewer/core/events/FindDialogEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/core/events/ToolbarEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/OverShoot.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"

namespace {

// Used when neither shown page sets a pause and the book's own setting is missing, disabled or
// reads as less than 1.
constexpr std::uint32_t kAutoFlipDefaultPause = 3000;

const char* const kBackItem = "com.quillmark.MacLT.toolbarItem.back";
const char* const kPrevItem = "com.quillmark.MacLT.toolbarItem.prev";
const char* const kNextItem = "com.quillmark.MacLT.toolbarItem.next";
const char* const kCenterfoldItem = "com.quillmark.MacLT.toolbarItem.ctrf";
const char* const kRefreshItem = "com.quillmark.MacLT.toolbarItem.refh";

bool HasType(IContent* content, const char* type) {
  return content && content->getType().GetUtf8() == type;
}

IContent* ContentOfWidget(CPageWidget* widget) {
  CPage* page = widget ? widget->getPage() : nullptr;
  return page ? page->getContent() : nullptr;
}

// A side without a content or without attributes gives -1, the same answer as a content whose type
// is -1, so HandleAfterNavigation treats an empty side and an unset page alike.
int AutoflipTypeOf(IContent* content) {
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes ? attributes->getAutoflipType() : -1;
}

}  // namespace

// ---------------------------------------------------------------- the flip window

struct CCustomFlipview::FlipWindows {
  // Declared before the mask, so it is destroyed after it: the mask is handed this form in
  // GetMenubarMask and must not be left with a dead one.
  std::unique_ptr<CFlipForm> form;
  std::unique_ptr<CMenubarMask> mask;
};

// Defined after the struct, where the type is complete, so that delete runs the destructors of the
// mask and the form.
void CCustomFlipview::FlipWindowsDeleter::operator()(FlipWindows* windows) const { delete windows; }

// Creates the form on first use and does not return null, which is why the wrappers below call
// through the result without a test.
CFlipForm* CCustomFlipview::GetFlipForm() {
  if (!m_FlipWindows) m_FlipWindows.reset(new FlipWindows);
  if (!m_FlipWindows->form) {
    m_FlipWindows->form = std::make_unique<CFlipForm>(this);
    // Only starting bounds, a square of 100 by 100; SetFlipWindowBounds gives the form its place.
    m_FlipWindows->form->Initialize(Rect{400, 400, 500, 500});
  }
  return m_FlipWindows->form.get();
}

// Null while the view has no owner window. Nothing is stored in that case, so a later call tries
// again; the form, however, has been created by then.
CMenubarMask* CCustomFlipview::GetMenubarMask() {
  CFlipForm* form = GetFlipForm();
  if (!m_FlipWindows->mask) {
    WindowRef window = GetOwnerWindow();
    if (!window) return nullptr;
    m_FlipWindows->mask = std::make_unique<CMenubarMask>(window);
    m_FlipWindows->mask->Initialize();
    m_FlipWindows->mask->SetFlipForm(form);
  }
  return m_FlipWindows->mask.get();
}

CCanvas* CCustomFlipview::GetFlipCanvas() { return GetFlipForm()->Canvas(); }

Rect CCustomFlipview::GetFlipWindowBounds() { return GetFlipForm()->GetStructureBounds(); }

void CCustomFlipview::SetFlipWindowBounds(const Rect& bounds) {
  GetFlipForm()->SetStructureBounds(bounds);
}

// The overshoot is set before anything appears, and the timer starts once the form is shown.
// HideFlipWindow undoes this with the timer first, so that it does not tick for a hidden form.
void CCustomFlipview::ShowFlipWindow(int overshoot) {
  CFlipForm* form = GetFlipForm();
  form->SetOverShoot(overshoot);
  if (CMenubarMask* mask = GetMenubarMask()) mask->Show();
  form->Show();
  form->StartTimer();
}

void CCustomFlipview::HideFlipWindow() {
  CFlipForm* form = GetFlipForm();
  form->StopTimer();
  form->Hide();
  if (CMenubarMask* mask = GetMenubarMask()) mask->TryToHide();
}

bool CCustomFlipview::CopyScreen(const Rect& global, CImage* image) {
  return GetFlipForm()->CopyScreen(global, image);
}

// Looks at the stored form directly instead of through GetFlipForm, so a flush does not create the
// flip window. False tells the caller that the canvas is not the flip form's and still has to be
// flushed some other way.
bool CCustomFlipview::FlushFlipCanvas(CCanvas* canvas, const Rect& area) {
  if (!m_FlipWindows || !m_FlipWindows->form || canvas != m_FlipWindows->form->Canvas())
    return false;
  m_FlipWindows->form->Flush(area);
  return true;
}

// Tests the whole book rectangle with its edges included, whether or not a page is present on that
// side; PointInLeftPage and PointInRightPage also ask for the page.
bool CCustomFlipview::PointInPages(CGPoint p) const {
  const Rect& b = m_Geometry.book;
  return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
}

// ---------------------------------------------------------------- the flips' host

void CCustomFlipview::FlipLifting(CFlip* flip, ESide side) {
  if (m_Observer) m_Observer->NotifyFlipLifting(flip, side);
}

void CCustomFlipview::FlipLanding(CFlip* flip, ESide side) {
  if (m_Observer) m_Observer->NotifyFlipLanding(flip, side);
}

void CCustomFlipview::PrepareFlipFace(PageParameters* record, int pageNo) {
  PreparePageParam(record, pageNo, eUsageFlipping, true);
}

void CCustomFlipview::ListenToFace(PageParameters* record) {
  AddImageListener(record, eUsageFlipping);
}

// Gives back what the face holds: the listening first, then the widget, the face's own image and
// the page's image. The pointers are cleared on the way, so a second call finds no page image and
// cannot return that hold twice.
void CCustomFlipview::ReleaseFlipFace(PageParameters* record) {
  if (!record) return;
  // Released before landing: the listening its lifting began ends here.
  if (record->liftListened) RemoveImageListener(record);
  record->liftListened = false;
  ReleaseWidget(record->widget);
  record->widget = nullptr;
  DestroyImage(record);
  record->ownImage = nullptr;
  if (record->pageImage && record->page) {
    // The flip cache keeps the image hold; without one it goes back now.
    if (m_Observer && m_Observer->getFlipCache())
      m_Observer->getFlipCache()->Dispose(record->page);
    else
      record->page->ReleaseImage();
  }
  record->pageImage = nullptr;
  record->page = nullptr;
}

// ---------------------------------------------------------------- turning

int CCustomFlipview::LSidePageNo(int i, int n, EFlipDir dir, int count) {
  // Flip i of count + 1 gets one leaf's two pages from this method and RSidePageNo. Standard
  // direction, onward from right page 4 to n = 8 with count 1: flip 0 has left 4 and right 8 - 2 -
  // 1 = 5, flip 1 has left 6 and right 7. Back from left page 7 to n = 4 the leaves come in
  // reverse: 6 and 7, then 4 and 5.
  if (m_bStandardDirection) return dir == eFlipToLeft ? m_RPageNo + 2 * i : n + 2 * (count - i);
  return dir == eFlipToRight ? n - 2 * (count - i) - 1 : m_RPageNo - 2 * i;
}

int CCustomFlipview::RSidePageNo(int i, int n, EFlipDir dir, int count) {
  // Must stay the counterpart of LSidePageNo. With count 0 a single flip stands for the whole
  // stack: onward from right page 4 to 8, its left face is 4 and its right face 7, and the leaf
  // between is only counted in the flip's sheets.
  if (m_bStandardDirection) return dir == eFlipToLeft ? n - 2 * (count - i) - 1 : m_LPageNo - 2 * i;
  return dir == eFlipToRight ? m_LPageNo + 2 * i : n + 2 * (count - i);
}

// Waits a limited time for one page's image. The holds taken by HoldBoth are given back at the end
// whether the page came in or the time ran out, so the early return has to stay before that call.
void CCustomFlipview::ReadyPageUnderTurn(int pageNo) {
  CFlipdoc* doc = GetFlipdoc();
  CPage* page = doc && InPageRange(pageNo) ? doc->GetPage(pageNo) : nullptr;
  if (!page) return;
  CPageWidget* widget = nullptr;
  CPageImage* image = nullptr;
  page->HoldBoth(widget, image, eUsageNormal, 0);
  // Asked again on each pass, as the status changes while the loader runs. A page without an
  // image, or one flagged as unloadable, counts as ready, since waiting would bring nothing.
  auto ready = [&] {
    return !image || image->getLoadStatus() == eLoadLoaded ||
           (page->getFlags() & CPage::kUnloadable) != 0;
  };
  if (!ready()) {
    page->LoadWhenPossible();
    CApp* app = CApp::getApp();
    CLoadScheduler* scheduler = app ? app->getLoadScheduler() : nullptr;
    // The loading thread runs, without GUI events, until the page is in or
    // a moment has passed: a page that loads slowly does not hold the turn.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
    // Nothing signals this semaphore; its Wait(1) serves as a short sleep when no other thread can
    // run, so the loop does not spin.
    LEventSemaphore never;
    // Without a scheduler nothing could load the page, so the loop is skipped and the turn goes
    // ahead with the page as it is.
    while (!ready() && scheduler && std::chrono::steady_clock::now() < end) {
      if (scheduler->getLoadThread()->Suspended()) scheduler->Wakeup();
      CApplication::RunPendingCalls();
      if (LThread::AnyThreadReady())
        LThread::Yield();
      else
        never.Wait(1);
    }
  }
  // The view's image cache keeps the image as the drawn pages' images.
  if (image && m_ImageCache)
    m_ImageCache->Dispose(page);
  else if (image)
    page->ReleaseImage();
  if (widget) ::ReleaseWidget(widget);
}

namespace {

bool IsWebUrl(const CFAString& text) {
  CFAString lower = text.Lower();
  return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

// A page's path as statistics send it: relative to the book's folder; a web
// address unchanged; any other local path reduced to its file name, so that
// the folders of the reader's disk never reach a book's server.
CFAString RelativeToBook(const CFAString& path, CFAString folder) {
  if (path.IsEmpty() || IsWebUrl(path)) return path;
  // The closing slash keeps a folder "/b/one" from matching a path such as "/b/one2/p.html".
  if (!folder.IsEmpty() && folder[int(folder.GetLength()) - 1] != '/') folder += '/';
  // The path must be longer than the folder, so the result is not empty. With folder "/b/one/",
  // the path "/b/one/p/3.html" becomes "p/3.html"; "/c/x.html" falls through to "x.html".
  if (!folder.IsEmpty() && path.GetLength() > folder.GetLength() &&
      path.Left(unsigned(folder.GetLength())) == folder)
    return path.Mid(unsigned(folder.GetLength()), unsigned(path.GetLength() - folder.GetLength()));
  return CFAString(GetFileName(path, true));
}

}  // namespace

// Tries the page's address first, then a tag from its MIME type, then its background's file name.
// The result is empty when the page number is out of range, when there is no URL content, or when
// none of the three gives a name.
CFAString CCustomFlipview::StatisticsPageId(int pageNo) {
  CPage* page = InPageRange(pageNo) ? GetPage(pageNo) : nullptr;
  if (!page) return CFAString();
  auto* content = dynamic_cast<CContent*>(page->getContent());
  CContentUrl* item = content ? content->GetContentUrl() : nullptr;
  if (!item) return CFAString();
  CFAString id;
  CFAString url(item->getUrl());
  CFAString folder(item->getDocBase());
  if (!url.IsEmpty() && url.Lower().Left(5) != "empty") {
    id = RelativeToBook(CFAString(FormFullPath(folder, item->getURL())), folder);
    // An address can turn out to begin with "empty" only after it is made relative to the folder;
    // clearing it here lets the MIME type and the background name the page instead.
    if (id.Lower().Left(5) == "empty") id = "";
  }
  if (id.IsEmpty()) {
    CFAString mime(item->getMime());
    if (mime.Find("x-tmb") >= 0)
      id = "tmb";
    else if (mime.Find("x-toc") >= 0)
      id = "toc";
    else if (mime.Find("x-idx") >= 0)
      id = "idx";
    else if (CPageBackground* background = page->GetPageBackground())
      id = RelativeToBook(CFAString(background->getFileName()), folder);
  }
  return id;
}

// Expects the even number n that FlipToPage computes. For n = 0 in standard direction the left
// number is -1, so the left id is empty and page 0 is reported on the right.
void CCustomFlipview::ReportSpread(int n) {
  CApplication* app = CApplication::getApp();
  IReadingTracker* tracker = app ? app->GetReadingTracker(GetOwnerWindow()) : nullptr;
  if (!tracker || !tracker->IsTracking()) return;
  // The spread the turn leads to.
  const int leftNo = m_bStandardDirection ? n - 1 : n;
  const int rightNo = m_bStandardDirection ? n : n - 1;
  CPage* left = InPageRange(leftNo) ? GetPage(leftNo) : nullptr;
  CFAString leftId = StatisticsPageId(leftNo);
  CFAString rightId;
  // A centerfold on the left fills both sides, so the right id stays empty and the page is not
  // counted twice. An absent left page does not hold back the right one.
  if (!left || (!left->IsCenterfold() && InPageRange(rightNo) && GetPage(rightNo)))
    rightId = StatisticsPageId(rightNo);
  tracker->PageFlipTrack(leftId, rightId);
}

// Queues the flips that lead to the spread holding the page and runs them. False means that
// nothing was turned: the number is out of range, the spread is already the one being led to, or
// there is no animator.
bool CCustomFlipview::FlipToPage(int page, int mouseY, unsigned char held, unsigned char wait) {
  // FlipOnePage asks for 1 - 2 = -1 when turning back from pages 1 and 2, and that turn must reach
  // the front cover. Lower numbers are refused by the next test.
  if (page == -1) page = 0;
  if (page < 0 || page > m_NumberOfPages) return false;
  // A spread is named by its even page: 5 and 6 both give 6. The highest number allowed is
  // m_NumberOfPages itself, so in a book of 10 pages, page 9 gives n = 10, the spread with the
  // last page and an empty side.
  const int n = page + page % 2;
  // No run will start, so HandleAfterNavigation will not be there to tell the find dialogs; they
  // are told here.
  if (n == m_RPageNo || n == m_LPageNo) {
    NotifyFindDialogs();
    return false;
  }
  ReportSpread(n);
  CFlipAnimator* animator = GetAnimator();
  if (!animator) return false;
  // Nothing loads during a modal turn: the page it uncovers at once is read
  // now, so the turn shows it rather than its empty margin.
  if (wait) {
    // Must pick the same page that is assigned to m_RPageNo or m_LPageNo after the flips are
    // queued: n going onward, n - 1 going back.
    const bool onward = m_bStandardDirection ? n > m_RPageNo : n > m_LPageNo;
    ReadyPageUnderTurn(onward ? n : n - 1);
  }
  // The loading thread stops before pages are taken for the flips.
  if (CApp* app = CApp::getApp()) app->StopLoading();

  EFlipDir dir;
  int sheets;
  // Here sheets counts the leaves beyond the first. Onward from right page 4 to n = 10 gives 6 / 2
  // - 1 = 2, three leaves in all; back from left page 9 to n = 4 gives (9 - 4 + 1) / 2 - 1 = 2 as
  // well. The start is the side that earlier turns in this direction have already moved, so quick
  // requests follow on from one another.
  if (m_bStandardDirection) {
    if (n > m_RPageNo) {
      dir = eFlipToLeft;
      sheets = (n - m_RPageNo) / 2 - 1;
    } else {
      dir = eFlipToRight;
      sheets = (m_LPageNo - n + 1) / 2 - 1;
    }
  } else {
    if (n > m_LPageNo) {
      dir = eFlipToRight;
      sheets = (n - m_LPageNo) / 2 - 1;
    } else {
      dir = eFlipToLeft;
      sheets = (m_RPageNo - n + 1) / 2 - 1;
    }
  }
  // A short turn becomes separate flips of one leaf: 2 extra sheets with a limit above 2 make
  // count 2, hence three flips with sheets 0. A longer turn, or a held page, is one flip that
  // carries the extra sheets.
  int count = 0;
  if (!held && sheets < m_MaxSingleFlips) {
    count = sheets;
    sheets = 0;
  }
  const int speed = DetermineFlipSpeed(mouseY);
  // Both faces get their pages before the flip is queued, so the animator does not receive a flip
  // with empty faces.
  for (int i = 0; i <= count; ++i) {
    CFlip* flip = animator->NewFlip(held, dir, sheets, speed);
    PreparePageParam(&flip->getLeftFace(), LSidePageNo(i, n, dir, count), eUsageFlipping, true);
    PreparePageParam(&flip->getRightFace(), RSidePageNo(i, n, dir, count), eUsageFlipping, true);
    animator->EnqueueNewActor(flip);
  }
  // The side the turn uncovers at once; the other follows as the flips land.
  if (m_bStandardDirection) {
    // These numbers say where the queued turns lead, not what is on screen; the shown numbers are
    // kept apart. Turning onward from pages 3 and 4, the right number becomes 6 at once, so the
    // next FlipOnePage to the right asks for 8 even while the first leaf is in the air.
    if (dir == eFlipToLeft)
      m_RPageNo = n;
    else
      m_LPageNo = n - 1;
  } else {
    if (dir == eFlipToRight)
      m_LPageNo = n;
    else
      m_RPageNo = n - 1;
  }
  CFlipdoc* doc = GetFlipdoc();
  if (doc && doc->getBookAttribute()->m_FlippingSound)
    if (CApp* app = CApp::getApp()) app->PlayFlipSound();
  if (!wait) {
    animator->RunInteractive(false);
  } else {
    // Clicks are off during the modal run, so a click handled inside it cannot queue further flips
    // through the mouse handlers.
    SetMouseClickEnabled(false);
    animator->Run(true);
    SetMouseClickEnabled(true);
  }
  return true;
}

// Counts from the number on the side being turned, which already includes the turns under way. At
// the book's last spread the target passes m_NumberOfPages and FlipToPage refuses it.
void CCustomFlipview::FlipOnePage(ESide side, int mouseY, unsigned char held) {
  int target;
  if (side == eRightSide)
    target = m_bStandardDirection ? m_RPageNo + 2 : m_RPageNo - 2;
  else
    target = m_bStandardDirection ? m_LPageNo - 2 : m_LPageNo + 2;
  FlipToPage(target, mouseY, held, false);
}

// A negative first page means that the content has no page here, and nothing turns. The mouse
// height is -1, as for the other turns made without a click.
void CCustomFlipview::FlipToContent(const PPx::CFString& url, IContent* content, int) {
  const int first = FirstPageOfContent(url, content);
  if (first >= 0) FlipToPage(first, -1, false, false);
}

// Called when a run has ended and also when FlipToPage finds the page already in view, so a
// pending notice goes out in both cases.
void CCustomFlipview::NotifyFindDialogs() {
  // The find dialogs hear of a reached page when they exist; the flags are
  // spent either way.
  if (m_bNotifyFindDialogAfterFlip) {
    // Cleared before the post, so one request leads to one notice.
    m_bNotifyFindDialogAfterFlip = false;
    lt::find::PostPageShown(lt::find::Dialog::Find);
  }
  if (m_bNotifyFindResultDialogAfterFlip) {
    m_bNotifyFindResultDialogAfterFlip = false;
    lt::find::PostPageShown(lt::find::Dialog::FindResult);
  }
}

// ---------------------------------------------------------------- a run of flips

void CCustomFlipview::HandleBeforeNavigation() {
  // Begins the state that HandleAfterNavigation ends: the flag stays set, the timer stays removed
  // and an enabled overshoot keeps the flip canvas on for the whole run.
  m_bFlipping = true;
  RemoveTimer();
  if (m_OverShoot && m_OverShoot->getEnabled() && m_FlipGL)
    m_FlipGL->EnableFlipCanvas(CFlipForm::ScreenOrigin(this));
  OnBeforeFlip(this);
  if (m_Observer && m_Observer->OnBeforeUnPresenting(eCausedByBeforeNavigation, m_bActivatable))
    Update();
}

// Prefers the side with the even page number and falls back to the other, so a cover or a
// centerfold with one side empty still gives a content. Null only when neither side has one.
IContent* CCustomFlipview::CurrentContent() const {
  IContent* left = ContentAtPage(m_LShownPageNo);
  IContent* right = ContentAtPage(m_RShownPageNo);
  if (m_bStandardDirection) return right ? right : left;
  return left ? left : right;
}

// Previous and next depend on whether a left and a right page are present, in both reading
// directions.
void CCustomFlipview::UpdateToolbarButtons() {
  auto state = [](bool on) { return on ? kToolbarEnable : kToolbarDisable; };
  SendToolbarEvent(kBackItem, state(CanBackStep()));
  SendToolbarEvent(kPrevItem, state(m_bLPagePresent));
  SendToolbarEvent(kNextItem, state(m_bRPagePresent));
  SendToolbarEvent(kCenterfoldItem, state(m_bLPagePresent || m_bRPagePresent));
  SendToolbarEvent(kRefreshItem, state(m_bLPagePresent || m_bRPagePresent));
}

// Adds the flips still queued to those in the animator's lists. The two locks are taken one after
// the other, not nested, and each is released even when its list is empty.
int CCustomFlipview::FlipsUnderWay() {
  CFlipAnimator* animator = GetAnimator();
  if (!animator) return 0;
  int n = animator->getNewActors().Lock()->GetCount();
  animator->getNewActors().Unlock();
  CFlipList* flips = animator->LockLists();
  n += flips ? flips->GetCount() : 0;
  animator->UnlockLists();
  return n;
}

void CCustomFlipview::TurnWaitingPages() {
  // The sign gives the side and the size the number of turns: 3 waiting with right page 10 in
  // standard direction become one turn to 16. Opposite requests can have brought the count back to
  // 0, and then nothing is left to do.
  const int waiting = m_TurnsWaiting;
  if (waiting == 0 || AnimatorRunning()) return;  // the next run's end makes them
  // Cleared before the turn starts; otherwise the end of that new run would find the same turns
  // still waiting and make them again.
  m_TurnsWaiting = 0;
  const int sheets = waiting > 0 ? waiting : -waiting;
  const bool right = waiting > 0;
  int target;
  if (right)
    target = m_bStandardDirection ? m_RPageNo + 2 * sheets : m_RPageNo - 2 * sheets;
  else
    target = m_bStandardDirection ? m_LPageNo - 2 * sheets : m_LPageNo + 2 * sheets;
  // Past either end of the book, the turn stops at that end.
  FlipToPage(std::clamp(target, 0, m_NumberOfPages), -1, false, false);
}

void CCustomFlipview::HandleAfterNavigation() {
  // Runs once the flips are done and works from the shown page numbers. The order matters in
  // places: the history is updated before the toolbar, and the next automatic turn is asked for
  // last.
  m_bFlipping = false;
  // The run may end on the animation thread: the waiting turns are made
  // from the main loop.
  if (m_TurnsWaiting != 0 && !m_TurnsWaitingIdle)
    m_TurnsWaitingIdle = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) -> gboolean {
          auto* view = static_cast<CCustomFlipview*>(self);
          // Cleared first, because the source removes itself on return and the turn made below may
          // need to schedule a new one. The source carries a plain pointer, so the view must still
          // exist when it runs.
          view->m_TurnsWaitingIdle = 0;
          view->TurnWaitingPages();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  InstallTimer();
  SetCurrentPage(m_bStandardDirection ? m_RShownPageNo : m_LShownPageNo);
  if (m_OverShoot && m_OverShoot->getEnabled() && m_FlipGL) m_FlipGL->DisableFlipCanvas();
  if (m_Observer) m_Observer->OnBeforePresenting(eCausedByNavigation, m_bActivatable);

  if (m_History) {
    // The newest content is at the head and is the one now shown, hence one entry more than
    // m_HistoryMax. With a maximum of 10, the tail goes when 11 are stored, and adding the current
    // one makes 11 again.
    if (m_History->GetCount() >= m_HistoryMax + 1) m_History->RemoveTail();
    if (IContent* current = CurrentContent()) m_History->AddHead(current);
  }
  // Has to follow the history change, since the back button is enabled by the number of entries.
  UpdateToolbarButtons();
  SentContentIndexToWin(m_LShownPageNo, m_RShownPageNo);

  if (m_FlipGL) {
    m_FlipGL->LockBackBuffer(0);
    m_FlipGL->Display();
    m_FlipGL->ReleaseBackBuffer();
  }
  OnAfterFlip(this);
  Update();
  NotifyFindDialogs();

  if (!m_bAutoFlipRunning) return;
  // In these types -1 means that the page sets nothing. A positive number is used as the pause
  // itself.
  const int l = AutoflipTypeOf(ContentAtPage(m_LShownPageNo));
  const int r = AutoflipTypeOf(ContentAtPage(m_RShownPageNo));
  int pause;
  if (l == -1 && r == -1) {
    CFlipdoc* doc = GetFlipdoc();
    CAutoflip* setting = doc ? doc->getBookAttribute()->m_pAutoflip : nullptr;
    pause = kAutoFlipDefaultPause;
    if (setting && setting->getEnabled()) {
      pause = std::atoi(setting->getFlipInterval().GetUtf8().c_str());
      // Text that is not a number reads as 0 and so ends up at the default too.
      if (pause < 1) pause = kAutoFlipDefaultPause;
    }
  } else if (l > 0 && r > 0) {
    // Both pages ask for time, so the spread gets the sum: 2000 and 3000 give 5000.
    pause = l + r;
  } else if (l == -1) {
    pause = r;
  } else if (r == -1) {
    pause = l;
  } else if (l == 0 || r == 0) {
    // A 0 on one side outweighs the other side's pause. The event is still posted, with a pause of
    // 0.
    pause = 0;
  } else {
    // Reached when neither side is -1 or 0 and at least one is below -1, for example 5 and -2: no
    // automatic turn follows.
    return;
  }
  // Catches a single side below -1, as when the left gives -1 and the right -2.
  if (pause < 0) return;
  std::printf("post interval = %d\n", pause);
  std::fflush(stdout);
  WindowRef window = GetOwnerWindow();
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassMainframe, kMainframeAutoFlipPause);
  event.SetParameter(kEventParamAutoFlipPause, typeSInt32, static_cast<std::int32_t>(pause));
  // The event goes through the queue instead of straight to a handler, so it has to carry the
  // target it is meant for.
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(event, kEventPriorityStandard);
}

// The head is the content now shown, so going back needs a second entry.
bool CCustomFlipview::CanBackStep() const { return m_History && m_History->GetCount() > 1; }

// ---------------------------------------------------------------- centerfolds

void CCustomFlipview::setAllCenterfold() {
  if (AnimatorRunning() || !m_Opf) return;
  IContent* left = nullptr;
  IContent* right = nullptr;
  GetFacePageContents(left, right);
  // The place to return to is kept as a content, not as a page number, because switching
  // centerfolds can move the page numbers.
  IContent* anchor = left ? left : right;
  CFlipdoc* doc = GetFlipdoc();
  IContent* main = m_Opf->getMainContent();
  if (!doc || !main) return;
  // A reference, so the toggle below changes the book's own attribute, and the pages then take the
  // same value.
  bool& centerfold = doc->getBookAttribute()->m_Centerfold;
  centerfold = !centerfold;
  const int count = main->GetContentCount();
  // The first and last children are left alone: with 10 children, 1 to 8 are switched.
  for (int i = 1; i < count - 1; ++i) {
    IContent* child = main->GetContent(i);
    if (child && child->Attribute()) child->Attribute()->setCenterfold(centerfold);
  }
  ClearAllCache();
  ResetContentsFrom(nullptr);
  if (anchor) ResetToContent("", anchor, 0);
}

void CCustomFlipview::setLCenterfold() {
  if (AnimatorRunning() || !m_Observer) return;
  // Keeps the cover spreads out. With 10 pages in standard direction the left number is -1 at the
  // front cover and 9 at the back, and both fail this test.
  if (m_LShownPageNo < 1 || m_LShownPageNo >= m_NumberOfPages - 1) return;
  IContent* content = ContentOfWidget(m_Observer->getLWidget());
  if (!content || !content->Attribute()) return;
  content->Attribute()->setCenterfold(!content->Attribute()->getCenterfold());
  // The contents from this one on are reset and the caches emptied before the view goes back to
  // it; otherwise it would be drawn from the old layout.
  ResetContentsFrom(content);
  ClearAllCache();
  ResetToContent("", content, 0);
}

void CCustomFlipview::setRCenterfold() {
  if (AnimatorRunning() || !m_Observer) return;
  // The left number is tested for the right page as well, since it alone tells whether a cover
  // spread is shown.
  if (m_LShownPageNo < 1 || m_LShownPageNo >= m_NumberOfPages - 1) return;
  IContent* content = ContentOfWidget(m_Observer->getRWidget());
  if (!content || !content->Attribute()) return;
  content->Attribute()->setCenterfold(!content->Attribute()->getCenterfold());
  ResetContentsFrom(content);
  ClearAllCache();
  ResetToContent("", content, 0);
}

// ---------------------------------------------------------------- page information

void CCustomFlipview::ShowInformation(bool left) {
  IContent* l = nullptr;
  IContent* r = nullptr;
  GetFacePageContents(l, r);
  auto Centerfold = [](IContent* c) {
    return c && c->Attribute() && c->Attribute()->getCenterfold();
  };
  // A centerfold fills both sides: either side describes it.
  IContent* content = left ? (l ? l : (Centerfold(r) ? r : nullptr)) : (Centerfold(l) ? l : r);
  // The content can be null here, when the chosen side is empty and the other is no centerfold.
  if (CApp* app = CApp::getApp()) app->ShowPageInformation(content);
}

// ---------------------------------------------------------------- 'QLLT'

OSStatus CCustomFlipview::HandleEvent(PPx::SysCarbonEvent& event) {
  if (event.GetClass() != kEventClassFlipview) return eventNotHandledErr;
  const std::uint32_t kind = event.GetKind();
  // A held page is let go of first. Its turn is then under way, though the
  // animator slept while the page rested: a request meets it as it meets any
  // running flip (a turn against it reverses it), never as a book at rest.
  const bool held = LetGoOfHeldPage();
  const bool running = held || AnimatorRunning();
  // While flips run only the two page turns act; the rest is dropped.
  if (running && kind != kFlipviewTurnRight && kind != kFlipviewTurnLeft) return noErr;
  const int spine = m_Geometry.spineX;
  const int onward = m_bStandardDirection ? 1 : -1;
  switch (kind) {
    case kFlipviewTurnRight:
    case kFlipviewTurnLeft: {
      const bool right = kind == kFlipviewTurnRight;
      // A key has no mouse position, so a point one pixel from the spine stands for the click. The
      // distance from the spine is also what SplitFlips receives below.
      m_MouseDownX = spine + (right ? onward : -onward);
      CFlipAnimator* animator = GetAnimator();
      // A turn against the running flips splits them instead, at once: the
      // next request must see the directions this one gave. Posted to the
      // animation thread, a second key before that thread ran would see the
      // old directions and split them back, and the first key would be lost.
      const EFlipDir against = right ? eFlipToRight : eFlipToLeft;
      // Once turns are waiting, further requests change only their number, which keeps them in
      // order: with 2 waiting to the right, a left turn leaves 1.
      if (running && m_TurnsWaiting != 0) {
        // Joins the turns waiting, or takes one of them back.
        m_TurnsWaiting += right ? 1 : -1;
      } else if (running && animator && animator->DetermineAllFlipDir() == against) {
        animator->SplitFlips(m_MouseDownX - spine);
        animator->Resume();
      } else if (running && FlipsUnderWay() >= kMaxFlipsUnderWay) {
        // Enough flips are in the air, so this turn is only noted; HandleAfterNavigation makes it
        // when the run ends.
        m_TurnsWaiting = right ? 1 : -1;
      } else {
        FlipOnePage(right ? eRightSide : eLeftSide, -1, false);
      }
      return noErr;
    }
    case kFlipviewBack: {
      if (!CanBackStep()) return noErr;
      // Drops the content now shown. The target is taken off as well, because the end of the turn
      // puts it back at the head: C, B, A with C in front becomes B, A.
      m_History->RemoveHead();
      // Only a content of the open book is a place to go back to.
      IContent* target = nullptr;
      while (!target && !m_History->IsEmpty()) {
        // The entry may no longer belong to the open book, so it must not be used before
        // BelongsToBook has accepted it; rejected entries are dropped for good.
        auto* entry = static_cast<IContent*>(m_History->RemoveHead());
        if (BelongsToBook(entry)) target = entry;
      }
      if (target) {
        SetMouseFixedLocation(-1, target);
        FlipToContent("", target, 0);
      }
      return noErr;
    }
    case kFlipviewRefresh: {
      CPageWidget* widgets[2] = {m_Observer ? m_Observer->getLWidget() : nullptr,
                                 m_Observer ? m_Observer->getRWidget() : nullptr};
      int lowest = 0;
      bool any = false;
      for (CPageWidget* w : widgets) {
        CPage* page = w ? w->getPage() : nullptr;
        if (!page) continue;
        // Image and widget are both marked as not loaded before the one RefreshPage call.
        if (page->getImage()) page->getImage()->setLoadStatus(eLoadNotLoaded);
        w->setLoadStatus(eLoadNotLoaded);
        // The left page has the higher number when the direction is not standard, so the lower of
        // the two is worked out instead of taken from a side.
        lowest = any ? std::min(lowest, page->getPageNo()) : page->getPageNo();
        any = true;
      }
      // Without a presented page there is nothing to reload.
      if (any) RefreshPage(lowest);
      return noErr;
    }
    case kFlipviewFrontCover:
      m_MouseDownX = spine - onward;
      FlipToPage(0, -1, false, false);
      return noErr;
    case kFlipviewBackCover:
      m_MouseDownX = spine + onward;
      // The odd last number is rounded up by FlipToPage: 10 pages ask for 9 and reach n = 10.
      FlipToPage(m_NumberOfPages - 1, -1, false, false);
      return noErr;
    case kFlipviewToc: {
      CFlipdoc* doc = GetFlipdoc();
      // Page 2 is the answer when no table of contents is found; otherwise the first page of that
      // type wins.
      int target = 2;
      for (int p = 2; doc && p <= m_NumberOfPages - 2; ++p)
        if (HasType(doc->GetContent(p), "TocContent")) {
          target = p;
          break;
        }
      SetMouseFixedLocation(target, nullptr);
      FlipToPage(target, -1, false, false);
      return noErr;
    }
    case kFlipviewFirstSpread:
      SetMouseFixedLocation(1, nullptr);
      FlipToPage(1, -1, false, false);
      return noErr;
    case kFlipviewIndex: {
      CFlipdoc* doc = GetFlipdoc();
      // Searches backwards for the last "ContentUrl" page and goes to the page after it: in a book
      // of 20 pages with the last one at 15, the target is 16. Without a match it is 18.
      int target = m_NumberOfPages - 2;
      for (int p = m_NumberOfPages - 3; doc && p >= 1; --p)
        if (HasType(doc->GetContent(p), "ContentUrl")) {
          target = p + 1;
          break;
        }
      SetMouseFixedLocation(target, nullptr);
      FlipToPage(target, -1, false, false);
      return noErr;
    }
    case kFlipviewGoToPage: {
      std::int32_t page = 0;
      event.GetParameter(kEventParamPageNumber, typeSInt32, page);
      // Works out the side from the pages now presented, so it has to come before the turn.
      SetMouseFixedLocation(page, nullptr);
      FlipToPage(page, -1, false, false);
      return noErr;
    }
    case kFlipviewAllCenterfolds:
      setAllCenterfold();
      return noErr;
    case kFlipviewLeftCenterfold:
      setLCenterfold();
      return noErr;
    case kFlipviewRightCenterfold:
      setRCenterfold();
      return noErr;
    case kFlipviewResetToContent:
      if (IContent* content = ContentFromEvent(event)) ResetToContent("", content, 0);
      return noErr;
    case kFlipviewFirstOrdinaryPage: {
      IContent* main = m_Opf ? m_Opf->getMainContent() : nullptr;
      const int count = main ? main->GetContentCount() : 0;
      // Starts at 1 to pass over the first child, and stops at the first match.
      for (int i = 1; i < count; ++i) {
        IContent* child = main->GetContent(i);
        if (HasType(child, "ContentUrl")) {
          SetMouseFixedLocation(-1, child);
          FlipToContent("", child, 0);
          break;
        }
      }
      return noErr;
    }
    case kFlipviewSaveImage: {
      PPx::CFURL url;
      if (event.GetParameter(kEventParamImageUrl, typeURL, url) != noErr || !url) return noErr;
      std::string text = url.GetUtf8();
      while (!text.empty() && text.back() == '/') text.pop_back();
      // Trailing slashes are gone by now, so "img/a.png/" gives "a.png". Without a slash,
      // find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole text.
      const std::string name = text.substr(text.find_last_of('/') + 1);
      PPx::CFString chosen;
      WindowRef window = GetOwnerWindow();
      // Saves only when the dialog reports noErr; on another result the event still counts as
      // handled.
      if (DoOpenSaveDialog(PPx::CFString::FromUtf8(name), window, &chosen) == noErr)
        DoSaveImage(nullptr, url.GetString(), chosen, window);
      return noErr;
    }
    case kFlipviewRedraw:
      Update();
      return noErr;
    case kFlipviewRedrawBookmarks:
      // Sent once a bookmark or the tabs' style was changed in place: the
      // bookmark file is due to be written, a damaged one replaced.
      m_bBookmarksChanged = true;
      DrawBookmark();
      return noErr;
    case kFlipviewInfoLeft:
    case kFlipviewInfoRight:
      ShowInformation(kind == kFlipviewInfoLeft);
      return noErr;
    case kFlipviewPreviewLeft:
    case kFlipviewPreviewRight:
      if (m_Observer)
        PreviewThePage(kind == kFlipviewPreviewLeft ? m_Observer->getLWidget()
                                                    : m_Observer->getRWidget());
      return noErr;
    case kFlipviewZoom: {
      CGPoint point{0, 0};
      event.GetParameter(kEventParamMouseLocation, typeHIPoint, point);
      // A point on neither page finds no widget in ZoomObject, and nothing happens.
      ZoomObject(point);
      return noErr;
    }
    default:
      // Bookmark tabs come with the bookmark operations of the view.
      return eventNotHandledErr;
  }
}
