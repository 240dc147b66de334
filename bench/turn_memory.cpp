// The viewer's resident memory as pages are turned: the viewer program on a
// book, on a display and session bus of its own, turned with the Right and
// Left keys (xdotool) and then left to settle; its resident set (VmRSS) is
// read after each run of turns.
// BM_TurnSameSpreadsMemory turns a book of picture pages forward and back over
// the same 150 spreads: resident memory after 500 turns and after 3,000 (the
// goal: the second within 10 % of the first). BM_FastTurnMemory turns 400
// times at 10 and at 33 presses a second, each in a fresh viewer (the goal:
// the fast run within 10 % of the slow one).
// BM_MixedBookMemory does the same on a 400-page book of markup, picture, PDF
// and HTML pages, with a search, a zoom and a bookmark added and removed
// every 100 turns; it reads resident memory after 100, 500, 1,000, 2,000 and
// 3,000 turns. BM_MixedFastTurnMemory turns that book 400 times at 10 and at
// 33 presses a second.
// Keys pressed 20 a second come faster than pages turn: turns waiting beyond
// a few are dropped, so the presses count the turns asked for. An action
// that cannot be done where the book stands (a zoom or a bookmark on the
// cover) is counted in actions_failed and its windows closed.
// Figures on a loaded 8-core machine, the viewer with large blocks outside
// the heap: the mixed book 304.6 MB after 100 turns, 307.0 after 500, 299.0
// after 1,000, 299.8 after 2,000 and 293.4 after 3,000 (-4.4 % from 500 to
// 3,000; 20 of 90 actions failed); with each search stopped a few hits in,
// 294.9 after 500 and 301.2 after 3,000. 400 turns at 10 and at 33 a second
// 246.1 and 250.5 MB (+1.8 %), in a second run 239.2 and 257.5 MB (+7.6 %).
// Freeing the allocator's unused memory (malloc_trim, called from a debugger
// after 100 and 500 turns) gave back under 1 MB.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HtmlBook.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kPages = 1000;
constexpr int kMixedPages = 400;
constexpr int kSpreads = 150;
// The word every page of the mixed book holds, which its searches look for.
constexpr const char* kWord = "lantern";

// Resident memory of the process in MB; -1 when it cannot be read.
double ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// The processor time the process has taken so far, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Waits until the viewer has used no processor time for half a second (at
// most 60 s), then a little longer, so that what it reads ahead is in.
void Settle(pid_t pid) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long long last = CpuTicks(pid);
  int quiet = 0;
  while (quiet < 5 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long now = CpuTicks(pid);
    quiet = now - last <= 1 ? quiet + 1 : 0;
    last = now;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Presses key `count` times, perSecond presses a second.
void Press(const std::string& key, int count, double perSecond) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += " " + key;
  lt::test::Shell("xdotool key --delay " + std::to_string(int(1000 / perSecond)) + keys);
}

// Waits until done holds (at most `seconds`, looking every 100 ms); whether
// it did.
template <typename Done>
bool WaitUntil(Done done, int seconds = 20) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A viewer started on a book, its window up and active.
struct TurnedViewer {
  lt::test::PrivateSession session;
  std::string window;  // the book window's id
  bool ok = false;
  // The page pointed at for a zoom or a bookmark: the left one, or the right
  // one when the left takes the keys itself (an HTML page).
  mutable bool right = false;

  explicit TurnedViewer(const std::string& book) {
    if (!session.Error().empty()) return;
    session.StartViewer({book});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit && !ok) {
      window = lt::test::ShellLine("xdotool search --onlyvisible --class leafturner 2>/dev/null");
      ok = !window.empty();
      if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!ok) return;
    Activate();
    Settle(Pid());
  }
  pid_t Pid() const { return session.Program()->Pid(); }

  void Activate() const {
    lt::test::Shell("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
  }
  // How many windows of the viewer show (the book window, dialogs, menus).
  int Windows() const {
    const std::string ids = lt::test::Shell("timeout 5 xdotool search --all --onlyvisible --pid " +
                                            std::to_string(Pid()) + " 2>/dev/null");
    return int(std::count(ids.begin(), ids.end(), '\n'));
  }
  // Points the mouse at the middle of the spread's left or right page.
  void PointAtPage() const {
    std::istringstream geometry(
        lt::test::Shell("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    int x = 0, y = 0, width = 0, height = 0;
    std::string line;
    while (std::getline(geometry, line)) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") x = value;
      if (key == "Y") y = value;
      if (key == "WIDTH") width = value;
      if (key == "HEIGHT") height = value;
    }
    lt::test::Shell("xdotool mousemove " + std::to_string(x + width * (right ? 7 : 3) / 10) + " " +
                    std::to_string(y + height / 2));
  }
  // Presses Escape until only the book window shows (at most five times).
  bool CloseDialogs(int base) const {
    for (int i = 0; i < 5 && Windows() > base; ++i) {
      lt::test::Shell("xdotool key Escape");
      WaitUntil([&] { return Windows() <= base; });
    }
    Activate();
    return Windows() <= base;
  }

  // Waits until the screen has stayed the same for two seconds (at most
  // `seconds`); whether it did.
  bool ScreenStill(int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto since = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> last;
    while (std::chrono::steady_clock::now() < limit) {
      lt::test::ScreenPixels shot = session.Shot();
      const auto now = std::chrono::steady_clock::now();
      if (shot.px != last) {
        last = std::move(shot.px);
        since = now;
      } else if (now - since >= std::chrono::seconds(2)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }
  // Searches the book for kWord from the find window, lets the search run to
  // its end (its window's spinner stops turning: the screen stays the same;
  // at most three minutes), and closes the search's windows.
  bool Search() const {
    const int base = Windows();
    lt::test::Shell("xdotool key ctrl+f");
    if (!WaitUntil([&] { return Windows() > base; })) {
      CloseDialogs(base);
      return false;
    }
    lt::test::Shell(std::string("xdotool type --delay 20 ") + kWord + "; xdotool key Return");
    const bool ended = ScreenStill(180);
    Settle(Pid());
    return CloseDialogs(base) && ended;
  }
  // Opens a page of the spread in the zoom window and closes it again: the
  // left page, or the right one when the left does not open.
  bool Zoom() const {
    const int base = Windows();
    bool opened = false;
    for (const bool side : {false, true}) {
      right = side;
      PointAtPage();
      lt::test::Shell("xdotool key space");
      if ((opened = WaitUntil([&] { return Windows() > base; }, 10))) break;
    }
    if (!opened) {
      CloseDialogs(base);
      return false;
    }
    Settle(Pid());
    lt::test::Shell("xdotool key space");
    return WaitUntil([&] { return Windows() <= base; }) && CloseDialogs(base);
  }
  // Picks the item of the contextual Bookmark menu of the page the zoom
  // opened whose mnemonic is key.
  bool BookmarkMenu(const char* key) const {
    const int base = Windows();
    PointAtPage();
    lt::test::Shell("xdotool click 3");
    if (!WaitUntil([&] { return Windows() > base; })) return false;
    lt::test::Shell(std::string("xdotool key b sleep 0.3 key ") + key);
    return true;
  }
  // Adds a bookmark to that page (the dialog's OK with its text as it comes),
  // then removes it. What stays open after a failed step (a menu whose
  // items are off, on the cover) is closed.
  bool BookmarkAndRemove() const {
    const int base = Windows();
    bool done = BookmarkMenu("a") && WaitUntil([&] { return Windows() > base; });
    if (done) {
      lt::test::Shell("xdotool key Return");
      done = WaitUntil([&] { return Windows() <= base; }) && CloseDialogs(base) &&
             BookmarkMenu("r") && WaitUntil([&] { return Windows() <= base; });
    }
    return CloseDialogs(base) && done;
  }
};

const std::string& PictureBook() {
  static const std::string path = [] {
    const std::string p = lt::test::MakeTempDir("turnmemory") + "/Turns.opz";
    lt::test::WriteImageBookArchive(p, "Turns", kPages, 1200, 1600);
    return p;
  }();
  return path;
}

// A picture of width x height in one colour, in the format given.
std::string Picture(const char* type, int width, int height, std::uint32_t rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string bytes = ok ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return bytes;
}

// The mixed book: a picture cover, then markup, picture, PDF and HTML pages
// in turn. Each markup page holds a picture and a text box, each picture page
// is 1,200 x 1,600, each PDF page one page of a file of its own with a line
// of text, each HTML page a coloured page of text; all of them hold kWord.
const std::string& MixedBook() {
  static const std::string path = [] {
    const std::string dir = lt::test::MakeTempDir("mixedmemory");
    lt::test::OpzWriter writer;
    writer.bookFolder = "Mixed";
    writer.packageName = "Mixed.opf";
    std::string manifest, spine;
    for (int i = 0; i < kMixedPages; ++i) {
      const std::string id = "p" + std::to_string(i), number = std::to_string(i);
      const std::uint32_t colour = lt::test::ImageBookColour(i);
      std::string href, type;
      switch (i == 0 ? 1 : i % 4) {
        case 0:
          href = "pages/" + id + ".flp", type = "application/x-flp";
          writer.Add("pages/" + id + ".jpg", Picture("jpeg", 500, 400, colour));
          writer.Add(href,
                     "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: "
                     "600; HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n<IMG SRC=\"" +
                         id +
                         ".jpg\" STYLE=\"position:absolute; LEFT: 50; TOP: 50; WIDTH: 500; "
                         "HEIGHT: 400\">\n<DIV ID=\"box\" STYLE=\"position:absolute; LEFT: 40; "
                         "TOP: 500; WIDTH: 520; HEIGHT: 200\">\n<RTF>{\\rtf1\\ansi\\fs32 "
                         "Markup page " +
                         number + ", a " + kWord +
                         " on its {\\b table}\\par}</RTF>\n"
                         "</DIV>\n</BODY>\n");
          break;
        case 1:
          href = "images/" + id + ".jpg", type = "image/jpeg";
          writer.Add(href, Picture("jpeg", 1200, 1600, colour));
          break;
        case 2: {
          href = "docs/" + id + ".pdf", type = "application/pdf";
          lt::test::PdfPageLook look;
          look.width = 450, look.height = 600, look.fill = colour;
          look.texts = {{40, 500, 24, "PDF page " + number + ", a " + kWord}};
          lt::test::WritePdf(dir + "/page.pdf", {look});
          writer.Add(href, lt::test::ReadAll(dir + "/page.pdf"));
          break;
        }
        default: {
          href = "html/" + id + ".html", type = "text/html";
          char hex[8];
          std::snprintf(hex, sizeof hex, "#%06x", unsigned(colour));
          writer.Add(href, lt::test::ColouredPage(
                               hex, "HTML page " + number + ", a " + kWord + " by the door"));
          break;
        }
      }
      manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>\n";
      spine += "<itemref idref=\"" + id + "\"/>\n";
    }
    writer.Add(writer.packageName,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Mixed"
               "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
               "</x-metadata></metadata>\n<manifest>\n" +
                   manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
    const std::string p = dir + "/Mixed.opz";
    writer.WriteFile(p);
    return p;
  }();
  return path;
}

// Turns forward and back over the first kSpreads spreads, 20 a second.
struct BackAndForth {
  int at = 0;
  bool onward = true;
  void Turn(int turns) {
    while (turns > 0) {
      const int room = onward ? kSpreads - at : at;
      const int n = std::min(turns, room);
      if (n > 0) Press(onward ? "Right" : "Left", n, 20);
      at += onward ? n : -n;
      turns -= n;
      if (n == room) onward = !onward;
    }
  }
};

void BM_TurnSameSpreadsMemory(benchmark::State& state) {
  for (auto _ : state) {
    TurnedViewer viewer(PictureBook());
    if (!viewer.ok) {
      state.SkipWithError("the viewer did not show its book");
      break;
    }
    // A first pass over the spreads, then back and forth over them.
    BackAndForth turns;
    turns.Turn(500);
    Settle(viewer.Pid());
    const double after500 = ResidentMb(viewer.Pid());
    turns.Turn(2500);
    Settle(viewer.Pid());
    const double after3000 = ResidentMb(viewer.Pid());
    state.counters["rss_mb_500"] = after500;
    state.counters["rss_mb_3000"] = after3000;
    state.counters["growth_pct"] = after500 > 0 ? 100.0 * (after3000 - after500) / after500 : 0;
  }
}
BENCHMARK(BM_TurnSameSpreadsMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MixedBookMemory(benchmark::State& state) {
  for (auto _ : state) {
    TurnedViewer viewer(MixedBook());
    if (!viewer.ok) {
      state.SkipWithError("the viewer did not show its book");
      break;
    }
    BackAndForth turns;
    int done = 0, failed = 0;
    for (const int mark : {100, 500, 1000, 2000, 3000}) {
      // Every 100 turns a search, a zoom and a bookmark added and removed.
      while (done < mark) {
        turns.Turn(100);
        done += 100;
        Settle(viewer.Pid());
        failed += !viewer.Search() + !viewer.Zoom() + !viewer.BookmarkAndRemove();
      }
      Settle(viewer.Pid());
      state.counters["rss_mb_" + std::to_string(mark)] = ResidentMb(viewer.Pid());
    }
    const double after500 = state.counters["rss_mb_500"], after3000 = state.counters["rss_mb_3000"];
    state.counters["growth_pct"] = after500 > 0 ? 100.0 * (after3000 - after500) / after500 : 0;
    state.counters["actions_failed"] = failed;
  }
}
BENCHMARK(BM_MixedBookMemory)->Iterations(1)->Unit(benchmark::kSecond);

// 400 turns at 10 and at 33 presses a second, each in a fresh viewer.
void FastTurnMemory(benchmark::State& state, const std::string& book) {
  for (auto _ : state) {
    double rss[2] = {0, 0};
    const double rates[2] = {10, 33};
    for (int i = 0; i < 2; ++i) {
      TurnedViewer viewer(book);
      if (!viewer.ok) {
        state.SkipWithError("the viewer did not show its book");
        return;
      }
      Press("Right", 400, rates[i]);
      Settle(viewer.Pid());
      rss[i] = ResidentMb(viewer.Pid());
    }
    state.counters["rss_mb_10_per_s"] = rss[0];
    state.counters["rss_mb_33_per_s"] = rss[1];
    state.counters["fast_over_slow_pct"] = rss[0] > 0 ? 100.0 * (rss[1] - rss[0]) / rss[0] : 0;
  }
}

void BM_FastTurnMemory(benchmark::State& state) { FastTurnMemory(state, PictureBook()); }
BENCHMARK(BM_FastTurnMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MixedFastTurnMemory(benchmark::State& state) { FastTurnMemory(state, MixedBook()); }
BENCHMARK(BM_MixedFastTurnMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
