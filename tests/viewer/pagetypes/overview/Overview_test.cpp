// The thumbnail overview without a display: the grid and page arithmetic, the
// walk over a thumbnail pack (damaged ones included), the overview page of an
// opened book extracting its pack (local and remote) and loading one picture
// per pass, and a cell's picture, frame, highlight, title and printing read
// back from the pixels it draws.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/Port.h"
#include "platform/net/HttpStream.h"
#include "tests/support/BookStandins.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SolidBmp.h"
#include "tests/support/TestEnv.h"
#include "tests/support/ThumbnailPack.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ToolTip.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IdxWidget.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/pagetypes/overview/OvLayout.h"
#include "viewer/pagetypes/overview/Thumbnail.h"
#include "viewer/pagetypes/overview/pfOverview.h"

namespace {

// ---- pack bytes ----------------------------------------------------------

using lt::test::PackLength;
using lt::test::PackRecord;

std::string Pack(const std::vector<std::int32_t>& lengths, char fill = 'x') {
  return lt::test::PackOfLengths(lengths, fill);
}

// What a walk handed over: cell -> bytes.
std::map<int, std::string> Walk(const std::string& pack, int first, int cells) {
  std::map<int, std::string> got;
  // An exact-size heap copy, so that a read past the end is caught.
  std::vector<unsigned char> bytes(pack.begin(), pack.end());
  lt::ov::WalkPack(bytes.empty() ? nullptr : bytes.data(), bytes.size(), first, cells,
                   [&](int cell, const unsigned char* data, std::size_t n) {
                     got[cell] = std::string(reinterpret_cast<const char*>(data), n);
                   });
  return got;
}

// A 72 x 70 BMP: a border of `border` pixels of the key colour round a
// centre of one colour.
std::string ThumbnailBmp(std::uint32_t centre, int border = 10) {
  static_assert(CThumbnail::kKeyColour == lt::test::kThumbnailKeyColour);
  return lt::test::SolidBmp(centre, 72, 70, border);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A loading thread that always has another request waiting, as the
// program's does.
struct AlwaysWaiting : ILoadThread {
  bool AnyRequestWaiting(int) override { return true; }
};

// ---- pixels --------------------------------------------------------------

std::uint32_t At(CImage& image, int x, int y) {
  cairo_surface_t* s = image.GetMacGWorld()->surface;
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

int Count(CImage& image, std::uint32_t rgb, int x, int y, int w, int h) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) n += At(image, i, j) == rgb;
  return n;
}

int Ink(CImage& image, int x, int y, int w, int h) {
  return w * h - Count(image, 0xFFFFFF, x, y, w, h);
}

// ---- an opened book with an overview page ---------------------------------

// A book of a cover, the overview item (its pack "thumbs.tmb" in the book's
// folder unless told otherwise), `pictures` indexed image pages p1.jpg ...,
// and a back cover, opened at a size.
class OverviewTest : public testing::Test {
 protected:
  void SetUp() override {
    CPluginPageFactory::PageFactories.RemoveAll();
    ImageInitialization();
    OverviewInitialization();
    book = new CCustomOpf;
    book->Hold();
  }
  void TearDown() override {
    for (CPage* page : held) page->ReleaseWidget();
    book->Release();
    UnRegisterPageFactory();
  }

  // A book of the folder, or one served from base when it is given.
  void Open(int pictures, const std::string& packHref = "thumbs.tmb", int width = 1000,
            int height = 800, const std::string& base = "") {
    provider.base = base.empty() ? folder + "/" : base;
    provider.items.push_back({"cover", "p1.jpg", "image/jpeg"});
    provider.items.push_back({"ov", packHref, "application/x-tmb"});
    for (int i = 1; i <= pictures; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 60, 80);
      gdk_pixbuf_fill(pixbuf, 0x3060C0FF);
      gdk_pixbuf_save(pixbuf, (folder + "/" + name).c_str(), "jpeg", nullptr, nullptr);
      g_object_unref(pixbuf);
      provider.items.push_back({"i" + std::to_string(i), name, "image/jpeg"});
    }
    provider.items.push_back({"back", "p1.jpg", "image/jpeg"});
    provider.onAttributes = [this](const std::string& id, IContentAttribute* a) {
      if (id[0] == 'i') {
        a->setIndex(true);
        a->setBackground(kPageColour16);
      }
    };
    book->setContentProvider(&provider);
    book->CPL_NewContents(&provider);
    CFlipdoc* doc = book->getFlipdoc();
    doc->ComputeGeometry(doc->getGeometry(), Point{}, width, height);
    doc->ComputePageIndex();
  }

  // The widget of overview page rel (held until the test ends).
  CwOverview* Widget(int rel) {
    CFlipdoc* doc = book->getFlipdoc();
    for (int n = 0; n < 40; ++n) {
      CPage* page = doc->GetPage(n);
      if (!page || !page->getContent() || page->getContent()->getType() != "OvContent") continue;
      if (page->getRelPageNum() != rel) continue;
      held.push_back(page);
      return dynamic_cast<CwOverview*>(page->HoldWidget());
    }
    return nullptr;
  }
  static std::vector<CThumbnail*> Cells(CwOverview* w) {
    std::vector<CThumbnail*> cells;
    for (POSITION pos = w->getItems()->GetHeadPosition(); pos;)
      cells.push_back(static_cast<CThumbnail*>(w->getItems()->GetNext(pos)));
    return cells;
  }
  // The cache file of a cell's entry.
  std::string CacheFile(CThumbnail* cell) {
    auto* entry = dynamic_cast<CContentUrl*>(cell->getContent());
    return FormFullPath(app.getOverviewPath(), entry->ThumbnailFileName()).GetUtf8();
  }
  // Files in the overview cache other than thumbnails.
  std::vector<std::string> Strays() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(app.getOverviewPath().GetUtf8()))
      if (e.path().extension() != ".bmp") out.push_back(e.path().filename());
    return out;
  }

  static constexpr RGBColor kPageColour16{0x2000, 0x9000, 0x2000};
  static constexpr std::uint32_t kPageColour = 0x209020;

  // The application with a login service, which downloads need.
  struct App : CApp {
    CAuthentication auth{lt::net::ProxySettings{}};
    CAuthentication* GetAuthentication() override { return &auth; }
  } app;
  std::string folder = lt::test::MakeTempDir("overview");
  lt::test::FakeProvider provider;
  CCustomOpf* book = nullptr;
  std::vector<CPage*> held;
};

}  // namespace

// ---- arithmetic ------------------------------------------------------------

TEST(OverviewLayout, GridPagesAndCells) {
  const lt::ov::Grid g = lt::ov::MakeGrid(600, 800, 72, 70, 16);
  EXPECT_EQ(g.cellWidth, 78);
  EXPECT_EQ(g.cellHeight, 94);
  EXPECT_EQ(g.columns, 7);
  EXPECT_EQ(g.rows, 8);
  EXPECT_EQ(g.perPage, 56);
  EXPECT_EQ(lt::ov::PageCount(g, 120), 3);
  EXPECT_EQ(lt::ov::PageCount(g, 0), 0);
  int first = 0, last = 0;
  lt::ov::PageRange(g, 120, 1, first, last);
  EXPECT_EQ(first, 56);
  EXPECT_EQ(last, 111);
  lt::ov::PageRange(g, 120, 2, first, last);
  EXPECT_EQ(first, 112);
  EXPECT_EQ(last, 119);
  const CGRect cell = lt::ov::CellFrame(g, 60);
  EXPECT_EQ(cell.origin.x, 312);
  EXPECT_EQ(cell.origin.y, 0);
  EXPECT_EQ(cell.size.width, 72);
  EXPECT_EQ(cell.size.height, 86);
  EXPECT_EQ(lt::ov::CellFrame(g, 55).origin.y, 7 * 94);

  // One cell per page: one overview page with the first entry alone.
  const lt::ov::Grid one = lt::ov::MakeGrid(100, 100, 72, 70, 16);
  ASSERT_EQ(one.perPage, 1);
  EXPECT_EQ(lt::ov::PageCount(one, 120), 1);
  lt::ov::PageRange(one, 120, 0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  // Not even one cell: one empty overview page.
  const lt::ov::Grid none = lt::ov::MakeGrid(50, 800, 72, 70, 16);
  EXPECT_EQ(lt::ov::PageCount(none, 120), 1);
  lt::ov::PageRange(none, 120, 0, first, last);
  EXPECT_GT(first, last);
}

TEST(OverviewLayout, PictureAreaAndRegions) {
  const CGRect r = lt::ov::PictureRect(72, 86, 16);
  EXPECT_EQ(r.origin.x, 1);
  EXPECT_EQ(r.origin.y, 17);
  EXPECT_EQ(r.size.width, 70);
  EXPECT_EQ(r.size.height, 68);
  EXPECT_EQ(lt::ov::RegionAt(100, 16, 115), 1);
  EXPECT_EQ(lt::ov::RegionAt(100, 16, 116), 2);
}

TEST(OverviewPack, RecordsGoToTheirEntriesCells) {
  // Lengths 100, 0, 50: entries 0 and 2 only, each with its own bytes.
  std::string pack = Pack({100}, 'a') + Pack({0}) + Pack({50}, 'c');
  auto got = Walk(pack, 0, 56);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::string(100, 'a'));
  EXPECT_EQ(got[2], std::string(50, 'c'));

  // Page 1 of 56 cells: the first 56 records are passed over.
  pack.clear();
  for (int i = 0; i < 60; ++i) pack += Pack({3 + i % 5}, char('A' + i % 26));
  got = Walk(pack, 56, 56);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], std::string(3 + 56 % 5, char('A' + 56 % 26)));
  EXPECT_EQ(got[3], std::string(3 + 59 % 5, char('A' + 59 % 26)));

  // More records than the page has cells: nothing after the last cell.
  got = Walk(Pack({5, 5, 5, 5, 5}), 0, 2);
  EXPECT_EQ(got.size(), 2u);
}

TEST(OverviewPack, DamagedPacksStopWithoutReadingPastTheEnd) {
  struct Case {
    const char* what;
    std::string pack;
    std::size_t handed;
  };
  std::string tooLong = Pack({10});
  tooLong += PackLength(11);
  tooLong += std::string(10, 'z');  // one byte short
  std::string huge = Pack({10});
  huge += PackLength(0x7FFFFFFF);
  huge += "abc";
  std::string negative;
  negative += PackLength(-5);
  negative += Pack({4});
  const Case cases[] = {
      {"empty", "", 0},
      {"a length field cut short", Pack({10}) + std::string("\x05\x00", 2), 1},
      {"a last record longer than what remains", tooLong, 1},
      {"a length near 2^31", huge, 1},
      {"a negative length is no picture", negative, 1},
      {"a length field ending exactly at the end", Pack({10}) + Pack({0}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.pack, 0, 56).size(), c.handed) << c.what;
  EXPECT_EQ(Walk(negative, 0, 56).count(1), 1u) << "the negative record still counts as entry 0";
}

TEST(OverviewPack, CacheFilesAreReplacedWhole) {
  const std::string dir = lt::test::MakeTempDir("ovwrite");
  const std::string path = dir + "/0123.bmp";
  const std::string a(5000, 'a'), b(7, 'b');
  ASSERT_TRUE(
      lt::ov::WriteWholeFile(path, reinterpret_cast<const unsigned char*>(a.data()), a.size()));
  ASSERT_TRUE(
      lt::ov::WriteWholeFile(path, reinterpret_cast<const unsigned char*>(b.data()), b.size()));
  EXPECT_EQ(ReadFile(path), b);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_FALSE(lt::ov::WriteWholeFile(dir + "/missing/x.bmp",
                                      reinterpret_cast<const unsigned char*>(b.data()), b.size()));
}

// ---- the page type in a book -------------------------------------------------

TEST_F(OverviewTest, ContentCountsPagesAndWidgetsLayOutTheirCells) {
  EXPECT_EQ(CpfOverview().GetSupportedMime(), "application/x-tmb");
  Open(80);
  CwOverview* w0 = Widget(0);
  ASSERT_NE(w0, nullptr);
  COvContent* content = w0->getOvContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->getType(), "OvContent");
  EXPECT_EQ(content->getThumbnailWidth(), 72);
  EXPECT_EQ(content->getThumbnailHeight(), 70);
  lt::gfx::PortSaver saved;
  CFont f;
  f.setSize(11);
  CFont::SetFont(&f);
  EXPECT_EQ(content->getTitleHeight(), CFont::TextHeight() + 2);
  CFont::ResetFont();
  EXPECT_EQ(w0->getWidgetStyle(), 2);

  const lt::ov::Grid& g = content->Grid();
  ASSERT_GE(g.perPage, 2);
  const int pages = (80 + g.perPage - 1) / g.perPage;
  ASSERT_GE(pages, 2) << "the test wants a second overview page";
  EXPECT_EQ(content->GetNumPages(g.columns * g.cellWidth, g.rows * g.cellHeight), pages);
  // The second page starts with entry perPage, at the top left.
  CwOverview* w1 = Widget(1);
  ASSERT_NE(w1, nullptr);
  auto cells = Cells(w1);
  ASSERT_EQ(int(cells.size()), std::min(g.perPage, 80 - g.perPage));
  EXPECT_EQ(cells[0]->getContent(),
            content->getContentList()->GetAt(content->getContentList()->FindIndex(g.perPage)));
  CGRect f0{}, f1{};
  cells[0]->GetFrame(f0);
  cells[1]->GetFrame(f1);
  EXPECT_EQ(f0.origin.x, 0);
  EXPECT_EQ(f0.origin.y, 0);
  EXPECT_EQ(f1.origin.x, g.cellWidth);
  EXPECT_EQ(f0.size.height, 70 + g.titleHeight);
  EXPECT_EQ(cells[0]->getTitleHeight(), g.titleHeight);
  EXPECT_EQ(cells[0]->Title().GetUtf8(), "p" + std::to_string(g.perPage + 1));
}

TEST_F(OverviewTest, PackFillsTheCacheAndEachPassLoadsOnePicture) {
  const std::string first = ThumbnailBmp(0xC02020), third = ThumbnailBmp(0x2020C0);
  WriteFile(folder + "/thumbs.tmb", PackRecord(first) + PackRecord("") + PackRecord(third));
  Open(3);
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  auto cells = Cells(w);
  ASSERT_EQ(cells.size(), 3u);

  AlwaysWaiting thread;
  std::vector<int> statuses, lastLoaded;
  for (int pass = 0; pass < 10; ++pass) {
    statuses.push_back(w->ThreadedLoad(&thread));
    lastLoaded.push_back(w->getLastLoaded());
    if (pass == 0) {
      // The pack was read on the first pass: entries 0 and 2 have their
      // pictures, entry 1 none yet (it is made when its cell loads).
      EXPECT_TRUE(ReadFile(CacheFile(cells[0])) == first);
      EXPECT_TRUE(ReadFile(CacheFile(cells[2])) == third);
      EXPECT_FALSE(std::filesystem::exists(CacheFile(cells[1])));
      EXPECT_TRUE(w->getPackRead());
      EXPECT_EQ(w->getPackLocation(),
                FormFullPath(PPx::CFString((folder + "/").c_str()), PPx::CFString("thumbs.tmb")));
    }
    if (statuses.back() == eLoadLoaded) break;
  }
  EXPECT_EQ(statuses, (std::vector<int>{3, 3, 3, 1}));
  EXPECT_EQ(lastLoaded, (std::vector<int>{0, 1, 2, -1}));
  for (CThumbnail* c : cells) EXPECT_TRUE(c->AlreadyLoaded());
  // Entry 1's picture was generated, at the thumbnail size.
  int gw = 0, gh = 0;
  ASSERT_TRUE(gdk_pixbuf_get_file_info(CacheFile(cells[1]).c_str(), &gw, &gh));
  EXPECT_EQ(gw, 72);
  EXPECT_EQ(gh, 70);
  EXPECT_TRUE(Strays().empty());

  // The page image shows each pack picture over the page's background.
  CImage page(400, 200, 32);
  w->DrawOnto(page.Canvas(), Point{0, 0});
  CGRect f{};
  cells[0]->GetFrame(f);
  const CGRect a = cells[0]->ImageRect();
  const int ax = int(f.origin.x + a.origin.x), ay = int(f.origin.y + a.origin.y);
  EXPECT_EQ(At(page, ax + 35, ay + 34), 0xC02020u);
  EXPECT_EQ(At(page, ax + 3, ay + 3), kPageColour) << "the key colour shows the background";
  cells[2]->GetFrame(f);
  EXPECT_EQ(At(page, int(f.origin.x + a.origin.x) + 35, ay + 34), 0x2020C0u);
}

TEST_F(OverviewTest, PackNamedEmptyIsNotRead) {
  WriteFile(folder + "/empty", Pack({0, 0}) + PackRecord(ThumbnailBmp(0xC02020)));
  Open(3, "empty");
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  AlwaysWaiting thread;
  EXPECT_EQ(w->ThreadedLoad(&thread), eLoadPartial);
  EXPECT_FALSE(std::filesystem::exists(CacheFile(Cells(w)[2])));
  EXPECT_EQ(w->getPackLocation(), "");
}

TEST_F(OverviewTest, RemotePackIsFetchedOnceAndACancelledFetchComesBack) {
  lt::test::HttpTestServer server;
  const std::string bmp = ThumbnailBmp(0x20C020);
  server.AddFile("/thumbs.tmb", PackRecord("") + PackRecord(bmp));
  server.AddFile("/missing.tmb", "", 404);
  // A book served from this machine, which may reach its own host.
  Open(2, server.Url("/thumbs.tmb"), 1000, 800, server.Url("/"));
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  auto cells = Cells(w);
  AlwaysWaiting thread;

  // A fetch stopped through the cancel flag leaves the page to be loaded
  // again, pack included.
  w->SetCancelled(true);
  EXPECT_EQ(w->ThreadedLoad(&thread), eLoadNotLoaded);
  EXPECT_FALSE(w->getPackRead());
  EXPECT_FALSE(*w->IsCancelled());

  EXPECT_EQ(w->ThreadedLoad(&thread), eLoadPartial);
  EXPECT_TRUE(w->getPackRead());
  EXPECT_TRUE(ReadFile(CacheFile(cells[1])) == bmp);
  const std::size_t fetched = server.RequestCount();
  for (int pass = 0; w->ThreadedLoad(&thread) != eLoadLoaded; ++pass) ASSERT_LT(pass, 10);
  EXPECT_EQ(server.RequestCount(), fetched) << "the pack is handled once per widget";
  EXPECT_TRUE(Strays().empty()) << "the downloaded pack is not kept";
}

// A pack outside what the book may reach (a file outside its folder, an
// address on this machine) is not read: its pictures are made from the pages.
TEST_F(OverviewTest, APackOutsideTheBooksReachIsNotRead) {
  const std::string pack = PackRecord(ThumbnailBmp(0xC02020)) + PackRecord(ThumbnailBmp(0x2020C0));
  const std::string outside = lt::test::MakeTempDir("outside") + "/thumbs.tmb";
  WriteFile(outside, pack);
  lt::test::HttpTestServer server;
  server.AddFile("/thumbs.tmb", pack);
  for (const std::string& href :
       {outside, "../../../../../../../.." + outside, server.Url("/thumbs.tmb")}) {
    SCOPED_TRACE(href);
    // A fresh book for each pack.
    for (CPage* page : held) page->ReleaseWidget();
    held.clear();
    book->Release();
    book = new CCustomOpf;
    book->Hold();
    provider.items.clear();
    Open(2, href);
    CwOverview* w = Widget(0);
    ASSERT_NE(w, nullptr);
    AlwaysWaiting thread;
    for (int pass = 0; w->ThreadedLoad(&thread) != eLoadLoaded; ++pass) ASSERT_LT(pass, 10);
    for (CThumbnail* c : Cells(w)) {
      ASSERT_TRUE(std::filesystem::exists(CacheFile(c)));
      EXPECT_FALSE(ReadFile(CacheFile(c)) == ThumbnailBmp(0xC02020) ||
                   ReadFile(CacheFile(c)) == ThumbnailBmp(0x2020C0));
      std::filesystem::remove(CacheFile(c));
    }
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(OverviewTest, FailedRemotePackLeavesThePicturesToGeneration) {
  lt::test::HttpTestServer server;
  server.AddFile("/missing.tmb", "", 404);
  Open(2, server.Url("/missing.tmb"), 1000, 800, server.Url("/"));
  for (const char* name : {"p1.jpg", "p2.jpg"})
    server.AddFile(std::string("/") + name, ReadFile(folder + "/" + name));
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  AlwaysWaiting thread;
  int passes = 0;
  while (w->ThreadedLoad(&thread) != eLoadLoaded) ASSERT_LT(++passes, 10);
  EXPECT_EQ(passes, 2);
  EXPECT_TRUE(w->getPackRead());
  for (CThumbnail* c : Cells(w)) EXPECT_TRUE(std::filesystem::exists(CacheFile(c)));
  EXPECT_TRUE(Strays().empty());
}

// ---- cells -------------------------------------------------------------------

TEST_F(OverviewTest, CellDrawsFramePictureHighlightAndTitle) {
  Open(1);
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  CThumbnail* cell = Cells(w).at(0);
  WriteFile(CacheFile(cell), ThumbnailBmp(0xC02020));
  ASSERT_TRUE(cell->LoadBmp());
  CGRect f{};
  cell->GetFrame(f);
  const int W = int(f.size.width), H = int(f.size.height), T = cell->getTitleHeight();
  const int x = 10, y = 20;

  CImage plain(200, 200, 32);
  cell->DrawToCanvas(x, y, plain.Canvas());
  EXPECT_EQ(At(plain, x, y), 0u);
  EXPECT_EQ(At(plain, x + W - 1, y + H - 1), 0u);
  EXPECT_EQ(At(plain, x + W, y + H), 0xFFFFFFu) << "the outline ends inside the frame";
  EXPECT_EQ(Count(plain, 0, x, y + T, W, 1), W) << "the line under the title strip";
  EXPECT_EQ(At(plain, x + 1 + 35, y + T + 1 + 34), 0xC02020u);
  EXPECT_EQ(At(plain, x + 1 + 2, y + T + 1 + 2), kPageColour);
  // The picture is cut to the 70 x 68 area, not squeezed into it: its centre
  // keeps its own columns 10 to 61 and rows 10 to 59, and the outline its
  // right edge.
  EXPECT_EQ(At(plain, x + 1 + 61, y + T + 1 + 59), 0xC02020u);
  EXPECT_EQ(At(plain, x + 1 + 62, y + T + 1 + 34), kPageColour);
  EXPECT_EQ(At(plain, x + 1 + 35, y + T + 1 + 60), kPageColour);
  EXPECT_EQ(Count(plain, kPageColour, x + W - 1, y + T + 1, 1, H - T - 2), 0);
  EXPECT_GT(Ink(plain, x + 1, y + 1, W - 2, T - 1), 0) << "the name";
  EXPECT_EQ(cell->getComposed() != nullptr, true);

  // The title strip highlighted: white name on black; the picture: a
  // two-pixel blue frame.
  cell->setHiLight(true);
  cell->setSelectedRgn(CGPoint{f.origin.x + 5, f.origin.y + 2});
  ASSERT_EQ(cell->getSelectedRgn(), 1);
  CImage title(200, 200, 32);
  cell->DrawToCanvas(x, y, title.Canvas());
  const int strip = (W - 4) * (T - 3);
  EXPECT_GT(Count(title, 0, x + 2, y + 2, W - 4, T - 3), strip / 2);
  EXPECT_GT(Count(title, 0xFFFFFF, x + 2, y + 2, W - 4, T - 3), 0);
  EXPECT_EQ(Count(title, 0x0000FF, x, y, W, H), 0);

  EXPECT_TRUE(cell->setSelectedRgn(CGPoint{f.origin.x + 5, f.origin.y + T + 5}));
  CImage picture(200, 200, 32);
  cell->DrawToCanvas(x, y, picture.Canvas());
  EXPECT_EQ(At(picture, x, y + T + 1), 0x0000FFu);
  EXPECT_EQ(At(picture, x + 1, y + T + 1), 0x0000FFu);
  EXPECT_EQ(At(picture, x + W - 2, y + H - 2), 0x0000FFu);
  EXPECT_EQ(At(picture, x + 2, y + T + 3), kPageColour);
  EXPECT_EQ(At(picture, x + 5, y + 5), At(plain, x + 5, y + 5)) << "the strip as without hover";
}

TEST_F(OverviewTest, LongTitlesAreCutAndPrintingKeepsTheStrip) {
  Open(1);
  CwOverview* w = Widget(0);
  ASSERT_NE(w, nullptr);
  auto* entry =
      new CContentUrl("", PPx::CFString((folder + "/").c_str()),
                      "pages/AVeryLongPageNameThatCannotFit.jpg", "image/jpeg", "", nullptr);
  CThumbnail cell(entry, nullptr);
  const int T = Cells(w).at(0)->getTitleHeight();
  cell.setTitleHeight(T);
  cell.Initialize(nullptr, CGRectMake(0, 0, 72, 70 + T), false, true, 0);
  EXPECT_EQ(cell.Title(), "AVeryLongPageNameThatCannotFit");

  // Cut from its end, drawn from x + 1: the same pixels as the cut text drawn
  // directly there.
  CImage drawn(200, 200, 32), expected(200, 200, 32);
  cell.DrawToCanvas(10, 10, drawn.Canvas());
  {
    lt::gfx::PortSaver saved;
    lt::gfx::SetPort(expected.GetMacGWorld());
    CFont f;
    f.setSize(11);
    CFont::SetFont(&f);
    PPx::CFString cut;
    CFont::TruncText(cell.Title(), 70, cut, 0);
    EXPECT_LT(cut.View().size(), cell.Title().View().size());
    CFont::DrawText(cut, CGRectMake(11, 10, 70, T), true);
    CFont::ResetFont();
  }
  int differ = 0;
  for (int j = 11; j < 10 + T; ++j)
    for (int i = 11; i < 81; ++i) differ += At(drawn, i, j) != At(expected, i, j);
  EXPECT_EQ(differ, 0);

  // Printed at scale 2: a 12-point name still fits the unscaled strip (a
  // 22-point one would not be drawn at all), and the line stays at y + T.
  CImage printed(300, 300, 32);
  cell.PrintToCanvas(10, 10, printed.Canvas(), 2.0);
  EXPECT_GT(Ink(printed, 11, 11, 142, T - 1), 0);
  EXPECT_EQ(Count(printed, 0, 10, 10 + T, 144, 1), 144);
  EXPECT_EQ(At(printed, 10 + 143, 10 + 2 * (70 + T) - 1), 0u) << "the scaled outline";
  entry->_Release();
}

TEST_F(OverviewTest, ZoomCursorFollowsThePreviewSetting) {
  Open(1);
  CObject* flipdoc = book->getFlipdoc();
  CToolTip::SetDelay(1000);
  struct Case {
    const char* url;
    bool preview;
    bool zoom;
  };
  const Case cases[] = {
      {"page.htm", false, false},
      {"page.HTM", false, true},
      {"page.html", true, true},
      {"page.jpg", false, true},
  };
  for (const Case& c : cases) {
    auto* entry = new CContentUrl("", "/b/", c.url, "text/html", "", nullptr);
    if (c.preview) dynamic_cast<CContentAttributes*>(entry->Attribute())->setPreview("preview.pdf");
    CThumbnail cell(entry, flipdoc);
    cell.setTitleHeight(16);
    cell.Initialize(nullptr, CGRectMake(0, 0, 72, 86), false, true, 0);
    EXPECT_EQ(cell.CanZoomPage(), c.zoom) << c.url;
    cell.setHiLight(true);
    CGPoint onPicture{30, 40}, onTitle{30, 5};
    cell.setSelectedRgn(onPicture);
    cell.MouseMove(onPicture);
    EXPECT_EQ(LastIdxCursor(), c.zoom ? kIdxZoomCursor : kIdxArrowCursor) << c.url;
    cell.setSelectedRgn(onTitle);
    cell.MouseMove(onTitle);
    EXPECT_EQ(LastIdxCursor(), kIdxLineCursor) << c.url;
    EXPECT_FALSE(cell.getToolTipShown());
    entry->_Release();
  }
  // Without a book document an ".htm" page is not asked about its preview.
  auto* entry = new CContentUrl("", "/b/", "page.htm", "text/html", "", nullptr);
  EXPECT_TRUE(CThumbnail(entry, nullptr).CanZoomPage());
  // A generated content is never zoomed.
  CThumbnail generated(Widget(0)->getOvContent(), flipdoc);
  EXPECT_FALSE(generated.CanZoomPage());
  entry->_Release();
}

TEST_F(OverviewTest, RegionChangesReportOnlyBetweenTitleAndPicture) {
  Open(1);
  CThumbnail* cell = Cells(Widget(0)).at(0);
  CGRect f{};
  cell->GetFrame(f);
  const int T = cell->getTitleHeight();
  EXPECT_FALSE(cell->setSelectedRgn(CGPoint{f.origin.x + 5, f.origin.y + T}));
  EXPECT_EQ(cell->getSelectedRgn(), 2);
  EXPECT_TRUE(cell->setSelectedRgn(CGPoint{f.origin.x + 5, f.origin.y + T - 1}));
  EXPECT_EQ(cell->getSelectedRgn(), 1);
  EXPECT_FALSE(cell->setSelectedRgn(CGPoint{f.origin.x + 5, f.origin.y + 1}));
}

TEST_F(OverviewTest, OversizedOrUndecodablePicturesShowFrameAndTitleOnly) {
  Open(2);
  auto cells = Cells(Widget(0));
  ASSERT_EQ(cells.size(), 2u);
  // A BMP header claiming 5000 x 5000, and bytes that are no picture.
  std::string big = ThumbnailBmp(0xC02020);
  const auto put = [&](std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      big[at + std::size_t(i)] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
  };
  put(18, 5000);
  put(22, 5000);
  WriteFile(CacheFile(cells[0]), big);
  WriteFile(CacheFile(cells[1]), "BM not a picture");
  for (CThumbnail* cell : cells) {
    EXPECT_TRUE(cell->LoadBmp());
    EXPECT_TRUE(cell->AlreadyLoaded());
    CImage image(100, 120, 32);
    cell->DrawToCanvas(0, 0, image.Canvas());
    EXPECT_EQ(cell->getComposed(), nullptr);
    const CGRect a = cell->ImageRect();
    EXPECT_EQ(Ink(image, 1, int(a.origin.y), int(a.size.width), int(a.size.height)), 0);
    EXPECT_EQ(At(image, 0, 0), 0u);
  }
}
