// The markup page type in a book: registration, loading steps on a page
// widget (one picture per step) and on the shared widget (all at once),
// blank and stand-alone pages, resizing from the stored lines, and the
// items drawn in markup order into a page image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/FlpFixture.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackground.h"

namespace {

std::uint32_t Pixel(CImage& image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image.ScanLine(y))[x] & 0xFFFFFF;
}

class FlpPageTest : public testing::Test {
 protected:
  void SetUp() override {
    CPluginPageFactory::PageFactories.RemoveAll();
    FlpInitialization();
    provider.base = folder + "/";
    book = new CCustomOpf;
    book->Hold();
  }
  void TearDown() override {
    book->Release();
    UnRegisterPageFactory();
  }
  void Open(std::vector<lt::test::FakeProvider::Item> items) {
    provider.items = std::move(items);
    provider.items.push_back({"back", "back.flp", "application/x-flp"});
    book->setContentProvider(&provider);
    book->CPL_NewContents(&provider);
    CFlipdoc* doc = book->getFlipdoc();
    doc->ComputeGeometry(doc->getGeometry(), Point{}, 1400, 900);
    doc->ComputePageIndex();
    doc->getPageBgdMgr()->ChangeSize(doc->getGeometry());
  }
  CPage* Page(int n) { return book->getFlipdoc()->GetPage(n); }
  CpwFlp* HoldWidget(int n) {
    CPage* page = Page(n);
    return page ? dynamic_cast<CpwFlp*>(page->HoldWidget()) : nullptr;
  }
  // Steps the widget until it reports loaded; the statuses it gave.
  static std::vector<int> Steps(CpwFlp* w) {
    std::vector<int> steps;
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

TEST(FlpPageType, RegistersWithItsLists) {
  CPluginPageFactory::PageFactories.RemoveAll();
  FlpInitialization();
  ASSERT_EQ(CPluginPageFactory::PageFactories.GetCount(), 1);
  auto* factory =
      dynamic_cast<CpfFlp*>(static_cast<CObject*>(CPluginPageFactory::PageFactories.GetHead()));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetSupportedMime().GetUtf8(), "application/x-flp");
  EXPECT_EQ(factory->GetSupportedExtensions().GetUtf8(), ".flp");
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
  for (int i = 0; i < 10; ++i) {
    steps.push_back(w->ThreadedLoad(nullptr));
    counts.push_back(w->GetObjList()->GetCount());
    if (steps.back() != eLoadPartial) break;
  }
  EXPECT_EQ(steps, (std::vector<int>{3, 3, 3, 3, 3, 1}));
  EXPECT_EQ(counts, (std::vector<int>{1, 3, 5, 6, 7, 7}));
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);
  EXPECT_EQ(w->GetFlpDir().GetUtf8(), folder);

  // The same page through the shared widget: one step reads it all.
  CpwFlp shared(nullptr);
  CFAString path((folder + "/fixture.flp").c_str());
  shared.OpenFlpFile(path, true);
  EXPECT_EQ(shared.GetObjList()->GetCount(), 7);
  EXPECT_EQ(shared.GetLinePos(), POSITION(0));
  Page(0)->ReleaseWidget();
}

TEST_F(FlpPageTest, BlankMissingAndStandAlonePages) {
  lt::test::WriteSolidPicture(folder + "/whole.JPG", 30, 20, 0xFF0000);
  std::ofstream(folder + "/pic.gif") << "GIF89a";
  Open({{"e", "EMPTY", "application/x-flp"},
        {"n", "", "application/x-flp"},
        {"m", "missing.flp", "application/x-flp"},
        {"g", "pic.gif", "application/x-flp"},
        {"j", "whole.JPG", "application/x-flp"}});
  for (int n = 0; n < 4; ++n) {
    CpwFlp* w = HoldWidget(n);
    ASSERT_NE(w, nullptr) << n;
    EXPECT_EQ(Steps(w), std::vector<int>{1}) << n;
    EXPECT_EQ(w->GetObjList()->GetCount(), 0) << n;
    Page(n)->ReleaseWidget();
  }
  CpwFlp* w = HoldWidget(4);
  ASSERT_NE(w, nullptr);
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
  CObject* first = w->GetObjList()->GetHead();

  w->SetFrame(CGRectMake(0, 0, 600, 800));
  EXPECT_EQ(w->GetObjList()->GetHead(), first) << "the same size does nothing";
  EXPECT_EQ(w->GetObjList()->GetCount(), 7);

  std::remove(path.c_str());
  w->SetFrame(CGRectMake(0, 0, 300, 400));
  // Rebuilt at once up to the first picture, the rest in later steps, all
  // from the lines in memory: the file is gone.
  EXPECT_EQ(w->GetObjList()->GetCount(), 1);
  EXPECT_EQ(w->getLoadStatus(), eLoadLoaded);
  auto* item = dynamic_cast<CItem*>(w->GetObjList()->GetHead());
  ASSERT_NE(item, nullptr);
  const auto r = lt::test::FlpFixturePictureRect(1);
  EXPECT_EQ(item->getBound().left, (r.left + 1) / 2) << "fitted to half the size";
  EXPECT_EQ(Steps(w), (std::vector<int>{3, 3, 3, 3, 3, 1}));
  EXPECT_EQ(w->GetObjList()->GetCount(), 7);

  // A resize while the page is still being read starts again at line one.
  w->setLoadStatus(eLoadNotLoaded);
  lt::test::WriteFlpFixturePage(folder);
  ASSERT_EQ(w->ThreadedLoad(nullptr), eLoadPartial);
  ASSERT_EQ(w->ThreadedLoad(nullptr), eLoadPartial);
  ASSERT_EQ(w->GetObjList()->GetCount(), 3);
  w->SetFrame(CGRectMake(0, 0, 600, 800));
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
  w->SetFrame(CGRectMake(0, 0, 400, 200));
  ASSERT_EQ(Steps(w).back(), eLoadLoaded);
  CImage page(400, 200, 0);
  w->DrawOnto(page.Canvas(), Point{0, 0});
  // Scale 2: red over x 0-199, blue over x 100-299.
  EXPECT_EQ(Pixel(page, 50, 100), 0xFF0000u);
  EXPECT_EQ(Pixel(page, 150, 100), 0x0000FFu);
  EXPECT_EQ(Pixel(page, 350, 100), 0xFFFFFFu);
  // Drawn at the page's own size.
  CImage own(400, 200, 0);
  w->UseOriginalSize(true);
  w->DrawOnto(own.Canvas(), Point{0, 0});
  w->UseOriginalSize(false);
  EXPECT_EQ(Pixel(own, 25, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(own, 120, 50), 0x0000FFu);
  EXPECT_EQ(Pixel(own, 175, 50), 0xFFFFFFu);
  Page(0)->ReleaseWidget();
}

}  // namespace
