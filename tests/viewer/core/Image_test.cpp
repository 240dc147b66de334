// Off-screen image: loading, resizing, pixels, masks, tiling and saving.
#include "viewer/core/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageIO.h"
#include "platform/threads/OffThread.h"
#include "tests/support/FnThread.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/FAString.h"
#include "viewer/core/Paths.h"

namespace {

namespace fs = std::filesystem;
using PPx::CFString;

CFString S(const std::string& utf8) { return CFString::FromUtf8(utf8); }

// Writes a w x h picture whose pixel (x, y) is colour(x, y).
template <class F>
std::string WritePicture(const std::string& name, int w, int h, const char* type, F colour) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 3;
      RGBColor c = colour(x, y);
      p[0] = c.red >> 8;
      p[1] = c.green >> 8;
      p[2] = c.blue >> 8;
    }
  std::string path = lt::test::MakeTempDir("pic") + "/" + name;
  EXPECT_TRUE(gdk_pixbuf_save(pb, path.c_str(), type, nullptr, nullptr));
  g_object_unref(pb);
  return path;
}

constexpr RGBColor kRed{0xFF00, 0, 0}, kBlue{0, 0, 0xFF00}, kWhite{0xFFFF, 0xFFFF, 0xFFFF},
    kBlack{0, 0, 0};

bool Same8(RGBColor a, RGBColor b) {
  return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) &&
         (a.blue >> 8) == (b.blue >> 8);
}

// A w x h image whose left half is red and right half blue.
std::unique_ptr<CImage> HalfRedHalfBlue(short w, short h) {
  auto img = std::make_unique<CImage>(w, h, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img->SetPixel(x, y, x < w / 2 ? kRed : kBlue);
  return img;
}

TEST(Image, NewImagesAreWhiteWithTheirBounds) {
  CImage one;
  Rect r;
  one.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 1, 1}));
  EXPECT_TRUE(Same8(one.GetPixel(0, 0), kWhite));
  CImage img(30, 20, 0);
  img.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 20, 30}));
  EXPECT_EQ(img.Canvas()->Port(), img.GetMacGWorld());
  // Absurd sizes give an empty image, not a crash.
  CImage bad(-5, 32000, 0);
  EXPECT_EQ(bad.GetCGImage(), nullptr);
}

TEST(Image, LoadSizesImageToPicture) {
  std::string path = WritePicture("p.png", 320, 200, "png", [](int x, int y) {
    return RGBColor{static_cast<unsigned short>(x << 8), static_cast<unsigned short>(y << 8),
                    0x4D00};
  });
  CImage img;
  CFString loc = S(path);
  ASSERT_TRUE(img.Load(loc, nullptr));
  Rect r;
  img.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 200, 320}));
  EXPECT_TRUE(Same8(img.GetPixel(17, 133), (RGBColor{17 << 8, 133 << 8, 0x4D00})));
  EXPECT_TRUE(Same8(img.GetPixel(319, 199), (RGBColor{63 << 8, 199 << 8, 0x4D00})));
}

// Pictures of one size loaded in turn, some dropped between (a print job's
// pages): each live image keeps pixels of its own, whichever buffer it got.
TEST(Image, PicturesOfOneSizeNeverSharePixels) {
  const RGBColor colours[] = {kRed, kBlue, kBlack, kWhite};
  std::vector<std::string> paths;
  for (const RGBColor& c : colours)
    paths.push_back(WritePicture("s" + std::to_string(paths.size()) + ".png", 400, 300, "png",
                                 [c](int, int) { return c; }));
  std::vector<std::unique_ptr<CImage>> live;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      auto img = std::make_unique<CImage>();
      CFString loc = S(paths[i]);
      ASSERT_TRUE(img->Load(loc, nullptr));
      live.push_back(std::move(img));
      // The even pictures are dropped once the next one is loaded.
      if (i % 2 == 1) live.erase(live.end() - 2);
    }
  }
  ASSERT_EQ(live.size(), 6u);
  for (std::size_t k = 0; k < live.size(); ++k) {
    // Kept from each round: pictures 1 and 3, blue and white.
    const RGBColor want = k % 2 == 0 ? kBlue : kWhite;
    EXPECT_TRUE(Same8(live[k]->GetPixel(0, 0), want)) << k;
    EXPECT_TRUE(Same8(live[k]->GetPixel(399, 299), want)) << k;
  }
}

TEST(Image, LoadFailuresLeaveImageAlone) {
  std::string dir = lt::test::MakeTempDir("bad");
  std::ofstream(dir + "/junk.png") << "this is not a picture";
  auto write = [&](const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir + "/" + name;
  };
  // JPEGs that fail after their header: one of more scans than its size
  // allows, one whose second scan names a table it never defined.
  const std::string scans = write("scans.jpg", lt::test::ManyScanJpeg(2500, 2500, 1000));
  std::vector<unsigned char> broken = lt::test::ManyScanJpeg(64, 64, 1);
  broken.insert(broken.end() - 2, {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0, 0});
  const std::string undefined = write("undefined.jpg", broken);
  for (std::string loc : {std::string(), dir + "/none.png", dir + "/junk.png", dir, scans,
                          undefined, std::string("http://127.0.0.1:9/never-cached.png")}) {
    CImage img(7, 5, 32);
    img.SetPixel(1, 1, kRed);
    CFString l = S(loc);
    bool cancel = false;
    EXPECT_FALSE(img.Load(l, &cancel)) << loc;
    Rect r;
    img.GetBounds(r);
    EXPECT_EQ(r, (Rect{0, 0, 5, 7})) << loc;
    EXPECT_TRUE(Same8(img.GetPixel(1, 1), kRed));
  }
}

TEST(Image, RemotePictureLoadsFromItsCacheFile) {
  std::string pic = WritePicture("c.png", 12, 8, "png", [](int, int) { return kBlue; });
  // The cache file is named after the trimmed URL with blanks escaped.
  CFString url = S("http://127.0.0.1:9/book/my page.png  ");
  CFString cache = GetCacheFilename(S("http://127.0.0.1:9/book/my%20page.png"), false);
  fs::copy_file(pic, cache.GetUtf8());
  CImage img;
  bool cancel = false;
  ASSERT_TRUE(img.Load(url, &cancel));
  Rect r;
  img.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 8, 12}));
  EXPECT_TRUE(Same8(img.GetPixel(3, 3), kBlue));
  // Without a cache file and without a login service to download with, the
  // load fails.
  fs::remove(cache.GetUtf8());
  CImage other;
  EXPECT_FALSE(other.Load(url, nullptr));
}

TEST(Image, RemotePictureIsDownloadedIntoTheCacheOnce) {
  DocumentApp app;  // the application's login service carries downloads
  std::string pic = WritePicture("d.png", 30, 10, "png", [](int, int) { return kRed; });
  std::ifstream in(pic, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lt::test::HttpTestServer server;
  server.AddFile("/pics/d.png", bytes);
  CFString url = S(server.Url("/pics/d.png"));
  CImage img;
  ASSERT_TRUE(img.Load(url, nullptr));
  Rect r;
  img.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 10, 30}));
  EXPECT_TRUE(fs::exists(GetCacheFilename(url, false).GetUtf8()));
  CImage again;
  ASSERT_TRUE(again.Load(url, nullptr));
  EXPECT_EQ(server.RequestCount(), 1u);  // the cache file served the second load

  // A cancelled download fails the load; a missing picture leaves no file.
  CFString other = S(server.Url("/pics/d.png?copy=2"));
  bool cancel = true;
  CImage cancelled;
  EXPECT_FALSE(cancelled.Load(other, &cancel));
  CFString missing = S(server.Url("/pics/none.png"));
  CImage none;
  EXPECT_FALSE(none.Load(missing, nullptr));
  EXPECT_FALSE(fs::exists(GetCacheFilename(missing, false).GetUtf8()));
}

// On a cooperative thread a stop ends the load of a local picture as it
// does a remote one's: false, the image left as it was, no decode left
// running; without the stop the same load succeeds.
TEST(Image, AStoppedLoadOfALocalPictureEnds) {
  const std::string path =
      WritePicture("stopped.bmp", 64, 48, "bmp", [](int, int) { return kBlue; });
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    CImage image(5, 5, 0);
    bool cancel = stop, ended = false, loaded = !stop;
    lt::test::FnThread loader([&] {
      CFString location = S(path);
      loaded = image.Load(location, &cancel);
      ended = true;
    });
    loader.Resume();
    ASSERT_TRUE(lt::test::Pump([&] { return ended; }));
    EXPECT_EQ(loaded, !stop);
    Rect b{};
    image.GetBounds(b);
    EXPECT_EQ(b.right, stop ? 5 : 64);
    EXPECT_TRUE(lt::test::Pump([] { return lt::threads::PendingWork() == 0; }));
  }
}

TEST(Image, ResizeKeepsPixelsThatStillFit) {
  auto img = HalfRedHalfBlue(10, 10);
  img->Resize(Rect{0, 0, 10, 10});
  EXPECT_TRUE(Same8(img->GetPixel(9, 9), kBlue));
  CGImageRef before = img->GetCGImage();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(img->GetCGImage(), before);  // cached
  img->Resize(Rect{0, 0, 20, 6});
  Rect r;
  img->GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 20, 6}));
  EXPECT_TRUE(Same8(img->GetPixel(0, 9), kRed));
  EXPECT_TRUE(Same8(img->GetPixel(5, 9), kBlue));
  EXPECT_TRUE(Same8(img->GetPixel(5, 15), kWhite));
  // The surface over the pixels is remade for the new size.
  CGImageRef after = img->GetCGImage();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(after), 6);
  EXPECT_EQ(cairo_image_surface_get_height(after), 20);
  // Growing both ways: the new columns right of the old pixels and the new
  // rows below them are white.
  img->Resize(Rect{0, 0, 400, 300});
  EXPECT_TRUE(Same8(img->GetPixel(0, 9), kRed));
  EXPECT_TRUE(Same8(img->GetPixel(5, 0), kBlue));
  for (auto [x, y] : {std::pair{6, 0}, {299, 9}, {0, 20}, {299, 399}})
    EXPECT_TRUE(Same8(img->GetPixel(x, y), kWhite)) << x << "," << y;
}

TEST(Image, PictureWithTransparencyIsDrawnOverWhite) {
  // Left half opaque blue, right half fully transparent.
  const int w = 400, h = 300;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 4;
      p[0] = p[1] = 0;
      p[2] = 0xFF;
      p[3] = x < w / 2 ? 0xFF : 0;
    }
  std::string path = lt::test::MakeTempDir("alpha") + "/a.png";
  ASSERT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pb);
  auto img = HalfRedHalfBlue(7, 5);  // another size: the image is remade
  CFString loc = S(path);
  ASSERT_TRUE(img->Load(loc, nullptr));
  EXPECT_TRUE(Same8(img->GetPixel(10, 10), kBlue));
  EXPECT_TRUE(Same8(img->GetPixel(w - 1, h - 1), kWhite));
  EXPECT_TRUE(Same8(img->GetPixel(w / 2, 0), kWhite));
}

TEST(Image, PixelLayoutsAndBounds) {
  CImage img(4, 3, 32);
  img.SetPixel(2, 1, RGBColor{0x12FF, 0x3400, 0x56AA});
  auto* row = reinterpret_cast<std::uint32_t*>(img.ScanLine(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[2] & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(img.ScanLine(3), nullptr);
  img.SetPixel(-1, 0, kBlack);  // outside: ignored
  img.SetPixel(4, 0, kBlack);
  img.SetPixel(0, 3, kBlack);
  EXPECT_TRUE(Same8(img.GetPixel(-1, 0), kWhite));
  EXPECT_TRUE(Same8(img.GetPixel(3, 0), kWhite));

  BufferPixelFormat = 16;
  img.SetPixel(1, 0, RGBColor{0xF800, 0x0800, 0x1000});
  auto* row16 = reinterpret_cast<std::uint16_t*>(img.ScanLine(0));
  EXPECT_EQ(row16[1], (0x1F << 10) | (0x01 << 5) | 0x02);
  BufferPixelFormat = 8;
  EXPECT_EQ(img.GetPixel(1, 0), kWhite);
  BufferPixelFormat = 32;
}

TEST(Image, DepthIsKeptAndZeroTakesTheDeepest) {
  CImage deflt;
  EXPECT_EQ(deflt.GetDepth(), 32);
  CImage img(4, 3, 16);
  EXPECT_EQ(img.GetDepth(), 16);
  img.Resize(Rect{0, 0, 8, 8});
  EXPECT_EQ(img.GetDepth(), 16);
}

TEST(Image, QuartzContextDrawsIntoThePixels) {
  auto img = HalfRedHalfBlue(10, 6);
  CGContextRef cr = img->BeginCGContext();
  ASSERT_NE(cr, nullptr);
  EXPECT_EQ(img->BeginCGContext(), cr);  // the open one
  EXPECT_EQ(img->Canvas()->Context(), cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 0, 0, 2, 2);
  cairo_fill(cr);
  img->EndCGContext();
  EXPECT_EQ(img->Canvas()->Context(), nullptr);
  EXPECT_EQ(img->Canvas()->Port(), img->GetMacGWorld());
  EXPECT_TRUE(Same8(img->GetPixel(1, 1), (RGBColor{0, 0xFF00, 0})));
  EXPECT_TRUE(Same8(img->GetPixel(2, 2), kRed));
  img->EndCGContext();  // none open: nothing

  // Scale, Rotate and the context form of TiledCopyImage change nothing.
  img->Scale(Rect{0, 0, 3, 3});
  img->Rotate(90.0, 0);
  CGRect everywhere = CGRectMake(0, 0, 10, 6);
  img->TiledCopyImage(cr = img->BeginCGContext(), everywhere);
  img->EndCGContext();
  Rect r;
  img->GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 6, 10}));
  EXPECT_TRUE(Same8(img->GetPixel(9, 5), kBlue));
}

TEST(Image, MaskMarksKeyColourWords) {
  CImage img(5, 3, 32);
  img.SetPixel(1, 1, kBlack);
  img.SetPixel(4, 2, kBlack);
  CImage mask;
  img.GetMask(kWhite, &mask);
  Rect r;
  mask.GetBounds(r);
  EXPECT_EQ(r, (Rect{0, 0, 3, 5}));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      std::uint32_t w = reinterpret_cast<std::uint32_t*>(mask.ScanLine(y))[x];
      bool black = (x == 1 && y == 1) || (x == 4 && y == 2);
      EXPECT_EQ(w, black ? 0u : 0xFFFFFFFFu) << x << "," << y;
    }
  img.GetMask(kWhite, nullptr);  // nothing
}

TEST(Image, MaskedCopyKeepsDestinationUnderKeyColour) {
  // A red square on white; the white becomes transparent through its mask.
  CImage pic(4, 4, 32);
  pic.SetPixel(1, 1, kRed);
  CImage mask;
  pic.GetMask(kWhite, &mask);
  CImage dest(8, 8, 32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) dest.SetPixel(x, y, kBlue);
  Rect d{2, 2, 6, 6}, m{0, 0, 4, 4};
  pic.CopyImageWithMask(dest.GetMacGWorld(), mask.GetMacGWorld(), d, m, srcCopy, nullptr);
  EXPECT_TRUE(Same8(dest.GetPixel(3, 3), kRed));
  EXPECT_TRUE(Same8(dest.GetPixel(2, 2), kBlue));
  EXPECT_TRUE(Same8(dest.GetPixel(5, 5), kBlue));
}

TEST(Image, TiledCopyCoversRectangleFromTopLeft) {
  auto tile = HalfRedHalfBlue(100, 100);
  CImage dest(300, 120, 32);
  Rect r{0, 0, 100, 250};
  tile->TiledCopyImage(dest.GetMacGWorld(), r);
  // Three tiles, the last one 50 pixels wide showing the tile's left half.
  for (int x : {0, 49, 100, 149, 200, 249}) EXPECT_TRUE(Same8(dest.GetPixel(x, 50), kRed)) << x;
  for (int x : {50, 99, 150, 199}) EXPECT_TRUE(Same8(dest.GetPixel(x, 99), kBlue)) << x;
  for (int x : {250, 299}) EXPECT_TRUE(Same8(dest.GetPixel(x, 50), kWhite)) << x;
  EXPECT_TRUE(Same8(dest.GetPixel(10, 100), kWhite));

  // A smaller rectangle gets one tile: the image's top-left part, cropped.
  CImage small(80, 80, 32);
  Rect q{10, 10, 60, 60};
  tile->TiledCopyImage(small.GetMacGWorld(), q);
  EXPECT_TRUE(Same8(small.GetPixel(10, 10), kRed));
  EXPECT_TRUE(Same8(small.GetPixel(59, 59), kRed));
  EXPECT_TRUE(Same8(small.GetPixel(60, 30), kWhite));
  EXPECT_TRUE(Same8(small.GetPixel(9, 30), kWhite));
}

TEST(Image, TiledCopyLeavesTinyLastFractionUndrawn) {
  CImage strip(1000, 1, 32);
  for (int x = 0; x < 1000; ++x) strip.SetPixel(x, 0, kRed);
  CImage dest(10010, 1, 32);
  Rect r{0, 0, 1, 10005};
  strip.TiledCopyImage(dest.GetMacGWorld(), r);
  EXPECT_TRUE(Same8(dest.GetPixel(9999, 0), kRed));
  for (int x = 10000; x < 10010; ++x) EXPECT_TRUE(Same8(dest.GetPixel(x, 0), kWhite)) << x;
}

TEST(Image, HighlightPictureUsesThemeSelectionColour) {
  // With a display the theme's selection colour is set to a known one;
  // without one the picture takes the fallback grey (10000 of 65535).
  RGBColor want{10000, 10000, 10000};
  GtkCssProvider* theme = nullptr;
  if (gtk_init_check(nullptr, nullptr)) {
    theme = gtk_css_provider_new();
    ASSERT_TRUE(gtk_css_provider_load_from_data(
        theme, "@define-color theme_selected_bg_color #336699;", -1, nullptr));
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme),
                                              GTK_STYLE_PROVIDER_PRIORITY_USER);
    want = RGBColor{0x3333, 0x6666, 0x9999};
  }
  CImage img(6, 4, 32);
  img.SetPixel(5, 3, kBlack);
  ASSERT_TRUE(img.GenerateHighlightPicture());
  if (theme) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                 GTK_STYLE_PROVIDER(theme));
    g_object_unref(theme);
  }
  for (RGBColor got : {img.GetPixel(0, 0), img.GetPixel(5, 3)}) {
    EXPECT_NEAR(got.red >> 8, want.red >> 8, 1);
    EXPECT_NEAR(got.green >> 8, want.green >> 8, 1);
    EXPECT_NEAR(got.blue >> 8, want.blue >> 8, 1);
  }
}

// PNG header facts: bit depth and colour type of the IHDR chunk.
std::pair<int, int> PngDepthAndType(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string head(26, '\0');
  f.read(head.data(), 26);
  EXPECT_EQ(head.substr(1, 3), "PNG");
  return {static_cast<unsigned char>(head[24]), static_cast<unsigned char>(head[25])};
}

TEST(Image, SavePngAtFullColourAndReplaceWhole) {
  CImage img(3, 2, 32);
  img.SetPixel(2, 1, RGBColor{12 << 8, 200 << 8, 77 << 8});
  std::string dir = lt::test::MakeTempDir("save");
  CFString path = S(dir + "/out.png");
  ASSERT_EQ(img.Save(path, true, FourCC("PNGf"), 512), 0);
  auto [depth, type] = PngDepthAndType(path.GetUtf8());
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(type, 2);  // truecolour
  CImage back;
  ASSERT_TRUE(back.Load(path, nullptr));
  EXPECT_EQ(back.GetPixel(2, 1), (RGBColor{12 * 257, 200 * 257, 77 * 257}));
  // Saving again replaces the file and leaves no temporary file behind.
  ASSERT_EQ(img.Save(path, false, FourCC("JPEG"), 512), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(Image, SaveFailures) {
  CImage img(3, 2, 32);
  std::string dir = lt::test::MakeTempDir("fail");
  CFString gif = S(dir + "/x.gif");
  EXPECT_EQ(img.Save(gif, true, FourCC("GIFf"), 512), -50);
  CFString notThere = S(dir + "/y.png");
  EXPECT_EQ(img.Save(notThere, false, FourCC("PNGf"), 512), -108);
  CFString noFolder = S(dir + "/missing/z.png");
  EXPECT_EQ(img.Save(noFolder, true, FourCC("PNGf"), 512), -108);
  CImage empty(0, 0, 32);
  CFString e = S(dir + "/e.png");
  EXPECT_EQ(empty.Save(e, true, FourCC("PNGf"), 512), -50);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
