// The image page type: its registration and lists, loading JPEG, BMP and GIF
// files (and missing, damaged, empty and cancelled remote ones) through the
// widget, and where the widget puts the picture on a page, a print area, a
// preview and the page image, read back pixel by pixel.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/threads/Thread.h"
#include "tests/support/BookStandins.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Image.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/pagetypes/image/wImage.h"

namespace {

constexpr std::uint32_t kRed = 0xFF0000;

// ---- picture files -------------------------------------------------------

void WriteWithPixbuf(const std::string& path, const char* type, int w, int h, std::uint32_t rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr)) << path;
  g_object_unref(pixbuf);
}

// gdk-pixbuf reads GIF but cannot write it: a 4-colour GIF of one colour,
// LZW-coded with 3-bit codes and a clear code before every second pixel so
// that the code width never grows.
void WriteGif(const std::string& path, int w, int h, std::uint32_t rgb) {
  std::string out = "GIF89a";
  auto word = [&out](int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
  };
  word(w);
  word(h);
  out += char(0x91);  // global table of 4 colours
  out += '\0';
  out += '\0';
  const unsigned char table[12] = {0,
                                   0,
                                   0,
                                   (unsigned char)(rgb >> 16),
                                   (unsigned char)(rgb >> 8),
                                   (unsigned char)rgb,
                                   255,
                                   255,
                                   255,
                                   0,
                                   0,
                                   255};
  out.append(reinterpret_cast<const char*>(table), sizeof table);
  out += char(0x2C);
  word(0);
  word(0);
  word(w);
  word(h);
  out += '\0';
  out += char(2);  // minimum code size
  std::vector<unsigned char> data;
  std::uint32_t bits = 0;
  int count = 0;
  auto code = [&](int c) {
    bits |= std::uint32_t(c) << count;
    count += 3;
    while (count >= 8) {
      data.push_back(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  for (int i = 0; i < w * h; ++i) {
    if (i % 2 == 0) code(4);  // clear
    code(1);                  // the picture's colour
  }
  code(5);  // end of information
  if (count > 0) data.push_back(bits & 0xFF);
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out += char(n);
    out.append(reinterpret_cast<const char*>(data.data() + at), n);
  }
  out += '\0';
  out += char(0x3B);
  std::ofstream(path, std::ios::binary) << out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- reading pixels back ------------------------------------------------

std::uint32_t Pixel(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

bool Reddish(std::uint32_t p) {  // JPEG is lossy: near pure red
  return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
}

// The smallest rectangle holding every reddish pixel; empty when none.
Rect RedBox(CImage* image) {
  Rect b{};
  image->GetBounds(b);
  Rect box{32767, 32767, -1, -1};
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x)
      if (Reddish(Pixel(image, x, y))) {
        box.top = std::min<short>(box.top, y);
        box.left = std::min<short>(box.left, x);
        box.bottom = std::max<short>(box.bottom, y + 1);
        box.right = std::max<short>(box.right, x + 1);
      }
  return box.bottom < 0 ? Rect{} : box;
}

Rect R(int top, int left, int bottom, int right) {
  return Rect{short(top), short(left), short(bottom), short(right)};
}

std::string Str(const Rect& r) {
  return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
         std::to_string(r.bottom) + "," + std::to_string(r.right) + ")";
}

// ---- an opened book of image pages --------------------------------------

// The registry holds the image page type only; a book of the given items is
// opened from a folder as the main window opens a package.
class ImagePageTest : public testing::Test {
 protected:
  void SetUp() override {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
    provider.base = folder + "/";
    book = new CCustomOpf;
    book->Hold();
  }
  void TearDown() override {
    book->Release();
    UnRegisterPageFactory();
  }

  void Open(std::vector<lt::test::FakeProvider::Item> items, int width = 1400, int height = 900) {
    // The last item is the back cover, which goes on a left page: a closing
    // item keeps the items under test on pages 0, 1, 2 ...
    provider.items = std::move(items);
    provider.items.push_back({"back", "back.jpg", "image/jpeg"});
    book->setContentProvider(&provider);
    book->CPL_NewContents(&provider);
    CFlipdoc* doc = book->getFlipdoc();
    doc->ComputeGeometry(doc->getGeometry(), Point{}, width, height);
    doc->ComputePageIndex();
    doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  }
  CPage* Page(int n) { return book->getFlipdoc()->GetPage(n); }
  CwImage* HoldWidget(int n) {
    CPage* page = Page(n);
    return page ? dynamic_cast<CwImage*>(page->HoldWidget()) : nullptr;
  }
  static void Size(CImage* image, int& w, int& h) {
    Rect b{};
    image->GetBounds(b);
    w = b.right - b.left;
    h = b.bottom - b.top;
  }

  std::string folder = lt::test::MakeTempDir("images");
  lt::test::FakeProvider provider;
  CCustomOpf* book = nullptr;
};

}  // namespace

TEST(ImagePageType, RegistersOnceWithExactlyItsLists) {
  CPluginPageFactory::PageFactories.RemoveAll();
  ImageInitialization();
  ASSERT_EQ(CPluginPageFactory::PageFactories.GetCount(), 1);
  auto* factory =
      dynamic_cast<CpfImage*>(static_cast<CObject*>(CPluginPageFactory::PageFactories.GetHead()));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetSupportedMime().GetUtf8(),
            "image/bmp; image/jpg;image/jpeg;image/gif;image/BMP;/image/JPG");
  EXPECT_EQ(factory->GetSupportedExtensions().GetUtf8(), ".bmp,.jpg,.jpeg,.gif,.BMP,.JPG");
  EXPECT_EQ(factory->GetNumPages(nullptr, 100, 100), 1);
  EXPECT_EQ(factory->GetPreferredSide(nullptr), eNoSide);
  EXPECT_FALSE(factory->GetCenterfold(nullptr));

  // The book's chooser picks it by extension, then by MIME type, changing no
  // case: the list names ".JPG" and ".BMP" but no other capitals.
  CCustomOpf book;
  struct Case {
    const char* url;
    const char* mime;
    bool image;
  } cases[] = {
      {"a.jpg", "", true},         {"a.jpeg", "", true},       {"a.gif", "", true},
      {"a.bmp", "", true},         {"a.png", "", false},       {"a.png", "image/png", false},
      {"a.x", "image/jpeg", true}, {"a.x", "image/bmp", true}, {"a.x", "text/html", false},
      {"a.JPG", "", true},         {"a.BMP", "", true},        {"a.Jpg", "", false},
      {"a.GIF", "", false},        {"a.JPEG", "", false}};
  for (const Case& c : cases)
    EXPECT_EQ(book.GetPageFactory(c.url, c.mime, nullptr) == factory, c.image)
        << c.url << " " << c.mime;
  UnRegisterPageFactory();
}

TEST_F(ImagePageTest, LoadsJpegBmpAndGifAtTheirOwnSize) {
  WriteWithPixbuf(folder + "/a.jpg", "jpeg", 400, 300, kRed);
  WriteWithPixbuf(folder + "/b.bmp", "bmp", 64, 48, kRed);
  WriteGif(folder + "/c.gif", 40, 30, kRed);
  Open({{"a", "a.jpg", "image/jpeg"}, {"b", "b.bmp", "image/bmp"}, {"c", "c.gif", "image/gif"}});
  struct Case {
    int page, w, h;
    const char* file;
  } cases[] = {{0, 400, 300, "a.jpg"}, {1, 64, 48, "b.bmp"}, {2, 40, 30, "c.gif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    CwImage* widget = HoldWidget(c.page);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getWidgetStyle(), 0) << "loaded on the loading thread";
    EXPECT_EQ(widget->FastLoad(), eLoadLoaded);
    widget->setLoadStatus(eLoadLoaded);
    int w = 0, h = 0;
    Size(widget->getPicture(), w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_TRUE(Reddish(Pixel(widget->getPicture(), w / 2, h / 2)));
    CImage* picture = nullptr;
    EXPECT_TRUE(widget->getImageURLUnderMouse(CGPoint{0, 0}, &picture));
    EXPECT_EQ(picture, widget->getPicture());
    EXPECT_EQ(widget->PictureLocation().GetUtf8(), folder + "/" + c.file);
    Page(c.page)->ReleaseWidget();
  }
}

TEST_F(ImagePageTest, MissingDamagedAndEmptyPicturesStillCountAsLoaded) {
  WriteWithPixbuf(folder + "/good.jpg", "jpeg", 40, 30, kRed);
  const std::string jpeg = ReadFile(folder + "/good.jpg");
  std::ofstream(folder + "/cut.jpg", std::ios::binary) << jpeg.substr(0, 20);
  std::ofstream(folder + "/noise.gif", std::ios::binary) << "GIF89a\x10\x00\x10\x00 not a picture";
  std::ofstream(folder + "/empty.bmp", std::ios::binary) << "";
  Open({{"m", "missing.jpg", "image/jpeg"},
        {"c", "cut.jpg", "image/jpeg"},
        {"n", "noise.gif", "image/gif"},
        {"z", "empty.bmp", "image/bmp"},
        {"e", "", "image/jpeg"}});  // no href: the page's URL is "Empty"
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    CwImage* widget = HoldWidget(n);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadLoaded);
    int w = 0, h = 0;
    Size(widget->getPicture(), w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // Drawing the one-pixel picture is harmless.
    widget->setLoadStatus(eLoadLoaded);
    widget->SetFrame(CGRectMake(0, 0, 600, 800));
    CImage page(600, 800, 0);
    widget->DrawOnto(page.Canvas(), Point{0, 0});
    Page(n)->ReleaseWidget();
  }
  CwImage* empty = HoldWidget(4);
  CImage* picture = nullptr;
  EXPECT_FALSE(empty->getImageURLUnderMouse(CGPoint{0, 0}, &picture)) << "no picture file";
  EXPECT_EQ(picture, empty->getPicture());
  Page(4)->ReleaseWidget();
}

TEST_F(ImagePageTest, DrawsCentredAndNeverEnlarged) {
  WriteWithPixbuf(folder + "/small.bmp", "bmp", 400, 300, kRed);
  WriteWithPixbuf(folder + "/large.bmp", "bmp", 1200, 900, kRed);
  Open({{"s", "small.bmp", "image/bmp"}, {"l", "large.bmp", "image/bmp"}});
  struct Case {
    int page;
    Point origin;
    Rect expected;
  } cases[] = {
      {0, Point{0, 0}, R(250, 100, 550, 500)},    // at its own size
      {0, Point{30, 20}, R(280, 120, 580, 520)},  // plus the origin (v, h)
      {1, Point{0, 0}, R(175, 0, 625, 600)},      // shrunk to 600 x 450
  };
  for (const Case& c : cases) {
    CwImage* widget = HoldWidget(c.page);
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->FastLoad(), eLoadLoaded);
    widget->SetFrame(CGRectMake(0, 0, 600, 800));
    CImage target(700, 900, 0);
    widget->DrawOnto(target.Canvas(), c.origin);
    EXPECT_EQ(Str(RedBox(&target)), Str(Rect{})) << "nothing before the load is reported";
    widget->setLoadStatus(eLoadLoaded);
    widget->DrawOnto(target.Canvas(), c.origin);
    EXPECT_EQ(Str(RedBox(&target)), Str(c.expected)) << "page " << c.page;
    // The same through a canvas that draws with a cairo context (a view's).
    CImage viaContext(700, 900, 0);
    CCanvas canvas;
    canvas.setCanvas(viaContext.GetMacGWorld()->Cairo());
    widget->DrawOnto(&canvas, c.origin);
    cairo_surface_flush(viaContext.GetMacGWorld()->surface);
    EXPECT_EQ(Str(RedBox(&viaContext)), Str(c.expected)) << "page " << c.page << " via a context";
    Page(c.page)->ReleaseWidget();
  }
}

TEST_F(ImagePageTest, PrintsItsShareOfThePageAndAnswersTheMenuAndPreview) {
  WriteWithPixbuf(folder + "/small.bmp", "bmp", 400, 300, kRed);
  WriteWithPixbuf(folder + "/large.bmp", "bmp", 1200, 900, kRed);
  Open({{"s", "small.bmp", "image/bmp"}, {"l", "large.bmp", "image/bmp"}});
  CwImage* small = HoldWidget(0);
  CwImage* large = HoldWidget(1);
  for (CwImage* w : {small, large}) {
    ASSERT_EQ(w->FastLoad(), eLoadLoaded);
    w->setLoadStatus(eLoadLoaded);
    w->SetFrame(CGRectMake(0, 0, 600, 800));
  }
  // Printing onto twice the page: the small picture keeps its share (the copy
  // fills top 500, left 200 through bottom 1101, right 1001); the large one
  // fills the area in proportion.
  CImage print(1300, 1700, 0);
  small->PrintOnto(print.Canvas(), Point{0, 0}, 1200, 1600);
  EXPECT_EQ(Str(RedBox(&print)), Str(R(500, 200, 1101, 1001)));
  CImage print2(1300, 1700, 0);
  large->PrintOnto(print2.Canvas(), Point{10, 0}, 1200, 1600);
  EXPECT_EQ(Str(RedBox(&print2)), Str(R(360, 0, 1260, 1200)));

  Rect mapped{};
  small->HandleObjResize(600, 800, 1200, 2400, R(0, 0, 99, 99), &mapped);
  EXPECT_EQ(Str(mapped), Str(R(400, 0, 599, 199)));

  // Menus: 10 pixels left of the small picture, but inside the rectangle it
  // would fill if enlarged to the frame, is still the picture.
  EXPECT_EQ(small->getMenuID(CGPoint{90, 400}), 301);
  EXPECT_EQ(small->getMenuID(CGPoint{300, 100}), 302);
  EXPECT_EQ(large->getMenuID(CGPoint{300, 100}), 302);

  // Preview: the page background, then the picture shrunk into it, centred.
  CImage preview(120, 160, 0);
  large->GetPreviewPage(&preview);
  EXPECT_EQ(Str(RedBox(&preview)), Str(R(35, 0, 125, 120)));
  Page(0)->ReleaseWidget();
  Page(1)->ReleaseWidget();
}

// The page model's own way: a listened page is queued, its picture loaded on
// the loading thread, and the page image shows it at the content origin.
TEST_F(ImagePageTest, LoadsOnTheLoadingThreadIntoThePageImage) {
  CApp app;
  WriteWithPixbuf(folder + "/a.jpg", "jpeg", 120, 90, kRed);
  Open({{"a", "a.jpg", "image/jpeg"}, {"b", "a.jpg", "image/jpeg"}});
  CImageListeningMgr* mgr = app.getImageListeningMgr();
  struct Listener : IImageListener {
    explicit Listener(CImageListeningMgr* m) : mgr(m) {}
    void OnImageChange(CView*) override { ++changes; }
    unsigned long ImageListenerHandle() override { return mgr->HandleOf(this); }
    bool DoHighPriorityIdleProcessing() override { return false; }
    void NotifyFree(CObject*) override {}
    CImageListeningMgr* mgr;
    int changes = 0;
  } view(mgr);
  mgr->RegisterListener(&view);
  CPage* page = Page(0);
  page->AddImageListener(&view, eUsageNormal);
  CLoadThread* thread = app.getLoadScheduler()->getLoadThread();
  lt::test::WaitUntil([&] { return view.changes > 0; }, lt::test::kWaitDeadline,
                      [&] {
                        app.getIdlingServer()->Dispatcher(nullptr, true);
                        lt::test::WaitUntil([&] { return thread->Suspended(); },
                                            lt::test::kWaitDeadline, lt::test::ThreadTurn);
                      });
  ASSERT_GT(view.changes, 0) << "the image listener heard the load";
  CPageImage* image = page->getImage();
  ASSERT_NE(image, nullptr);
  CGeometry* g = book->getFlipdoc()->getGeometry();
  const Point o = g->m_RightContentPageOrigin;  // page 0 is a right page
  const int top = o.v + (g->m_ContentHeight - 90) / 2, left = o.h + (g->m_ContentWidth - 120) / 2;
  EXPECT_EQ(Str(RedBox(image)), Str(R(top, left, top + 90, left + 120)));
  page->RemoveImageListener(&view);
  mgr->UnregisterListener(&view);
}

TEST_F(ImagePageTest, CancelledDownloadIsLoadedAgainLater) {
  DocumentApp app;  // its login service makes the downloads
  WriteWithPixbuf(folder + "/remote.jpg", "jpeg", 40, 30, kRed);
  lt::test::HttpTestServer server;
  server.AddFile("/pics/remote.jpg", ReadFile(folder + "/remote.jpg"));
  provider.base = server.Url("/pics/");  // a book served from this machine
  Open({{"r", server.Url("/pics/remote.jpg"), "image/jpeg"}});
  CwImage* widget = HoldWidget(0);
  ASSERT_NE(widget, nullptr);
  widget->SetCancelled(true);  // stopped as StopLoading would
  EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadNotLoaded);
  ASSERT_NE(widget->IsCancelled(), nullptr);
  EXPECT_FALSE(*widget->IsCancelled());
  EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadLoaded);
  int w = 0, h = 0;
  Size(widget->getPicture(), w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  Page(0)->ReleaseWidget();
}

// A picture page reads its picture only where its book may reach: a file
// inside the book's folder, or a web address off the reader's machine
// (unless the book came from there), every redirect included.
TEST_F(ImagePageTest, APageReadsOnlyWhatItsBookMayReach) {
  DocumentApp app;
  const std::string outside = lt::test::MakeTempDir("outside") + "/secret.jpg";
  WriteWithPixbuf(outside, "jpeg", 40, 30, kRed);
  WriteWithPixbuf(folder + "/in.jpg", "jpeg", 40, 30, kRed);
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/link.jpg").c_str()), 0);
  lt::test::HttpTestServer server;
  server.AddFile("/secret.jpg", ReadFile(outside));
  const std::string own =
      "http://" + std::string(g_get_host_name()) + ":" + std::to_string(server.Port());
  struct Case {
    std::string href;
    bool read;
  } cases[] = {
      {"in.jpg", true},
      {outside, false},
      {"file://" + outside, false},
      {"../../../../../../../../.." + outside, false},
      {"link.jpg", false},
      {server.Url("/secret.jpg"), false},
      {own + "/secret.jpg", false},
  };
  std::vector<lt::test::FakeProvider::Item> items;
  for (const Case& c : cases) items.push_back({"p", c.href, "image/jpeg"});
  Open(items);
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].href);
    CwImage* widget = HoldWidget(static_cast<int>(n));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadLoaded);
    int w = 0, h = 0;
    Size(widget->getPicture(), w, h);
    EXPECT_EQ(w == 40 && h == 30, cases[n].read);
    EXPECT_EQ(widget->PictureLocation().IsEmpty(), !cases[n].read);
    Page(static_cast<int>(n))->ReleaseWidget();
  }
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing asked of the reader's own machine";
}

TEST_F(ImagePageTest, AServedBooksPictureFollowsNoRedirectOffItsHost) {
  DocumentApp app;
  lt::test::HttpTestServer server;
  WriteWithPixbuf(folder + "/in.jpg", "jpeg", 40, 30, kRed);
  server.AddFile("/book/in.jpg", ReadFile(folder + "/in.jpg"));
  server.AddFile("/secret.jpg", ReadFile(folder + "/in.jpg"));
  server.AddRedirect("/book/moved.jpg",
                     "http://localhost:" + std::to_string(server.Port()) + "/secret.jpg");
  provider.base = server.Url("/book/");
  Open({{"a", "in.jpg", "image/jpeg"}, {"b", "moved.jpg", "image/jpeg"}});
  for (int n = 0; n < 2; ++n) {
    CwImage* widget = HoldWidget(n);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadLoaded);
    int w = 0, h = 0;
    Size(widget->getPicture(), w, h);
    EXPECT_EQ(w, n == 0 ? 40 : 1) << n;
    Page(n)->ReleaseWidget();
  }
  for (const lt::test::HttpTestRequest& r : server.Requests())
    EXPECT_NE(r.path, "/secret.jpg") << "a redirect left the book's host";
}
