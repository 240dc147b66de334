// The markup page type in a book: registration, loading steps on a page
// widget (one picture per step) and on the shared widget (all at once),
// blank and stand-alone pages, resizing from the stored lines, the items
// drawn in markup order into a page image, printing, rendering a page into
// any image (previews and overview thumbnails).
#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/FlpFixture.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBook.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/core/StringFunc.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"

namespace {

// Reads the scan line as 32-bit words and masks off the top byte, so a result compares directly
// with a 0xRRGGBB value. Nothing checks x and y, so they must lie inside the image.
std::uint32_t Pixel(CImage& image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF;
}

// Paints the whole image in one colour given as 0xRRGGBB. The tests use it to give an image a
// known colour before a call, so that a pixel the call left alone can be told from one it painted.
void Fill(CImage& image, std::uint32_t colour) {
  // Constructed before SetPort, while the caller's port is still the current one.
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(image.GetMacGWorld());
  lt::gfx::RGBForeColor(StringFunc::InttoColor(int(colour)));
  Rect b{};
  image.GetBounds(b);
  lt::gfx::PaintRect(b);
}

// A text box and a PDF item that record how they are printed.
struct PrintedBox : CAnnoItem {
  explicit PrintedBox(Rect bound) : CAnnoItem("", true, "", bound, false, false, "", nullptr) {}
  void Print(CCanvas*, Point, double s) override { scale = s; }
  // No real print scale is negative, so a value still at -1 means Print was not called. The page
  // without a size relies on this.
  double scale = -1;
};
struct PrintedPdf : CPDFItem {
  explicit PrintedPdf(Rect bound) : CPDFItem("", 1, bound, nullptr) {}
  // Records the sizes it is asked with and answers with a fixed rectangle that no scaling of the
  // item's bound would give, so the rectangle reaching Print can be traced back to this answer.
  void HandlePrintObjResize(int fw, int fh, int w, int h, Rect* result) override {
    asked = {fw, fh, w, h};
    *result = Rect{10, 20, 30, 60};
  }
  void Print(CCanvas*, Point, CGRect r) override { rect = r; }
  std::vector<int> asked;
  CGRect rect{{-1, -1}, {-1, -1}};
};

// Makes a book from a list of items whose files lie in a temporary folder. A test writes its
// files, calls Open, takes a widget with HoldWidget, steps it until it is loaded, and gives it
// back with ReleaseWidget on the same page.
class FlpPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // The factory list is static and outlives a test, so it is emptied before the markup type is
    // registered in it.
    CPluginPageFactory::PageFactories.RemoveAll();
    FlpInitialization();
    provider.base = folder + "/";
    book = new CCustomOpf;
    // Paired with the Release in TearDown; the tests themselves never delete the book.
    book->Hold();
  }
  void TearDown() override {
    book->Release();
    UnRegisterPageFactory();
  }
  // Page n of the book is entry n of the list, so the tests number their pages in the order they
  // pass the items. The contents are loaded before the geometry and the page index are computed,
  // and the backgrounds are sized last, from the finished geometry.
  void Open(std::vector<lt::test::FakeProvider::Item> items) {
    provider.items = std::move(items);
    // A closing entry added after the test's own items, so it does not shift their page numbers.
    // No test writes this file or loads the page.
    provider.items.push_back({"back", "back.flp", "application/x-flp"});
    book->setContentProvider(&provider);
    book->CPL_NewContents(&provider);
    CFlipdoc* doc = book->getFlipdoc();
    doc->ComputeGeometry(doc->getGeometry(), Point{}, 1400, 900);
    doc->ComputePageIndex();
    doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  }
  CPage* Page(int n) { return book->getFlipdoc()->GetPage(n); }
  // Gives null when the page does not exist or its widget is of another type, so callers check the
  // result before use. A widget obtained here stays held until the test calls ReleaseWidget on the
  // page.
  CpwFlp* HoldWidget(int n) {
    CPage* page = Page(n);
    return page ? dynamic_cast<CpwFlp*>(page->HoldWidget()) : nullptr;
  }
  // Steps the widget until it reports loaded; the statuses it gave.
  static std::vector<int> Steps(CpwFlp* w) {
    std::vector<int> steps;
    // The limit of 50 turns a load that never finishes into a failed comparison instead of a hang.
    // At least one step is run, so callers may use back() on the result.
    for (int i = 0; i < 50; ++i) {
      steps.push_back(w->ThreadedLoad(nullptr));
      if (steps.back() != eLoadPartial) break;
    }
    return steps;
  }

  std::string folder = lt::test::MakeTempDir("flppage");
  lt::test::FakeProvider provider;
  CCustomOpf* book = nullptr;
};

// Runs without the fixture, so it empties the factory list itself at the start and unregisters at
// the end.
TEST(FlpPageType, RegistersWithItsLists) {
  CPluginPageFactory::PageFactories.RemoveAll();
  FlpInitialization();
  ASSERT_EQ(CPluginPageFactory::PageFactories.GetCount(), 1);
  auto* factory =
      dynamic_cast<CpfFlp*>(static_cast<CObject*>(CPluginPageFactory::PageFactories.GetHead()));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetSupportedMime().GetUtf8(), "application/x-flp");
  EXPECT_EQ(factory->GetSupportedExtensions().GetUtf8(), ".flp");
  // Created with a null page, so no page holds this widget and the test deletes it itself.
  CpwFlp* widget = dynamic_cast<CpwFlp*>(factory->CreateWidget(nullptr, 0, 10, 10));
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->HasNoPage());
  EXPECT_EQ(widget->getWidgetStyle(), 0);
  delete widget;
  UnRegisterPageFactory();
}

TEST_F(FlpPageTest, ReadsOnePictureTagPerStep) {
  lt::test::WriteFlpFixturePage(folder);
  Open({{"f", "fixture.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  // Items after each step: head and picture 1; box and picture 2; the
  // linked picture 3 and picture 4; 5; 6; the line after the last tag.
  std::vector<int> counts;
  std::vector<int> steps;
  // Written out instead of calling Steps because the item count is needed after each single step.
  for (int i = 0; i < 10; ++i) {
    steps.push_back(w->ThreadedLoad(nullptr));
    counts.push_back(w->GetObjList()->GetCount());
    if (steps.back() != eLoadPartial) break;
  }
  // 3 is eLoadPartial, on which the loop goes on, and 1 is eLoadLoaded. The sixth step only finds
  // the end of the page, so the count stays at 7.
  EXPECT_EQ(steps, (std::vector<int>{3, 3, 3, 3, 3, 1}));
  EXPECT_EQ(counts, (std::vector<int>{1, 3, 5, 6, 7, 7}));
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);
  // The directory comes back without the closing slash that the provider's base has.
  EXPECT_EQ(w->GetFlpDir().GetUtf8(), folder);

  // The same page through the shared widget: one step reads it all.
  CpwFlp shared(nullptr);
  CFAString path((folder + "/fixture.flp").c_str());
  shared.OpenFlpFile(path, true);
  EXPECT_EQ(shared.GetObjList()->GetCount(), 7);
  // A null position means that no line is left to resume from.
  EXPECT_EQ(shared.GetLinePos(), POSITION(0));
  Page(0)->ReleaseWidget();
}

// A 130-byte SVG saved as a PNG that declares 10000 x 10000, shown by
// picture items of 40 x 40: each item's picture is decoded at its size.
TEST_F(FlpPageTest, PicturesAreDecodedAtTheSizeTheirItemsShow) {
  std::ofstream(folder + "/huge.png") << lt::test::HugeSvg(10000, 10000);
  lt::test::WritePicturesPage(folder, "huge.png", 3, 40);
  Open({{"p", "pictures.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  Steps(w);
  int pictures = 0;
  long pixels = 0;
  POSITION pos = w->GetObjList()->GetHeadPosition();
  while (pos) {
    auto* item = dynamic_cast<CImageItem*>(w->GetObjList()->GetNext(pos));
    if (!item) continue;
    ++pictures;
    Rect shown = item->getCurrentBound(), b{};
    item->getImage().GetBounds(b);
    EXPECT_GT(b.right, 1);
    // The decoded picture may be as large as the item is shown, or 40 if the item is shown
    // smaller.
    EXPECT_LE(b.right, std::max(shown.right - shown.left, 40));
    EXPECT_LE(b.bottom, std::max(shown.bottom - shown.top, 40));
    EXPECT_EQ(Pixel(item->getImage(), b.right / 2, b.bottom / 2), 0x00AA00u);
    // Multiplied as long, so that the sum can be compared with the page's pixel allowance without
    // an int product in between.
    pixels += long(b.right) * b.bottom;
  }
  EXPECT_EQ(pictures, 3);
  // What the pictures use is taken from one allowance for the page. If each were decoded at 40 x
  // 40, three would use 3 x 1600 = 4800 pixels, against 100 million for a single one at its
  // declared size.
  EXPECT_EQ(w->PicturePixelsLeft(), lt::gfx::kMaxPagePicturePixels - pixels);
  Page(0)->ReleaseWidget();
}

TEST_F(FlpPageTest, BlankMissingAndStandAlonePages) {
  lt::test::WriteSolidPicture(folder + "/whole.JPG", 30, 20, 0xFF0000);
  // Just the six-byte signature with no picture data after it, so the file exists but cannot be
  // decoded.
  std::ofstream(folder + "/pic.gif") << "GIF89a";
  Open({{"e", "EMPTY", "application/x-flp"},
        {"n", "", "application/x-flp"},
        {"m", "missing.flp", "application/x-flp"},
        {"g", "pic.gif", "application/x-flp"},
        {"j", "whole.JPG", "application/x-flp"}});
  // An entry named EMPTY, an empty address, a missing file and a broken picture all end as loaded
  // after one step with no items, so a page that cannot be shown is not reported as partial again
  // and again.
  for (int n = 0; n < 4; ++n) {
    CpwFlp* w = HoldWidget(n);
    ASSERT_NE(w, nullptr) << n;
    EXPECT_EQ(Steps(w), std::vector<int>{1}) << n;
    EXPECT_EQ(w->GetObjList()->GetCount(), 0) << n;
    Page(n)->ReleaseWidget();
  }
  CpwFlp* w = HoldWidget(4);
  ASSERT_NE(w, nullptr);
  // The frame has other proportions than the 30 x 20 picture, so the bounds checked below show
  // that the item fills the view instead of keeping the picture's shape.
  w->SetFrame(CGRectMake(0, 0, 300, 400));
  EXPECT_EQ(Steps(w), std::vector<int>{1});
  ASSERT_EQ(w->GetObjList()->GetCount(), 1);
  auto* item = dynamic_cast<CImageItem*>(w->GetObjList()->GetHead());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getBound().right, 300) << "the picture takes the whole view";
  EXPECT_EQ(item->getBound().bottom, 400);
  // A resize makes the picture again at the new size.
  w->SetFrame(CGRectMake(0, 0, 200, 100));
  ASSERT_EQ(w->GetObjList()->GetCount(), 1);
  // Fetched again because the resize has replaced the item the old pointer referred to.
  item = dynamic_cast<CImageItem*>(w->GetObjList()->GetHead());
  EXPECT_EQ(item->getBound().right, 200);
  Page(4)->ReleaseWidget();
}

TEST_F(FlpPageTest, ResizeRebuildsFromTheStoredLines) {
  const std::string path = lt::test::WriteFlpFixturePage(folder);
  Open({{"f", "fixture.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  w->SetFrame(CGRectMake(0, 0, 600, 800));
  ASSERT_EQ(Steps(w).back(), eLoadLoaded);
  ASSERT_EQ(w->GetObjList()->GetCount(), 7);
  // Kept only to compare addresses: the same head after SetFrame means the items were not rebuilt.
  // It must not be followed once the size really changes.
  CObject* first = w->GetObjList()->GetHead();

  w->SetFrame(CGRectMake(0, 0, 600, 800));
  EXPECT_EQ(w->GetObjList()->GetHead(), first) << "the same size does nothing";
  EXPECT_EQ(w->GetObjList()->GetCount(), 7);

  std::remove(path.c_str());
  w->SetFrame(CGRectMake(0, 0, 300, 400));
  // Rebuilt at once up to the first picture, the rest in later steps, all
  // from the lines in memory: the file is gone.
  EXPECT_EQ(w->GetObjList()->GetCount(), 1);
  // The status stays loaded although only one of the seven items is back, so the status alone does
  // not tell that the list is complete.
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);
  auto* item = dynamic_cast<CItem*>(w->GetObjList()->GetHead());
  ASSERT_NE(item, nullptr);
  const auto r = lt::test::FlpFixturePictureRect(1);
  // Halves round up: a left edge of 25 becomes 13, and one of 24 becomes 12.
  EXPECT_EQ(item->getBound().left, (r.left + 1) / 2) << "fitted to half the size";
  // As many steps as a first load takes, yet the list ends at 7 items and not 8, so the picture
  // the resize had already built is not there twice.
  EXPECT_EQ(Steps(w), (std::vector<int>{3, 3, 3, 3, 3, 1}));
  EXPECT_EQ(w->GetObjList()->GetCount(), 7);

  // A resize while the page is still being read starts again at line one.
  w->setLoadStatus(eLoadNotLoaded);
  // The file was removed above and has to exist again before the page is loaded from the start.
  lt::test::WriteFlpFixturePage(folder);
  ASSERT_EQ(w->ThreadedLoad(nullptr), eLoadPartial);
  ASSERT_EQ(w->ThreadedLoad(nullptr), eLoadPartial);
  ASSERT_EQ(w->GetObjList()->GetCount(), 3);
  w->SetFrame(CGRectMake(0, 0, 600, 800));
  // Unlike the resize of a loaded page, which builds the first picture at once, this one leaves
  // the list empty until the next step.
  EXPECT_EQ(w->GetObjList()->GetCount(), 0);
  EXPECT_EQ(w->GetLinePos(), w->GetLines().GetHeadPosition());
  EXPECT_EQ(Steps(w), (std::vector<int>{3, 3, 3, 3, 3, 1}));
  EXPECT_EQ(w->GetObjList()->GetCount(), 7);
  Page(0)->ReleaseWidget();
}

TEST_F(FlpPageTest, DrawsItsItemsInMarkupOrder) {
  // Two pictures overlapping: the later one covers the earlier.
  lt::test::WriteSolidPicture(folder + "/red.bmp", 10, 10, 0xFF0000);
  lt::test::WriteSolidPicture(folder + "/blue.bmp", 10, 10, 0x0000FF);
  std::ofstream(folder + "/page.flp")
      << "<HEAD>WIDTH: 200; HEIGHT: 100;</HEAD>\n"
         "<IMG SRC=\"red.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 100; HEIGHT: 100\">\n"
         "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 50; TOP: 0; WIDTH: 100; HEIGHT: 100\">\n";
  Open({{"p", "page.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  // A page of 200 x 100 in a frame of 400 x 200 makes the items twice their markup size.
  w->SetFrame(CGRectMake(0, 0, 400, 200));
  ASSERT_EQ(Steps(w).back(), eLoadLoaded);
  CImage page(400, 200, 0);
  w->DrawOnto(page.Canvas(), Point{0, 0});
  // Scale 2: red over x 0-199, blue over x 100-299.
  EXPECT_EQ(Pixel(page, 50, 100), 0xFF0000u);
  // x = 150 lies in both pictures, so this is the pixel that shows the drawing order.
  EXPECT_EQ(Pixel(page, 150, 100), 0x0000FFu);
  EXPECT_EQ(Pixel(page, 350, 100), 0xFFFFFFu);
  // Drawn at the page's own size.
  CImage own(400, 200, 0);
  // At scale 1 red starts at x 0 and blue covers 50-149, so 25 is red, 120 is blue and 175 is bare
  // page. The same image at scale 2 would be red at 25 but blue at 175. The flag is put back after
  // drawing because it stays set on the widget.
  w->UseOriginalSize(true);
  w->DrawOnto(own.Canvas(), Point{0, 0});
  w->UseOriginalSize(false);
  EXPECT_EQ(Pixel(own, 25, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(own, 120, 50), 0x0000FFu);
  EXPECT_EQ(Pixel(own, 175, 50), 0xFFFFFFu);
  Page(0)->ReleaseWidget();
}

TEST_F(FlpPageTest, PrintsEveryItemScaledFromTheFrame) {
  lt::test::WriteSolidPicture(folder + "/red.bmp", 10, 10, 0xFF0000);
  std::ofstream(folder + "/page.flp")
      << "<HEAD>WIDTH: 200; HEIGHT: 100;</HEAD>\n"
         "<IMG SRC=\"red.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50; HEIGHT: 50\">\n";
  std::ofstream(folder + "/nosize.flp")
      << "<IMG SRC=\"red.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50; HEIGHT: 50\">\n";
  Open({{"p", "page.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  // The frame equals the page size, so the items are at scale 1 and any scaling seen below comes
  // from printing.
  w->SetFrame(CGRectMake(0, 0, 200, 100));
  ASSERT_EQ(Steps(w).back(), eLoadLoaded);
  Rect r{0, 0, 10, 10};
  auto* box = new PrintedBox(r);
  auto* pdf = new PrintedPdf(r);
  // Added once loading is done, so they follow the red picture in the list. The test keeps both
  // pointers to read what was recorded after each print.
  w->GetObjList()->AddTail(box);
  w->GetObjList()->AddTail(pdf);

  // Twice the frame's width and three times its height: scale 2; the PDF
  // item is placed by its own print rectangle.
  CImage print(400, 300, 0);
  // The scale is the smaller of 400 / 200 = 2 and 300 / 100 = 3, so the page keeps its
  // proportions.
  w->PrintOnto(print.Canvas(), Point{0, 0}, 400, 300);
  EXPECT_DOUBLE_EQ(box->scale, 2.0);
  EXPECT_EQ(pdf->asked, (std::vector<int>{200, 100, 400, 300}));
  // Rect lists top, left, bottom, right, so {10, 20, 30, 60} becomes x 20, y 10, width 60 - 20 =
  // 40 and height 30 - 10 = 20.
  EXPECT_EQ(pdf->rect, CGRectMake(20, 10, 40, 20));
  // The 50 x 50 picture printed at scale 2 covers 0-99 both ways, so 95 is just inside and 105
  // just outside.
  EXPECT_EQ(Pixel(print, 95, 95), 0xFF0000u);
  EXPECT_EQ(Pixel(print, 105, 105), 0xFFFFFFu);

  // The same into a PDF file.
  const std::string pdfPath = folder + "/print.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(pdfPath.c_str(), 400, 300);
  {
    // The port and the canvas live in this block so that they are gone before the surface they
    // draw on is finished.
    GrafPort port;
    port.SetSurface(surface);
    CCanvas canvas;
    canvas.setCanvas(&port);
    // Reset so that the 2.0 left by the first print cannot satisfy the check.
    box->scale = -1;
    w->PrintOnto(&canvas, Point{0, 0}, 400, 300);
    EXPECT_DOUBLE_EQ(box->scale, 2.0);
  }
  // Finishing writes out the rest of the PDF, so it comes before the file's size is read.
  cairo_surface_finish(surface);
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  EXPECT_GT(std::filesystem::file_size(pdfPath), 100u);
  Page(0)->ReleaseWidget();

  // A widget never placed in a view divides by the page's own size, and
  // skips the items when the page has none either.
  for (const char* name : {"page.flp", "nosize.flp"}) {
    CpwFlp shared(nullptr);
    CFAString path((folder + "/" + name).c_str());
    shared.OpenFlpFile(path, true);
    auto* b = new PrintedBox(r);
    shared.GetObjList()->AddTail(b);
    CImage out(400, 300, 0);
    shared.PrintOnto(out.Canvas(), Point{0, 0}, 400, 300);
    // With page.flp the page's 200 x 100 stands in for the frame and gives 2 again. Without a size
    // there is nothing to divide by, Print is not reached and the scale keeps its starting -1.
    EXPECT_DOUBLE_EQ(b->scale, std::string(name) == "page.flp" ? 2.0 : -1.0) << name;
  }
}

TEST_F(FlpPageTest, RendersAPageIntoAnImageOverAFillOrItsBackground) {
  lt::test::WriteSolidPicture(folder + "/blue.bmp", 10, 10, 0x0000FF);
  std::ofstream(folder + "/wide.flp")
      << "<HEAD>WIDTH: 200; HEIGHT: 100;</HEAD>\n"
         "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 100; HEIGHT: 100\">\n";
  std::ofstream(folder + "/small.flp")
      << "<HEAD>WIDTH: 50; HEIGHT: 40;</HEAD>\n"
         "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50; HEIGHT: 40\">\n";
  std::ofstream(folder + "/nosize.flp")
      << "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 50; HEIGHT: 50\">\n";
  Open({{"w", "wide.flp", "application/x-flp"},
        {"s", "small.flp", "application/x-flp"},
        {"n", "nosize.flp", "application/x-flp"}});
  CObject* doc = book->getFlipdoc();
  struct Spot {
    int x, y;
    std::uint32_t colour;
  };
  // Each spot is an x, y and expected colour in a 100 x 100 target. For the larger page the scale
  // is 0.5: the page takes rows 25-74, and its 100-wide picture takes columns 0-49, so (25, 50) is
  // blue, (75, 50) is page without a picture and (50, 10) is above the page.
  struct Case {
    const char* what;
    int page;
    std::vector<Spot> spots;
  } cases[] = {
      // 200 x 100 shrunk to 100 x 50 at top 25; its right half shows the
      // fill scaled into the page.
      {"larger page", 0, {{50, 10, 0xFF0000}, {25, 50, 0x0000FF}, {75, 50, 0xFF0000}}},
      // 50 x 40 centred at (25, 30), not enlarged.
      {"smaller page", 1, {{50, 50, 0x0000FF}, {20, 50, 0xFF0000}, {50, 75, 0xFF0000}}},
      {"no page size", 2, {{25, 25, 0x0000FF}, {75, 75, 0xFF0000}}},
  };
  for (const Case& c : cases) {
    // A new image for each case, so no pixel of an earlier page can pass for a result of this one.
    CImage target(100, 100, 0);
    CpwFlp::getFlpImage(Page(c.page)->getContent(), doc, 0xFF0000, &target);
    for (const Spot& s : c.spots)
      EXPECT_EQ(Pixel(target, s.x, s.y), s.colour) << c.what << " at " << s.x << "," << s.y;
  }
  ASSERT_NE(CpwFlp::SharedWidget(), nullptr);
  EXPECT_EQ(CpwFlp::SharedWidget()->GetMainWindowRef(), nullptr) << "the book has no window";

  // -1: the page background instead of a fill.
  IContent* content = Page(2)->getContent();
  CImage background(100, 100, 0);
  Fill(background, 0x00FF00);
  CPage::GetPageBackgroundImage(content, doc, &background);
  // Makes sure the background paints this pixel at all; otherwise the comparison below could match
  // on two untouched green pixels.
  ASSERT_NE(Pixel(background, 90, 90), 0x00FF00u);
  CImage target(100, 100, 0);
  Fill(target, 0x00FF00);
  CpwFlp::getFlpImage(content, doc, -1, &target);
  EXPECT_EQ(Pixel(target, 90, 90), Pixel(background, 90, 90));
  EXPECT_EQ(Pixel(target, 25, 25), 0x0000FFu);
  // Nothing without a book document.
  Fill(target, 0x00FF00);
  CpwFlp::getFlpImage(content, nullptr, 0xFF0000, &target);
  // Still the green of the fill, so the call returned without painting even the red it was given.
  EXPECT_EQ(Pixel(target, 25, 25), 0x00FF00u);
}

TEST_F(FlpPageTest, PreviewShowsTheBackgroundUntilTheItemsAreLoaded) {
  lt::test::WriteSolidPicture(folder + "/blue.bmp", 10, 10, 0x0000FF);
  std::ofstream(folder + "/page.flp")
      << "<HEAD>WIDTH: 200; HEIGHT: 100;</HEAD>\n"
         "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 100; HEIGHT: 100\">\n";
  Open({{"p", "page.flp", "application/x-flp"}});
  CpwFlp* w = HoldWidget(0);
  ASSERT_NE(w, nullptr);
  CImage background(200, 100, 0);
  CPage::GetPageBackgroundImage(Page(0)->getContent(), book->getFlipdoc(), &background);

  CImage preview(200, 100, 0);
  // Green first, so a match with the background proves that the preview painted it.
  Fill(preview, 0x00FF00);
  w->GetPreviewPage(&preview);
  EXPECT_EQ(Pixel(preview, 50, 50), Pixel(background, 50, 50)) << "not loaded: background only";

  // Loaded at twice the page's size, the preview still shows the page at
  // its own size.
  w->SetFrame(CGRectMake(0, 0, 400, 200));
  ASSERT_EQ(Steps(w).back(), eLoadLoaded);
  Fill(preview, 0x00FF00);
  w->GetPreviewPage(&preview);
  EXPECT_EQ(Pixel(preview, 50, 50), 0x0000FFu);
  // At the page's own size blue ends at x 99, so 150 shows the background. Drawn at the frame's
  // scale of 2, blue would reach x 199 and cover this pixel.
  EXPECT_EQ(Pixel(preview, 150, 50), Pixel(background, 150, 50));
  Page(0)->ReleaseWidget();
}

TEST_F(FlpPageTest, OverviewThumbnailShowsTheMarkupPage) {
  // Has to exist before the thumbnail is made and read, since the overview folder is asked from
  // it.
  CApp app;
  lt::test::WriteSolidPicture(folder + "/blue.bmp", 10, 10, 0x0000FF);
  std::ofstream(folder + "/page.flp")
      << "<HEAD>WIDTH: 200; HEIGHT: 100;</HEAD>\n"
         "<IMG SRC=\"blue.bmp\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 100; HEIGHT: 100\">\n";
  Open({{"p", "page.flp", "application/x-flp"}});
  auto* content = dynamic_cast<CContentUrl*>(Page(0)->getContent());
  ASSERT_NE(content, nullptr);
  // The result goes to a file, so the test reads it back from the overview folder instead of
  // looking at an image in memory.
  content->GenerateThumbnail(book->getFlipdoc());
  const std::string file = app.getOverviewPath().GetUtf8() + content->ThumbnailFileName().GetUtf8();
  GdkPixbuf* thumb = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(thumb, nullptr) << file;
  ASSERT_EQ(gdk_pixbuf_get_width(thumb), 72);
  ASSERT_EQ(gdk_pixbuf_get_height(thumb), 70);
  auto at = [&](int x, int y) {
    // Rows are found by the row stride, since a pixbuf may pad its rows beyond width times
    // channels.
    const guchar* p = gdk_pixbuf_get_pixels(thumb) + y * gdk_pixbuf_get_rowstride(thumb) +
                      x * gdk_pixbuf_get_n_channels(thumb);
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  };
  // The page shrunk to 72 x 36 at top 17 over the frame colour.
  EXPECT_EQ(at(18, 35), 0x0000FFu);
  // The scale is 72 / 200 = 0.36, so the page takes rows 17-52 and the picture columns 0-35. This
  // point is on the page but beside the picture, where the frame colour shows through; (36, 5) is
  // above the page.
  EXPECT_EQ(at(54, 35), 0x666600u);
  EXPECT_EQ(at(36, 5), 0x666600u);
  // Released last, because the pixel reader above looks straight into the pixbuf's memory.
  g_object_unref(thumb);
}

}  // namespace
