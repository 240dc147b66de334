// The viewer program on a display and session bus of its own, showing a
// markup page with a linked picture: a real click on the picture turns the
// book to the page the link names, whose own picture then shows.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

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

void WriteLinkBook(const std::string& path) {
  lt::test::OpzWriter writer;
  writer.bookFolder = "LinkBook";
  writer.packageName = "LinkBook.opf";
  writer.Add("pages/linked.png", SolidPng(kLinked));
  writer.Add("pages/target.png", SolidPng(kTarget));
  // The first spread's left page links to the second spread's right page.
  writer.Add("pages/p1.flp",
             Page("<A HREF=\"p4.flp\"><IMG SRC=\"linked.png\" STYLE=\"position:absolute; "
                  "LEFT: 150; TOP: 200; WIDTH: 300; HEIGHT: 300\"></A>\n"));
  writer.Add("pages/p4.flp", Page("<IMG SRC=\"target.png\" STYLE=\"position:absolute; LEFT: "
                                  "100; TOP: 100; WIDTH: 400; HEIGHT: 600\">\n"));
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

TEST(FlpClickProgram, AClickOnALinkedPictureTurnsToItsPage) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("flpclick");
  const std::string book = dir + "/LinkBook.opz";
  WriteLinkBook(book);
  session.StartViewer({book});

  // The book turns open from its cover on its own; the linked picture is
  // then a solid square.
  auto square = [](const ScreenPixels::Patch& p) {
    return p.count > 2000 && p.Solid() && std::abs(double(p.Width()) / p.Height() - 1) < 0.05;
  };
  ScreenPixels::Patch linked;
  const bool shown = lt::test::WaitFor([&] {
    linked = session.Shot().Find(kLinked);
    return square(linked);
  });
  session.Shot(dir + "/before.png");
  ASSERT_TRUE(shown) << "the linked picture never showed; screenshot " << dir << "/before.png";
  EXPECT_EQ(session.Shot().Count(kTarget), 0);

  const int x = (linked.left + linked.right) / 2, y = (linked.top + linked.bottom) / 2;
  lt::test::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  // The target page's picture fills a solid rectangle of its proportions
  // once the turn has ended.
  const bool turned = lt::test::WaitFor([&] {
    const ScreenPixels::Patch p = session.Shot().Find(kTarget);
    return p.count > 2000 && p.Solid() && std::abs(double(p.Width()) / p.Height() - 2.0 / 3) < 0.05;
  });
  session.Shot(dir + "/after.png");
  EXPECT_TRUE(turned) << "the book did not turn to the linked page; screenshot " << dir
                      << "/after.png";
}

}  // namespace
