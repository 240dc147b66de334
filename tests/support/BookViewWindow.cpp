/*
 * Puts a book view into a real GTK window and turns the event loop by hand, so that layout, flips
 * and page loads go forward only while a test waits. Each turn also runs the calls queued for the
 * main thread. The constructor waits for the window's size before it creates the view, and the
 * view has to be gone before the animator and the books it shows.
 */
#include "tests/support/BookViewWindow.h"

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Application.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/pages/App.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace lt::test {

namespace {
// Windows alive at once share one registration of the image page type: the
// first registers it, the last deletes it.
int s_Live = 0;
}  // namespace

BookViewWindow::BookViewWindow(CCustomFlipview* v, int width, int height, bool withAnimator)
    : m_Folder(MakeTempDir("bookview")) {
  if (s_Live++ == 0) {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
  }
  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, width, height);
  gtk_window_move(window, 0, 0);
  GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
  gtk_widget_show_all(GTK_WIDGET(window));
  // GTK gives out sizes only as the loop turns, and the view below is created at exactly this
  // size. The result is not checked: after the deadline construction goes on regardless.
  TurnUntil([&] {
    return gtk_widget_get_allocated_width(root) == width &&
           gtk_widget_get_allocated_height(root) == height;
  });
  if (withAnimator) animator = new CFlipAnimator;
  view = v ? v : new CCustomFlipview;
  view->AttachToWindow(window);
  if (animator) animator->SetStageCtrl(view);
  view->CreateCtrl(animator, CGRectMake(0, 0, width, height));
  TurnUntil([&] { return gtk_widget_get_realized(view->GetSysView()); });
}

BookViewWindow::~BookViewWindow() {
  delete view;
  delete animator;
  books.clear();
  gtk_widget_destroy(GTK_WIDGET(window));
  // Lets events and calls left over from the teardown run while the image page type is still
  // registered.
  Turn(5);
  if (--s_Live == 0) UnRegisterPageFactory();
}

void BookViewWindow::Turn(int times) {
  for (int i = 0; i < times; ++i) {
    lt::event::RunLoopTurn(2);
    CApplication::RunPendingCalls();
  }
}

bool BookViewWindow::Settle() {
  return TurnUntil([&] {
    // A picture change may still be pending when no flip runs and the animator sleeps, so it is
    // waited for as well.
    return !view->IsFlipping() && (!animator || animator->Suspended()) &&
           !view->ImageChangePending();
  });
}

bool BookViewWindow::SettleLoads(std::chrono::milliseconds deadline) {
  // One idle look is not enough, since a load may lie between leaving the queue and showing as a
  // step of the thread. Work seen at 300 ms restarts the count, so success comes no earlier than
  // 800 ms.
  constexpr std::chrono::milliseconds kQuiet{500};
  CApp* app = CApp::getApp();
  CLoadScheduler* scheduler = app ? app->getLoadScheduler() : nullptr;
  // Without an application or scheduler there is nothing to wait for.
  if (!scheduler) return true;
  using Clock = std::chrono::steady_clock;
  Clock::time_point idleSince = Clock::now();
  return TurnUntil(
      [&] {
        // The answer is copied while the lock is held, so the queue is not touched after Unlock.
        const bool queued = !scheduler->getQueue().Lock()->IsEmpty();
        scheduler->getQueue().Unlock();
        const CLoadThread* thread = scheduler->getLoadThread();
        const Clock::time_point now = Clock::now();
        if (queued || (thread && thread->getCurrentStep() != 0)) idleSince = now;
        return now - idleSince >= kQuiet;
      },
      deadline);
}

CCustomOpf* BookViewWindow::MakeBook(int pages, int pictureW, int pictureH) {
  // The running number gives each book its own name in the shared folder: b0, b1 and so on.
  return books.emplace_back(m_Folder, "b" + std::to_string(m_Made++), pages, pictureW, pictureH)
      .book;
}

void BookViewWindow::Open(CCustomOpf* book) {
  view->SetOpf(book);
  // Only books made by MakeBook are in this list; one from elsewhere is attached but not
  // announced.
  for (ImageBook& b : books)
    if (b.book == book) b.Announce();
}

CCustomOpf* BookViewWindow::Open(int pages) {
  CCustomOpf* book = MakeBook(pages);
  Open(book);
  return book;
}

}  // namespace lt::test
