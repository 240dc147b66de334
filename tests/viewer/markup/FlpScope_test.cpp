// A markup page reads only what its book may reach: files of the book's
// folder, and web addresses off the reader's machine unless the book came
// from there.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"

namespace {

// Sets up a book in a scratch folder or on a test server, has its page name sources inside and
// outside the book's reach, and checks the path each item was left with. ItemSources builds the
// book around a fake provider, steps the page's widget until loading ends, collects the paths and
// takes everything down again. The server's record of requests is the second check, because an
// empty path alone does not show that nothing was fetched.
std::string Bmp() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pixbuf, 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// The path each item of the page at href (in a book at base) was given, in
// markup order; "" for an item that reads nothing.
std::vector<std::string> ItemSources(const std::string& base, const std::string& href) {
  // The factory list is shared by the whole process, so it is emptied first and only what
  // FlpInitialization registers can make the page.
  CPluginPageFactory::PageFactories.RemoveAll();
  FlpInitialization();
  lt::test::FakeProvider provider;
  provider.base = base;
  provider.items = {{"p", href, "application/x-flp"}, {"back", "back.flp", "application/x-flp"}};
  auto* book = new CCustomOpf;
  // Paired with the Release at the end. The book is given a pointer to provider, a local of this
  // function, so it has to be released before the function returns.
  book->Hold();
  book->setContentProvider(&provider);
  book->CPL_NewContents(&provider);
  CFlipdoc* doc = book->getFlipdoc();
  doc->ComputeGeometry(doc->getGeometry(), Point{}, 1400, 900);
  doc->ComputePageIndex();
  doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  std::vector<std::string> sources;
  CPage* page = doc->GetPage(0);
  auto* w = page ? dynamic_cast<CpwFlp*>(page->HoldWidget()) : nullptr;
  // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value,
  // and the book must still be released below.
  EXPECT_NE(w, nullptr);
  if (w) {
    // Each call does one step of the loading. The bound of 50 keeps a page that never finishes
    // from hanging the test.
    for (int i = 0; i < 50 && w->ThreadedLoad(nullptr) == eLoadPartial; ++i) {
    }
    for (POSITION pos = w->GetObjList()->GetHeadPosition(); pos;) {
      CObject* item = w->GetObjList()->GetNext(pos);
      // Pictures keep their source in getImgURL, sounds and movies in getPath. An item of another
      // kind adds no entry, so positions in the result match the tags only on pages without such
      // items.
      if (auto* image = dynamic_cast<CImageItem*>(item))
        sources.push_back(image->getImgURL().GetUtf8());
      else if (auto* media = dynamic_cast<CMMItem*>(item))
        sources.push_back(media->getPath().GetUtf8());
    }
    page->ReleaseWidget();
  }
  book->Release();
  UnRegisterPageFactory();
  return sources;
}

TEST(FlpScope, ItemsReadOnlyWhatTheirBookMayReach) {
  DocumentApp app;  // its login service makes the downloads
  lt::test::HttpTestServer server;
  server.AddFile("/m.bmp", Bmp());
  server.AddFile("/s.wav", "RIFF");
  server.AddFile("/v.avi", "RIFF");
  const std::string root = lt::test::MakeTempDir("flpscope");
  const std::string book = root + "/book/", pages = book + "pages/";
  // A real picture that exists on disk, so an empty path for it means refusal and not a missing
  // file.
  const std::string outside = root + "/outside/canary.bmp";
  g_mkdir_with_parents(pages.c_str(), 0700);
  g_mkdir_with_parents((root + "/outside").c_str(), 0700);
  lt::test::WriteAll(pages + "in.bmp", Bmp());
  lt::test::WriteAll(pages + "in.wav", "RIFF");
  lt::test::WriteAll(outside, Bmp());
  const std::string own =
      "http://" + std::string(g_get_host_name()) + ":" + std::to_string(server.Port());

  // The page names each source in a picture tag; its extension makes a
  // sound or a movie of it.
  struct Case {
    std::string source;
    bool read;
  } cases[] = {
      {"in.bmp", true},
      {"../pages/in.bmp", true},
      {pages + "in.bmp", true},
      {"in.wav", true},
      {server.Url("/m.bmp"), false},
      {own + "/m.bmp", false},
      {outside, false},
      {"file://" + outside, false},
      {"../../../../../../../../../.." + outside, false},
      {"ftp://example.org/m.bmp", false},
      {server.Url("/s.wav"), false},
      {server.Url("/v.avi"), false},
  };
  std::string text = "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n";
  for (const Case& c : cases)
    text += "<IMG SRC=\"" + c.source + "\" STYLE=\"LEFT: 1; TOP: 1; WIDTH: 40; HEIGHT: 30\">\n";
  lt::test::WriteAll(pages + "p.flp", text);

  const std::vector<std::string> sources = ItemSources(book, "pages/p.flp");
  // A refused source still gives an item, with an empty path, so the count must equal the table's;
  // the loop below pairs the two by index.
  ASSERT_EQ(sources.size(), std::size(cases));
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(!sources[i].empty(), cases[i].read) << cases[i].source;

  // The page's own file likewise.
  lt::test::WriteAll(root + "/outside/p.flp", text);
  // The page holds sources that would give items, so an empty list shows that the page itself was
  // not read.
  server.AddFile("/p.flp", text);
  for (const std::string& href : std::vector<std::string>{
           root + "/outside/p.flp", "../outside/p.flp", server.Url("/p.flp"), own + "/p.flp"})
    EXPECT_TRUE(ItemSources(book, href).empty()) << href;
  EXPECT_EQ(server.RequestCount(), 0u) << "nothing asked of the reader's own machine";
}

// A book served from the reader's own machine reaches its own host only,
// redirects included.
TEST(FlpScope, ABookFromThisMachineReadsItsOwnHost) {
  DocumentApp app;
  lt::test::HttpTestServer server;
  // The same server under a second host name: a request that strays there is answered and
  // recorded, which the last loop relies on.
  const std::string other = "http://localhost:" + std::to_string(server.Port());
  server.AddFile("/book/m.bmp", Bmp());
  server.AddFile("/secret.bmp", Bmp());
  server.AddFile("/secret.pdf", "%PDF-1.4\n");
  server.AddRedirect("/book/moved.bmp", other + "/secret.bmp");
  server.AddRedirect("/book/moved.pdf", other + "/secret.pdf");
  // Names a picture the book may read, so following the redirect to this page would give an entry.
  server.AddFile("/secret.flp", "<IMG SRC=\"" + server.Url("/book/m.bmp") + "\">\n");
  server.AddRedirect("/book/moved.flp", other + "/secret.flp");
  server.AddFile("/book/p.flp", "<IMG SRC=\"m.bmp\">\n<IMG SRC=\"" + server.Url("/book/m.bmp") +
                                    "\">\n<IMG SRC=\"" + other +
                                    "/book/m.bmp\">\n<IMG SRC=\"/etc/hostname\">\n"
                                    "<IMG SRC=\"moved.bmp\">\n<IMG SRC=\"moved.pdf\">\n");
  const std::vector<std::string> sources = ItemSources(server.Url("/book/"), "p.flp");
  // Six tags give five entries: one redirected source leaves no entry at all, the other an empty
  // path.
  EXPECT_EQ(sources, (std::vector<std::string>{server.Url("/book/m.bmp"), server.Url("/book/m.bmp"),
                                               "", "", ""}));
  EXPECT_TRUE(ItemSources(server.Url("/book/"), "moved.flp").empty());
  // The record covers both ItemSources calls above, so the picture, PDF and page redirects are all
  // checked here.
  for (const lt::test::HttpTestRequest& r : server.Requests())
    EXPECT_NE(r.path.rfind("/secret", 0), 0u) << "a redirect left the book's host: " << r.path;
}

}  // namespace
