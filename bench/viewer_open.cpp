// Opening books in the viewer.
//  - Cold start: the viewer program started on the sample book, to the first
//    spread shown on the screen (the cover's colour, or its first pages' when
//    the opening turn is under way at the first paint, found in the window),
//    against the baseline of the same program started without a book, to
//    its window on the screen. Each start unpacks the book afresh.
//  - The same cold start against its floor, in turns: a minimal GTK program
//    (lt_minimal_cover) that opens a window and draws the same cover picture.
//    Reports the median of each and their ratio, and for reference the
//    minimal program's median with GDK's GL probe off, as the viewer runs,
//    and the processor time and page faults each had used by its cover.
//  - A 50 MB book opened in a book window, from the open request to the
//    first spread with its final page images, against the baseline of
//    unpacking the same archive alone.
// Needs a display (run under Xvfb); each start gets a private session bus.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildSpawn.h"
#include "platform/events/EventQueue.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/DocumentMain.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace fs = std::filesystem;

namespace {

using lt::bench::Spawn;
using lt::bench::StartBus;
using lt::bench::Stop;

struct Colour {
  int r, g, b;
};

// The largest share of the screen's right half near one of the colours,
// sampled on three rows across the middle, where the book's right page lies
// in both programs. Reading three rows from the X server takes far less than
// reading the whole half, so the poll sees a picture that shows briefly.
double RightHalfNear(std::initializer_list<Colour> colours) {
  GdkWindow* root = gdk_get_default_root_window();
  int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  std::vector<int> near(colours.size());
  int total = 0;
  for (int y : {h * 2 / 5, h / 2, h * 3 / 5}) {
    GdkPixbuf* row = gdk_pixbuf_get_from_window(root, w / 2, y, w - w / 2, 1);
    if (!row) continue;
    int n = gdk_pixbuf_get_n_channels(row), rw = gdk_pixbuf_get_width(row);
    const guchar* px = gdk_pixbuf_get_pixels(row);
    for (int x = 0; x < rw; x += 4) {
      const guchar* p = px + x * n;
      ++total;
      int i = 0;
      for (const Colour& c : colours) {
        if (std::abs(p[0] - c.r) < 18 && std::abs(p[1] - c.g) < 18 && std::abs(p[2] - c.b) < 18)
          ++near[i];
        ++i;
      }
    }
    g_object_unref(row);
  }
  const int most = near.empty() ? 0 : *std::max_element(near.begin(), near.end());
  return total ? double(most) / total : 0;
}

bool WindowOf(pid_t pid) {
  std::string cmd = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                    " --name 'Leafturner' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return !out.empty();
}

template <class Done>
bool Poll(Done done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// $LT_BENCH_VIEWER names another build of the viewer to measure (one built
// from an earlier commit, for a comparison under the same machine load).
const std::string& Viewer() {
  static const std::string path = [] {
    const char* other = std::getenv("LT_BENCH_VIEWER");
    return other && *other ? std::string(other) : std::string(LT_BINARY_DIR) + "/leafturner";
  }();
  return path;
}
const std::string& SampleBook() {
  static const std::string path = std::string(LT_BINARY_DIR) + "/resources/sample/Sample.opz";
  return path;
}

// The sample's cover is dark red, its first two pages blue and green. A start
// slowed by the machine's load may paint the book first when its opening turn
// is already under way: the cover then never shows alone, and the book counts
// as shown at its first frame showing the cover or those pages.
constexpr Colour kCover{140, 26, 31};
constexpr Colour kFirstPages[] = {{33, 89, 153}, {38, 128, 77}};
bool CoverShown() { return RightHalfNear({kCover, kFirstPages[0], kFirstPages[1]}) > 0.08; }
bool ScreenClear() { return RightHalfNear({kCover, kFirstPages[0], kFirstPages[1]}) < 0.01; }

// The processor time a process has used (user and system, milliseconds) and
// its minor page faults so far; zeros when it cannot be read.
struct Work {
  double cpuMs = 0;
  double faults = 0;
};

Work WorkOf(pid_t pid) {
  Work work;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces, in brackets.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return work;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
  // From the state (field 3): minflt is field 10, utime 14, stime 15.
  if (f.size() < 13) return work;
  const double tick = double(sysconf(_SC_CLK_TCK));
  work.faults = std::stod(f[7]);
  work.cpuMs = (std::stod(f[11]) + std::stod(f[12])) * 1000.0 / tick;
  return work;
}

// Milliseconds from starting argv until the cover shows; then the program is
// stopped and the screen has cleared. Negative when nothing showed in time.
// work, when given, receives what the program had used when the cover showed.
double TimedStart(const std::vector<std::string>& argv, Work* work = nullptr) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = Spawn(argv);
  bool ok = pid > 0 && Poll(CoverShown, 30);
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (work) *work = WorkOf(pid);
  Stop(pid);
  Poll(ScreenClear, 5);
  return ok ? ms : -1;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ColdStart(benchmark::State& state, bool withBook) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  pid_t bus = StartBus();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(OpzWorkFolder());
    state.ResumeTiming();
    std::vector<std::string> argv{Viewer()};
    if (withBook) argv.push_back(SampleBook());
    pid_t pid = Spawn(argv);
    bool shown = withBook ? Poll(CoverShown, 30) : Poll([pid] { return WindowOf(pid); }, 30);
    state.PauseTiming();
    Stop(pid);
    if (!shown) state.SkipWithError("nothing shown in time");
    Poll(ScreenClear, 5);
    state.ResumeTiming();
  }
  Stop(bus);
}

void BM_ColdStartToWindow(benchmark::State& state) { ColdStart(state, false); }
void BM_ColdStartToFirstSpread(benchmark::State& state) { ColdStart(state, true); }

// The viewer's cold start to its cover and the minimal program's start to the
// same picture, taken in turns so that both meet the same machine load.
void BM_ColdStartCoverAgainstFloor(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  const std::string floorProgram = std::string(LT_BINARY_DIR) + "/bench/lt_minimal_cover";
  // The cover picture, unpacked from the sample book once.
  const std::string pictures = lt::test::MakeTempDir("bench-cover");
  ExtractBook extractor;
  extractor.DoExtract(PPx::CFString::FromUtf8(SampleBook()), PPx::CFString::FromUtf8(pictures));
  const std::string cover = pictures + "/Sample/images/p0.jpg";
  if (!fs::exists(cover) || !fs::exists(floorProgram)) {
    state.SkipWithError("no cover picture or no minimal program");
    return;
  }
  pid_t bus = StartBus();
  std::vector<double> viewer, floor, floorNoGl;
  std::vector<double> viewerCpu, floorCpu, viewerFaults, floorFaults;
  for (auto _ : state) {
    fs::remove_all(OpzWorkFolder());
    Work vw, fw;
    double v = TimedStart({Viewer(), SampleBook()}, &vw);
    double f = TimedStart({floorProgram, cover}, &fw);
    setenv("GDK_GL", "disable", 1);
    double g = TimedStart({floorProgram, cover});
    unsetenv("GDK_GL");
    if (v < 0 || f < 0 || g < 0) {
      state.SkipWithError(v < 0 ? "the viewer showed no cover in time"
                                : "the minimal program showed no cover in time");
      break;
    }
    viewer.push_back(v);
    floor.push_back(f);
    floorNoGl.push_back(g);
    viewerCpu.push_back(vw.cpuMs);
    floorCpu.push_back(fw.cpuMs);
    viewerFaults.push_back(vw.faults);
    floorFaults.push_back(fw.faults);
  }
  Stop(bus);
  double mv = Median(viewer), mf = Median(floor);
  state.counters["viewer_ms"] = mv;
  state.counters["floor_ms"] = mf;
  state.counters["ratio"] = mf > 0 ? mv / mf : 0;
  state.counters["floor_nogl_ms"] = Median(floorNoGl);
  // The work done up to the cover, which a loaded machine stretches less than
  // the time: processor time and minor page faults of each program.
  const double vc = Median(viewerCpu), fc = Median(floorCpu);
  state.counters["viewer_cpu_ms"] = vc;
  state.counters["floor_cpu_ms"] = fc;
  state.counters["cpu_ratio"] = fc > 0 ? vc / fc : 0;
  state.counters["viewer_faults"] = Median(viewerFaults);
  state.counters["floor_faults"] = Median(floorFaults);
}

// ---- a 50 MB book in a book window ----

constexpr std::size_t kPadding = 50u << 20;

const std::string& BigBook() {
  static std::string path;
  if (path.empty()) {
    path = lt::test::MakeTempDir("bench-big") + "/Big.opz";
    lt::test::WriteImageBookArchive(path, "BigBook", 24, 600, 800, kPadding);
  }
  return path;
}

bool Loaded(CCustomFlipview* view, int pageNo) {
  if (!view->InPageRange(pageNo)) return true;
  CPage* page = view->GetPage(pageNo);
  return !page || (page->getImage() && page->getImage()->getLoadStatus() == eLoadLoaded);
}

void BM_UnpackToFirstSpread50MB(benchmark::State& state) {
  if (!gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display");
    return;
  }
  const std::string& book = BigBook();
  CPluginPageFactory::PageFactories.RemoveAll();
  ImageInitialization();
  DocumentApp app;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(OpzWorkFolder() + "BigBook");
    MyDocument* document = app.DoNewCommand();
    CMainframe* window = document->GetMainframe();
    for (int i = 0; i < 50; ++i) lt::event::RunLoopTurn(2);
    state.ResumeTiming();
    window->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
    CCustomFlipview* view = window->GetFlipView();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(window->GetCurrentBookUrl().GetUtf8() == book && Loaded(view, view->getLeftPageNo()) &&
             Loaded(view, view->getRightPageNo())) &&
           std::chrono::steady_clock::now() < end)
      lt::event::RunLoopTurn(1);
    state.PauseTiming();
    window->StopTimer();  // no turn to page 1 in the way of the close
    document->CloseDocument();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(book)));
}

// Baseline: unpacking the same archive alone.
void BM_UnpackOnly50MB(benchmark::State& state) {
  const std::string& book = BigBook();
  const std::string target = lt::test::MakeTempDir("bench-unpack");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target + "/BigBook");
    state.ResumeTiming();
    ExtractBook extractor;
    benchmark::DoNotOptimize(
        extractor.DoExtract(PPx::CFString::FromUtf8(book), PPx::CFString::FromUtf8(target)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(book)));
}

}  // namespace

BENCHMARK(BM_ColdStartToWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ColdStartToFirstSpread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ColdStartCoverAgainstFloor)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();
BENCHMARK(BM_UnpackOnly50MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_UnpackToFirstSpread50MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
