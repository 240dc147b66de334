// The viewer program showing a markup page that holds page 2 of a two-page
// PDF file (PAGENO="1"), on a display and session bus of its own: the
// screen shows that page's colour, not page 1's, filling a rectangle of the
// item's proportions; the checking helper waiting in the viewer ends with
// it.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

using lt::test::ScreenPixels;

constexpr std::uint32_t kFirstPage = 0x20A040, kSecondPage = 0xC03080;

void WritePdfBook(const std::string& path, const std::string& dir) {
  lt::test::PdfPageLook first, second;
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

// The PDF checking helpers that the process pid started.
std::vector<int> CheckersOf(int pid) {
  std::vector<int> found;
  for (const lt::test::ChildInfo& child : lt::test::ChildrenOf(pid))
    if (child.command.find("leafturner-pdf") != std::string::npos) found.push_back(child.pid);
  return found;
}

TEST(PdfProgram, ShowsTheNamedPdfPageAtTheItemsPlace) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("pdfprogram");
  const std::string book = dir + "/PdfBook.opz";
  WritePdfBook(book, dir);
  // The viewer finds the PDF checking helper next to itself.
  g_unsetenv("LT_PDF_CHECKER");
  session.StartViewer({book});

  // The book shows its cover, then turns open on its own: the markup page is
  // the first spread's left page, so what counts is what stays after that
  // turn. Page 2's colour fills a solid rectangle of the item's proportions (a
  // page still turning or loading never does), and page 1's never shows.
  auto looksRight = [](const ScreenPixels::Patch& p) {
    return p.count > 2000 && p.Solid() && std::abs(p.Aspect() - 0.5) < 0.03;
  };
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::PatchOf(kSecondPage),
      [&](const ScreenPixels& s) { return looksRight(s.Find(kSecondPage)); }, dir + "/pdf.png");
  const ScreenPixels::Patch second = shot.Find(kSecondPage);
  EXPECT_TRUE(shown) << "page 2 never showed in place: " << second.count << " pixels in "
                     << second.Width() << " x " << second.Height() << "; screenshot " << dir
                     << "/pdf.png";
  EXPECT_EQ(shot.Count(kFirstPage), 0) << "page 1 shown";

  // A PDF checking helper waits in the viewer for the next check; a term
  // signal ends the viewer, and the helper with it.
  std::vector<int> helpers;
  lt::test::WaitUntil([&] { return !(helpers = CheckersOf(session.Program()->Pid())).empty(); });
  EXPECT_EQ(helpers.size(), 1u) << "not one checking helper waits";
  session.Program()->Signal(SIGTERM);
  EXPECT_EQ(session.Program()->Wait(), 0);
  for (const int pid : helpers)
    EXPECT_TRUE(lt::test::WaitUntil([&] { return lt::test::ProcessEnded(pid); }))
        << "helper " << pid << " stays";
}

}  // namespace
