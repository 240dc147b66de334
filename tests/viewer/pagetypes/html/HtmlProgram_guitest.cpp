// The viewer program on a generated book of HTML pages, on a display and
// session bus of its own: once the book has turned open from its cover, the
// spread's two documents show live at their places (each background filling
// its page's content box, its text drawn on it), and Right turns to the next
// spread, whose left page's document then shows in turn (the last document
// is the back cover, shown on its own). A page held up by its corner shows,
// mid-turn, its document's picture curled, and the next one's on its back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;

// The cover, then two spreads.
constexpr std::uint32_t kColours[] = {0x808080, 0x3070C0, 0xC07030, 0x40A050, 0xA040A0};
constexpr int kPages = 5;

std::string Page(std::uint32_t colour, const std::string& text) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06x", unsigned(colour));
  return std::string("<!DOCTYPE html><html><body style='margin:0;background:") + hex +
         "'><p style='font-size:72px;color:#000;margin:80px 40px'>" + text + "</p></body></html>";
}

void WriteHtmlBook(const std::string& path) {
  lt::test::OpzWriter writer;
  writer.bookFolder = "HtmlBook";
  writer.packageName = "HtmlBook.opf";
  std::string manifest, spine;
  for (int i = 0; i < kPages; ++i) {
    const std::string id = "p" + std::to_string(i + 1);
    writer.Add("pages/" + id + ".html", Page(kColours[i], "Page " + std::to_string(i + 1)));
    manifest +=
        "<item id=\"" + id + "\" href=\"pages/" + id + ".html\" media-type=\"text/html\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>HtmlBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
}

// The page of colour shows: its background fills an upright rectangle (the
// page's content box, inside its margins) but for its text, which is dark
// ink inside it.
bool PageShown(const ScreenPixels& shot, std::uint32_t colour) {
  const ScreenPixels::Patch p = shot.Find(colour);
  if (p.count < 20000 || !p.Solid(80) || p.Solid(99) || p.Height() <= p.Width()) return false;
  int ink = 0;
  for (int y = p.top; y < p.top + p.Height() / 3; ++y)
    for (int x = p.left; x <= p.right; ++x) ink += lt::test::Dark(shot.At(x, y), 32);
  return ink > 500;
}

// The spread's two pages show side by side, in their places: same size,
// left of and right of the spine, level.
bool SpreadShown(const ScreenPixels& shot, std::uint32_t left, std::uint32_t right) {
  if (!PageShown(shot, left) || !PageShown(shot, right)) return false;
  const ScreenPixels::Patch l = shot.Find(left), r = shot.Find(right);
  return l.right < r.left && std::abs(l.top - r.top) <= 2 && std::abs(l.Width() - r.Width()) <= 2 &&
         std::abs(l.Height() - r.Height()) <= 2;
}

TEST(HtmlProgram, ShowsTheHtmlPageInPlaceAndTurnsToTheNext) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("htmlprogram");
  const std::string book = dir + "/HtmlBook.opz";
  WriteHtmlBook(book);
  session.StartViewer({book});

  // The first spread after the cover, on a settled screen.
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::CountOf(kColours[1]),
      [](const ScreenPixels& s) { return SpreadShown(s, kColours[1], kColours[2]); },
      dir + "/first.png");
  ASSERT_TRUE(shown) << "pages 1 and 2 never showed in place: " << shot.Count(kColours[1])
                     << " and " << shot.Count(kColours[2]) << " pixels; screenshot " << dir
                     << "/first.png";
  EXPECT_EQ(shot.Count(kColours[3]), 0) << "page 3 shown before the turn";

  lt::test::Shell(
      "xdotool search --onlyvisible --class leafturner windowactivate --sync "
      ">/dev/null 2>&1; xdotool key Right");
  const bool turned = session.WaitForShot(
      shot,
      [](const ScreenPixels& now) {
        return PageShown(now, kColours[3]) && now.Count(kColours[1]) == 0 &&
               now.Count(kColours[2]) == 0;
      },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "page 3 never showed alone after Right: " << shot.Count(kColours[3])
                      << " and " << shot.Count(kColours[1]) << " pixels; screenshot " << dir
                      << "/turned.png";
}

// How far from (x, y) the screen keeps the colour found there, stepping by
// (dx, dy): the distance to the first pixel of another colour.
int RunLength(const ScreenPixels& shot, int x, int y, int dx, int dy) {
  const std::uint32_t c = shot.At(x, y);
  int n = 0;
  while (x >= 0 && y >= 0 && x < shot.width && y < shot.height &&
         lt::test::NearColour(shot.At(x, y), c, 12)) {
    x += dx;
    y += dy;
    ++n;
  }
  return n;
}

// The right page's bottom corner is pressed and held in the running
// program: the page lifts, curled, and shows its document's picture (its
// background and text) bent with it; drawn over the left page, the leaf
// shows on its back the picture of the next document, never shown before.
TEST(HtmlProgram, AHeldPageShowsTheHtmlPicturesOnBothFaces) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("htmlcurl");
  const std::string book = dir + "/HtmlBook.opz";
  WriteHtmlBook(book);
  session.StartViewer({book});

  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::CountOf(kColours[1]),
      [](const ScreenPixels& s) { return SpreadShown(s, kColours[1], kColours[2]); },
      dir + "/spread.png");
  ASSERT_TRUE(shown) << "pages 1 and 2 never showed; screenshot " << dir << "/spread.png";

  // The page's own margin around the document, out to the book's corner.
  const ScreenPixels::Patch left = shot.Find(kColours[1]), right = shot.Find(kColours[2]);
  const int midY = (right.top + right.bottom) / 2, midX = (right.left + right.right) / 2;
  const int cornerX = right.right + 2 + RunLength(shot, right.right + 2, midY, 1, 0);
  const int cornerY = right.bottom + 2 + RunLength(shot, midX, right.bottom + 2, 0, 1);
  ASSERT_LT(cornerX, shot.width);
  ASSERT_LT(cornerY, shot.height);
  lt::test::Shell("xdotool mousemove " + std::to_string(cornerX - 4) + " " +
                  std::to_string(cornerY - 4) + " sleep 0.3 mousedown 1");

  // Lifted: the page's picture, narrower and bent, its text still on it.
  const bool lifted = session.WaitForShot(
      shot,
      [&](const ScreenPixels& now) {
        const ScreenPixels::Patch leaf = now.Find(kColours[2], 40);
        if (leaf.count < right.count / 2 || leaf.right > right.right - 40 || leaf.Solid(97))
          return false;
        int ink = 0;
        for (int y = leaf.top; y < leaf.top + leaf.Height() / 3; ++y)
          for (int x = leaf.left; x <= leaf.right; ++x) ink += lt::test::Dark(now.At(x, y), 32);
        return ink > 500 && PageShown(now, kColours[1]);
      },
      dir + "/lifted.png");
  EXPECT_TRUE(lifted) << "the held page never showed its picture curled: "
                      << shot.Count(kColours[2], 40) << " pixels of it; screenshot " << dir
                      << "/lifted.png";

  // Over the left page, the leaf's back: the next document's picture.
  lt::test::Shell("xdotool mousemove " + std::to_string((left.left + left.right) / 2) + " " +
                  std::to_string(midY));
  const bool over = session.WaitForShot(
      shot, [&](const ScreenPixels& now) { return now.Count(kColours[3], 40) > right.count / 10; },
      dir + "/over.png");
  lt::test::Shell("xdotool mouseup 1");
  EXPECT_TRUE(over) << "the leaf's back never showed page 4's picture: "
                    << shot.Count(kColours[3], 40) << " pixels of it; screenshot " << dir
                    << "/over.png";
}

// A link on the first spread's left page names page 5 (the sixth file of the
// spine); xdotool moves the display's pointer onto it and clicks: the book
// turns to page 5.
TEST(HtmlProgram, AClickOnALinkTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("htmllink");
  const std::string book = dir + "/LinkBook.opz";
  constexpr std::uint32_t kLink = 0x20C0C0, kTarget = 0xC02020;
  lt::test::OpzWriter writer;
  writer.bookFolder = "LinkBook";
  writer.packageName = "LinkBook.opf";
  std::string manifest, spine;
  for (int i = 1; i <= 8; ++i) {
    const std::string id = "p" + std::to_string(i);
    std::string body = Page(i == 6 ? kTarget : 0xE0E0E0, "Page " + std::to_string(i - 1));
    if (i == 2)
      body =
          "<!DOCTYPE html><html><body style='margin:0;background:#e0e0e0'>"
          "<a href='p6.html' style='position:absolute;left:60px;top:200px;width:300px;"
          "height:200px;display:block;background:#20c0c0'></a></body></html>";
    writer.Add("pages/" + id + ".html", body);
    manifest +=
        "<item id=\"" + id + "\" href=\"pages/" + id + ".html\" media-type=\"text/html\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>LinkBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(book);
  session.StartViewer({book});

  // The link's block, on a settled screen.
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::CountOf(kLink),
      [](const ScreenPixels& s) {
        const ScreenPixels::Patch p = s.Find(kLink);
        return p.count > 5000 && p.Solid(90);
      },
      dir + "/before.png");
  const ScreenPixels::Patch link = shot.Find(kLink);
  ASSERT_TRUE(shown) << "the link never showed: " << link.count << " pixels; screenshot " << dir
                     << "/before.png";
  const int x = (link.left + link.right) / 2, y = (link.top + link.bottom) / 2;
  // The pointer rests on the link first, so that the page knows what is
  // under it, then clicks.
  lt::test::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                  " sleep 0.5 mousemove " + std::to_string(x + 1) + " " + std::to_string(y) +
                  " sleep 0.5 click 1");
  const bool turned = session.WaitForShot(
      shot,
      [](const ScreenPixels& now) {
        return now.Find(kTarget).count > 20000 && now.Count(kLink) == 0;
      },
      dir + "/after.png");
  EXPECT_TRUE(turned) << "page 5 never showed after the click: " << shot.Count(kTarget)
                      << " pixels; screenshot " << dir << "/after.png";
}

}  // namespace
