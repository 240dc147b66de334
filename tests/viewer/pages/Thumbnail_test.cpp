// Overview thumbnails: a content's picture scaled into a 72 x 70 frame and
// written as a BMP named after the MD5 of the content's full URL.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TestEnv.h"
#include "viewer/core/MD5.h"
#include "viewer/pages/App.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PluginPageFactory.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

void WritePicture(const std::string& path, int w, int h, Rgb colour) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, (guint32(colour.r) << 24) | (guint32(colour.g) << 16) |
                              (guint32(colour.b) << 8) | 0xFF);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

Rgb PixelAt(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return Rgb{p[0], p[1], p[2]};
}

struct ThumbnailTest : ::testing::Test {
  CApp app;
  CPluginPageFactory plain;
  std::string overview = app.getOverviewPath().GetUtf8();
  std::string book = lt::test::MakeTempDir("book");

  size_t FilesInOverview() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(overview)) n += entry.is_regular_file();
    return n;
  }
};

TEST_F(ThumbnailTest, WidePictureIsCentredOnTheFrameColour) {
  const Rgb blue{0, 0, 255};
  WritePicture(book + "/wide.png", 144, 70, blue);
  auto* content =
      new CContentUrl("", PPx::CFString::FromUtf8(book), "wide.png", "image/png", "", &plain);
  content->GenerateThumbnail(nullptr);

  const std::string name =
      CMD5().getMD5Value(PPx::CFString::FromUtf8(book + "/wide.png")).GetUtf8();
  EXPECT_EQ(name + ".bmp", content->ThumbnailFileName().GetUtf8());
  const std::string file = overview + name + ".bmp";
  ASSERT_TRUE(fs::exists(file)) << file;
  GdkPixbuf* thumb = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(nullptr, thumb);
  EXPECT_EQ(72, gdk_pixbuf_get_width(thumb));
  EXPECT_EQ(70, gdk_pixbuf_get_height(thumb));
  const Rgb frame{0x66, 0x66, 0x00};
  // 72 x 35 at top 17, left 0: rows 17..51 are the picture, the rest frame.
  for (int y = 0; y < 70; ++y) {
    SCOPED_TRACE(y);
    const Rgb expected = (y >= 17 && y < 52) ? blue : frame;
    EXPECT_EQ(expected, PixelAt(thumb, 0, y));
    EXPECT_EQ(expected, PixelAt(thumb, 71, y));
  }
  g_object_unref(thumb);
  content->_Release();
}

// Web pages, pages without an extension and items typed "text/html" show the
// program's stock web picture, whatever their own file holds.
TEST_F(ThumbnailTest, WebPagesShowTheStockWebPicture) {
  GdkPixbuf* stock = gdk_pixbuf_new_from_file(LT_SOURCE_RESOURCES "/webthumb.jpg", nullptr);
  ASSERT_NE(nullptr, stock);
  const Rect place =
      CContentUrl::ThumbnailRect(gdk_pixbuf_get_width(stock), gdk_pixbuf_get_height(stock));
  g_object_unref(stock);
  std::ofstream(book + "/page.html") << "<html><body>text</body></html>";
  WritePicture(book + "/typed.png", 30, 30, Rgb{255, 0, 0});

  std::string first;
  for (auto [url, mime] : {std::pair{"page.html", ""},
                           {"PAGE.HTM", ""},
                           {"folder/index", ""},
                           {"typed.png", "text/html"}}) {
    SCOPED_TRACE(url);
    auto* content = new CContentUrl("", PPx::CFString::FromUtf8(book), url, mime, "", &plain);
    content->GenerateThumbnail(nullptr);
    const std::string file = overview + content->ThumbnailFileName().GetUtf8();
    content->_Release();
    GdkPixbuf* thumb = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(nullptr, thumb);
    // The frame colour around the picture, not the red of the typed item.
    const Rgb frame{0x66, 0x66, 0x00};
    EXPECT_EQ(frame, PixelAt(thumb, 0, 0));
    EXPECT_NE(frame,
              PixelAt(thumb, (place.left + place.right) / 2, (place.top + place.bottom) / 2));
    EXPECT_NE((Rgb{255, 0, 0}), PixelAt(thumb, 36, 35));
    g_object_unref(thumb);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (first.empty()) first = bytes;
    EXPECT_EQ(first, bytes) << "every web page gets the same picture";
  }
}

TEST(ThumbnailRectTest, ScalesIntoTheFrameKeepingProportions) {
  struct Case {
    int w, h;
    Rect rect;
  } cases[] = {
      {144, 70, {17, 0, 52, 72}},  // wide: full width
      {70, 140, {0, 18, 70, 53}},  // tall: full height
      {36, 35, {17, 18, 52, 54}},  // small: not enlarged
      {720, 700, {0, 0, 70, 72}},  // same shape as the frame
      {0, 70, {0, 0, 0, 0}},       // no picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(c.rect, CContentUrl::ThumbnailRect(c.w, c.h));
  }
}

TEST_F(ThumbnailTest, EmptyUrlsAndUnreadablePicturesWriteNothing) {
  fs::remove_all(overview);
  fs::create_directories(overview);
  std::ofstream(book + "/broken.jpg") << "not a picture";
  for (const char* url : {"Empty", "", "missing.png", "broken.jpg"}) {
    auto* content =
        new CContentUrl("", PPx::CFString::FromUtf8(book), url, "image/jpeg", "", &plain);
    content->GenerateThumbnail(nullptr);
    content->_Release();
  }
  EXPECT_EQ(0u, FilesInOverview());
}

TEST_F(ThumbnailTest, TwoBooksWithTheSamePageNameGetTwoFiles) {
  const std::string other = lt::test::MakeTempDir("other");
  WritePicture(book + "/p.png", 20, 20, Rgb{255, 0, 0});
  WritePicture(other + "/p.png", 20, 20, Rgb{0, 255, 0});
  auto* a = new CContentUrl("", PPx::CFString::FromUtf8(book), "p.png", "", "", &plain);
  auto* b = new CContentUrl("", PPx::CFString::FromUtf8(other), "p.png", "", "", &plain);
  EXPECT_NE(a->ThumbnailFileName(), b->ThumbnailFileName());
  a->GenerateThumbnail(nullptr);
  b->GenerateThumbnail(nullptr);
  EXPECT_TRUE(fs::exists(overview + a->ThumbnailFileName().GetUtf8()));
  EXPECT_TRUE(fs::exists(overview + b->ThumbnailFileName().GetUtf8()));
  a->_Release();
  b->_Release();
}

}  // namespace
