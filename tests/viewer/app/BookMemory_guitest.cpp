// Memory around repeated book opens: a book window, with its view, page
// images and flip buffers, goes with its close or with the application
// object; N open/close cycles leave the heap where one left it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

using lt::test::PumpAppUntil;

void Drain() {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (lt::event::RunLoopTurn(20) && g_get_monotonic_time() < end) {
  }
}

// Bytes the allocator has handed out and not had back.
std::size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

int BookWindowCount() {
  int n = 0;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (CMainframe::FromWindow(GTK_WINDOW(l->data))) ++n;
  g_list_free(tops);
  return n;
}

class BookMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    book = lt::test::MakeTempDir("books") + "/Pictures.opz";
    lt::test::WriteImageBookArchive(book, "Pictures", 12, 600, 800);
  }

  // Opens the book in w and waits until its opening turn has landed.
  void OpenAndSettle(CMainframe* w) {
    w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == book; }));
    ASSERT_TRUE(PumpAppUntil([w] {
      CCustomFlipview* view = w->GetFlipView();
      return view && !w->IsTimerInstalled() && !view->IsFlipping() && view->getLeftPageNo() == 1;
    }));
    Drain();
  }

  std::string book;
};

// Each cycle a fresh application object and book window: the book is closed
// and the application object goes with its window still open (as a program
// ended without the quit request, or a print job run by a benchmark).
TEST_F(BookMemoryTest, ApplicationObjectTakesItsWindowsAlong) {
  constexpr int kCycles = 4;
  std::size_t afterFirst = 0;
  for (int i = 0; i < kCycles; ++i) {
    auto app = std::make_unique<DocumentApp>();
    CMainframe* w = app->DoNewCommand()->GetMainframe();
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(w));
    w->CloseBook(true);
    app.reset();
    Drain();
    EXPECT_EQ(BookWindowCount(), 0) << "cycle " << i;
    if (i == 0) afterFirst = HeapInUse();
  }
  // A book window of this size holds some 50 MB; the bound leaves room for
  // caches the toolkit fills once.
  EXPECT_LT(HeapInUse(), afterFirst + (24u << 20));
}

// One application object, as the running viewer: a second window opens the
// book and is closed by its close request, again and again.
TEST_F(BookMemoryTest, ClosedBookWindowsLeaveNothing) {
  constexpr int kCycles = 4;
  auto app = std::make_unique<DocumentApp>();
  MyDocument* keep = app->DoNewCommand();
  std::size_t afterFirst = 0;
  for (int i = 0; i < kCycles; ++i) {
    CMainframe* w = app->DoNewCommand()->GetMainframe();
    ASSERT_NO_FATAL_FAILURE(OpenAndSettle(w));
    w->DoWindowClose();
    ASSERT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 1; }));
    Drain();
    if (i == 0) afterFirst = HeapInUse();
  }
  EXPECT_LT(HeapInUse(), afterFirst + (24u << 20));
  keep->CloseDocument();
  app.reset();
}

}  // namespace
