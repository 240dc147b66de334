// The PDF window: page 12 of the document its setting names, four times at
// half size from the view's bottom-left corner; documents with fewer pages,
// missing or damaged ones draw nothing; closing only hides the window.
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "platform/Preferences.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/PDFWin.h"

namespace {

constexpr double kPageW = 200, kPageH = 300;
constexpr std::uint32_t kBlank = 0x123456;

// A colour of its own for each page from 1 to 12.
std::uint32_t PageColour(int n) {
  return std::uint32_t(n * 18) << 16 | std::uint32_t(200 - n * 10) << 8 |
         std::uint32_t(40 + n * 12);
}

// A PDF of `pages` pages, page n (from 1) filled with PageColour(n).
std::string WritePdf(const std::string& path, int pages) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
  cairo_t* cr = cairo_create(s);
  for (int n = 1; n <= pages; ++n) {
    const std::uint32_t c = PageColour(n);
    cairo_set_source_rgb(cr, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return path;
}

class PDFWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = lt::test::MakeTempDir("pdfwin");
    win = CPDFWin::GetCPDFWin();
  }
  void TearDown() override {
    CPDFWin::ResetCPDFWin();
    lt::prefs::RemoveKey(CPDFWin::kDomain, CPDFWin::kDocumentKey);
  }
  // The content view drawn over a blank picture of its frame, for a
  // document setting.
  cairo_surface_t* Draw(const std::string& document) {
    lt::prefs::SetString(CPDFWin::kDomain, CPDFWin::kDocumentKey, document);
    win->Show();
    GtkWidget* view = win->GetContentView();
    EXPECT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(view); }));
    const CGRect frame = win->GetFrame();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(frame.size.width),
                                                    int(frame.size.height));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    cairo_paint(cr);
    gtk_widget_draw(view, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  }
  static std::uint32_t At(cairo_surface_t* s, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  std::string dir;
  CPDFWin* win = nullptr;
};

TEST_F(PDFWinTest, TwelvePagesShowPageTwelveFourTimesAtHalfSize) {
  cairo_surface_t* s = Draw(WritePdf(dir + "/twelve.pdf", 12));
  const int height = cairo_image_surface_get_height(s);
  ASSERT_EQ(height, 792);
  const std::uint32_t twelve = PageColour(12);
  // The four copies fill 200 x 300 from the bottom-left corner.
  for (int x : {50, 150})
    for (int y : {height - 225, height - 75})
      EXPECT_TRUE(lt::test::NearColour(At(s, x, y), twelve, 4))
          << x << "," << y << " " << std::hex << At(s, x, y);
  EXPECT_EQ(At(s, 250, height - 75), kBlank) << "right of the copies";
  EXPECT_EQ(At(s, 50, height - 305), kBlank) << "above the copies";
  cairo_surface_destroy(s);
}

TEST_F(PDFWinTest, FewerPagesMissingOrDamagedDocumentsDrawNothing) {
  lt::test::WriteFileBytes(dir + "/damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog");
  for (std::string document : {WritePdf(dir + "/eleven.pdf", 11), dir + "/missing.pdf",
                               dir + "/damaged.pdf", dir, std::string()}) {
    cairo_surface_t* s = Draw(document);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; y += 37)
      for (int x = 0; x < w; x += 41)
        ASSERT_EQ(At(s, x, y), kBlank) << "'" << document << "' at " << x << "," << y;
    cairo_surface_destroy(s);
  }
}

TEST_F(PDFWinTest, ClosingOnlyHidesTheWindow) {
  win->Show();
  win->DoWindowClose();
  EXPECT_FALSE(win->IsVisible());
  EXPECT_EQ(CPDFWin::PeekCPDFWin(), win);
}

}  // namespace
