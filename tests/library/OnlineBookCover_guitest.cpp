// An online book found by a subscription check gets the cover its package
// document names, in place of the one its list line names.
#include <algorithm>

#include "library/InfoSubscription.h"
#include "library/LTLibraryDataManager.h"
#include "library/app/LibrarySettings.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Wait.h"

namespace {

// A small PNG picture of one grey.
std::string Png(double grey) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 6, 8);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png = lt::test::PngBytes(s);
  cairo_surface_destroy(s);
  return png;
}

using lt::library::LibrarySettings;

class OnlineBookCoverTest : public lt::test::LibraryHomeTest {};

TEST_F(OnlineBookCoverTest, TheCheckGivesAnOnlineBookItsPackageDocumentsCover) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  server.AddFile("/b/book.opf", "<package><thumbnail image=\"img\\cover.png\"/></package>");
  const std::string documentCover = Png(0.2), listCover = Png(0.8);
  server.AddFile("/b/img/cover.png", documentCover);
  server.AddFile("/list.png", listCover);
  server.AddFile("/l.csv", server.Url("/b/book.opf") + ",x,Pub,7,Online Book,," +
                               server.Url("/list.png") + "\n");
  LibrarySettings::SetBool(lt::library::MLVHideChkProgress, true);
  LibraryData lib;
  lib.category = InfoCategory::createRootCategory("");
  InfoCategory::initWithName("My Pagefolds", lib.category.get())->setIsDefault(true);
  lib.subscriptions = std::vector<std::shared_ptr<InfoSubscription>>{
      InfoSubscription::initWithPublisherName("p", "1", server.Url("/l.csv"))};
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  AppController& c = StartController();

  c.checkBooks();
  std::shared_ptr<InfoBook> book;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    for (const auto& b : c.defaultCategory()->books())
      if (b->url() == server.Url("/b/book.opf")) book = b;
    return book && book->thumbnailURL() == server.Url("/b/img/cover.png");
  })) << (book ? book->thumbnailURL().value_or("no cover address") : "no book");
  ASSERT_TRUE(book->thumbnail());
  EXPECT_EQ(*book->thumbnail(), documentCover);
  // The list's cover is asked for too; which arrives first is left to the
  // cover rule's own test.
  EXPECT_TRUE(lt::test::WaitUntil([&] {
    const auto requests = server.Requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const auto& r) { return r.path == "/list.png"; });
  }));
}

}  // namespace
