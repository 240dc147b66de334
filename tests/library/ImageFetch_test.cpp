// Background image fetches: a list naming hundreds of covers runs a few
// threads at a time, refuses what overflows the queue, and every request
// gets its answer on the main context.
#include "library/app/ImageFetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

namespace {

std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(ImageFetchTest, ManyCoversRunAFewThreadsAndAllAnswer) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  server.On("/c.png", [&](const lt::test::HttpTestRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, lt::test::kWaitDeadline, [&] { return open; });
    lt::test::HttpTestResponse r;
    r.body = "png bytes";
    return r;
  });
  const std::size_t before = ThreadCount();
  constexpr std::size_t kRequests = 300;
  std::size_t answered = 0, fetched = 0;
  for (std::size_t i = 0; i < kRequests; ++i)
    lt::library::FetchImageAsync(server.Url("/c.png"), [&](std::shared_ptr<std::string> bytes) {
      ++answered;
      if (bytes && *bytes == "png bytes") ++fetched;
    });
  // Every worker holds a request the server keeps waiting: no more threads
  // than workers (and the server's own, one per connection) exist.
  ASSERT_TRUE(
      lt::test::Pump([&] { return server.RequestCount() >= lt::library::kMaxImageFetchThreads; }));
  EXPECT_LE(ThreadCount(), before + 2 * lt::library::kMaxImageFetchThreads + 2);
  EXPECT_EQ(lt::library::kMaxImageFetchThreads, server.RequestCount());
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
  }
  cv.notify_all();
  ASSERT_TRUE(lt::test::Pump([&] { return answered == kRequests; }));
  // What overflowed the queue was refused at once; the rest arrived.
  EXPECT_GE(fetched, lt::library::kMaxImageFetchWaiting);
  EXPECT_LT(fetched, kRequests);
  EXPECT_EQ(fetched, server.RequestCount());
}

TEST(ImageFetchTest, OnlyWebAddressesAreFetched) {
  int answered = 0;
  for (const char* url : {"file:///etc/passwd", "", "ftp://h/c.png"})
    lt::library::FetchImageAsync(url, [&](std::shared_ptr<std::string> bytes) {
      EXPECT_FALSE(bytes);
      ++answered;
    });
  EXPECT_TRUE(lt::test::Pump([&] { return answered == 3; }));
}

}  // namespace
