// The viewer program on a display and session bus of its own, showing
// markup pages: a real click on a linked picture turns the book to the page
// the link names, whose own picture then shows; a movie shows its first
// picture in place, plays there from its bar, keeps the keys while it plays
// and, clicked beside its bar, gives the page its first picture back.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ClickAt;
using lt::test::ScreenPixels;

constexpr std::uint32_t kLinked = 0x20A040, kTarget = 0xC03080;

// A PNG picture of one colour.
std::string SolidPng(std::uint32_t rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 32);
  gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xFF);
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string png(bytes ? bytes : "", size);
  g_free(bytes);
  return png;
}

std::string Page(const std::string& body) {
  return "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n" +
         body + "</BODY>\n";
}

// A book of a cover and five pages; p1 (the first spread's left page) and
// p4 (the second spread's right page) are markup pages with these bodies.
// files go into the pages' folder.
void WriteBook(const std::string& path, const std::string& p1, const std::string& p4,
               const std::map<std::string, std::string>& files) {
  lt::test::OpzWriter writer;
  writer.bookFolder = "LinkBook";
  writer.packageName = "LinkBook.opf";
  for (const auto& [name, bytes] : files) writer.Add("pages/" + name, bytes);
  writer.Add("pages/p1.flp", Page(p1));
  writer.Add("pages/p4.flp", Page(p4));
  std::string manifest, spine;
  for (const char* id : {"c", "p1", "p2", "p3", "p4", "p5"}) {
    const std::string name = id;
    const bool markup = name == "p1" || name == "p4";
    manifest += "<item id=\"" + name + "\" href=\"" +
                (markup ? "pages/" + name + ".flp" : std::string("EMPTY")) +
                "\" media-type=\"application/x-flp\"/>\n";
    spine += "<itemref idref=\"" + name + "\"/>\n";
  }
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>LinkBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
}

// The second spread's right page: one picture of kTarget.
std::string TargetPage() {
  return "<IMG SRC=\"target.png\" STYLE=\"position:absolute; LEFT: 100; TOP: 100; WIDTH: 400; "
         "HEIGHT: 600\">\n";
}

bool TargetShown(const ScreenPixels& shot) {
  const ScreenPixels::Patch p = shot.Find(kTarget);
  return p.count > 2000 && p.Solid() && std::abs(p.Aspect() - 2.0 / 3) < 0.05;
}

TEST(FlpClickProgram, AClickOnALinkedPictureTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("flpclick");
  const std::string book = dir + "/LinkBook.opz";
  // The first spread's left page links to the second spread's right page.
  WriteBook(book,
            "<A HREF=\"p4.flp\"><IMG SRC=\"linked.png\" STYLE=\"position:absolute; LEFT: 150; "
            "TOP: 200; WIDTH: 300; HEIGHT: 300\"></A>\n",
            TargetPage(), {{"linked.png", SolidPng(kLinked)}, {"target.png", SolidPng(kTarget)}});
  session.StartViewer({book});

  // The book turns open from its cover on its own; the linked picture is
  // then a solid square.
  auto square = [](const ScreenPixels::Patch& p) {
    return p.count > 2000 && p.Solid() && std::abs(p.Aspect() - 1) < 0.05;
  };
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::PatchOf(kLinked),
      [&](const ScreenPixels& s) { return square(s.Find(kLinked)); }, dir + "/before.png");
  ASSERT_TRUE(shown) << "the linked picture never showed; screenshot " << dir << "/before.png";
  EXPECT_EQ(shot.Count(kTarget), 0);
  const ScreenPixels::Patch linked = shot.Find(kLinked);

  const int x = (linked.left + linked.right) / 2, y = (linked.top + linked.bottom) / 2;
  ClickAt(x, y);
  // The target page's picture fills a solid rectangle of its proportions
  // once the turn has ended.
  const bool turned =
      session.WaitForSettledShot(shot, lt::test::PatchOf(kTarget), TargetShown, dir + "/after.png");
  EXPECT_TRUE(turned) << "the book did not turn to the linked page; screenshot " << dir
                      << "/after.png";
}

// The movie's background and its bar's.
constexpr std::uint32_t kMovie = 0x2060C0, kBar = 0x333333;

// The pixels of shot inside box.
std::vector<std::uint32_t> Area(const ScreenPixels& shot, const ScreenPixels::Patch& box) {
  std::vector<std::uint32_t> px;
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x) px.push_back(shot.At(x, y));
  return px;
}

int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    n += !lt::test::NearColour(a[i], b[i], 24);
  return n;
}

// The share, in percent, of the 16 rows below box that are the bar's dark
// grey.
int BarShare(const ScreenPixels& shot, const ScreenPixels::Patch& box) {
  int dark = 0, all = 0;
  for (int y = box.bottom + 1; y <= box.bottom + 16 && y < shot.height; ++y)
    for (int x = box.left; x <= box.right; ++x, ++all)
      dark += lt::test::NearColour(shot.At(x, y), kBar, 6);
  return all ? dark * 100 / all : 0;
}

TEST(FlpClickProgram, AMoviePlaysInPlaceFromItsBarUntilClickedBesideIt) {
  lt::test::UseSilentAudio();
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("flpmovie");
  ASSERT_TRUE(lt::test::WriteMovie(dir + "/clip.avi", 30, kMovie));
  const std::string book = dir + "/MovieBook.opz";
  WriteBook(
      book,
      "<IMG SRC=\"clip.avi\" STYLE=\"position:absolute; LEFT: 100; TOP: 200; WIDTH: 400; "
      "HEIGHT: 300\">\n",
      TargetPage(),
      {{"clip.avi", lt::test::ReadAll(dir + "/clip.avi")}, {"target.png", SolidPng(kTarget)}});
  session.StartViewer({book});

  // The first picture, in place: the background fills a 4:3 box (the ball
  // covers a little of it), unchanged for a second once the window has
  // taken its size and the book has turned open.
  auto inPlace = [](const ScreenPixels::Patch& p) {
    return p.count > 5000 && p.Solid(75) && std::abs(p.Aspect() - 4.0 / 3) < 0.05;
  };
  ScreenPixels poster;
  bool shown = session.WaitForSettledShot(
      poster, lt::test::PatchOf(kMovie),
      [&](const ScreenPixels& s) { return inPlace(s.Find(kMovie)); }, dir + "/poster.png");
  const ScreenPixels::Patch box = poster.Find(kMovie);
  ASSERT_TRUE(shown) << "the movie's first picture never showed; screenshot " << dir
                     << "/poster.png";
  const std::vector<std::uint32_t> first = Area(poster, box);
  EXPECT_LT(BarShare(poster, box), 10) << "a bar before the click";

  // A click on the movie puts its bar below it; the movie waits for Play.
  ClickAt((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  ScreenPixels shot;
  shown = session.WaitForShot(
      shot, [&](const ScreenPixels& s) { return BarShare(s, box) > 60; }, dir + "/bar.png");
  ASSERT_TRUE(shown) << "no bar below the movie at " << box.left << "," << box.bottom + 1 << " ("
                     << BarShare(shot, box) << " % of its place); screenshot " << dir << "/bar.png";

  // Play (the bar's left end): the pictures change, twice, in place.
  ClickAt(box.left + 8, box.bottom + 8);
  std::vector<std::uint32_t> last = first;
  for (const char* stage : {"started", "went on"}) {
    const bool moved = session.WaitForShot(
        shot,
        [&](const ScreenPixels& s) {
          return inPlace(s.Find(kMovie)) && Differing(Area(s, box), last) > 100;
        },
        dir + "/playing.png");
    ASSERT_TRUE(moved) << "the movie never " << stage << "; screenshot " << dir << "/playing.png";
    last = Area(shot, box);
  }

  // While it plays the keys are the movie's: Right does not turn the book.
  // A click beside the bar (taken after the key) ends the movie; the page
  // shows the first picture again, without the bar.
  lt::test::Shell("xdotool key Right");
  ClickAt((box.left + box.right) / 2, box.top - 40);
  const bool ended = session.WaitForShot(
      shot,
      [&](const ScreenPixels& s) {
        return Differing(Area(s, box), first) < int(first.size()) / 100 && BarShare(s, box) < 10;
      },
      dir + "/ended.png");
  EXPECT_TRUE(ended) << "the first picture did not come back; screenshot " << dir << "/ended.png";
  EXPECT_FALSE(TargetShown(shot)) << "the book turned under the movie";

  // Now Right turns the book away from the movie.
  lt::test::Shell("xdotool key Right");
  const bool turned = session.WaitForShot(
      shot, [](const ScreenPixels& s) { return TargetShown(s) && s.Count(kMovie) == 0; },
      dir + "/turned.png");
  EXPECT_TRUE(turned) << "the book did not turn away from the movie; screenshot " << dir
                      << "/turned.png";
}

}  // namespace
