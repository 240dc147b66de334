// A markup page read from a web server: relative sources become URLs in the
// page's folder, local paths give empty items, the page is fetched once into
// the cache, and a step stopped while a picture downloads stays at 3 and
// builds that picture again on the next step.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"

namespace {

std::string Bmp(int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Loads pictures for real, but the first load finds the page stopped.
int g_stops = 0;
bool StoppedOnce(CImage& image, PPx::CFString& location, bool* cancel,
                 const lt::gfx::PictureFit& fit) {
  if (g_stops > 0 && cancel) {
    --g_stops;
    *cancel = true;
    return false;
  }
  return image.Load(location, cancel, fit);
}

TEST(FlpRemote, RemotePagesUseUrlsOnlyAndResumeAfterAStop) {
  DocumentApp app;  // its login service makes the downloads
  CPluginPageFactory::PageFactories.RemoveAll();
  FlpInitialization();
  lt::test::HttpTestServer server;
  server.AddFile("/book/images/a.bmp", Bmp(40, 30));
  server.AddFile("/other/b.bmp", Bmp(20, 10));
  server.AddFile("/book/pages/p.flp",
                 "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n"
                 "<IMG SRC=\"../images/a.bmp\" STYLE=\"LEFT: 1; TOP: 1; WIDTH: 40; HEIGHT: 30\">\n"
                 "<IMG SRC=\"/etc/hostname\" STYLE=\"LEFT: 1; TOP: 1; WIDTH: 40; HEIGHT: 30\">\n"
                 "<IMG SRC=\"FILE:///etc/hostname\" STYLE=\"LEFT: 1; WIDTH: 40; HEIGHT: 30\">\n"
                 "<IMG SRC=\"" +
                     server.Url("/other/b.bmp") + "\">\n");

  lt::test::FakeProvider provider;
  // The book comes from the server: the server's host is its own.
  provider.base = server.Url("/book/");
  provider.items = {{"p", server.Url("/book/pages/p.flp"), "application/x-flp"},
                    {"back", "back.flp", "application/x-flp"}};
  auto* book = new CCustomOpf;
  book->Hold();
  book->setContentProvider(&provider);
  book->CPL_NewContents(&provider);
  CFlipdoc* doc = book->getFlipdoc();
  doc->ComputeGeometry(doc->getGeometry(), Point{}, 1400, 900);
  doc->ComputePageIndex();
  doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());

  CPage* page = doc->GetPage(0);
  ASSERT_NE(page, nullptr);
  auto* w = dynamic_cast<CpwFlp*>(page->HoldWidget());
  ASSERT_NE(w, nullptr);
  g_stops = 1;
  CImageItem::SetPictureLoader(&StoppedOnce);
  std::vector<int> steps, counts;
  for (int i = 0; i < 10; ++i) {
    steps.push_back(w->ThreadedLoad(nullptr));
    counts.push_back(w->GetObjList()->GetCount());
    if (steps.back() != eLoadPartial) break;
  }
  CImageItem::SetPictureLoader(nullptr);
  // The first picture's download is stopped: the step stays at 3, the flag
  // is cleared and the next step builds the same picture.
  EXPECT_EQ(steps, (std::vector<int>{3, 3, 3, 3, 1}));
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_NE(w->IsCancelled(), nullptr);
  EXPECT_FALSE(*w->IsCancelled());
  EXPECT_FALSE(w->IsRemote()) << "cleared once every line is read";
  EXPECT_EQ(w->GetFlpDir().GetUtf8(), server.Url("/book/pages"));

  std::vector<std::string> urls;
  // Whether each item read its picture (at no more than its own size).
  std::vector<bool> read;
  POSITION pos = w->GetObjList()->GetHeadPosition();
  while (pos) {
    auto* item = dynamic_cast<CImageItem*>(w->GetObjList()->GetNext(pos));
    ASSERT_NE(item, nullptr);
    urls.push_back(item->getImgURL().GetUtf8());
    Rect b{};
    item->getImage().GetBounds(b);
    read.push_back(b.right - b.left > 1);
    EXPECT_LE(b.right - b.left, 40);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{server.Url("/book/pages/../images/a.bmp"), "", "",
                                            server.Url("/other/b.bmp")}));
  EXPECT_EQ(read, (std::vector<bool>{true, false, false, true})) << "local paths are never read";

  // A resize rebuilds from the lines: the page is not fetched again.
  int pageFetches = 0;
  for (const auto& r : server.Requests()) pageFetches += r.path == "/book/pages/p.flp";
  EXPECT_EQ(pageFetches, 1);
  w->SetFrame(CGRectMake(0, 0, 300, 400));
  for (int i = 0; i < 10 && w->ThreadedLoad(nullptr) == eLoadPartial; ++i) {
  }
  EXPECT_EQ(w->GetObjList()->GetCount(), 4);
  pageFetches = 0;
  for (const auto& r : server.Requests()) pageFetches += r.path == "/book/pages/p.flp";
  EXPECT_EQ(pageFetches, 1);

  // A stop while the page file itself downloads keeps status 3, and the
  // next step fetches the page again rather than ending with no items.
  std::remove(GetCacheFilename(
                  CFAString(server.Url("/book/pages/p.flp").c_str()).ConvertToInternetUrl(), false)
                  .GetUtf8()
                  .c_str());
  const std::string pageText = "<IMG SRC=\"" + server.Url("/other/b.bmp") + "\">\n";
  int pageStops = 1;
  server.On("/book/pages/p.flp", [&](const lt::test::HttpTestRequest&) {
    if (pageStops > 0) {
      --pageStops;
      *w->IsCancelled() = true;
    }
    lt::test::HttpTestResponse r;
    r.body = pageText;
    return r;
  });
  w->setLoadStatus(eLoadNotLoaded);
  steps.clear();
  for (int i = 0; i < 10; ++i) {
    steps.push_back(w->ThreadedLoad(nullptr));
    if (steps.back() != eLoadPartial) break;
  }
  EXPECT_EQ(steps, (std::vector<int>{3, 1}));
  EXPECT_EQ(w->GetObjList()->GetCount(), 1);

  page->ReleaseWidget();
  book->Release();
  UnRegisterPageFactory();
}

}  // namespace
