// The viewer program showing a markup page that holds page 2 of a two-page
// PDF file (PAGENO="1"), on a display and session bus of its own: the
// screen shows that page's colour, not page 1's, filling a rectangle of the
// item's proportions.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

using lt::test::Child;

constexpr std::uint32_t kFirstPage = 0x20A040, kSecondPage = 0xC03080;

std::string FirstLine(std::unique_ptr<Child>& child, const std::vector<std::string>& argv) {
  int out = -1;
  child = std::make_unique<Child>(argv, &out);
  std::string line;
  char c;
  while (out >= 0 && read(out, &c, 1) == 1 && c != '\n') line += c;
  if (out >= 0) close(out);
  return child->Pid() > 0 ? line : std::string();
}

bool Near(std::uint32_t p, std::uint32_t rgb) {
  for (int shift : {16, 8, 0})
    if (std::abs(int(p >> shift & 255) - int(rgb >> shift & 255)) > 20) return false;
  return true;
}

// The pixels of the screen near one colour: their count and bounding box.
struct Patch {
  int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  static Patch Of(GdkDisplay* display, std::uint32_t rgb, const std::string& save = "") {
    Patch p;
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    const int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
    if (!shot) return p;
    if (!save.empty()) gdk_pixbuf_save(shot, save.c_str(), "png", nullptr, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* q = px + y * stride + x * channels;
        if (!Near((std::uint32_t(q[0]) << 16) | (q[1] << 8) | q[2], rgb)) continue;
        ++p.count;
        p.left = std::min(p.left, x), p.top = std::min(p.top, y);
        p.right = std::max(p.right, x), p.bottom = std::max(p.bottom, y);
      }
    g_object_unref(shot);
    return p;
  }
};

void WritePdfBook(const std::string& path, const std::string& dir) {
  lt::test::PdfPageSpec first, second;
  first.fill = kFirstPage;
  second.fill = kSecondPage;
  ASSERT_TRUE(lt::test::WritePdf(dir + "/two.pdf", {first, second}));
  std::string pdf;
  ASSERT_TRUE(g_file_test((dir + "/two.pdf").c_str(), G_FILE_TEST_IS_REGULAR));
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents((dir + "/two.pdf").c_str(), &bytes, &size, nullptr));
  pdf.assign(bytes, size);
  g_free(bytes);
  lt::test::OpzWriter writer;
  writer.bookFolder = "PdfBook";
  writer.packageName = "PdfBook.opf";
  // The item is 300 x 600 page pixels: half as wide as high.
  writer.Add("pages/p1.flp",
             "<HTML>\n<HEAD>\nBODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800; }\n</HEAD>\n"
             "<IMG SRC=\"../docs/two.pdf\" PAGENO=\"1\" STYLE=\"position:absolute; LEFT: 150; "
             "TOP: 100; WIDTH: 300; HEIGHT: 600\">\n</BODY>\n");
  writer.Add("docs/two.pdf", pdf);
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>PdfBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n"
             "<item id=\"c\" href=\"EMPTY\" media-type=\"application/x-flp\"/>\n"
             "<item id=\"p1\" href=\"pages/p1.flp\" media-type=\"application/x-flp\"/>\n"
             "<item id=\"p2\" href=\"EMPTY\" media-type=\"application/x-flp\"/>\n"
             "</manifest>\n<spine>\n<itemref idref=\"c\"/>\n<itemref idref=\"p1\"/>\n"
             "<itemref idref=\"p2\"/>\n</spine>\n</package>\n");
  writer.WriteFile(path);
}

TEST(PdfProgram, ShowsTheNamedPdfPageAtTheItemsPlace) {
  std::unique_ptr<Child> xvfb, bus, viewer;
  const std::string number = FirstLine(xvfb, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp"});
  ASSERT_FALSE(number.empty()) << "no private display";
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  GdkDisplay* screen = gdk_display_open(display.c_str());
  ASSERT_NE(screen, nullptr);
  const std::string address =
      FirstLine(bus, {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  ASSERT_FALSE(address.empty()) << "no private session bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  const std::string dir = lt::test::MakeTempDir("pdfprogram");
  const std::string book = dir + "/PdfBook.opz";
  WritePdfBook(book, dir);
  viewer = std::make_unique<Child>(
      std::vector<std::string>{std::string(LT_BINARY_DIR) + "/leafturner", book});

  // The book shows its cover, then turns open on its own: the markup page is
  // the first spread's left page, so what counts is what stays after that
  // turn. Page 2's colour fills a solid rectangle of the item's proportions (a
  // page still turning or loading never does), and page 1's never shows.
  auto looksRight = [](const Patch& p) {
    return p.count > 2000 && p.count > p.Width() * p.Height() * 95 / 100 &&
           std::abs(double(p.Width()) / p.Height() - 0.5) < 0.03;
  };
  const bool shown = lt::test::WaitFor([&] { return looksRight(Patch::Of(screen, kSecondPage)); });
  const Patch second = Patch::Of(screen, kSecondPage, dir + "/pdf.png");
  EXPECT_TRUE(shown) << "page 2 never showed in place: " << second.count << " pixels in "
                     << second.Width() << " x " << second.Height() << "; screenshot " << dir
                     << "/pdf.png";
  EXPECT_EQ(Patch::Of(screen, kFirstPage).count, 0) << "page 1 shown";
  viewer.reset();
  gdk_display_close(screen);
}

}  // namespace
