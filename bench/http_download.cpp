// Download throughput from the local test server: the program's file download
// beside the curl command-line tool fetching the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/HttpDownload.h"

namespace {

struct Fixture {
  lt::test::HttpTestServer server;
  std::string dir;
  std::size_t size = 0;

  // Serves two files, of 1 MiB and 32 MiB, whose names carry the size that the benchmarks receive
  // as their argument. The bytes follow a pattern that shifts by one every 2048 bytes: byte 0 is 0
  // and byte 2048 is 1.
  Fixture() {
    lt::test::UseFreshHome();
    dir = lt::test::MakeTempDir("bench");
    for (int mb : {1, 32}) {
      std::string body(static_cast<std::size_t>(mb) << 20, '\0');
      for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 131 + (i >> 11));
      server.AddFile("/file" + std::to_string(mb) + ".bin", std::move(body));
    }
  }
  ~Fixture() {
    server.Stop();
    lt::test::RemoveFreshHome();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_DownloadToFile(benchmark::State& state) {
  Fixture& f = Shared();
  std::string url = f.server.Url("/file" + std::to_string(state.range(0)) + ".bin");
  std::string path = f.dir + "/ours.bin";
  // Made once, outside the loop, so only the download itself is timed.
  CAuthentication auth{lt::net::ProxySettings{}};
  for (auto _ : state) {
    if (!lt::http::DownloadToFile(&auth, url, path, nullptr))
      state.SkipWithError("download failed");
  }
  // The argument is in MiB: 32 << 20 gives 33,554,432 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_CurlCommandLine(benchmark::State& state) {
  Fixture& f = Shared();
  std::string url = f.server.Url("/file" + std::to_string(state.range(0)) + ".bin");
  // With -f an HTTP error gives a non-zero exit status, which the loop checks; --noproxy '*' makes
  // curl connect directly whatever proxy the environment names. The timing includes starting the
  // shell and curl.
  std::string command = "curl -s -f --noproxy '*' -o '" + f.dir + "/curl.bin' '" + url + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

// Wall time is used because curl works in a child process, whose CPU time would not show in this
// thread's.
BENCHMARK(BM_DownloadToFile)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommandLine)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
