// The base widget of page types: context menu, no drawing or loading of its
// own, and the short ways to the page's content, URL, book and page type.
#include "viewer/pages/PluginPageWidget.h"

#include <gtest/gtest.h>

#include "tests/support/BookStandins.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"

using lt::test::FakeProvider;
using lt::test::Utf8;

namespace {

class WidgetPageType : public CPluginPageFactory {
 public:
  PPx::CFString GetSupportedMime() override { return "application/x-test"; }
  PPx::CFString GetSupportedExtensions() override { return ".tst"; }
  CPageWidget* CreateWidget(CObject* page, int, int, int) override {
    return new CPluginPageWidget(page, 0x80 | CPageWidget::kStyleFastLoad);
  }
};

class PluginPageWidgetTest : public testing::Test {
 protected:
  PluginPageWidgetTest() {
    provider.factories.AddTail(&pageType);
    provider.base = "/books/b/";
    provider.items = {{"a", "FrontCover", "image/jpeg"},
                      {"b", "pages/one.tst", "application/x-test"},
                      {"c", "BackCover", "image/jpeg"}};
    book = new CCustomOpf;
    book->Hold();
    book->setContentProvider(&provider);
    book->CPL_ReleasingContents(&provider);
    book->CPL_NewContents(&provider);
    CFlipdoc* doc = book->getFlipdoc();
    doc->ComputeGeometry(doc->getGeometry(), Point{}, 760, 400);
    doc->ComputePageIndex();
  }
  ~PluginPageWidgetTest() override { book->Release(); }

  WidgetPageType pageType;
  FakeProvider provider;
  CCustomOpf* book;
};

TEST_F(PluginPageWidgetTest, HelpersReachThePagesContentBookAndPageType) {
  CFlipdoc* doc = book->getFlipdoc();
  int first = -1;
  IContent* content = doc->GetContentByUrl("pages/one.tst", first);
  ASSERT_NE(content, nullptr);
  CPage* page = doc->GetPage(first);
  ASSERT_NE(page, nullptr);
  auto* widget = dynamic_cast<CPluginPageWidget*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);

  EXPECT_EQ(widget->Content(), content);
  EXPECT_EQ(Utf8(widget->ContentUrl()), "pages/one.tst");
  EXPECT_EQ(Utf8(widget->Docbase()), "/books/b/");
  EXPECT_EQ(widget->PageFactory(), &pageType);
  EXPECT_EQ(widget->RelativePageNum(), 0);
  EXPECT_EQ(widget->getWidgetStyle(), 0x81);
  for (CGPoint p : {CGPoint{0, 0}, CGPoint{-5, 9000}}) EXPECT_EQ(widget->getMenuID(p), 302);
  EXPECT_EQ(widget->ThreadedLoad(nullptr), eLoadNotLoaded);

  // The URL as last set on the content.
  dynamic_cast<CContentUrl*>(content)->setUrl("pages/two.tst");
  EXPECT_EQ(Utf8(widget->ContentUrl()), "pages/two.tst");
  page->ReleaseWidget();
}

TEST(PluginPageWidgetAlone, WithoutPageOrUrlTheHelpersAnswerNothing) {
  CPluginPageWidget loose(nullptr, 0);
  EXPECT_EQ(loose.Content(), nullptr);
  EXPECT_TRUE(loose.ContentUrl().IsEmpty());
  EXPECT_TRUE(loose.Docbase().IsEmpty());
  EXPECT_EQ(loose.PageFactory(), nullptr);

  // A page whose content is a plain content (no URL) and that has no book.
  auto* plain = new CContent("plain", nullptr);
  auto* page = new CPage(plain, nullptr, 3, 2);
  page->HoldThruContent();
  CPluginPageWidget widget(page, 0);
  EXPECT_EQ(widget.Content(), plain);
  EXPECT_TRUE(widget.ContentUrl().IsEmpty());
  EXPECT_TRUE(widget.Docbase().IsEmpty());
  EXPECT_EQ(widget.RelativePageNum(), 2);
  page->ReleaseThruContent();
  plain->_Release();
}

}  // namespace
