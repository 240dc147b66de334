// What an idle spread of HTML pages costs: the viewer program on a book of
// ten HTML pages, on a display and session bus of its own, opened at its
// first spread and left to settle; then the wake-ups (voluntary context
// switches, all threads) and processor time of the viewer and of its web
// engine processes are counted over kCountSeconds.
// BM_ScriptedSpreadIdle: every page runs a 250 ms timer and an animation
// loop; BM_StaticSpreadIdle: the same pages without scripts, the baseline.
// The goal: the scripted book costs little more than the static one once
// the pages read ahead are hidden from their engines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSettleSeconds = 10;
constexpr double kCountSeconds = 5;
constexpr int kPages = 10;

const char* kScript =
    "<script>let t = 0, f = 0; setInterval(() => { ++t; document.getElementById('n')"
    ".textContent = t; }, 250);"
    "(function frame() { ++f; document.getElementById('box').style.transform ="
    " 'rotate(' + (f % 360) + 'deg)'; requestAnimationFrame(frame); })();</script>";

std::string Page(int n, bool scripted) {
  return "<!DOCTYPE html><html><body style='margin:0;background:#e0e0f0'>"
         "<p style='font-size:48px;margin:40px'>Page " +
         std::to_string(n) +
         " <span id='n'></span></p>"
         "<div id='box' style='width:120px;height:120px;margin:40px;background:#c04040'></div>" +
         (scripted ? kScript : "") + "</body></html>";
}

std::string WriteBook(bool scripted) {
  const std::string path =
      lt::test::MakeTempDir("htmlidle") + (scripted ? "/Scripted.opz" : "/Static.opz");
  lt::test::OpzWriter writer;
  writer.bookFolder = "IdleBook";
  writer.packageName = "IdleBook.opf";
  std::string manifest, spine;
  for (int i = 0; i < kPages; ++i) {
    const std::string id = "p" + std::to_string(i + 1);
    writer.Add("pages/" + id + ".html", Page(i, scripted));
    manifest +=
        "<item id=\"" + id + "\" href=\"pages/" + id + ".html\" media-type=\"text/html\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>IdleBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
  return path;
}

// The voluntary context switches of every thread of the process so far.
long long Switches(int pid) {
  long long sum = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stoll(line.substr(24));
  }
  return sum;
}

struct Sample {
  long long viewerSwitches = 0, engineSwitches = 0;
  long engineTicks = 0;
  int engines = 0;
};

Sample Take(int viewer) {
  Sample s;
  s.viewerSwitches = Switches(viewer);
  for (const lt::test::ChildInfo& c : lt::test::ChildrenOf(viewer))
    if (c.command.find("WebKitWebProc") != std::string::npos) {
      s.engineSwitches += Switches(c.pid);
      s.engineTicks += c.cpuTicks;
      ++s.engines;
    }
  return s;
}

long ViewerTicks(int viewer) {
  std::ifstream in("/proc/" + std::to_string(viewer) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

void Measure(benchmark::State& state, bool scripted) {
  const std::string book = WriteBook(scripted);
  for (auto _ : state) {
    lt::test::PrivateSession session;
    if (!session.Error().empty()) {
      state.SkipWithError(session.Error().c_str());
      break;
    }
    session.StartViewer({book});
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const int pid = session.Program()->Pid();
    if (!session.Program()->Running()) {
      state.SkipWithError("the viewer ended early");
      break;
    }
    const Sample a = Take(pid);
    const long v0 = ViewerTicks(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kCountSeconds));
    const Sample b = Take(pid);
    const long v1 = ViewerTicks(pid);
    const double tick = double(sysconf(_SC_CLK_TCK));
    state.counters["viewer_wakeups_per_s"] =
        double(b.viewerSwitches - a.viewerSwitches) / kCountSeconds;
    state.counters["viewer_cpu_pct"] = 100.0 * double(v1 - v0) / tick / kCountSeconds;
    state.counters["engines"] = b.engines;
    state.counters["engines_wakeups_per_s"] =
        double(b.engineSwitches - a.engineSwitches) / kCountSeconds;
    state.counters["engines_cpu_pct"] =
        100.0 * double(b.engineTicks - a.engineTicks) / tick / kCountSeconds;
  }
}

void BM_ScriptedSpreadIdle(benchmark::State& state) { Measure(state, true); }
void BM_StaticSpreadIdle(benchmark::State& state) { Measure(state, false); }
BENCHMARK(BM_ScriptedSpreadIdle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StaticSpreadIdle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
