// Background image fetches: a list naming hundreds of covers runs a few
// threads at a time, refuses what overflows the queue, and every request
// gets its answer on the main context.
#include "library/app/ImageFetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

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

TEST(ImageFetchTest, AnOnlineBooksPackageDocumentCoverWinsInEitherOrder) {
  using lt::library::CoverKind;
  auto bytes = [](const char* text) { return std::make_shared<std::string>(text); };
  const std::string list = "http://h/list.png", document = "http://h/b/cover.png";
  struct Arrival {
    CoverKind kind;
    const std::string* address;
    const char* body;
  };
  const std::vector<std::vector<Arrival>> orders = {
      {{CoverKind::ListColumn, &list, "list"}, {CoverKind::PackageDocument, &document, "doc"}},
      {{CoverKind::PackageDocument, &document, "doc"}, {CoverKind::ListColumn, &list, "list"}},
  };
  for (const auto& order : orders) {
    auto book = InfoBook::initWithUUID(1);
    // The shelf keeps the first cover it drew for the run.
    book->setTempThumbnail(bytes("drawn"));
    for (const Arrival& a : order) lt::library::TakeCover(*book, a.kind, *a.address, bytes(a.body));
    ASSERT_TRUE(book->thumbnail());
    EXPECT_EQ(*book->thumbnail(), "doc");
    EXPECT_EQ(book->thumbnailURL(), document);
    EXPECT_FALSE(book->tempThumbnail());
  }
  // Alone, the list's cover is the book's.
  auto book = InfoBook::initWithUUID(2);
  EXPECT_TRUE(lt::library::TakeCover(*book, CoverKind::ListColumn, list, bytes("list")));
  EXPECT_EQ(book->thumbnailURL(), list);
  EXPECT_FALSE(lt::library::TakeCover(*book, CoverKind::ListColumn, list, nullptr));
}

}  // namespace
