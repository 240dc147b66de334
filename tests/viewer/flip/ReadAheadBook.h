// A book of pages that load at once, and a book view without a window that
// carries only what the read-ahead needs (its cache owner, the open book, the
// page numbers, the flip observer and the prestreamer), for the prestreamer's
// tests and benchmark. The application object (CApp) must exist first.
#pragma once
#include <string>

#include "platform/threads/Thread.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/Prestreamer.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pages/PluginPageWidget.h"

namespace lt::test {

// A page whose load always succeeds at once, on the loading thread.
class InstantWidget : public CPluginPageWidget {
 public:
  explicit InstantWidget(CObject* page) : CPluginPageWidget(page, 0) {}
  ELoadStatus ThreadedLoad(ILoadThread*) override { return eLoadLoaded; }
};

class InstantPageType : public CPluginPageFactory {
 public:
  CPageWidget* CreateWidget(CObject* page, int, int, int) override {
    return new InstantWidget(page);
  }
};

// count one-page contents of the instant page type, laid out for a view.
class InstantBook {
 public:
  explicit InstantBook(int count, int width = 760, int height = 400) {
    book = new CCustomOpf;
    book->Hold();
    doc = book->getFlipdoc();
    for (int i = 0; i < count; ++i) {
      const std::string url = "p" + std::to_string(i) + ".x";
      auto* content = new CContentUrl("", "/book/", PPx::CFString(url.c_str()), "", "", &type);
      content->Attribute()->setBackground(RGBColor{65535, 65535, 65535});
      book->getRootContent()->AddContent(content, false);
      content->_Release();
    }
    doc->ComputeGeometry(doc->getGeometry(), Point{}, width, height);
    doc->ComputePageIndex();
    doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  }
  ~InstantBook() { book->Release(); }
  InstantBook(const InstantBook&) = delete;
  InstantBook& operator=(const InstantBook&) = delete;

  // Pages whose image is made now.
  int ImagesHeld() const {
    int n = 0;
    for (int p = 0; p < doc->getNumPages(); ++p)
      if (CPage* page = doc->GetPage(p); page && page->getImage()) ++n;
    return n;
  }

  InstantPageType type;
  CCustomOpf* book;
  CFlipdoc* doc;
};

// The book view as the read-ahead sees it, without a window: the spread
// left/right after a landing on landingSide.
class ReadAheadView : public CCustomFlipview {
 public:
  explicit ReadAheadView(CCustomOpf* opf) {
    m_CacheOwner = CApp::getApp()->RegisterCacheOwner();
    m_Opf = opf;
    m_Opf->Hold();
    m_NumberOfPages = opf->getFlipdoc()->getNumPages();
    m_Observer = new CFlipObserver(this);
    m_Prestreamer = new CPrestreamer(this);
  }
  void Land(int left, int right, ESide landingSide) {
    m_LPageNo = m_LShownPageNo = left;
    m_RPageNo = m_RShownPageNo = right;
    m_Observer->setLandingSide(landingSide);
  }
  void SetDirection(bool standard) { m_bStandardDirection = standard; }
};

// Runs idle ticks as the application gives them, each followed by the
// loading thread's turn, until the read-ahead has nothing left to do.
// afterTick is called after every tick; returns the number of ticks.
template <typename F>
int RunIdle(CApp& app, int maxTicks, F afterTick) {
  CLoadThread* thread = app.getLoadScheduler()->getLoadThread();
  int quiet = 0, ticks = 0;
  while (ticks < maxTicks && quiet < 3) {
    const int before = app.getLoadScheduler()->getQueue().GetCount();
    app.getIdlingServer()->Dispatcher(nullptr, true);
    lt::test::WaitUntil([&] { return thread->Suspended(); }, lt::test::kWaitDeadline,
                        lt::test::ThreadTurn);
    ++ticks;
    afterTick();
    const bool busy = before > 0 || app.getLoadScheduler()->getQueue().GetCount() > 0;
    quiet = busy ? 0 : quiet + 1;
  }
  return ticks;
}

}  // namespace lt::test
