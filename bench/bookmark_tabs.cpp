// A full redraw of the open book (DisplayBook: the static book into the back
// buffer, then onto the view's canvas) with 40 bookmark tabs (round, 3-D,
// gradient) on its edges, against the same redraw of the same book without
// bookmarks. Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/tools/Bookmark.h"

namespace {

constexpr int kPages = 100;
// Also the divisor that spaces the marks over the book, so changing it moves them as well as
// changing their number.
constexpr int kTabs = 40;

// The window, view and book behind one run. The page count, page size and tab style are the same
// whatever tabs is, so two scenes differ only in how many pages carry a mark.
struct Scene {
  explicit Scene(int tabs) {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
    BookEdgesInitialization();
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 1000, 640);
    gtk_widget_show_all(GTK_WIDGET(window));
    GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
    // Showing the window only asks for its size; the allocation arrives through the event loop, so
    // the loop is turned here until the root is 1000 wide, matching the view created below.
    lt::test::WaitUntil([&] { return gtk_widget_get_allocated_width(root) == 1000; },
                        lt::test::kWaitDeadline, [] { lt::event::RunLoopTurn(2); });
    view = new CCustomFlipview;
    view->AttachToWindow(window);
    view->CreateCtrl(nullptr, CGRectMake(0, 0, 1000, 640));
    folder = lt::test::MakeTempDir("bench-tabs");
    book = std::make_unique<lt::test::ImageBook>(folder, "tabs", kPages, 300, 400);
    view->SetOpf(book->book);
    book->Announce();
    CBookmarkItem* style = view->GetFlipdoc()->getBookAttribute()->m_pBookmarkStyle;
    style->setShape(0);
    style->set3dEffect(true);
    style->setGradEffect(true);
    for (int i = 0; i < tabs; ++i) {
      // Integer division spreads the marks 2 or 3 pages apart: i = 0, 1, 2, 3 give 1, 3, 5, 8, and
      // i = 39 gives 1 + 3822 / 40 = 96, still inside the book.
      IContent* content = view->GetFlipdoc()->GetContent(1 + i * (kPages - 2) / kTabs);
      auto* mark = new CPageBookmark();
      mark->setText(PPx::CFString::FromUtf8("Bookmark " + std::to_string(i)));
      // Red climbs with i and must fit 16 bits: at i = 39 it is 0x3000 + 0xC300 = 0xF300, while i
      // = 42 would wrap.
      mark->setColor(RGBColor{static_cast<unsigned short>(0x3000 + i * 0x500), 0x8000, 0xC000});
      content->Attribute()->setBookmark(mark);
    }
    // Tabs on both edges.
    view->ResetToPage(kPages / 2);
    view->DrawBookmark();
  }
  ~Scene() {
    // The view lets go of the book while both still exist; only then are the view, the book and
    // the window destroyed, in that order.
    view->SetOpf(nullptr);
    delete view;
    book.reset();
    gtk_widget_destroy(GTK_WIDGET(window));
    // Handles events left over from the teardown before another scene is built.
    for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(2);
    IBookEdgeMaker::Set(nullptr);
    UnRegisterPageFactory();
  }

  GtkWindow* window = nullptr;
  CCustomFlipview* view = nullptr;
  std::string folder;
  std::unique_ptr<lt::test::ImageBook> book;
};

void Redraw(benchmark::State& state, int tabs) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  // Declared before the scene so that it outlives it.
  CApp app;
  Scene scene(tabs);
  // Building the scene stays outside the loop, so only the redraws are timed.
  for (auto _ : state) scene.view->DisplayBook();
  state.counters["tabs"] = tabs;
}

void BM_RedrawWith40Tabs(benchmark::State& state) { Redraw(state, kTabs); }
void BM_RedrawWithoutTabs(benchmark::State& state) { Redraw(state, 0); }

BENCHMARK(BM_RedrawWithoutTabs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawWith40Tabs)->Unit(benchmark::kMicrosecond);

}  // namespace
