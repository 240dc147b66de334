#include "viewer/pages/PluginPageFactory.h"

#include <gtest/gtest.h>

#include "tests/viewer/pages/ContentFixtures.h"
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
