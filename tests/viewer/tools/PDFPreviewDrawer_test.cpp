// The zoom window's PDF preview: the page box (turned pages swapped, boxes
// out of range refused), the fitted and centred drawing, the files that do
// not load (missing, damaged, truncated, without pages, locked, other
// schemes), file addresses, and a remote file fetched once into the cache.
#include "viewer/tools/PDFPreviewDrawer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Image.h"

namespace {

std::string Folder() {
  static const std::string folder = lt::test::MakeTempDir("pdfpreview");
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A one-page file of a page look; its path.
std::string OnePage(const std::string& name, lt::test::PdfPageLook look) {
  const std::string path = Folder() + "/" + name;
  EXPECT_TRUE(lt::test::WritePdf(path, {look}));
  return path;
}

// A file whose page tree holds no page, with a correct cross-reference.
std::string NoPages() {
  std::string body = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (const char* object : {"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n",
                             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"}) {
    offsets.push_back(body.size());
    body += object;
  }
  const std::size_t xref = body.size();
  body += "xref\n0 3\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    body += line;
  }
  body += "trailer << /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string path = Folder() + "/nopages.pdf";
  WriteAll(path, body);
  return path;
}

// A written file made to need a password: a standard security handler
// whose user key the empty password does not match.
std::string Locked() {
  std::string bytes = ReadAll(OnePage("plain.pdf", {}));
  const std::size_t trailer = bytes.rfind("trailer");
  const std::size_t open = bytes.find("<<", trailer);
  const std::string hex32(64, 'a');
  bytes.insert(open + 2, " /Encrypt << /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" +
                             hex32 +
                             "> /P -4 >> /ID [<00112233445566778899aabbccddeeff>"
                             "<00112233445566778899aabbccddeeff>] ");
  const std::string path = Folder() + "/locked.pdf";
  WriteAll(path, bytes);
  return path;
}

bool IsWhite(CImage& image, int x, int y) {
  const RGBColor c = image.GetPixel(x, y);
  return c.red > 0xF000 && c.green > 0xF000 && c.blue > 0xF000;
}

bool IsRed(CImage& image, int x, int y) {
  const RGBColor c = image.GetPixel(x, y);
  return c.red > 0xE000 && c.green < 0x2000 && c.blue < 0x2000;
}

TEST(PDFPreviewDrawer, PageBoxIsTheCropBoxTurnedAndRefusedOutOfRange) {
  struct Case {
    double w, h;
    int rotate;
    double inset;
    bool loads;
    double boxW, boxH;
  } cases[] = {
      {300, 400, 0, 0, true, 300, 400},   {300, 400, 90, 0, true, 400, 300},
      {300, 400, 270, 0, true, 400, 300}, {300, 400, 180, 0, true, 300, 400},
      {300, 400, 0, 10, true, 280, 380},  {14400, 100, 0, 0, true, 14400, 100},
      {14401, 100, 0, 0, false, 0, 0},    {100, 20000, 90, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    lt::test::PdfPageLook look;
    look.width = c.w, look.height = c.h, look.rotate = c.rotate, look.cropInset = c.inset;
    const std::string path = OnePage("box.pdf", look);
    PDFPreviewDrawer drawer;
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " turned " +
                 std::to_string(c.rotate));
    EXPECT_EQ(drawer.Load(CFAString(path.c_str()), 1), c.loads);
    EXPECT_EQ(drawer.IsLoaded(), c.loads);
    EXPECT_DOUBLE_EQ(drawer.GetPageBox().size.width, c.boxW);
    EXPECT_DOUBLE_EQ(drawer.GetPageBox().size.height, c.boxH);
  }
}

TEST(PDFPreviewDrawer, PreviewFillsOneSideAndCentresTheOther) {
  lt::test::PdfPageLook wide;
  wide.width = 400, wide.height = 200, wide.fill = 0xFF0000;
  lt::test::PdfPageLook tall = wide;
  tall.rotate = 90;  // a wide page turned: drawn as a tall one
  struct Case {
    const char* name;
    lt::test::PdfPageLook look;
    int imageW, imageH;
    bool vertical;  // bands above and below (else left and right)
  } cases[] = {{"wide.pdf", wide, 200, 400, true}, {"tall.pdf", tall, 400, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFPreviewDrawer drawer;
    ASSERT_TRUE(drawer.Load(CFAString(OnePage(c.name, c.look).c_str()), 1));
    CImage image(short(c.imageW), short(c.imageH), 0);
    ASSERT_TRUE(drawer.GetPreivewImage(&image));
    // The first and last red row (or column) along the middle line.
    const int length = c.vertical ? c.imageH : c.imageW;
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
      const bool red = c.vertical ? IsRed(image, c.imageW / 2, i) : IsRed(image, i, c.imageH / 2);
      if (red && first < 0) first = i;
      if (red) last = i;
    }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first + 1, length / 4, 2);  // 2:1 page fitted across the short side
    EXPECT_NEAR(first, length - 1 - last, 1);      // equal bands
    EXPECT_TRUE(c.vertical ? IsWhite(image, c.imageW / 2, 2) : IsWhite(image, 2, c.imageH / 2));
    // Across the other way the page fills the image.
    EXPECT_TRUE(c.vertical ? IsRed(image, 1, c.imageH / 2) : IsRed(image, c.imageW / 2, 1));
  }
}

TEST(PDFPreviewDrawer, UnusableFilesLoadNothing) {
  const std::string good = ReadAll(OnePage("good.pdf", {}));
  const std::string truncated = Folder() + "/truncated.pdf";
  WriteAll(truncated, good.substr(0, good.size() / 3));
  const std::string damaged = Folder() + "/damaged.pdf";
  WriteAll(damaged, "%PDF-1.4\nnot really a document\n%%EOF\n");
  const std::string paths[] = {
      Folder() + "/missing.pdf", truncated, damaged, NoPages(), Locked(), "ftp://127.0.0.1/a.pdf",
      "file:///no/such/file.pdf"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    PDFPreviewDrawer drawer;
    EXPECT_FALSE(drawer.Load(CFAString(path.c_str()), 1));
    EXPECT_FALSE(drawer.IsLoaded());
    CImage image(20, 20, 0);
    EXPECT_FALSE(drawer.GetPreivewImage(&image));
  }
  // A page the file does not have is no page either.
  PDFPreviewDrawer drawer;
  EXPECT_FALSE(drawer.Load(CFAString(OnePage("one.pdf", {}).c_str()), 2));
  EXPECT_FALSE(drawer.GetPreivewImage(nullptr));
}

// Proper file URIs, and addresses made as the book view makes them from a
// path: "file://" before it and only its spaces escaped, so that "#" and a
// lone "%" stay in the name.
TEST(PDFPreviewDrawer, FileAddressesAreReadWhereTheyPoint) {
  const std::string plain = OnePage("named file.pdf", {});
  const std::string marked = OnePage("no #1 at 50% off.pdf", {});
  auto loose = [](std::string path) {
    for (std::size_t at; (at = path.find(' ')) != std::string::npos;) path.replace(at, 1, "%20");
    return "file://" + path;
  };
  gchar* uri = g_filename_to_uri(marked.c_str(), nullptr, nullptr);
  const std::string addresses[] = {uri, loose(plain), loose(marked)};
  g_free(uri);
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    PDFPreviewDrawer drawer;
    EXPECT_TRUE(drawer.Load(CFAString(address.c_str()), 1));
  }
}

TEST(PDFPreviewDrawer, RemoteFileIsFetchedOnceThenReadFromTheCache) {
  DocumentApp app;  // its login service makes the downloads
  lt::test::HttpTestServer server;
  lt::test::PdfPageLook look;
  look.width = 200, look.height = 100;
  server.AddFile("/docs/linked.pdf", ReadAll(OnePage("served.pdf", look)));
  const std::string url = server.Url("/docs/linked.pdf");
  for (int round = 0; round < 2; ++round) {
    PDFPreviewDrawer drawer;
    ASSERT_TRUE(drawer.Load(CFAString(url.c_str()), 1)) << "round " << round;
    EXPECT_DOUBLE_EQ(drawer.GetPageBox().size.width, 200);
  }
  EXPECT_EQ(server.RequestCount(), 1u);
  // A file the server does not have leaves the drawer empty.
  PDFPreviewDrawer missing;
  EXPECT_FALSE(missing.Load(CFAString(server.Url("/docs/none.pdf").c_str()), 1));
}

// Asked not to wait, the drawer fetches beside the caller: checked is called
// once the file is in the cache, and never for a file that does not come.
TEST(PDFPreviewDrawer, ARemoteFileAskedWithoutWaitingIsFetchedBesideTheCaller) {
  DocumentApp app;
  lt::test::HttpTestServer server;
  server.AddFile("/docs/later.pdf", ReadAll(OnePage("later.pdf", {})));
  struct Case {
    const char* path;
    int calls;
  } cases[] = {{"/docs/later.pdf", 1}, {"/docs/none.pdf", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PDFPreviewDrawer drawer;
    int calls = 0;
    EXPECT_FALSE(drawer.Load(CFAString(server.Url(c.path).c_str()), 1, [&] { ++calls; }));
    EXPECT_TRUE(drawer.IsFetching());
    ASSERT_TRUE(lt::test::Pump([&] { return !drawer.IsFetching(); }));
    lt::test::PumpFor(50);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
