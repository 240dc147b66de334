// End to end: an OPZ book is unpacked, its package document read, its pages
// numbered and laid out, and its customisation read; every figure below is
// worked out by hand from the package written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/FakeBookView.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/package/XML.h"
#include "viewer/pages/Page.h"

using namespace lt::test;

namespace {

const char* kPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<package>
  <metadata>
    <title>A Story</title>
    <x-metadata>
      <meta name="page_content_size" content="600 800"/>
    </x-metadata>
  </metadata>
  <manifest>
    <item id="cover" href="images\cover.jpg" media-type="image/jpeg"/>
    <item id="toc" href="contents.html" media-type="application/x-toc"/>
    <item id="p1" href="pages/p1.flp" media-type="application/x-flp"/>
    <item id="p2" href="pages/p2.flp" media-type="application/x-flp"/>
    <item id="spread" href="pages/spread.flp" media-type="application/x-flp"/>
    <item id="p3" href="pages/p3.flp" media-type="application/x-flp"/>
    <item id="back" href="images/back.jpg" media-type="image/jpeg"/>
  </manifest>
  <spine>
    <itemref idref="cover"/>
    <itemref idref="toc" pageside="right"/>
    <itemref idref="p1" pageside="left"/>
    <itemref idref="p2"/>
    <itemref idref="spread" centerfold="yes"/>
    <itemref idref="p3" pageside="right"/>
    <itemref idref="back"/>
  </spine>
  <extension>
    <publisher name="Quire Press"/>
    <customized allow="yes">
      <toolbar graphics="yes" float="yes" position="4" size="2"/>
      <ibutton click="https://quire.example/more"/>
    </customized>
  </extension>
</package>
)";

Rect R(int t, int l, int b, int r) {
  return Rect{static_cast<short>(t), static_cast<short>(l), static_cast<short>(b),
              static_cast<short>(r)};
}

TEST(OpenBook, GeneratedOpzBookIsUnpackedNumberedAndLaidOut) {
  // The archive.
  const std::string dir = MakeTempDir("openbook");
  OpzWriter writer;
  writer.bookFolder = "story";
  writer.packageName = "story.opf";
  writer.Add("story.opf", kPackage);
  writer.Add("images\\cover.jpg", "cover").Add("images/back.jpg", "back");
  writer.Add("contents.html", "<html/>");
  for (const char* page : {"p1", "p2", "spread", "p3"})
    writer.Add(std::string("pages/") + page + ".flp", std::string("<flp>") + page);
  writer.WriteFile(dir + "/story.opz");

  ExtractBook extractor;
  ASSERT_EQ(extractor.DoExtract((dir + "/story.opz").c_str(), (dir + "/work/").c_str()),
            ExtractBook::kExtracted);
  const PPx::CFString opf = extractor.GetExtractedFileName();
  EXPECT_EQ(opf.GetUtf8(), dir + "/work/story/story.opf");

  // Page types: markup pages take one page, two for p2.
  FakePageType image{"image", "image/jpeg;image/jpg", ".jpg,.jpeg"};
  FakePageType toc{"toc", "application/x-toc", ".toc", 1, 2, false, "TocContent"};
  FakePageType flp{"flp", "application/x-flp", ".flp"};
  flp.pagesFor = [](const std::string& url) { return url == "pages/p2.flp" ? 2 : 1; };
  CPluginPageFactory::PageFactories.RemoveAll();
  for (FakePageType* t : {&image, &toc, &flp}) CPluginPageFactory::PageFactories.AddTail(t);

  // The book, its view and its provider, opened as the main window does.
  auto* book = new CCustomOpf;
  book->Hold();
  FakeBookView view(760, 400);
  CFlipdoc* doc = book->getFlipdoc();
  doc->AddView(&view);
  CContentProvider provider(doc->getBookAttribute());
  book->setContentProvider(&provider);
  book->CPL_ReleasingContents(&provider);
  ASSERT_TRUE(provider.OpenOpfFile(opf, opf, nullptr, nullptr));
  EXPECT_TRUE(provider.hasToc());
  book->CPL_NewContents(&provider);
  doc->OnViewResize(&view, 760, 400);  // the view fits the book to its new settings

  EXPECT_EQ(view.notices, (std::vector<std::string>{"release", "new"}));
  EXPECT_EQ(book->getDocBase().GetUtf8(), dir + "/work/story");

  // Numbering: cover 0; contents (right) 2 after a blank 1; p1 (left) 3;
  // p2 4-5; the spread moves from 6 to 7-8; p3 (right) 10 after a blank 9;
  // the back cover 11. Twelve pages. The spread's page, made for page 7,
  // also stands for page 8.
  ASSERT_EQ(doc->getNumPages(), 12);
  const std::vector<std::string> expected = {
      "images/cover.jpg", "(images/cover.jpg)", "contents.html",  "pages/p1.flp",
      "pages/p2.flp",     "pages/p2.flp",       "(pages/p2.flp)", "pages/spread.flp",
      "pages/spread.flp", "(pages/spread.flp)", "pages/p3.flp",   "images/back.jpg"};
  std::vector<std::string> actual;
  for (int p = 0; p < doc->getNumPages(); ++p) {
    auto* located = dynamic_cast<IContentUrl*>(doc->GetContent(p));
    ASSERT_NE(located, nullptr) << p;
    const std::string url = located->getUrl().GetUtf8();
    actual.push_back(doc->GetPage(p) ? url : "(" + url + ")");
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(doc->GetContent(12), nullptr);

  int first = -1;
  ASSERT_NE(doc->GetContentByUrl("PAGES/Spread.flp", first), nullptr);
  EXPECT_EQ(first, 7);
  IContent* main = book->GetMainContent();
  EXPECT_FALSE(main->getContent(1)->Attribute()->getIndex());  // generated contents page
  EXPECT_TRUE(main->getContent(2)->Attribute()->getIndex());

  // Layout for 760 by 400 with a 600 by 800 content size and default insets.
  const CGeometry* g = doc->getGeometry();
  EXPECT_EQ(g->m_PageWidth, 277);
  EXPECT_EQ(g->m_PageHeight, 370);
  EXPECT_EQ(g->m_SpineX, 380);
  EXPECT_EQ(g->m_BookRect, R(10, 103, 380, 657));
  EXPECT_EQ(g->m_LeftPageRect, R(10, 103, 379, 379));
  EXPECT_EQ(g->m_RightPageRect, R(10, 381, 379, 657));
  EXPECT_EQ(g->m_ContentWidth, 253);
  EXPECT_EQ(g->m_ContentHeight, 303);
  EXPECT_EQ(g->m_BookContentWidth, 530);
  EXPECT_EQ(g->m_LeftContentRect, R(21, 115, 324, 368));
  EXPECT_EQ(g->m_RightContentRect, R(21, 393, 324, 646));
  EXPECT_EQ(flp.lastHeight, 303);
  // The page types were asked with that layout (the spread over both pages).
  doc->GetPage(7);
  EXPECT_EQ(flp.lastWidth, 530);
  doc->GetPage(3);
  EXPECT_EQ(flp.lastWidth, 253);

  // The customisation of the same package document.
  CXML xml;
  ASSERT_TRUE(xml.Open(opf, "", nullptr));
  CBookCustomization* custom = GetBookCustomization((dir + "/story.opz").c_str());
  ASSERT_NE(custom, nullptr);
  custom->ParsePackage(xml, opf);
  EXPECT_TRUE(custom->getHideEBook());
  EXPECT_EQ(custom->getToolBarSkin().GetUtf8(), dir + "/work/story/story_opf_files/Skins.opr");
  EXPECT_EQ(custom->getToolBarPosition(), 7);
  EXPECT_EQ(custom->getToolBarIcon(), 2);
  EXPECT_EQ(custom->getIButtonClick().GetUtf8(), "https://quire.example/more");
  RemoveBookCustomization((dir + "/story.opz").c_str());

  // Closing: the contents go, the settings return to their defaults.
  book->CPL_ReleasingContents(&provider);
  EXPECT_EQ(view.notices.back(), "release");
  EXPECT_EQ(doc->getBookAttribute()->m_PageContentRect.size.width, 0);
  doc->RemoveView(&view);
  book->setContentProvider(nullptr);
  book->Release();
  CPluginPageFactory::PageFactories.RemoveAll();
}

}  // namespace
