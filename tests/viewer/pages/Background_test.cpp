// Shared resources and page backgrounds: counts through the manager, the
// colour's key text, tiling, preparation per size, and sharing of equal keys.
#include "viewer/package/Background.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/TestEnv.h"
#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PageImage.h"

using lt::test::PageBook;
using lt::test::Pixel;

namespace {

// The key strings as a page or the manager writes them.
struct Key : CStringList {
  Key(const char* path, const char* centerfold, const char* tiled, PPx::CFString colour,
      const char* isColor) {
    CPageBackgroundMgr::MakeKey(*this, path, std::string(centerfold) == "true",
                                std::string(tiled) == "true", colour,
                                std::string(isColor) == "true");
  }
};

TEST(SharedResourceTest, ListHoldCallerHoldAndDrop) {
  CPageBackgroundMgr mgr(nullptr);
  Key key("", "false", "false", "255", "true");
  CSharedResource* r = mgr.Add(1, key);
  EXPECT_EQ(r->getRefCount(), 1);
  EXPECT_EQ(mgr.Add(1, key), r) << "equal keys share one resource";
  EXPECT_EQ(mgr.SetValue(nullptr, r), r);
  EXPECT_EQ(r->getRefCount(), 2);
  EXPECT_EQ(mgr.SetValue(r, r), r);
  EXPECT_EQ(r->getRefCount(), 2);
  const int listed = mgr.GetCount();
  r->SafeRelease();  // only the list holds it and it drops: gone
  EXPECT_EQ(mgr.GetCount(), listed - 1);
  mgr.Remove(r);  // no longer listed: nothing
}

TEST(SharedResourceTest, RemovedResourceLivesOnForItsHolders) {
  auto* mgr = new CPageBackgroundMgr(nullptr);
  Key key("", "false", "false", "0", "true");
  CSharedResource* r = mgr->SetValue(nullptr, 0, key);
  EXPECT_EQ(r->getRefCount(), 2);
  delete mgr;  // lets go of the list's hold; the holder keeps it
  EXPECT_EQ(r->getMgr(), nullptr);
  EXPECT_EQ(r->getRefCount(), 1);
  r->SafeRelease();  // deletes it (ASan checks)
}

// A default asked for with the key of a page's background (two books of one
// folder) gets its own resource: the page's goes with its last page.
TEST(SharedResourceTest, DefaultNeverTakesAPagesDroppingBackground) {
  CPageBackgroundMgr mgr(nullptr);
  Key key("/books/shared/paper.png", "false", "false", "NOTACOLOR", "false");
  CSharedResource* page = mgr.SetValue(nullptr, 1, key);
  CSharedResource* kept = mgr.Add(0, key);
  ASSERT_NE(kept, page);
  EXPECT_EQ(kept->getDropFlag(), 0);
  EXPECT_EQ(mgr.Add(1, key), page) << "pages still share theirs";
  page->SafeRelease();
  EXPECT_EQ(mgr.Add(0, key), kept);
  EXPECT_EQ(kept->getRefCount(), 1);
}

TEST(PageBackgroundTest, ColourRoundTripsThroughItsKey) {
  const RGBColor colour{0x1234, 0xABCD, 0xFFFF};
  const PPx::CFString text = StringFunc::GetStringFromColor(colour);
  EXPECT_EQ(text.GetUtf8(), "1223679");
  CPageBackgroundMgr mgr(nullptr);
  Key key("", "false", "false", text, "true");
  auto* bg = static_cast<CPageBackground*>(mgr.Add(1, key));
  EXPECT_TRUE(bg->getThisisColor());
  EXPECT_TRUE(bg->getFileName().IsEmpty());
  EXPECT_EQ(bg->getColor().red, 0x1200);
  EXPECT_EQ(bg->getColor().green, 0xAB00);
  EXPECT_EQ(bg->getColor().blue, 0xFF00);
  Key other("", "false", "false", "1223678", "true");
  EXPECT_NE(mgr.Add(1, other), bg) << "another colour is another background";
}

TEST(PageBackgroundTest, TiledPictureRepeatsThreeTimesEachWayLastClipped) {
  // A 40 x 40 picture: red with a green first column and row.
  const std::string dir = lt::test::MakeTempDir();
  const std::string path = dir + "/tile.png";
  {
    CImage tile(40, 40, 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        tile.SetPixel(x, y, (x == 0 || y == 0) ? RGBColor{0, 65535, 0} : RGBColor{65535, 0, 0});
    PPx::CFString p = PPx::CFString::FromUtf8(path);
    ASSERT_EQ(tile.Save(p, true, FourCC("PNGf"), 512), 0);
  }
  PageBook book(4, 220, 120);
  CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
  CGeometry g;
  g.m_PageWidth = 100;
  g.m_PageHeight = 100;
  g.m_BookWidth = 200;
  mgr->ChangeSize(&g);
  Key key(path.c_str(), "false", "true", "NOTACOLOR", "false");
  auto* bg = static_cast<CPageBackground*>(mgr->SetValue(nullptr, 1, key));
  bg->PrepareImage();
  CPageImage* image = bg->getImage();
  ASSERT_EQ(lt::test::Width(image), 100);
  int tilesAcross = 0, tilesDown = 0;
  for (int x = 0; x < 100; ++x) tilesAcross += Pixel(image, x, 10) == 0x00FF00;
  for (int y = 0; y < 100; ++y) tilesDown += Pixel(image, 10, y) == 0x00FF00;
  EXPECT_EQ(tilesAcross, 3);  // columns 0, 40, 80
  EXPECT_EQ(tilesDown, 3);
  EXPECT_EQ(Pixel(image, 99, 99), 0xFF0000u) << "the last tile is clipped, not shrunk";
  // A size change makes a prepared background unprepared; the next use redraws.
  g.m_PageWidth = 120;
  bg->ChangeSize(&g);
  EXPECT_FALSE(bg->getPrepared());
  bg->SafeRelease();
}

TEST(PageBackgroundTest, PagesWithEqualSettingsShareOnePreparedBackground) {
  PageBook book(12);
  CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
  const int before = mgr->GetCount();
  for (int n = 1; n <= 10; ++n) book.page(n)->HoldImage(eUsageNormal, 0);
  EXPECT_EQ(mgr->GetCount(), before + 1) << "one colour background for all";
  CPageBackground* shared = book.page(1)->GetPageBackground();
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(book.page(n)->GetPageBackground(), shared);
  EXPECT_EQ(shared->getPrepareCount(), 1);
  EXPECT_EQ(Pixel(book.page(3)->getImage(), 0, 0), 0xFFFFFFu);
  for (int n = 1; n <= 10; ++n) book.page(n)->ReleaseImage();
}

TEST(PageBackgroundTest, DefaultsFollowParityAndCenterfold) {
  PageBook book(6);
  CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
  EXPECT_TRUE(mgr->DefaultBkgnd(0, eLeftSide)->getFileName().GetUtf8().ends_with("LeftPage.jpg"));
  EXPECT_TRUE(mgr->DefaultBkgnd(0, eRightSide)->getFileName().GetUtf8().ends_with("RightPage.jpg"));
  EXPECT_TRUE(
      mgr->DefaultBkgnd(1, eRightSide)->getFileName().GetUtf8().ends_with("CenterfoldPage.jpg"));
  // A content without its own setting: odd pages the left default, even the right.
  for (int n : {1, 2}) {
    IContent* content = book.content(n);
    content->Attribute()->getBackground()->setThisisColor(false);
    content->Attribute()->getBackground()->setUrl("");
    CImage* image = book.page(n)->GetBackgndImage(false);
    EXPECT_EQ(book.page(n)->GetPageBackground(),
              mgr->DefaultBkgnd(0, n % 2 ? eLeftSide : eRightSide));
    ASSERT_NE(image, nullptr);
    EXPECT_NE(Pixel(image, 5, 5), 0xFFFFFFu) << "the picture, not white";
  }
}

// A size change lays out no background, not even a default in use: each is
// laid out once at its next use, at the size then current, however many
// sizes came between.
TEST(PageBackgroundTest, SizeChangesLayOutBackgroundsOnlyAtTheirNextUse) {
  PageBook book(6);
  CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
  CPageBackground* left = mgr->DefaultBkgnd(0, eLeftSide);
  CPageBackground* right = mgr->DefaultBkgnd(0, eRightSide);
  ASSERT_NE(mgr->DefaultImage(0, eLeftSide), nullptr);
  const int leftBefore = left->getPrepareCount(), rightBefore = right->getPrepareCount();
  for (int width : {120, 140}) {
    CGeometry g;
    g.m_PageWidth = width;
    g.m_PageHeight = 100;
    g.m_BookWidth = 2 * width;
    mgr->ChangeSize(&g);
  }
  EXPECT_EQ(left->getPrepareCount(), leftBefore) << "in use: left for its next use";
  EXPECT_FALSE(left->getPrepared());
  EXPECT_EQ(right->getPrepareCount(), rightBefore) << "not in use: left alone";
  for (ESide side : {eLeftSide, eRightSide}) {
    CImage* image = mgr->DefaultImage(0, side);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(lt::test::Width(image), 140);
    EXPECT_EQ(lt::test::Height(image), 100);
  }
  EXPECT_EQ(left->getPrepareCount(), leftBefore + 1);
  EXPECT_EQ(right->getPrepareCount(), rightBefore + 1);
  EXPECT_TRUE(left->getPrepared());
}

// Previews paint the default of the side the content starts on, which depends
// on the reading direction; page images choose by parity alone.
TEST(PageBackgroundTest, PreviewDefaultFollowsTheReadingDirection) {
  PageBook book(6);
  CPageBackgroundMgr* mgr = book.doc->getPageBgdMgr();
  CImage* left = mgr->DefaultImage(0, eLeftSide);
  CImage* right = mgr->DefaultImage(0, eRightSide);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const int w = lt::test::Width(left), h = lt::test::Height(left);
  // The two defaults differ at their outer edges.
  ASSERT_NE(Pixel(left, 2, h / 2), Pixel(right, 2, h / 2));
  auto showsDefault = [&](CImage* shown, CImage* expected) {
    return Pixel(shown, 2, h / 2) == Pixel(expected, 2, h / 2) &&
           Pixel(shown, w - 3, h / 2) == Pixel(expected, w - 3, h / 2);
  };
  for (int n : {1, 2}) {
    book.content(n)->Attribute()->getBackground()->setThisisColor(false);
    book.content(n)->Attribute()->getBackground()->setUrl("");
  }
  for (bool leftToRight : {true, false}) {
    book.doc->SetStandardDirection(leftToRight);
    for (int n : {1, 2}) {
      IContent* content = book.content(n);
      const bool oddFirst = content->getAuxData() % 2 != 0;
      SCOPED_TRACE(std::string(leftToRight ? "ltr" : "rtl") + " first page " +
                   std::to_string(content->getAuxData()));
      CImage preview(short(w), short(h), 0);
      CPage::GetPageBackgroundImage(content, book.doc, &preview);
      EXPECT_TRUE(showsDefault(&preview, oddFirst == leftToRight ? left : right));

      CPage* page = book.page(content->getAuxData());
      ASSERT_NE(page, nullptr);
      page->GetBackgndImage(false);
      EXPECT_EQ(page->GetPageBackground(),
                mgr->DefaultBkgnd(0, page->getPageNo() % 2 ? eLeftSide : eRightSide));
    }
  }
}

// During the start-up hold a page is filled straight from the background's
// picture (or colour), and the background makes no image of its own; after
// the hold the next fill makes it. Both fills give the same pixels.
TEST(PageBackgroundTest, FillsDuringTheStartupHoldNeedNoImageOfTheBackground) {
  const std::string file = lt::test::MakeTempDir("pagebg") + "/paper.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 30);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 50, 30);
  cairo_pattern_add_color_stop_rgb(ramp, 0, 0.9, 0.2, 0.1);
  cairo_pattern_add_color_stop_rgb(ramp, 1, 0.1, 0.3, 0.8);
  cairo_set_source(cr, ramp);
  cairo_paint(cr);
  cairo_pattern_destroy(ramp);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);

  struct Case {
    Key key;
    bool picture;
  } cases[] = {{Key(file.c_str(), "false", "false", "NOTACOLOR", "false"), true},
               {Key("", "false", "false", "1122867", "true"), false}};  // 0x112233
  for (Case& c : cases) {
    CPageBackgroundMgr mgr(nullptr);
    CGeometry g;
    g.m_PageWidth = 120;
    g.m_PageHeight = 90;
    g.m_BookWidth = 240;
    mgr.ChangeSize(&g);
    auto app = std::make_unique<CApp>();
    ASSERT_TRUE(app->InStartupHold());
    auto* bg = static_cast<CPageBackground*>(mgr.SetValue(nullptr, 1, c.key));
    CImage during(120, 90, 32), after(120, 90, 32);
    ASSERT_TRUE(bg->FillImage(&during));
    ASSERT_TRUE(bg->FillImage(&during));
    EXPECT_FALSE(bg->getPrepared()) << c.picture;
    EXPECT_EQ(bg->getPrepareCount(), 0);
    app->EndStartupHold();
    ASSERT_TRUE(bg->FillImage(&after));
    EXPECT_TRUE(bg->getPrepared());
    EXPECT_EQ(bg->getPrepareCount(), 1);
    int differ = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) differ += Pixel(&during, x, y) != Pixel(&after, x, y);
    EXPECT_EQ(differ, 0) << c.picture;
    if (c.picture)
      EXPECT_NE(Pixel(&during, 0, 0), Pixel(&during, 119, 89)) << "the picture, scaled";
    else
      EXPECT_EQ(Pixel(&during, 60, 45), 0x112233u);
    bg->SafeRelease();
  }
}

}  // namespace
