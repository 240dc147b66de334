// Remote background pictures are downloaded without the page lock held: a
// thread that needs the page meanwhile is never kept waiting on the network.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "tests/support/FnThread.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/package/Background.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/PageImage.h"

using lt::test::PageBook;
using lt::test::Pixel;

namespace {

using lt::test::FnThread;

std::string RedPng() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 20, 20);
  gdk_pixbuf_fill(pixbuf, 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

class BackgroundDownloadTest : public testing::Test {
 protected:
  BackgroundDownloadTest() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
  }
  // Pages the test left queued give their queue holds back, as a closing
  // book view makes them do.
  ~BackgroundDownloadTest() override { app.getLoadScheduler()->TmpStopLoading(); }
  // Gives content n the remote picture as its background.
  void UseRemoteBackground(int n, const std::string& path) {
    CBackground* bg = book.content(n)->Attribute()->getBackground();
    bg->setThisisColor(false);
    bg->setUrl(PPx::CFString::FromUtf8(server.Url(path)));
  }
  int Center(CImage* image) {
    return static_cast<int>(Pixel(image, lt::test::Width(image) / 2, lt::test::Height(image) / 2));
  }

  DocumentApp app;  // its login service carries downloads
  lt::test::HttpTestServer server;
  PageBook book{6};
};

// A page image made on a worker: while the worker waits for the picture,
// another thread takes the page's lock at once.
TEST_F(BackgroundDownloadTest, PageLockIsFreeWhileThePictureDownloads) {
  std::atomic<bool> requested{false}, release{false};
  const std::string png = RedPng();
  server.On("/bg.png", [&](const lt::test::HttpTestRequest&) {
    requested = true;
    lt::test::WaitUntil([&] { return release.load(); }, lt::test::kWaitDeadline,
                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    lt::test::HttpTestResponse answer;
    answer.headers = {{"Content-Type", "image/png"}};
    answer.body = png;
    return answer;
  });
  UseRemoteBackground(2, "/bg.png");
  CPage* page = book.page(2);
  CPageImage* image = nullptr;
  FnThread worker([&] { image = page->HoldImage(eUsageNormal, 0); });
  bool locked = false;
  FnThread prober([&] {
    page->Lock();
    locked = true;
    page->Unlock();
  });
  worker.Resume();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return requested.load(); }))
      << "the worker asked for the picture";
  prober.Resume();
  lt::test::WaitUntil([&] { return locked; });
  const bool lockedDuringDownload = locked;
  release = true;
  ASSERT_TRUE(lt::test::WaitUntil([&] { return worker.IsDone() && prober.IsDone(); }));
  EXPECT_TRUE(lockedDuringDownload);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Center(image), 0xFF0000) << "the downloaded picture fills the page";
  EXPECT_EQ(server.RequestCount(), 1u);
  page->ReleaseImage();
}

// Whoever holds the page lock gets the fallback colour and no download; the
// next preparation without the lock fetches the picture.
TEST_F(BackgroundDownloadTest, NoDownloadUnderThePageLock) {
  server.AddFile("/bg2.png", RedPng());
  UseRemoteBackground(3, "/bg2.png");
  CPage* page = book.page(3);
  page->Lock();
  CImage* locked = page->GetBackgndImage(false);
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(Center(locked), 0xFFFFFF);
  EXPECT_FALSE(page->GetPageBackground()->getPrepared());
  EXPECT_EQ(server.RequestCount(), 0u);
  page->Unlock();

  page->FetchBackground();
  EXPECT_EQ(server.RequestCount(), 1u);
  CImage* fetched = page->GetBackgndImage(false);
  EXPECT_TRUE(page->GetPageBackground()->getPrepared());
  EXPECT_EQ(Center(fetched), 0xFF0000);
}

}  // namespace
