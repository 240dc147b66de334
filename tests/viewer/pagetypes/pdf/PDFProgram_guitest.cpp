// The viewer program on a book whose first spread shows a PDF page on its
// left, on a display and session bus of its own: the PDF's first page shows
// as a solid rectangle of its proportions, and a click on its link to a
// picture beside the PDF's own file turns the book to that picture's page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/ImageBook.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

using lt::test::ScreenPixels;

constexpr std::uint32_t kPdfPage = 0x3070B0, kSecondPdfPage = 0xC03080, kNeighbour = 0xD0A020,
                        kOther = 0x60A060, kTarget = 0xA02020;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBook(const std::string& path, const std::string& dir) {
  // 450 x 600 points; the link covers the middle third across, 250 to 350
  // points up.
  lt::test::PdfPageLook first, second;
  first.width = 450, first.height = 600, first.fill = kPdfPage;
  first.links = {{150, 250, 300, 350, "five.bmp"}};
  second.fill = kSecondPdfPage;
  ASSERT_TRUE(lt::test::WritePdf(dir + "/page.pdf", {first, second}));
  lt::test::OpzWriter writer;
  writer.bookFolder = "PdfPageBook";
  writer.packageName = "PdfPageBook.opf";
  writer.Add("docs/page.pdf", ReadFile(dir + "/page.pdf"));
  std::string manifest =
      "<item id=\"c\" href=\"EMPTY\" media-type=\"application/x-flp\"/>\n"
      "<item id=\"pdf\" href=\"docs/page.pdf\" media-type=\"application/pdf\"/>\n";
  std::string spine = "<itemref idref=\"c\"/>\n<itemref idref=\"pdf\"/>\n";
  const struct {
    const char* href;
    std::uint32_t colour;
  } pictures[] = {{"pics/two.bmp", kNeighbour},
                  {"pics/three.bmp", kOther},
                  {"pics/four.bmp", kOther},
                  {"docs/five.bmp", kTarget},
                  {"pics/six.bmp", kOther}};
  int n = 2;
  for (const auto& p : pictures) {
    ASSERT_TRUE(lt::test::WriteSolidPicture(dir + "/p.bmp", 300, 400, p.colour));
    writer.Add(p.href, ReadFile(dir + "/p.bmp"));
    const std::string id = "p" + std::to_string(n++);
    manifest += "<item id=\"" + id + "\" href=\"" + p.href + "\" media-type=\"image/bmp\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>PdfPageBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
}

TEST(PDFProgram, ShowsThePdfPageAndItsLinkTurnsTheBook) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("pdfpageprogram");
  const std::string book = dir + "/PdfPageBook.opz";
  WriteBook(book, dir);
  session.StartViewer({book});

  // The book turns open on its own: what counts is the spread it settles
  // on, with the PDF's first page as a solid rectangle of its proportions
  // (3 : 4) beside the neighbouring picture.
  auto looksRight = [](const ScreenPixels::Patch& p) {
    return p.count > 20000 && p.Solid(98) && std::abs(p.Aspect() - 0.75) < 0.02;
  };
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::PatchOf(kPdfPage),
      [&](const ScreenPixels& s) {
        return looksRight(s.Find(kPdfPage)) && s.Count(kNeighbour) > 20000;
      },
      dir + "/pdf.png");
  const ScreenPixels::Patch page = shot.Find(kPdfPage);
  ASSERT_TRUE(shown) << page.count << " pixels in " << page.Width() << " x " << page.Height()
                     << "; screenshot " << dir << "/pdf.png";
  EXPECT_EQ(shot.Count(kSecondPdfPage), 0) << "the PDF's second page shown";
  EXPECT_EQ(shot.Count(kTarget), 0);
  // The left page, left of the neighbour.
  EXPECT_LT(page.right, shot.Find(kNeighbour).left);

  // A click in the link's middle: 225 points across, 300 points up.
  const int x = page.left + page.Width() / 2, y = page.top + page.Height() / 2;
  lt::test::ClickAt(x, y);
  const bool turned = session.WaitForShot(
      shot,
      [](const ScreenPixels& s) {
        const ScreenPixels::Patch target = s.Find(kTarget);
        return target.count > 20000 && target.Solid(98) && s.Count(kPdfPage) == 0;
      },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "pixels of the linked page: " << shot.Count(kTarget) << "; screenshot "
                      << dir << "/turned.png";
}

}  // namespace
