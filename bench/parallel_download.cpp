// Five 50 MB books downloaded in parallel by the library manager's download
// queue, against the curl command line fetching the same five files at
// once from the same local server (a separate process, so that the
// measured process holds only the downloader). The queue's run reports
// peak_growth_ratio: the growth of this process's peak resident memory
// over the run, against one body's size.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/app/DownloadDelegate.h"
#include "library/app/LibrarySettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;

namespace {

// Both benchmarks draw on one Python web server, which GetServer sets up on first use, ahead of
// the timed loops. The queue's run writes its settings, builds the queue with callbacks that name
// a shelf and count finished books, then in each round offers five addresses and pumps until the
// count is full. The curl run starts five child processes and waits for each.
constexpr int kFiles = 5;
constexpr std::size_t kBodySize = std::size_t{50} << 20;

// Binding with port 0 lets the kernel pick an unused port, and getsockname reads back which one.
// The socket is closed first so that the server can bind that number.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool PortAnswers(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Returns the number after key on its line, in kB, or 0 when no line starts with key. atol skips
// the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

struct Server {
  std::string dir;
  int port = 0;
  std::unique_ptr<lt::test::Child> child;
  std::string Url(int i) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/book" + std::to_string(i) + ".opz";
  }
};

Server& GetServer() {
  static Server s = [] {
    Server x;
    x.dir = lt::test::MakeTempDir("served");
    std::string body(kBodySize, '\0');
    // A xorshift generator with a fixed seed gives the same noise in every run. The seed must not
    // be zero, since shifts and xors of zero stay zero.
    std::uint64_t state = 88172645463325252ULL;
    for (char& c : body) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state);
    }
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(x.dir + "/book" + std::to_string(i) + ".opz", std::ios::binary) << body;
    x.port = FreePort();
    x.child = std::make_unique<lt::test::Child>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1",
                                 "--directory", x.dir, std::to_string(x.port)});
    // The child needs time to start listening; without this wait the first requests could be
    // refused.
    lt::test::WaitFor([&] { return PortAnswers(x.port); });
    return x;
  }();
  return s;
}

void BM_QueueFiveParallel(benchmark::State& state) {
  Server& server = GetServer();
  const std::string folder = lt::test::MakeTempDir("queue") + "/";
  lt::library::LibrarySettings::SetText(lt::library::MLVDownloadPath, folder);
  lt::library::LibrarySettings::SetText(lt::library::MLVMaxDownload, "5");
  auto root = InfoCategory::createRootCategory("");
  InfoCategory* shelf = InfoCategory::initWithName("My Pagefolds", root.get()).get();
  // The callback below counts here by reference, so the counter is declared before the queue and
  // outlives it.
  int finished = 0;
  lt::library::DownloadHost host;
  host.defaultCategory = [&] { return shelf; };
  host.finaliseDownload = [&](const std::shared_ptr<InfoBook>&, const InfoBook::Bytes&) {
    ++finished;
  };
  lt::library::DownloadDelegate queue(host);
  double growth = 0;
  for (auto _ : state) {
    finished = 0;
    // The peak is measured from here: reset it to the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The temporary stream above closes at the end of its statement, so the reset is written
    // before this reading.
    const long before = StatusKb("VmRSS:");
    for (int i = 0; i < kFiles; ++i) {
      lt::library::Downloadable offer;
      offer.bookURL = server.Url(i);
      queue.downloadBook(offer);
    }
    lt::test::Pump([&] { return finished == kFiles; }, std::chrono::minutes(5));
    if (finished != kFiles) state.SkipWithError("downloads did not finish");
    // Both readings are in kB, hence the 1024: a peak 25600 kB above the start is 26214400 bytes,
    // a ratio of 0.5. The largest of the rounds is kept.
    growth = std::max(growth, double(StatusKb("VmHWM:") - before) * 1024 / kBodySize);
    for (const auto& book : shelf->getAllBook()) shelf->removeBook(book);
  }
  state.counters["peak_growth_ratio"] = growth;
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kBodySize));
  fs::remove_all(folder);
}
BENCHMARK(BM_QueueFiveParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlCommandLineFiveParallel(benchmark::State& state) {
  Server& server = GetServer();
  const std::string folder = lt::test::MakeTempDir("curl") + "/";
  for (auto _ : state) {
    std::vector<std::unique_ptr<lt::test::Child>> children;
    for (int i = 0; i < kFiles; ++i)
      children.push_back(std::make_unique<lt::test::Child>(
          std::vector<std::string>{"/usr/bin/curl", "-s", "-o",
                                   folder + "book" + std::to_string(i) + ".opz", server.Url(i)}));
    // All five are started before the first wait, so they run side by side.
    for (auto& c : children)
      if (c->Wait() != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kBodySize));
  fs::remove_all(folder);
}
BENCHMARK(BM_CurlCommandLineFiveParallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
