/*
 * Connects the read-ahead walk to the real book, its pages and two caches. The load scheduler
 * calls PrestreamIdleHandler in idle time; that wraps the current book in a short-lived Pages
 * object and lets m_Walk take one step through it. ActivateIdleLoad resets the walk, so the next
 * idle call fetches new frontiers from the view's observer.
 */
#include "viewer/flip/Prestreamer.h"

#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"

namespace {

// Null while there is no application object, so each caller tests the result.
CLoadScheduler* Scheduler() {
  CApp* app = CApp::getApp();
  return app ? app->getLoadScheduler() : nullptr;
}

}  // namespace

// The walk's view of the open book and the two caches.
class CPrestreamer::Pages : public IReadAheadPages {
 public:
  Pages(CPrestreamer& owner, CFlipdoc* doc) : m_Owner(owner), m_Doc(doc) {}

  // The range is checked before the book is asked. The methods below that use a page don't test it
  // for null, so the walk must call this first for each number.
  bool PageExists(int n) override { return m_Owner.m_View->InPageRange(n) && Page(n); }
  bool PrimaryEnabled() override { return m_Owner.m_PrimaryCache->getEnabled(); }
  int PrimaryCapacity() override { return m_Owner.m_PrimaryCache->getCapacity(); }
  bool PrimaryHolds(int n) override { return m_Owner.m_PrimaryCache->Exists(Page(n)); }
  void PrimaryHold(int n) override {
    CPage* page = Page(n);
    CPageWidget* widget = nullptr;
    CPageImage* image = nullptr;
    // The hold is not released here; the page goes on to the cache with it. The two pointers only
    // receive results that are not needed.
    page->HoldBoth(widget, image, eUsageNormal, 0);
    m_Owner.m_PrimaryCache->Dispose(page);
  }
  bool WidgetLoaded(int n) override {
    // A page that has no widget yet counts as not loaded.
    CPageWidget* widget = Page(n)->getWidget();
    return widget && widget->getLoadStatus() == eLoadLoaded;
  }
  void LoadWidget(int n) override { Page(n)->LoadWhenPossible(); }
  bool SecondaryEnabled() override { return m_Owner.m_SecondaryCache->getEnabled(); }
  int SecondaryCapacity() override { return m_Owner.m_SecondaryCache->getCapacity(); }
  bool SecondaryHolds(int n) override { return m_Owner.m_SecondaryCache->Exists(Page(n)); }
  void SecondaryHold(int n) override {
    CPage* page = Page(n);
    page->HoldImage(eUsageNormal, 0);
    m_Owner.m_SecondaryCache->Dispose(page);
  }
  bool ImageLoaded(int n) override {
    CPageImage* image = Page(n)->getImage();
    return image && image->getLoadStatus() == eLoadLoaded;
  }
  // Holding the image queues its load; the hold itself is not kept.
  void LoadImage(int n) override {
    CPage* page = Page(n);
    page->HoldImage(eUsageNormal, 0);
    page->ReleaseImage();
  }
  bool Unloadable(int n) override { return (Page(n)->getFlags() & CPage::kUnloadable) != 0; }

 private:
  CPage* Page(int n) { return m_Doc->GetPage(n); }

  CPrestreamer& m_Owner;
  CFlipdoc* m_Doc;
};

CPrestreamer::CPrestreamer(CCustomFlipview* view)
    : m_View(view),
      m_PrimaryCache(new CCacheBoth(view ? view->getCacheOwner() : nullptr, kPrimaryCapacity)),
      m_SecondaryCache(
          new CCacheImage(view ? view->getCacheOwner() : nullptr, kSecondaryCapacity)) {
  m_PrimaryCache->setEnabled(true);
  m_SecondaryCache->setEnabled(true);
  if (CLoadScheduler* scheduler = Scheduler()) {
    IdleHandler handler;
    handler.object = this;
    // The scheduler calls through a CObject member pointer, so the cast is valid only because
    // handler.object is a CPrestreamer.
    handler.function = static_cast<void (CObject::*)(CObject*, unsigned char&)>(
        &CPrestreamer::PrestreamIdleHandler);
    m_IdleHandlerId = scheduler->RegisterIdleHandler(handler, 0);
  }
}

CPrestreamer::~CPrestreamer() {
  // Comes before the caches are deleted, so that no handler stays registered that would use them.
  if (CLoadScheduler* scheduler = Scheduler(); scheduler && m_IdleHandlerId)
    scheduler->UnregisterIdleHandler(m_IdleHandlerId);
  delete m_PrimaryCache;
  delete m_SecondaryCache;
}

void CPrestreamer::ActivateIdleLoad(unsigned char on) {
  if (CLoadScheduler* scheduler = Scheduler(); scheduler && m_IdleHandlerId)
    scheduler->ActivateIdleLoad(m_IdleHandlerId, on != 0);
  // Runs when switching off as well, and without a scheduler too.
  m_Walk.Restart();
}

void CPrestreamer::PrestreamIdleHandler(CObject*, unsigned char& worked) {
  worked = false;
  CFlipdoc* doc = m_View && m_View->getOpf() ? m_View->GetFlipdoc() : nullptr;
  if (!doc) return;
  // With no observer the walk starts from page 0 in steps of +1. The observer is asked only for a
  // fresh walk, because Step ignores the frontiers of one already started.
  int a = 0, b = 0, step = 1;
  if (!m_Walk.Started() && m_View->getObserver())
    m_View->getObserver()->PrestreamFrontiers(a, b, step);
  Pages pages(*this, doc);
  worked = m_Walk.Step(pages, a, b, step);
}

bool CPrestreamer::Enabled() const {
  return m_PrimaryCache->getEnabled() || m_SecondaryCache->getEnabled();
}

void CPrestreamer::ClearAllCache() {
  m_PrimaryCache->ReleaseItems();
  m_SecondaryCache->ReleaseItems();
}
