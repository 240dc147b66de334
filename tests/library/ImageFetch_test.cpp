// Background image fetches: a list naming hundreds of covers runs a few
// threads at a time, refuses what overflows the queue, and every request
// gets its answer on the main context.
#include "library/app/ImageFetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Wait.h"

namespace {

// A PNG picture of one colour.
std::string Png(int width, int height, double grey = 0.5) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png = lt::test::PngBytes(s);
  cairo_surface_destroy(s);
  return png;
}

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
  const std::string png = Png(4, 4);
  server.On("/c.png", [&](const lt::test::HttpTestRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, lt::test::kWaitDeadline, [&] { return open; });
    lt::test::HttpTestResponse r;
    r.body = png;
    return r;
  });
  const std::size_t before = ThreadCount();
  constexpr std::size_t kRequests = 300;
  std::size_t answered = 0, fetched = 0;
  for (std::size_t i = 0; i < kRequests; ++i)
    lt::library::FetchImageAsync(server.Url("/c.png"), [&](std::shared_ptr<std::string> bytes) {
      ++answered;
      if (bytes && *bytes == png) ++fetched;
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

// Only a picture within the cover limits arrives: a page of text or a
// picture with too many pixels is refused like a failed fetch.
TEST(ImageFetchTest, OnlyCoverPicturesArrive) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  const std::map<std::string, std::string> bodies = {
      {"/ok.png", Png(40, 60)},
      {"/page.png", "<html><body>Not found</body></html>"},
      {"/huge.png", Png(5000, 4000)},
  };
  for (const auto& [path, body] : bodies)
    server.On(path, [body = body](const lt::test::HttpTestRequest&) {
      lt::test::HttpTestResponse r;
      r.body = body;
      return r;
    });
  std::map<std::string, bool> arrived;
  for (const auto& [path, body] : bodies)
    lt::library::FetchImageAsync(
        server.Url(path),
        [&, path = path](std::shared_ptr<std::string> b) { arrived[path] = b != nullptr; });
  ASSERT_TRUE(lt::test::Pump([&] { return arrived.size() == bodies.size(); }));
  EXPECT_EQ(arrived, (std::map<std::string, bool>{
                         {"/ok.png", true}, {"/page.png", false}, {"/huge.png", false}}));
}

TEST(ImageFetchTest, AnOnlineBooksPackageDocumentCoverWinsInEitherOrder) {
  using lt::library::CoverKind;
  const std::map<std::string, std::string> pictures = {
      {"list", Png(4, 4, 0.2)}, {"doc", Png(4, 4, 0.8)}, {"drawn", Png(4, 4, 0.5)}};
  auto bytes = [&](const char* name) { return std::make_shared<std::string>(pictures.at(name)); };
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
    EXPECT_EQ(*book->thumbnail(), pictures.at("doc"));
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
