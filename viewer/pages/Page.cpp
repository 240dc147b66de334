/*
 * Ties the life of a page's widget, image and background to the holds taken on them, and brings
 * loaded content into the image. A widget or image hold also holds the content and the page, so
 * the page is deleted with the last one given back. When HoldImage finds nothing newer to copy
 * from the widget, it has the page queued; the loading thread then calls ThreadedLoad and
 * NotifyLoadEnded, and the scheduler NotifyDequeued. Those calls share the widget, flags and
 * listener mask with the holders, so the page lock guards changes to them. The lock is taken again
 * in nested calls and must allow that.
 */
#include "viewer/pages/Page.h"

#include <string>
#include <vector>

#include "platform/Port.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/Background.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/package/TextType.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/PageBackground.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageFactory.h"

using namespace lt::gfx;

namespace {

// Gives null for a null pointer as well as for an object of another type, so callers need just one
// test.
CFlipdoc* AsFlipdoc(CObject* flipdoc) { return dynamic_cast<CFlipdoc*>(flipdoc); }

bool ContentIsCenterfold(IContent* content) {
  IContentAttribute* attribute = content ? content->Attribute() : nullptr;
  return attribute && attribute->getCenterfold();
}

// Changes A to Z and leaves other characters alone, which is enough for the keywords it is
// compared with.
std::u16string AsciiLower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

PPx::CFString Decimal(int n) { return PPx::CFString(std::to_string(n).c_str()); }

CImageListeningMgr* ListeningMgr() {
  CApp* app = CApp::getApp();
  return app ? app->getImageListeningMgr() : nullptr;
}

}  // namespace

// Takes no hold on the content: HoldContainer does that, once for each widget or image hold.
CPage::CPage(IContent* content, CObject* flipdoc, int pageNo, int relPage)
    : m_PageNo(pageNo), m_RelPageNo(relPage), m_Content(content), m_Flipdoc(flipdoc) {}

// The widget and the image belong to the page and are deleted; the background is a shared
// resource, so the page just gives back its reference.
CPage::~CPage() {
  delete m_Widget;
  m_Widget = nullptr;
  delete m_Image;
  m_Image = nullptr;
  CSharedResource::SafeRelease(m_Background);
  m_Background = nullptr;
}

CGeometry* CPage::FlipdocGeometry() const {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  return doc ? doc->getGeometry() : nullptr;
}

bool CPage::getStandardDirection() const {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  return doc ? doc->getStandardDirection() : true;
}

bool CPage::IsCenterfold() const { return ContentIsCenterfold(m_Content); }

// ---- reference counting ----

void CPage::HoldContainer() {
  // The content and the page are counted together, so whoever holds the widget or the image keeps
  // both alive. Each call needs one ReleaseContainer.
  if (m_Content) m_Content->_AddRef();
  ++m_RefCount;
}

void CPage::ReleaseContainer() {
  // The content may go with its last hold; the page's own count keeps the page.
  if (m_Content) m_Content->_Release();
  if (--m_RefCount == 0) delete this;
}

// Counts the page alone. If the content's hold on its page also held the content, the two would
// keep each other alive and the content's count could never reach zero.
void CPage::HoldThruContent() { ++m_RefCount; }

// The token expires when the content lets go of the page, which may be well before the page is
// deleted. It is copied under the lock because ReleaseThruContent resets it there.
std::weak_ptr<const void> CPage::Presence() {
  Lock();
  std::weak_ptr<const void> presence = m_Presence;
  Unlock();
  return presence;
}

void CPage::ReleaseThruContent() {
  // The content lets go: the page no longer refers to it once it is gone.
  Lock();
  m_Flags |= kDisposed;
  m_Presence.reset();
  // The attached style stands for a hold that the widget has on itself. The bit is cleared under
  // the lock before that hold is given back, so it is given back once.
  bool attached = m_Widget && (m_Widget->getWidgetStyle() & CPageWidget::kStyleAttachToPage);
  if (attached)
    m_Widget->setWidgetStyle(m_Widget->getWidgetStyle() & ~CPageWidget::kStyleAttachToPage);
  Unlock();
  if (attached) {
    // Keep the page alive across the release of the widget's own hold.
    ++m_RefCount;
    ReleaseWidget();
    if (--m_RefCount == 0) {
      delete this;
      return;
    }
  }
  if (--m_RefCount == 0) delete this;
}

// ---- widget and image holds ----

CPageWidget* CPage::HoldWidget() {
  // Makes the widget on the first hold. Without a content there is none to make: the result is
  // null and no hold is taken, so there is nothing to release.
  Lock();
  if (!m_Widget) {
    if (!m_Content) {
      Unlock();
      return nullptr;
    }
    CGeometry* g = FlipdocGeometry();
    const bool centerfold = IsCenterfold();
    // A centerfold's widget covers the content area of the whole spread, any other that of one
    // page. Without a geometry the size is 0 by 0.
    const int width = g ? (centerfold ? g->m_BookContentWidth : g->m_ContentWidth) : 0;
    const int height = g ? g->m_ContentHeight : 0;
    CPageWidget* widget = nullptr;
    if (IPluginPageFactory* factory = m_Content->GetPageFactory())
      widget = factory->CreateWidget(this, m_RelPageNo, width, height);
    // A page type that makes no widget gets the plain one: the page model
    // needs a widget to go on.
    if (!widget) widget = new CPageWidget(this, 0);
    m_Widget = widget;
    widget->Initialize(nullptr, CGRectMake(0, 0, width, height), false, true, 0);
  }
  ++m_Widget->HoldCount();
  HoldContainer();
  CPageWidget* widget = m_Widget;
  Unlock();
  return widget;
}

void CPage::ReleaseWidget() {
  Lock();
  CPageWidget* orphan = nullptr;
  // The widget goes with its last hold, under the lock, so another thread that takes the lock
  // finds either a whole widget or null.
  if (m_Widget && --m_Widget->HoldCount() <= 0) {
    delete m_Widget;
    m_Widget = nullptr;
  } else if (m_Widget && !(m_Flags & kQueued) && Abandoned()) {
    // The one hold left is the one a load going on by itself kept when it
    // left the queue: nobody wants the page any more, so the load stops and
    // its hold goes. (A queued one is dequeued by the scheduler.)
    orphan = m_Widget;
  }
  Unlock();
  if (orphan) {
    orphan->StopLoading();
    Lock();
    // The stop ran unlocked, so the state is checked again: the widget may have been replaced,
    // still be loading or have been queued meanwhile. With two holds, the caller's and the load's,
    // this call drops the count to 1, and the nested call drops it to 0 and deletes the widget.
    // Each call gives back its own container hold below.
    const bool release = m_Widget == orphan && !LoadsByItself() && !(m_Flags & kQueued);
    Unlock();
    if (release) ReleaseWidget();
  }
  ReleaseContainer();
}

void ReleaseWidget(CPageWidget* widget) {
  if (widget && widget->getPage()) widget->getPage()->ReleaseWidget();
}

CPageImage* CPage::HoldImage(EUsageContext ctx, int /*priority*/) {
  // Comes before the lock, so that a remote picture is downloaded without this method holding the
  // page.
  FetchBackground();
  Lock();
  CGeometry* g = FlipdocGeometry();
  const bool centerfold = IsCenterfold();
  if (!m_Image) {
    const int width = g ? (centerfold ? g->m_BookWidth : g->m_PageWidth) : 0;
    const int height = g ? g->m_PageHeight : 0;
    // Painted whole below (background, else white) before anything reads it.
    m_Image = new CPageImage(this, width, height, CImage::Unerased{});
    // While flipping, the new image gets just the background already bound, and the content is
    // left to a later copy. In other contexts CopyImage fills it from what the page has now.
    if (ctx == eUsageFlipping) {
      if (CImage* background = GetBackgndImage(true)) {
        Rect source{}, b{};
        background->GetBounds(source);
        m_Image->GetBounds(b);
        if (source.right > source.left && source.bottom > source.top) {
          background->LGWorld::CopyImage(m_Image->GetMacGWorld(), b);
          m_Image->PixelsSet();
        }
      }
    } else {
      m_Image->CopyImage(g, false);
    }
    m_Image->EnsurePixelsSet();
    DrawPageNumber();
    DrawPageFileName();
  } else {
    m_Image->FollowPageImageScale();
  }
  // Counted before the load is looked at, so the image and the page stay alive through the
  // copying, queueing and releasing below.
  ++m_Image->HoldCount();
  HoldContainer();
  CPageImage* image = m_Image;
  // After a load that threw, the image stays as it is and no further load is asked for here. The
  // caller still gets its hold and must release it.
  if (m_Flags & kUnloadable) {
    Unlock();
    return image;
  }
  bool heldTemporarily = false;
  const int cw = g ? (centerfold ? g->m_BookContentWidth : g->m_ContentWidth) : 0;
  const int ch = g ? g->m_ContentHeight : 0;
  switch (image->getLoadStatus()) {
    case eLoadLoaded: {
      // The image was filled for another content size: one made at a width of 600 is copied again
      // once the geometry says 800. This needs a loaded widget to copy from, and is put off while
      // flipping.
      const bool stale = image->getContentWidth() != cw || image->getContentHeight() != ch;
      if (stale && m_Widget && m_Widget->getLoadStatus() == eLoadLoaded && ctx != eUsageFlipping)
        image->CopyImage(g, false);
      else if (m_Widget && m_Widget->FlipReloadImage())
        image->CopyImage(g, false);
      break;
    }
    case eLoadAsync:
      if (m_Widget && m_Widget->FlipReloadImage()) image->CopyImage(g, false);
      break;
    case eLoadNotLoaded:
    case eLoadPartial:
      // The load needs a widget to work on. This hold only covers the steps below: a queued load
      // takes its own, so releasing this one at the end leaves the widget in place.
      if (!m_Widget) heldTemporarily = HoldWidget() != nullptr;
      if (m_Widget) {
        // A widget that is loaded, or further on than the image, has something to show at once:
        // with 60 reached against 40 in the image, the image is copied and no load is asked for.
        // If not, or while flipping, the page goes on to LoadWhenPossible.
        if ((m_Widget->getLoadStatus() == eLoadLoaded ||
             m_Widget->getProgressReached() > image->getProgress()) &&
            ctx != eUsageFlipping) {
          image->CopyImage(g, false);
        } else {
          if (m_Widget->FlipReloadImage()) image->CopyImage(g, false);
          LoadWhenPossible(g);
        }
      }
      break;
    default:
      break;
  }
  if (heldTemporarily) ReleaseWidget();
  Unlock();
  return image;
}

void CPage::ReleaseImage() {
  Lock();
  if (m_Image && --m_Image->HoldCount() < 1) {
    delete m_Image;
    m_Image = nullptr;
  }
  Unlock();
  // Left until after the unlock, since it may delete the page and the lock with it.
  ReleaseContainer();
}

void CPage::HoldBoth(CPageWidget*& widget, CPageImage*& image, EUsageContext ctx, int priority) {
  // With the widget made first, HoldImage finds it there and need not hold one for the time of the
  // call.
  widget = HoldWidget();
  image = HoldImage(ctx, priority);
}

void CPage::ReleaseBoth() {
  // The widget hold keeps the page alive while the image goes.
  ReleaseImage();
  ReleaseWidget();
}

// ---- image listeners ----

void CPage::AddImageListener(IImageListener* listener, EUsageContext ctx) {
  CImageListeningMgr* mgr = ListeningMgr();
  if (!mgr || !listener) return;
  // Has to come before the lock: HoldImage is called below with the lock held, and FetchBackground
  // then returns without downloading.
  FetchBackground();
  Lock();
  // The bit and its image hold change together, so that a removal between
  // them cannot give back a hold not yet taken.
  const unsigned long before = m_ListenerMask;
  mgr->AddListener(m_ListenerMask, listener);
  // An unchanged mask means that the listener was already in it, so adding it twice takes one hold
  // and the one removal gives back one.
  if (m_ListenerMask != before) HoldImage(ctx, 0);
  Unlock();
}

void CPage::RemoveImageListener(IImageListener* listener) {
  CImageListeningMgr* mgr = ListeningMgr();
  if (!mgr || !listener) return;
  Lock();
  const unsigned long before = m_ListenerMask;
  mgr->RemoveListener(m_ListenerMask, listener);
  const bool removed = m_ListenerMask != before;
  Unlock();
  // After the unlock: the last release deletes the page.
  if (removed) ReleaseImage();
}

void CPage::BroadcastImageListeners() {
  CImageListeningMgr* mgr = ListeningMgr();
  if (!mgr) return;
  mgr->Broadcast(static_cast<int>(m_ListenerMask),
                 m_Widget ? m_Widget->GetHostImageListener() : nullptr, this);
}

// ---- loading ----

ELoadStatus CPage::ThreadedLoad(ILoadThread* thread) {
  Lock();
  CPageWidget* widget = m_Widget;
  if ((m_Flags & kDisposed) || !widget) {
    Unlock();
    // Counts as loaded so that the loading thread gives its end notice and takes the page out of
    // the queue. A result of not loaded would leave it there to be handed over again.
    return eLoadLoaded;
  }
  // Only a load that has not begun takes the current geometry; a partly loaded widget keeps the
  // frame it began with. The frame's origin is read first and kept.
  if (widget->getLoadStatus() == eLoadNotLoaded) {
    CGeometry* g = FlipdocGeometry();
    if (g) {
      CGRect frame{};
      widget->GetFrame(frame);
      frame.size.width = IsCenterfold() ? g->m_BookContentWidth : g->m_ContentWidth;
      frame.size.height = g->m_ContentHeight;
      widget->SetFrame(frame);
    }
  }
  widget->setLoadThread(thread);
  Unlock();
  // The queue's widget hold keeps the widget while it loads unlocked.
  const ELoadStatus status = widget->ThreadedLoad(thread);
  Lock();
  // While the load ran unlocked the page may have got another widget, and the status must not be
  // put on that one.
  if (m_Widget == widget) widget->setLoadStatus(status);
  Unlock();
  return status;
}

void CPage::StopLoading() {
  if (m_Widget) m_Widget->StopLoading();
}

void CPage::LoadingInProgress(void*) {
  if (m_Widget) m_Widget->LoadingInProgress();
}

bool CPage::LoadsByItself() {
  return m_Widget && m_Widget->getLoadStatus() == eLoadPartial && m_Widget->LoadsByItself();
}

// LoadsByItself must be tested first: it is true only when there is a widget, which the hold count
// after it relies on.
bool CPage::Abandoned() {
  // The one widget hold left is the queue's, or the one the load kept when
  // it left the queue, and no cache keeps the image it would fill.
  return LoadsByItself() && NoLongerNeedToLoad() && m_Widget->HoldCount() <= 1 &&
         !(m_Image && m_Image->HoldCount() > 0);
}

// No listener is left, or the content has let the page go.
bool CPage::NoLongerNeedToLoad() { return m_ListenerMask == 0 || (m_Flags & kDisposed); }

void CPage::NotifyQueued() {
  Lock();
  // LoadWhenPossible tests this flag, so a page already waiting is not queued, nor its widget
  // held, a second time.
  m_Flags |= kQueued;
  Unlock();
}

void CPage::NotifyUnloadable() {
  Lock();
  // Makes later HoldImage calls return the image as it is instead of asking for the load again.
  m_Flags |= kUnloadable;
  Unlock();
}

void CPage::NotifyDequeued() {
  Lock();
  m_Flags &= ~kQueued;
  // A load going on by itself that nobody waits for any more is stopped:
  // kept, it would hold its widget, and whatever the load still runs, for
  // as long as the book is open. One whose widget is still held besides the
  // queue's hold (the read-ahead keeps it) goes on: stopped, it would be
  // asked for again at the next tick and start over, never ending on a
  // machine where it takes longer than a tick. Its hold is given back when
  // the last other holder lets go (ReleaseWidget).
  CPageWidget* stop = Abandoned() ? m_Widget : nullptr;
  Unlock();
  if (stop) stop->StopLoading();
  Lock();
  // The status is read after the stop, which may have changed it. A load still partly done keeps
  // the queue's widget hold, and LoadWhenPossible takes no second one when it queues the page
  // again. In any other state, or once the content has let go, the hold is given back here.
  const bool keep = m_Widget && m_Widget->getLoadStatus() == eLoadPartial && !(m_Flags & kDisposed);
  const bool release = m_Widget && !keep;
  Unlock();
  if (release) ReleaseWidget();
}

void CPage::NotifyLoadEnded(bool ok, ELoadStatus status) {
  // A failed step leaves the status and the image alone, as does one that ends after the content
  // or the widget has gone.
  if (!ok || (m_Flags & kDisposed) || !m_Widget) return;
  m_Widget->setLoadStatus(status);
  // A partly loaded widget is drawn only when it says that it has something new, a loaded one each
  // time.
  if (status == eLoadLoaded || (status == eLoadPartial && m_Widget->NeedRefresh()))
    m_Widget->RefreshImage();
}

void CPage::LoadWhenPossible(CGeometry* geometry) {
  if (m_Flags & kDisposed) return;
  // A synchronous load recopies the image, background included.
  if (m_Image) FetchBackground();
  Lock();
  if (!m_Widget) {
    Unlock();
    return;
  }
  // A fast load runs here, in the caller's thread, and its result is in the image when this
  // returns. Others are queued, at most once at a time.
  if (m_Widget->getWidgetStyle() & CPageWidget::kStyleFastLoad) {
    const ELoadStatus status = m_Widget->FastLoad();
    m_Widget->setLoadStatus(status);
    if (status == eLoadLoaded && m_Image) m_Image->CopyImage(geometry, false);
  } else if (!(m_Flags & kQueued)) {
    CApp* app = CApp::getApp();
    CLoadScheduler* scheduler = app ? app->getLoadScheduler() : nullptr;
    if (scheduler) {
      // This is the queue's hold, given back by NotifyDequeued. A partly loaded widget still has
      // the one kept from its last time in the queue; another would never be released.
      if (m_Widget->getLoadStatus() != eLoadPartial) HoldWidget();
      scheduler->Enqueue(this);
      // The first spread is what the start waits for: it is handed to the
      // loading thread from the loop's next turn, not at the next idle tick.
      if (app->InStartupHold()) scheduler->WakeupSoon();
    }
  }
  Unlock();
}

void CPage::OnPresenting(ECausedBy cause, CView* view, bool flag, ESide side) {
  if (!m_Widget) return;
  if (m_Widget->getLoadStatus() != eLoadLoaded) LoadWhenPossible(FlipdocGeometry());
  if (m_Widget) m_Widget->OnPresenting(cause, view, flag, side);
}

void CPage::OnUnpresenting(ECausedBy cause, CView*, bool, ESide) {
  if (m_Widget && m_Widget->getLoadStatus() == eLoadLoaded && (cause == 0 || cause == 2))
    m_Widget->RefreshImage();
}

// ---- backgrounds ----

void CPage::SetBackground(PPx::CFString& url, bool tiled, RGBColor color, bool isColor) {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  CPageBackgroundMgr* mgr = doc ? doc->getPageBgdMgr() : nullptr;
  if (!mgr) return;
  PPx::CFString path;
  // A relative address is resolved against the package's base, and used as given when that yields
  // nothing.
  if (!url.IsEmpty()) {
    PPx::CFString base;
    if (doc->getOpf()) base = doc->getOpf()->getDocBase();
    path = FormFullPath(base, url);
    if (path.IsEmpty()) path = url;
  }
  // With neither a picture nor a colour to set, the background already bound stays.
  if (path.IsEmpty() && !isColor) return;
  // A tiled picture on a single page gives path, "false", "true", "NOTACOLOR", "false". The colour
  // is left out when there is a path, so a picture has the same key whatever colour came with it.
  CStringList key;
  key.AddTail(path);
  key.AddTail(IsCenterfold() ? "true" : "false");
  key.AddTail(tiled ? "true" : "false");
  key.AddTail(path.IsEmpty() ? StringFunc::GetStringFromColor(color) : PPx::CFString("NOTACOLOR"));
  key.AddTail(isColor ? "true" : "false");
  m_Background = static_cast<CPageBackground*>(mgr->SetValue(m_Background, 1, key));
}

CImage* CPage::GetBackgndImage(bool keepBackground) {
  // On success a background is bound, so m_Background can be used without a test.
  if (!ChooseBackground(keepBackground)) return nullptr;
  m_Background->PrepareImage(m_Widget ? m_Widget->IsCancelled() : nullptr, !HeldByCaller());
  return m_Background->getImage();
}

bool CPage::FillWithBackground(CImage* image) {
  if (!ChooseBackground(false)) return false;
  return m_Background->FillImage(image, m_Widget ? m_Widget->IsCancelled() : nullptr,
                                 !HeldByCaller());
}

bool CPage::ChooseBackground(bool keepBackground) {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  CPageBackgroundMgr* mgr = doc ? doc->getPageBgdMgr() : nullptr;
  if (!mgr) return false;
  const ESide side = m_PageNo % 2 == 0 ? eRightSide : eLeftSide;
  const bool centerfold = IsCenterfold();
  // Unless told to keep what is bound, the page first binds the content's own setting again, which
  // picks up a change made since. A colour is passed with an empty address, because an address
  // would win over it.
  if (!keepBackground) {
    IContentAttribute* attribute = m_Content ? m_Content->Attribute() : nullptr;
    if (CBackground* bg = attribute ? attribute->getBackground() : nullptr) {
      PPx::CFString url = bg->getThisisColor() ? PPx::CFString() : bg->getUrl();
      const RGBColor white{65535, 65535, 65535};
      SetBackground(url, bg->getTiled() != 0, bg->getThisisColor() ? bg->getBg() : white,
                    bg->getThisisColor());
    }
  }
  CPageBackground* target = m_Background;
  // The default steps in when nothing is bound, or when the bound one is itself a default made for
  // the other width, as after a page becomes a centerfold. A background of the page's own is kept
  // even if its width differs.
  if (!target || (target->getCenterfold() != centerfold && mgr->IsDefault(target)))
    target = mgr->DefaultBkgnd(centerfold, side);
  if (target != m_Background)
    m_Background = static_cast<CPageBackground*>(mgr->SetValue(m_Background, target));
  return m_Background != nullptr;
}

void CPage::FetchBackground() {
  // With the lock already held by the caller, the Unlock below would not free it, and the download
  // would keep other threads off the page.
  if (HeldByCaller()) return;
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  CPageBackgroundMgr* mgr = doc ? doc->getPageBgdMgr() : nullptr;
  if (!mgr) return;
  std::vector<PPx::CFString> wanted;
  // Drops empty addresses and repeats, since the bound background and its default may name the
  // same picture.
  auto want = [&wanted](const PPx::CFString& location) {
    if (location.IsEmpty()) return;
    for (const PPx::CFString& w : wanted)
      if (w == location) return;
    wanted.push_back(location);
  };
  CPageWidget* widget = nullptr;
  Lock();
  // The page's own setting, as GetBackgndImage(false) binds it.
  IContentAttribute* attribute = m_Content ? m_Content->Attribute() : nullptr;
  if (CBackground* bg = attribute ? attribute->getBackground() : nullptr) {
    if (!bg->getThisisColor() && !bg->getUrl().IsEmpty()) {
      PPx::CFString base;
      if (doc->getOpf()) base = doc->getOpf()->getDocBase();
      PPx::CFString path = FormFullPath(base, bg->getUrl());
      if (path.IsEmpty()) path = bg->getUrl();
      // Local files and pictures fetched before need no download.
      if (CFileInfo(CFAString(path)).IsRemoteFile() && !CImage::IsFetched(path)) want(path);
    }
  }
  // The one bound now, and the default that stands in for it.
  const bool centerfold = IsCenterfold();
  if (m_Background) want(m_Background->PictureToFetch());
  if (!m_Background ||
      (m_Background->getCenterfold() != centerfold && mgr->IsDefault(m_Background)))
    if (CPageBackground* fallback =
            mgr->DefaultBkgnd(centerfold, m_PageNo % 2 == 0 ? eRightSide : eLeftSide))
      want(fallback->PictureToFetch());
  // A widget hold keeps the cancel flag the download polls.
  if (!wanted.empty() && m_Widget) widget = HoldWidget();
  Unlock();
  bool* cancel = widget ? widget->IsCancelled() : nullptr;
  for (const PPx::CFString& location : wanted) {
    // Clears a request left from earlier, so that a flag found set after a failed fetch means that
    // this download was cancelled. A plain failure goes on to the next picture.
    if (cancel) *cancel = false;
    if (!CImage::Fetch(location, cancel) && cancel && *cancel) {
      // Cancelled: the request is consumed and the rest waits for a later try.
      *cancel = false;
      break;
    }
  }
  if (widget) ReleaseWidget();
}

void CPage::GetPageBackgroundImage(IContent* content, CObject* flipdoc, CImage* destination) {
  CFlipdoc* doc = AsFlipdoc(flipdoc);
  // Works from the content and the book alone, so a background can be drawn where no page object
  // is at hand.
  if (!content || !doc || !destination) return;
  CPageBackgroundMgr* mgr = doc->getPageBgdMgr();
  Rect bounds{};
  destination->GetBounds(bounds);
  const int first = content->getAuxData();
  const bool odd = first % 2 != 0;
  // In the standard direction odd numbers are on the left, in the other direction even ones: 3 is
  // a left page in the first and a right page in the second.
  const bool left = doc->getStandardDirection() ? odd : !odd;
  const bool centerfold = ContentIsCenterfold(content);
  auto drawDefault = [&] {
    if (!mgr) return;
    if (CImage* image = mgr->DefaultImage(centerfold, left ? eLeftSide : eRightSide))
      image->LGWorld::CopyImage(destination->GetMacGWorld(), bounds);
  };
  IContentAttribute* attribute = content->Attribute();
  CBackground* bg = attribute ? attribute->getBackground() : nullptr;
  if (!bg || (bg->getUrl().IsEmpty() && !bg->getThisisColor())) {
    drawDefault();
    return;
  }
  if (bg->getThisisColor()) {
    PortSaver saved;
    SetPort(destination->GetMacGWorld());
    FillRect(bounds, bg->getBg());
    return;
  }
  PPx::CFString url = bg->getUrl();
  CFileInfo info{CFAString(url)};
  // A relative address is taken from the content's own base; an absolute one is used as it stands.
  if (info.IsRelative()) {
    auto* withUrl = dynamic_cast<CContent*>(content);
    if (CContentUrl* cu = withUrl ? withUrl->GetContentUrl() : nullptr)
      url = FormFullPath(cu->getDocBase(), url);
  }
  CImage picture(5, 5, 0);
  // A stretched background is decoded at the size it covers.
  lt::gfx::PictureFit fit;
  // A tiled picture keeps its own size, since it is repeated and not stretched.
  if (!bg->getTiled())
    fit = lt::gfx::PictureFit{bounds.right - bounds.left, bounds.bottom - bounds.top};
  if (picture.Load(url, nullptr, fit)) {
    if (bg->getTiled())
      picture.TiledCopyImage(destination->GetMacGWorld(), bounds);
    else
      picture.LGWorld::CopyImage(destination->GetMacGWorld(), bounds);
    return;
  }
  CFileInfo target{CFAString(url)};
  // The default replaces only a local file that does not exist. When a remote picture, or a file
  // that is there, fails to load, the destination is left as it was.
  if (!target.IsRemoteFile() && !target.Exists()) drawDefault();
}

// ---- decorations ----

void CPage::FillRect(Rect r, RGBColor c) {
  // The port belongs to the caller's drawing, so both of its colours are put back afterwards.
  RGBColor fore{}, back{};
  GetForeColor(&fore);
  GetBackColor(&back);
  RGBForeColor(c);
  RGBBackColor(c);
  PaintRect(r);
  RGBForeColor(fore);
  RGBBackColor(back);
}

void CPage::DrawRect(Rect r, RGBColor c) {
  // The right and bottom edges lie just outside what FillRect covers: for a top of 10 and a bottom
  // of 20 the fill paints rows 10 to 19, and the frame's lower edge is row 20.
  RGBColor fore{};
  GetForeColor(&fore);
  RGBForeColor(c);
  // A one-pixel frame along the rectangle's edges, pen going round clockwise.
  PaintRect(Rect{r.top, r.left, static_cast<short>(r.top + 1), static_cast<short>(r.right + 1)});
  PaintRect(
      Rect{r.top, r.right, static_cast<short>(r.bottom + 1), static_cast<short>(r.right + 1)});
  PaintRect(
      Rect{r.bottom, r.left, static_cast<short>(r.bottom + 1), static_cast<short>(r.right + 1)});
  PaintRect(Rect{r.top, r.left, static_cast<short>(r.bottom + 1), static_cast<short>(r.left + 1)});
  MoveTo(r.left, r.top);
  RGBForeColor(fore);
}

void CPage::DrawLabel(CTextType* settings, PPx::CFString text, int x, int y, int w, int a, int d) {
  // y is the text's baseline. For x 100, y 500, w 20, a 12 and d 4 the box runs from 99 to 120
  // across and from 488 to 504 down. The fill comes first and the text last, so neither fill nor
  // frame covers the text.
  const Rect box{static_cast<short>(y - a), static_cast<short>(x - 1), static_cast<short>(y + d),
                 static_cast<short>(x + w)};
  if (!settings->getTransparent()) FillRect(box, settings->getBackcolor());
  if (settings->getBorder()) DrawRect(box, settings->getFont()->getFontColor());
  CFont::SetFont(settings->getFont());
  CFont::DrawText(text, x, y);
}

CPage::LabelPlace CPage::PlaceLabel(CTextType* settings, const PPx::CFString& text, int span,
                                    bool leftPage, int pageHeight) {
  // The font must be set before the measuring, which uses the current one.
  CFont::SetFont(settings->getFont());
  LabelPlace at{CFont::TextWidth(text), CFont::Ascent(), CFont::Descent(), 0, 0};
  // For a span of 600 and a text 20 wide, a left page has x 572 for "inside" and 8 for "outside",
  // a right page the reverse; any other word centres it at 290. With a page height of 800 and a
  // descent of 4, the bottom baseline is 792.
  const std::u16string align = AsciiLower(settings->getAlignment().GetUnits());
  if (align == u"inside")
    at.x = leftPage ? span - at.w - 8 : 8;
  else if (align == u"outside")
    at.x = leftPage ? 8 : span - at.w - 8;
  else
    at.x = (span - at.w) / 2;
  at.y =
      AsciiLower(settings->getPosition().GetUnits()) == u"top" ? at.a + 4 : pageHeight - at.d - 4;
  return at;
}

void CPage::DrawPageNumber() {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  if (!doc || !m_Content || !m_Image || !m_Image->Canvas() || !m_Image->GetMacGWorld()->surface)
    return;
  // In a book of 10 pages, the numbers 1 to 8 are drawn.
  if (m_PageNo < 1 || m_PageNo > doc->getNumPages() - 2) return;
  CTextType* settings = &doc->getBookAttribute()->m_PageNumberText;
  if (!settings->getContent()) return;
  CGeometry* g = doc->getGeometry();
  if (!g) return;
  PortSaver saved;
  SetPort(m_Image->GetMacGWorld());
  const PPx::CFString text = Decimal(m_PageNo);
  const bool dir = doc->getStandardDirection();
  const int pw = g->m_PageWidth;
  const bool centerfold = IsCenterfold();
  const int sw = centerfold ? g->m_BookWidth : pw;
  const bool leftPage = (m_PageNo % 2 == 1) == dir;
  // Placed within one page even for a centerfold; the branches below carry the result over to the
  // spread.
  const auto [w, a, d, x, y] = PlaceLabel(settings, text, pw, leftPage, g->m_PageHeight);
  if (!centerfold) {
    DrawLabel(settings, text, x, y, w, a, d);
  } else if (leftPage) {
    // Each half of the spread gets its number, the second mirrored. With pages 600 wide and a text
    // 20 wide set "outside", a left page draws its own at 8 and its neighbour's at 1200 - 8 - 20 =
    // 1172. A right page has x 572 and reaches the same two places: 600 - 572 - 20 = 8 and 572 +
    // 600 = 1172.
    DrawLabel(settings, text, x, y, w, a, d);
    DrawLabel(settings, Decimal(dir ? m_PageNo + 1 : m_PageNo - 1), sw - x - w, y, w, a, d);
  } else {
    DrawLabel(settings, Decimal(dir ? m_PageNo - 1 : m_PageNo + 1), pw - x - w, y, w, a, d);
    DrawLabel(settings, text, x + pw, y, w, a, d);
  }
  RGBForeColor(RGBColor{0, 0, 0});
}

void CPage::DrawPageFileName() {
  CFlipdoc* doc = AsFlipdoc(m_Flipdoc);
  if (!doc || !m_Content || !m_Image || !m_Image->Canvas() || !m_Image->GetMacGWorld()->surface)
    return;
  if (m_PageNo < 1 || m_PageNo > doc->getNumPages() - 2) return;
  CTextType* settings = &doc->getBookAttribute()->m_FileNameText;
  if (!settings->getContent()) return;
  auto* content = dynamic_cast<CContent*>(m_Content);
  CContentUrl* contentUrl = content ? content->GetContentUrl() : nullptr;
  if (!contentUrl) return;
  std::u16string url = contentUrl->GetUrl().GetUnits();
  // A content whose address is the word "empty", in upper or lower case, gets no label.
  if (AsciiLower(url) == u"empty") return;
  CGeometry* g = doc->getGeometry();
  if (!g) return;
  std::u16string name = url;
  // "img/Cover.final.jpg" becomes "Cover.final.jpg", and "Cover.final" when the extension is not
  // wanted, as only the last dot counts.
  if (auto slash = name.rfind(u'/'); slash != std::u16string::npos) name = name.substr(slash + 1);
  if (!settings->getExtension())
    if (auto dot = name.rfind(u'.'); dot != std::u16string::npos) name = name.substr(0, dot);
  const PPx::CFString text{name};
  PortSaver saved;
  SetPort(m_Image->GetMacGWorld());
  const bool leftPage = (m_PageNo % 2 == 1) == doc->getStandardDirection();
  // A spread has one file and so one label, placed over its whole width, unlike the page numbers.
  const int sw = IsCenterfold() ? g->m_BookWidth : g->m_PageWidth;
  const LabelPlace at = PlaceLabel(settings, text, sw, leftPage, g->m_PageHeight);
  DrawLabel(settings, text, at.x, at.y, at.w, at.a, at.d);
  RGBForeColor(RGBColor{0, 0, 0});
}
