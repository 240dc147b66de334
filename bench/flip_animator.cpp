// Page turns with the flip animator at 1024x768 and 1920x1080.
// Off screen: the frames per second the animator can compose (restore, warp,
// shadows, spine, copy to the view) for a click flip and for a drag (the held
// page moved every frame), against the baseline of copying one whole frame.
// In a real book window (run under Xvfb with a screen of at least 1920x1080):
// the frames per second a click flip and a drag actually show, and the time
// from a mouse move to the window drawing the frame that shows it, with the
// mouse moving every 8 ms.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "tests/support/FakeFlipHost.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Application.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

// Measures the flip animator in two settings. Off screen, OffscreenBook pairs an animator on a
// hand-set clock with a fake host, and the benchmark loops ask for each frame themselves. In a
// window, WindowBook turns the real event loop: FlushCanvas notes a frame handed over, the frame
// clock's after-paint signal notes it drawn, and the drag benchmark times mouse moves across these
// two callbacks. The window benchmarks must pass HaveDisplay before they build a CApp and then a
// WindowBook.
double Now() { return double(g_get_monotonic_time()) / 1e6; }

// ------------------------------------------------------------ off screen

class ManualClockAnimator : public CFlipAnimator {
 public:
  std::int64_t now = 1000;

 protected:
  // Time stands still between frames unless the benchmark moves it, so a flip's progress does not
  // depend on how fast the machine composes.
  std::int64_t FrameClock() override { return now; }
};

struct OffscreenBook {
  OffscreenBook(int width, int height)
      : host(width, height, width * 41 / 100, height * 80 / 100, height * 90 / 100, &animator) {
    animator.SetHost(&host);
    animator.ReSize();
    CFlipGL* gl = host.gl.get();
    gl->LockBackBuffer(0);
    gl->BeginDrawing();
    gl->Clear();
    gl->EndDrawing();
    gl->Display();
    gl->ReleaseBackBuffer();
  }
  ~OffscreenBook() { animator.ReleaseAllFlips(); }
  // Queues a flip with its two faces set and activates it at once on the calling thread, so the
  // next paint already has a page to draw.
  void Lift(bool held) {
    CFlip* flip = animator.NewFlip(held, eFlipToLeft, 0, 400);
    host.Face(flip->getLeftFace(), 2, true);
    host.Face(flip->getRightFace(), 3, true);
    animator.EnqueueNewActor(flip);
    animator.ActivateNewActorsIfAny();
  }
  // Must stay declared before host: host's initialiser takes its address, and members are
  // destroyed in reverse order, so host goes first.
  ManualClockAnimator animator;
  lt::test::FakeFlipHost host;
};

void BM_OffscreenClickFlip(benchmark::State& state) {
  OffscreenBook book(int(state.range(0)), int(state.range(1)));
  book.Lift(false);
  for (auto _ : state) {
    book.animator.now += 10;  // one display frame at 60 Hz
    // False means the flip has run out. It is then ended and a new one lifted inside the timed
    // loop, so each iteration still paints one frame and the restarts count in the result.
    if (!book.animator.FrameAdvanced()) {
      book.animator.PaintEnd(&book.animator);
      book.host.log.clear();
      book.Lift(false);
    }
    book.animator.paintFrameChanged();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OffscreenDrag(benchmark::State& state) {
  OffscreenBook book(int(state.range(0)), int(state.range(1)));
  book.Lift(true);
  const int range = book.animator.getRange();
  int x = range - 20, step = -range / 50;
  for (auto _ : state) {
    x += step;
    // Both assignments belong to the if. The overshoot is undone and one step taken back: with
    // range 1000 the step is -20, so after 20 comes 0, the step turns to 20 and x becomes 40.
    if (x < 20 || x > range - 20) step = -step, x += 2 * step;
    book.animator.MoveFlipsTo(x);
    book.animator.paintFrameChanged();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Baseline: one back buffer copied whole into the other.
void BM_FullFrameCopy(benchmark::State& state) {
  OffscreenBook book(int(state.range(0)), int(state.range(1)));
  CImage* from = book.host.gl->getBackBuffer(0);
  CImage* to = book.host.gl->getBackBuffer(1);
  Rect b;
  from->GetBounds(b);
  // The stride includes row padding, so one memcpy covers all rows; this needs both buffers to
  // have the same stride and height.
  size_t bytes =
      size_t(cairo_image_surface_get_stride(from->GetMacGWorld()->surface)) * size_t(b.bottom);
  for (auto _ : state) {
    std::memcpy(to->ScanLine(0), from->ScanLine(0), bytes);
    // Makes the compiler treat the copied bytes as used, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// ------------------------------------------------------------ in a window

// A book view that notes the frames handed to the screen.
class CountingFlipview : public CCustomFlipview {
 public:
  void FlushCanvas(CCanvas* canvas, const Rect& area) override {
    // A frame shown with the flip window flushes that window too.
    if (canvas == GetViewCanvas()) {
      ++flushes;
      // Runs before the base class hands the frame over, so the listener has sorted its moves
      // before the paint that follows.
      if (onFlush) onFlush();
    }
    CCustomFlipview::FlushCanvas(canvas, area);
  }
  int flushes = 0;
  std::function<void()> onFlush;
};

struct WindowBook {
  WindowBook(int width, int height) : folder(lt::test::MakeTempDir("bench-flip")) {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, width, height);
    gtk_widget_show_all(GTK_WIDGET(window));
    GtkWidget* root = lt::gfx::GetWindowRootWidget(window);
    // The window gets its size only while events run, and the view is created for exactly this
    // width.
    lt::test::WaitUntil([&] { return gtk_widget_get_allocated_width(root) == width; },
                        lt::test::kWaitDeadline, [] { Turn(2); });
    animator = new CFlipAnimator;
    view = new CountingFlipview;
    view->AttachToWindow(window);
    animator->SetStageCtrl(view);
    view->CreateCtrl(animator, CGRectMake(0, 0, width, height));
    // The window's paints: the frame handed over before is on the screen.
    clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    // The clock exists only once the window is realized, hence after gtk_widget_show_all. The
    // handler keeps a raw pointer to this object, so the destructor has to disconnect it.
    paintHandler =
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                           auto* b = static_cast<WindowBook*>(self);
                           ++b->draws;
                           if (b->onDraw) b->onDraw();
                         }),
                         this);
    book = std::make_unique<lt::test::ImageBook>(folder, "b", 60, width / 3, height * 2 / 3);
    view->SetOpf(book->book);
    book->Announce();
    view->ResetToPage(1);
    for (int i = 0; i < 200; ++i) Turn(2);  // the first pictures load
  }
  // The order matters: the flip ends first, the handler goes while the window still owns its
  // clock, the view lets go of the book before the book is freed, and the view is deleted before
  // the animator it was given.
  ~WindowBook() {
    Settle();
    g_signal_handler_disconnect(clock, paintHandler);
    view->SetOpf(nullptr);
    delete view;
    delete animator;
    book.reset();
    gtk_widget_destroy(GTK_WIDGET(window));
    for (int i = 0; i < 5; ++i) Turn(2);
    UnRegisterPageFactory();
  }
  // Every wait here goes through this, since both the window's events and the calls queued for the
  // application must run for a flip to proceed.
  static void Turn(int waitMs) {
    lt::event::RunLoopTurn(waitMs);
    CApplication::RunPendingCalls();
  }
  void Settle() {
    lt::test::WaitUntil([&] { return !view->IsFlipping() && animator->Suspended(); },
                        lt::test::kWaitDeadline, [] { Turn(2); });
  }
  // Reads the first flip's position under the list lock and returns a copy; -1 means no flip,
  // which matches no posted move, as those stay at 40 or more.
  int HeldPosition() {
    CFlipList* list = animator->LockLists();
    int p = list->GetCount() > 0 ? list->Get(0)->getPosition() : -1;
    animator->UnlockLists();
    return p;
  }

  std::string folder;
  GtkWindow* window = nullptr;
  CFlipAnimator* animator = nullptr;
  CountingFlipview* view = nullptr;
  std::unique_ptr<lt::test::ImageBook> book;
  GdkFrameClock* clock = nullptr;
  gulong paintHandler = 0;
  int draws = 0;
  std::function<void()> onDraw;
};

bool HaveDisplay(benchmark::State& state, int width, int height) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return false;
  }
  GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  // Zeroed, so that a missing monitor fails the size test and the benchmark is skipped.
  GdkRectangle screen{};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  if (screen.width < width || screen.height < height) {
    state.SkipWithError("screen smaller than the window");
    return false;
  }
  return true;
}

void BM_WindowClickFlip(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!HaveDisplay(state, width, height)) return;
  CApp app;
  WindowBook w(width, height);
  int frames = 0, draws = 0;
  double seconds = 0;
  bool forward = true;
  for (auto _ : state) {
    int f0 = w.view->flushes, d0 = w.draws;
    double t0 = Now();
    // Turns forward and back by turns, so the book never runs out: from pages 2 and 3 it asks for
    // 5, and from 4 and 5 it asks for 2 again.
    int target = forward ? w.view->getRPageNo() + 2 : w.view->getLPageNo() - 2;
    w.view->FlipToPage(target, -1, false, false);
    w.Settle();
    seconds += Now() - t0;
    frames += w.view->flushes - f0;
    draws += w.draws - d0;
    forward = !forward;
  }
  // Divided by wall time from Now(), because a kIsRate counter divides by processor time here,
  // which leaves out the waiting.
  state.counters["frames/s"] = frames / seconds;
  state.counters["drawn/s"] = draws / seconds;
  state.counters["s/turn"] = seconds / double(state.iterations());
}

// The mouse moves every 8 ms (a 125 Hz mouse) while a page is held.
void BM_WindowDrag(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!HaveDisplay(state, width, height)) return;
  CApp app;
  WindowBook w(width, height);
  w.view->FlipToPage(w.view->getRPageNo() + 2, -1, true, false);
  // The held flip must be in the list and the animator at rest before timing starts, so that
  // lifting the page is not counted.
  lt::test::WaitUntil([&] { return w.HeldPosition() >= 0 && w.animator->Suspended(); },
                      lt::test::kWaitDeadline, [] { WindowBook::Turn(2); });
  const CCustomFlipview::Geometry& g = w.view->getGeometry();
  const int range = w.animator->getRange();

  struct Move {
    double posted;
    int x;
  };
  // A move waits in pending until a frame shows its position, then in composed until the window
  // has painted.
  std::deque<Move> pending, composed;
  std::vector<double> latency;
  w.view->onFlush = [&] {
    int p = w.HeldPosition();
    // Moves are recognised by position alone: the mouse is posted at g.book.left + x, so the flip
    // has to report exactly x.
    auto it = std::find_if(pending.begin(), pending.end(), [&](const Move& m) { return m.x == p; });
    if (it == pending.end()) return;
    // Takes the match and all older moves, which this frame has overtaken: with 500, 490 and 480
    // pending, a frame at 490 moves the first two and leaves 480.
    ++it;
    composed.insert(composed.end(), pending.begin(), it);
    pending.erase(pending.begin(), it);
  };
  w.onDraw = [&] {
    double now = Now();
    for (const Move& m : composed) latency.push_back(now - m.posted);
    composed.clear();
  };
  // With range 1600 the step is -13, so a crossing takes about 117 moves, or roughly a second; the
  // minimum of 3 keeps small ranges moving.
  int x = range - 40, step = -std::max(3, range / 120);
  int f0 = w.view->flushes, d0 = w.draws;
  double t0 = Now();
  for (auto _ : state) {
    x += step;
    if (x < 40 || x > range - 40) step = -step, x += 2 * step;
    // Noted before the command is posted, so the latency includes the posting and no frame can
    // show a move not yet listed.
    pending.push_back({Now(), x});
    w.animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, g.book.left + x,
                                       g.pageBottom - 50);
    w.animator->Resume();
    double until = Now() + 0.008;
    while (Now() < until) WindowBook::Turn(1);
  }
  double seconds = Now() - t0;
  state.counters["frames/s"] = (w.view->flushes - f0) / seconds;
  state.counters["drawn/s"] = (w.draws - d0) / seconds;
  std::sort(latency.begin(), latency.end());
  if (!latency.empty()) {
    double sum = 0;
    for (double l : latency) sum += l;
    state.counters["latency_ms_mean"] = 1000 * sum / double(latency.size());
    // The index stays below the size: 250 samples give 237, a single one gives 0.
    state.counters["latency_ms_p95"] = 1000 * latency[latency.size() * 95 / 100];
    state.counters["moves_shown"] = double(latency.size());
  }
  // The callbacks refer to locals declared after w, which are gone when w's destructor settles and
  // may still flush and draw.
  w.view->onFlush = nullptr;
  w.onDraw = nullptr;
  // Let go so that the run ends.
  w.animator->PostInteractiveCommand(CFlipAnimator::kCmdSeparate, 0, 400);
  // Without the release the page would stay held, and Settle in the destructor would wait for its
  // deadline.
  w.animator->Resume();
}

#define SIZES Args({1024, 768})->Args({1920, 1080})
BENCHMARK(BM_FullFrameCopy)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffscreenClickFlip)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffscreenDrag)->SIZES->Unit(benchmark::kMicrosecond);
// The count is fixed because the automatic one goes by processor time, of which a mostly waiting
// loop uses little; it would run far too long.
BENCHMARK(BM_WindowClickFlip)->SIZES->Iterations(6)->Unit(benchmark::kMillisecond);
// 250 moves of 8 ms make a run of about two seconds.
BENCHMARK(BM_WindowDrag)->SIZES->Iterations(250)->Unit(benchmark::kMillisecond);

}  // namespace
