#include "viewer/pages/PluginPageFactory.h"

#include <gtest/gtest.h>

#include "tests/viewer/pages/ContentFixtures.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/ContentUrl.h"

using lt::test::Utf8;

namespace {

// Leaves the registry as the test found it.
struct RegistryTest : ::testing::Test {
  int before = CPluginPageFactory::PageFactories.GetCount();
  void TearDown() override {
    CObList& list = CPluginPageFactory::PageFactories;
    while (list.GetCount() > before) list.RemoveTail();
  }
  std::vector<CObject*> Added() {
    std::vector<CObject*> out;
    CObList& list = CPluginPageFactory::PageFactories;
    for (POSITION pos = list.FindIndex(before); pos;) out.push_back(list.GetNext(pos));
    return out;
  }
};

TEST_F(RegistryTest, NullChangesNothingTwiceIsListedTwice) {
  CPluginPageFactory a, b;
  RegisterFactory(nullptr);
  EXPECT_TRUE(Added().empty());
  RegisterFactory(&a);
  RegisterPageFactory(&b);
  RegisterFactory(&a);
  EXPECT_EQ((std::vector<CObject*>{&a, &b, &a}), Added());
}

TEST_F(RegistryTest, UnRegisterDeletesEveryFactoryFromTheHead) {
  static std::vector<int> deleted;
  struct Counted : CPluginPageFactory {
    int id;
    explicit Counted(int i) : id(i) {}
    ~Counted() override { deleted.push_back(id); }
  };
  // The registry starts empty in this program; keep whatever it had anyway.
  CObList saved(10);
  saved.AddTail(&CPluginPageFactory::PageFactories);
  CPluginPageFactory::PageFactories.RemoveAll();
  RegisterFactory(new Counted(1));
  RegisterFactory(new Counted(2));
  UnRegisterPageFactory();
  EXPECT_EQ((std::vector<int>{1, 2}), deleted);
  EXPECT_EQ(0, CPluginPageFactory::PageFactories.GetCount());
  CPluginPageFactory::PageFactories.AddTail(&saved);
}

TEST(PluginPageFactoryTest, DefaultsServeNothingAndMakeUrlContents) {
  CPluginPageFactory a, b;
  EXPECT_TRUE(a.GetSupportedMime().IsEmpty());
  EXPECT_TRUE(a.GetSupportedExtensions().IsEmpty());
  EXPECT_EQ(nullptr, a.CreateWidget(nullptr, 0, 100, 100));
  EXPECT_EQ(&a, a.AsObject());
  EXPECT_EQ(eNoSide, a.getPreferredSide());

  IContent* content = a.CreateContent("n", "/books/x", "p1.jpg", "image/jpeg", "extra", &b);
  ASSERT_NE(nullptr, content);
  EXPECT_EQ(&b, content->GetPageFactory());
  EXPECT_EQ("ContentUrl", Utf8(content->getType()));
  auto* url = dynamic_cast<CContentUrl*>(content);
  ASSERT_NE(nullptr, url);
  EXPECT_EQ("p1.jpg", Utf8(url->GetUrl()));
  EXPECT_EQ("/books/x", Utf8(url->getDocBase()));
  EXPECT_EQ("image/jpeg", Utf8(url->getMime()));
  EXPECT_EQ("extra", Utf8(url->getExtra()));
  EXPECT_EQ(1, content->GetNumPages(600, 800));
  EXPECT_EQ(1, content->GetNumPhysicalPages(600, 800));
  EXPECT_EQ(eNoSide, content->Attribute()->getPreferredSide());
  EXPECT_FALSE(content->Attribute()->getCenterfold());
  EXPECT_EQ(1, content->_Release() + 1);
}

TEST(PluginPageFactoryTest, UrlContentAsksTheSideAgainOnceItsUrlIsKnown) {
  struct BySuffix : CPluginPageFactory {
    ESide GetPreferredSide(IContent* content) override {
      auto* url = dynamic_cast<CContentUrl*>(content);
      if (!url || url->GetUrl().IsEmpty()) return eNoSide;
      return Utf8(url->GetUrl()).back() == 'L' ? eLeftSide : eRightSide;
    }
  } factory;
  IContent* left = factory.CreateContent("", "/b", "pageL", "", "", &factory);
  IContent* right = factory.CreateContent("", "/b", "pageR", "", "", &factory);
  EXPECT_EQ(eLeftSide, left->Attribute()->getPreferredSide());
  EXPECT_EQ(eRightSide, right->Attribute()->getPreferredSide());
  left->_Release();
  right->_Release();
}

}  // namespace

namespace {

// The book document chooses a page type from the registry: extension first
// (substring of the extension list), then MIME type (substring of the MIME
// list); the generated pages' MIME types skip the extension pass. No case is
// changed on either side.
TEST_F(RegistryTest, ChooserFollowsRegistrationOrderAndSubstrings) {
  using lt::test::FixedPageType;
  FixedPageType silent(1, eNoSide, false);  // empty lists: never chosen
  FixedPageType image(1, eNoSide, false, "image/jpeg;image/jpg;image/png", ".jpg,.jpeg,.png");
  FixedPageType html(1, eNoSide, false, "text/html", ".html,.htm");
  FixedPageType toc(1, eNoSide, false, "application/x-toc", ".toc");
  FixedPageType html2(1, eNoSide, false, "text/html;application/xhtml+xml", ".xhtml,.html");
  FixedPageType pdf(1, eNoSide, false, "Application/PDF", ".PDF");
  CObList saved(10);
  saved.AddTail(&CPluginPageFactory::PageFactories);
  CPluginPageFactory::PageFactories.RemoveAll();
  for (FixedPageType* f : {&silent, &image, &html, &toc, &html2, &pdf}) RegisterFactory(f);

  struct Case {
    const char* url;
    const char* mime;
    IPluginPageFactory* chosen;
  } cases[] = {
      {"a.jpg", "", &image},
      {"a.jp", "", &image},   // ".jp" is in ".jpg,..."
      {"a.htm", "", &html},   // ".htm" is in ".html,.htm"
      {"a.html", "", &html},  // first in registration order
      {"a.xhtml", "", &html2},
      {"a.xyz", "image/png", &image},  // no extension match: MIME
      {"a.xyz", "image", &image},      // MIME substring
      {"a.xyz", "application/xhtml+xml", &html2},
      {"contents.html", "application/x-toc", &toc},  // MIME only
      {"A.JPG", "", nullptr},                        // no case is changed
      {"a.Htm", "", nullptr},
      {"a.PDF", "", &pdf},
      {"a.pdf", "", nullptr},
      {"a.PdF", "", nullptr},
      {"a", "Application/PDF", &pdf},
      {"a", "application/pdf", nullptr},
      {"a", "IMAGE/PNG", nullptr},
      {"a.JPG", "application/x-toc", &toc},  // MIME only, whatever the case of the name
      {"a", "", nullptr},
      {"a.xyz", "video/mp4", nullptr},
  };
  auto* book = new CCustomOpf;
  book->Hold();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.mime);
    EXPECT_EQ(c.chosen, book->GetPageFactory(c.url, c.mime, nullptr));
  }
  book->Release();
  CPluginPageFactory::PageFactories.RemoveAll();
  CPluginPageFactory::PageFactories.AddTail(&saved);
}

}  // namespace
