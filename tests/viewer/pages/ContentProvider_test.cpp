/*
 * Feeds small package documents to a content provider and checks what it then gives out: items in
 * spine order, book settings, page settings, generated page flags and bookmarks. The fixture
 * writes packages to a temporary folder, while bookmark files go where BookmarkFileName puts them,
 * named by an MD5 of the book URL or package path. A bookmark file has to be written before the
 * package is opened, since opening reads it. The last tests need no package and exercise the
 * helper behind the provider: its listeners, its broadcasts and the filling of the page factory
 * list.
 */
#include "viewer/pages/ContentProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"
#include "viewer/core/MD5.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"
#include "viewer/pages/ContentProviderHelper.h"

namespace {

using S = PPx::CFString;

std::string U(const S& s) { return s.GetUtf8(); }

struct Item {
  // The extra text goes unescaped into the item's spine entry, as in index="no"; it does not reach
  // the manifest.
  std::string id, href, mime, extra = "";
};

// A package document listing the items in the manifest and the spine;
// spineOnly names spine entries without a manifest item.
std::string Opf(const std::vector<Item>& items, const std::string& settings = "",
                const std::vector<std::string>& spineOnly = {}) {
  std::string manifest, spine;
  for (const Item& i : items) {
    manifest += "<item id=\"" + i.id + "\" href=\"" + i.href + "\" media-type=\"" + i.mime + "\"/>";
    spine += "<itemref idref=\"" + i.id + "\" " + i.extra + "/>";
  }
  // These entries follow all the regular ones, so naming an id that is also an item gives that
  // item a second place at the end of the spine.
  for (const std::string& id : spineOnly) spine += "<itemref idref=\"" + id + "\"/>";
  return "<?xml version=\"1.0\"?><package><metadata><title>T</title><x-metadata>" + settings +
         "</x-metadata></metadata><manifest>" + manifest + "</manifest><spine>" + spine +
         "</spine></package>";
}

struct ProviderTest : ::testing::Test {
  // Declared before the provider, which keeps working with its address: the book is built first
  // and destroyed last.
  CBookAttributes book;
  CContentProvider provider{&book};
  std::string folder = lt::test::MakeTempDir("opf");

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is completely on disk
    // before the path is returned and opened.
    std::ofstream(path) << text;
    return path;
  }
  bool Open(const std::string& path, const std::string& bookUrl = "") {
    return provider.OpenOpfFile(S::FromUtf8(path), S::FromUtf8(bookUrl), nullptr, nullptr);
  }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (int i = 0; i < provider.Count(); ++i) {
      S id, url, mime;
      IContentProxy* proxy = nullptr;
      // A fresh set of variables per item matters, because GetItem can leave its arguments
      // untouched and would otherwise show the previous item's values.
      EXPECT_TRUE(provider.GetItem(i, id, url, mime, proxy));
      out.push_back(U(url) + "|" + U(mime));
    }
    return out;
  }
  // A bookmark file holding one bookmark per content key, in their order;
  // texts, when given, labels them one by one.
  void WriteBookmarks(const S& file, const std::vector<std::string>& keys,
                      const char* text = "note", const std::vector<std::string>& texts = {}) {
    CBookmarkItem style(eNo);
    // An arbitrary mark that a test looks for in the book's style after opening, to prove that the
    // style was read from the file too.
    style.setGap(5);
    CObList list(10);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto* mark = new CPageBookmark();
      // The id holds the content key, here the item's href, and is what GetLocalProperty matches
      // against.
      mark->setId(S::FromUtf8(keys[i]));
      mark->setText(i < texts.size() ? S::FromUtf8(texts[i]) : S(text));
      // The list holds plain pointers, so the marks are deleted by hand once the file is written.
      list.AddTail(mark);
    }
    ASSERT_TRUE(LocalPropertyIO().writeBookmarktoFile(&style, &list, file));
    while (list.GetCount() > 0) delete static_cast<CPageBookmark*>(list.RemoveHead());
  }
};

TEST_F(ProviderTest, ItemsInSpineOrderUntilTheFirstItemWithoutAFile) {
  // The spine reads c, p1, n, ghost, c. Item n has a manifest entry with an empty href and is
  // listed with the URL "Empty"; ghost has no manifest entry and ends the list, so the second c is
  // not reached and three items remain.
  const std::string path = Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"},
                                               {"p1", "p1.flp", "application/x-flp"},
                                               {"n", "", "image/jpeg"}},
                                              "", {"ghost", "c"}));
  ASSERT_TRUE(Open(path));
  EXPECT_EQ((std::vector<std::string>{"cover.jpg|image/jpeg", "p1.flp|application/x-flp",
                                      "Empty|image/jpeg"}),
            Items());
  EXPECT_EQ(folder, U(provider.getBasePath()));
}

TEST_F(ProviderTest, GetItemPastTheEndOnlyClearsTheMimeType) {
  ASSERT_TRUE(Open(Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}}))));
  S id("keep"), url("keep"), mime("keep");
  // A made-up address that is compared but never followed; it shows that GetItem leaves the proxy
  // argument alone as well.
  IContentProxy* proxy = reinterpret_cast<IContentProxy*>(0x10);
  EXPECT_TRUE(provider.GetItem(1, id, url, mime, proxy));
  EXPECT_EQ("keep", U(id));
  EXPECT_EQ("keep", U(url));
  EXPECT_TRUE(mime.IsEmpty());
  EXPECT_EQ(reinterpret_cast<IContentProxy*>(0x10), proxy);
  // A negative index is accepted in the same way: the call returns true and the URL stays as it
  // was.
  EXPECT_TRUE(provider.GetItem(-1, id, url, mime, proxy));
  EXPECT_EQ("keep", U(url));
}

TEST_F(ProviderTest, BookmarkFileIsNamedByTheBookUrlElseThePackagePath) {
  const std::string path = Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}}));
  const std::string url = "http://example.invalid/books/a.opz";
  const std::string dir = U(StringFunc::GetBookmarkDir());
  EXPECT_EQ(dir + "_bm" + U(CMD5().getMD5Value(S::FromUtf8(path))) + ".plist",
            U(CContentProvider::BookmarkFileName(S::FromUtf8(path), S())));
  EXPECT_EQ(dir + "_bm" + U(CMD5().getMD5Value(S::FromUtf8(url))) + ".plist",
            U(CContentProvider::BookmarkFileName(S::FromUtf8(path), S::FromUtf8(url))));

  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(path), S()), {"cover.jpg"},
                 "by path");
  // Two marks here against one in the file named by the path, so the count alone tells which file
  // was read.
  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(path), S::FromUtf8(url)),
                 {"cover.jpg", "cover.jpg"}, "by url");
  struct Case {
    std::string bookUrl;
    int count;
    // Opening by path comes twice in a row to show that a new read replaces the bookmarks: the
    // count stays 1 instead of growing to 2.
    std::string text;
  } cases[] = {{"", 1, "by path"}, {"", 1, "by path"}, {url, 2, "by url"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bookUrl);
    ASSERT_TRUE(Open(path, c.bookUrl));
    ASSERT_NE(nullptr, provider.getBookmarks());
    ASSERT_EQ(c.count, provider.getBookmarks()->GetCount());
    EXPECT_EQ(c.text,
              U(static_cast<CPageBookmark*>(provider.getBookmarks()->GetHead())->getText()));
    EXPECT_EQ(5, book.m_pBookmarkStyle->getGap());
  }
}

TEST_F(ProviderTest, EachBookmarkIsGivenOutOnce) {
  const std::string path = Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}}));
  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(path), S()), {"cover.jpg"});
  ASSERT_TRUE(Open(path));
  CContentAttributes first, second, other;
  // A key without bookmarks gets none and takes nothing from the list, so the mark for cover.jpg
  // is still there for the next call.
  provider.GetLocalProperty("other.jpg", &other);
  EXPECT_EQ(nullptr, other.getBookmark());
  provider.GetLocalProperty("cover.jpg", &first);
  provider.GetLocalProperty("cover.jpg", &second);
  ASSERT_NE(nullptr, first.getBookmark());
  EXPECT_EQ("note", U(first.getBookmark()->getText()));
  // The first call took the mark out of the provider's list, so a second request for the same key
  // finds nothing.
  EXPECT_EQ(nullptr, second.getBookmark());
  EXPECT_EQ(0, provider.getBookmarks()->GetCount());
}

TEST_F(ProviderTest, BookmarksOfAKeyGoOutInFileOrderWhateverTheOtherKeys) {
  const std::string path = Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}}));
  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(path), S()),
                 {"p2.jpg", "cover.jpg", "p1.jpg", "p2.jpg", "gone.jpg", "p2.jpg"}, "",
                 {"2a", "c", "1", "2b", "g", "2c"});
  ASSERT_TRUE(Open(path));
  std::vector<std::string> given;
  for (const char* key :
       {"p2.jpg", "p1.jpg", "p2.jpg", "p1.jpg", "absent.jpg", "p2.jpg", "p2.jpg"}) {
    CContentAttributes page;
    provider.GetLocalProperty(key, &page);
    given.push_back(page.getBookmark() ? U(page.getBookmark()->getText()) : "-");
  }
  EXPECT_EQ((std::vector<std::string>{"2a", "1", "2b", "-", "-", "2c", "-"}), given);
  // The ones not given out stay, in file order; a new read starts afresh.
  ASSERT_EQ(2, provider.getBookmarks()->GetCount());
  EXPECT_EQ("c", U(static_cast<CPageBookmark*>(provider.getBookmarks()->GetHead())->getText()));
  // Giving marks out did not change the file, so reading it again brings 2a back as the first mark
  // of p2.jpg.
  ASSERT_TRUE(Open(path));
  CContentAttributes again;
  provider.GetLocalProperty("p2.jpg", &again);
  ASSERT_NE(nullptr, again.getBookmark());
  EXPECT_EQ("2a", U(again.getBookmark()->getText()));
}

TEST_F(ProviderTest, TablesReadBeforeOpenAsTheDocumentDoes) {
  const std::string path =
      Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}, {"t", "toc", "application/x-toc"}},
                         "<meta name=\"standard_direction\" content=\"no\"/>"));
  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(path), S()), {"cover.jpg"});
  CXML xml;
  auto tables = std::make_unique<XMLController>();
  // The tables are filled here, outside the provider, and the check comes before they are handed
  // over.
  ASSERT_TRUE(xml.Open(S::FromUtf8(path), S(), nullptr) && tables->GetAllDic(xml));
  // Ownership of the tables moves to the provider, and the local pointer is empty from here on.
  // The path is still needed: the base folder and the name of the bookmark file come from it.
  provider.OpenTables(S::FromUtf8(path), S(), std::move(tables));
  EXPECT_EQ((std::vector<std::string>{"cover.jpg|image/jpeg", "toc|application/x-toc"}), Items());
  EXPECT_TRUE(provider.hasToc());
  EXPECT_FALSE(book.m_StandardDirection);
  EXPECT_EQ(folder, U(provider.getBasePath()));
  CContentAttributes cover;
  provider.GetLocalProperty("cover.jpg", &cover);
  EXPECT_NE(nullptr, cover.getBookmark());
}

TEST_F(ProviderTest, GeneratedPageFlagsDescribeTheLastPackageRead) {
  // The media types application/x-toc and application/x-tmb set the table of contents and overview
  // flags. No item stands for an index, so that flag stays false.
  const std::string withToc = Write("toc.opf", Opf({{"c", "c.jpg", "image/jpeg"},
                                                    {"t", "toc", "application/x-toc"},
                                                    {"o", "ov", "application/x-tmb"}}));
  const std::string plain = Write("plain.opf", Opf({{"c", "c.jpg", "image/jpeg"}}));
  ASSERT_TRUE(Open(withToc));
  EXPECT_TRUE(provider.hasToc());
  EXPECT_TRUE(provider.hasOverview());
  EXPECT_FALSE(provider.hasIndex());
  // The same provider reads a package without generated pages, so flags left over from the first
  // one would show up here.
  ASSERT_TRUE(Open(plain));
  EXPECT_FALSE(provider.hasToc());
  EXPECT_FALSE(provider.hasOverview());
}

TEST_F(ProviderTest, AFailedReadKeepsThePreviousItemsAndBookmarks) {
  const std::string good = Write("a.opf", Opf({{"c", "cover.jpg", "image/jpeg"}}));
  WriteBookmarks(CContentProvider::BookmarkFileName(S::FromUtf8(good), S()), {"cover.jpg"});
  ASSERT_TRUE(Open(good));
  const std::string noSpine =
      Write("b.opf", "<package><metadata><x-metadata/></metadata><manifest/></package>");
  // Three ways to fail: no file at all, XML that breaks off, and well-formed XML without a spine.
  // They run against the same provider, so the first good read has to survive all of them in turn.
  for (const std::string& bad :
       {folder + "/missing.opf", Write("c.opf", "<package><metadata>"), noSpine}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Open(bad));
    EXPECT_EQ((std::vector<std::string>{"cover.jpg|image/jpeg"}), Items());
    EXPECT_EQ(1, provider.getBookmarks()->GetCount());
  }
}

TEST_F(ProviderTest, PackageInMemorySettingsAndPageSettings) {
  const std::string text =
      Opf({{"c", "cover.jpg", "image/jpeg"}, {"p", "p.flp", "application/x-flp", "index=\"no\""}},
          "<meta name=\"standard_direction\" content=\"no\"/>");
  PPx::CFData data(text);
  // Before the package is read the key of "p" names nothing: the default
  // stays. The same key then carries index="no".
  const S key = XMLController::SpineKey("p", 1);
  CContentAttributes before;
  provider.GetContentAttribute(key, &before);
  EXPECT_TRUE(before.getIndex());
  // The package comes from the bytes in data. No mem.opf is ever written to the folder; the path
  // merely says where the package would be.
  ASSERT_TRUE(provider.OpenOpfFile(S::FromUtf8(folder + "/mem.opf"), S(), nullptr, &data));
  EXPECT_FALSE(book.m_StandardDirection);
  ASSERT_EQ(2, provider.Count());
  S id, url, mime;
  IContentProxy* proxy = nullptr;
  provider.GetItem(1, id, url, mime, proxy);
  EXPECT_EQ(id, key);
  CContentAttributes attributes;
  provider.GetContentAttribute(id, &attributes);
  EXPECT_FALSE(attributes.getIndex());
}

// Several listeners write to one shared log under their own names, which makes the order of the
// calls between them visible.
struct Listener : IContentProviderListener {
  std::vector<std::string>* log;
  std::string name;
  void CPL_NewContents(IContentProvider*) override { log->push_back("new " + name); }
  void CPL_ReleasingContents(IContentProvider*) override { log->push_back("release " + name); }
};

struct ReadyProvider : CContentProvider {
  std::vector<std::string>* log;
  explicit ReadyProvider(std::vector<std::string>* l) : CContentProvider(nullptr), log(l) {}
  // Logs the question as well as answering it, so a test can see that the provider is asked before
  // the listeners are told.
  bool ContentsAreReady() override {
    log->push_back("ready?");
    return true;
  }
};

TEST(ContentProviderHelperTest, ListenersAndBroadcasts) {
  std::vector<std::string> log;
  ReadyProvider provider(&log);
  Listener a, b;
  a.log = b.log = &log;
  a.name = "a";
  b.name = "b";
  {
    CContentProviderHelper helper(&provider);
    EXPECT_TRUE(helper.AddListener(&a));
    // Adding a listener twice is refused, and the log below confirms it: "new a" appears once.
    EXPECT_FALSE(helper.AddListener(&a));
    EXPECT_TRUE(helper.AddListener(&b));
    helper.BroadcastContentsReady();
    EXPECT_EQ((std::vector<std::string>{"ready?", "new a", "new b"}), log);
    log.clear();
    // Removed before the helper goes out of scope. The helper's destructor tells the listeners it
    // still has that the contents are being released, so only b hears it.
    helper.RemoveListener(&a);
  }
  EXPECT_EQ((std::vector<std::string>{"release b"}), log);
  // The provider itself keeps no listeners.
  EXPECT_TRUE(provider.AddListener(&a));
  EXPECT_EQ(nullptr, provider.GetContentSource());
  EXPECT_EQ(nullptr, provider.getContentSource());
}

TEST(ContentProviderHelperTest, InitFactoryEmptiesTheListThenRunsTheCallback) {
  CContentProvider provider(nullptr);
  CContentProviderHelper* helper = provider.Helper();
  // Lives on the stack and enters the list twice, so emptying the list must drop its entries
  // without deleting them.
  CObject marker;
  provider.PageFactories()->AddTail(&marker);
  provider.InitFactory();
  // No callback is set yet, so the list is simply left empty.
  EXPECT_EQ(0, provider.PageFactories()->GetCount());

  // Deriving from CObject is what allows Fill to be cast to the callback's member pointer type.
  // Such a pointer may be called only on an object that really is a Filler, which is why the
  // callback carries &filler beside it.
  struct Filler : CObject {
    CObject* added = nullptr;
    void Fill(IContentProviderHelper* h, void*) { h->PageFactories()->AddTail(added); }
  } filler;
  filler.added = &marker;
  CContentProviderHelper::OnInitFactory callback{
      &filler, static_cast<void (CObject::*)(IContentProviderHelper*, void*)>(&Filler::Fill)};
  helper->setOnInitFactory(&callback);
  provider.PageFactories()->AddTail(&marker);
  provider.InitFactory();
  // The marker added by hand is cleared first and Fill then adds it again, giving 1. Running the
  // callback without clearing would give 2.
  EXPECT_EQ(1, provider.PageFactories()->GetCount());
  // The callback and the filler are destroyed before the provider, which was declared earlier, so
  // its helper must not be left pointing at them.
  helper->setOnInitFactory(nullptr);
}

}  // namespace
