// The open book: content list, page-type choice, batched notices, numbering
// and lookups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/FakeBookView.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageBackgroundMgr.h"

using lt::test::FakeBookView;
using lt::test::FakeGeneratedContent;
using lt::test::FakePageType;
using lt::test::FakeProvider;
using lt::test::Utf8;

namespace {

std::string UrlOf(IContent* content) {
  auto* located = dynamic_cast<IContentUrl*>(content);
  return located ? Utf8(located->getUrl()) : std::string("<none>");
}

// Page types in the registration order of the program, with the lists the
// choice rules are shown with.
class BookTest : public testing::Test {
 protected:
  // The registry is static and shared by all tests, so it is emptied before this fixture's page
  // types go in. The book is made afterwards and finds the complete list. What is registered are
  // addresses of fixture members, which must not stay there beyond the test.
  void SetUp() override {
    CPluginPageFactory::PageFactories.RemoveAll();
    for (FakePageType* t : {&image, &html, &overview, &toc, &index, &flp, &pdf})
      CPluginPageFactory::PageFactories.AddTail(t);
    book = new CCustomOpf;
    book->Hold();
  }
  // The order matters: the view is detached while the book's flipdoc still exists, then the book
  // is released, and the registry is emptied last. The page types are fixture members and live on
  // until after this function, so contents can still refer to them while the book goes away.
  void TearDown() override {
    if (book) {
      // A test that has already detached its view resets the pointer, and this step is then
      // skipped.
      if (view) book->getFlipdoc()->RemoveView(view.get());
      book->Release();
    }
    CPluginPageFactory::PageFactories.RemoveAll();
  }

  // Adding the view fits the geometry to its size, so the size given here decides the page areas
  // that later checks expect.
  void AttachView(int width = 760, int height = 400) {
    view = std::make_unique<FakeBookView>(width, height);
    book->getFlipdoc()->AddView(view.get());
  }

  // Opens the provider's items into the book as the main window does.
  void Open() {
    // Releasing comes before the new list, as it does when a second book is opened over the first.
    // A view therefore hears "release" and then "new", and the settings are reset before the items
    // are read.
    book->setContentProvider(&provider);
    book->CPL_ReleasingContents(&provider);
    book->CPL_NewContents(&provider);
  }

  // Items with the given sides (0 left, 1 right, 2 none) and page counts.
  struct Spec {
    std::string href;
    int side = 2;
    int pages = 1;
    bool centerfold = false;
  };
  // Describes a whole book by its specs. Each item gets an id such as "i3" that carries its index,
  // and the provider's hook uses it to find the matching spec. Page counts are found by URL
  // instead, so two specs with the same href would share the count of the first.
  void OpenBook(const std::vector<Spec>& specs) {
    provider.items.clear();
    for (size_t i = 0; i < specs.size(); ++i)
      provider.items.push_back({"i" + std::to_string(i), specs[i].href, "application/x-flp"});
    // Both hooks capture a copy of the specs. They stay in the fixture after this call and run
    // again when a page is made or the book is renumbered, when a reference to the argument would
    // no longer be valid.
    flp.pagesFor = [specs](const std::string& url) {
      for (const Spec& s : specs)
        if (s.href == url) return s.pages;
      return 1;
    };
    provider.onAttributes = [specs](const std::string& id, IContentAttribute* attr) {
      // Cuts off the leading "i", so "i3" leads to specs[3].
      const Spec& s = specs[static_cast<size_t>(std::stoi(id.substr(1)))];
      attr->setPreferredSide(static_cast<ESide>(s.side));
      attr->setCenterfold(s.centerfold);
    };
    Open();
  }

  // Lists the URL behind every page number. Parentheses mark a page that belongs to a content but
  // has no page object, which is how blank pages show up.
  std::vector<std::string> PagesToUrls() {
    std::vector<std::string> urls;
    for (int p = 0; p < book->getFlipdoc()->getNumPages(); ++p) {
      IContent* c = book->getFlipdoc()->GetContent(p);
      CPage* page = book->getFlipdoc()->GetPage(p);
      urls.push_back(page ? UrlOf(c) : "(" + UrlOf(c) + ")");
    }
    return urls;
  }

  // MIME types in a list are separated by semicolons and extensions by commas. The image type
  // comes first in the registry and also takes the unknown items of an opened book.
  FakePageType image{"image", "image/jpeg;image/jpg;image/png", ".jpg,.jpeg,.png,.gif"};
  FakePageType html{"html", "text/html", ".html"};
  FakePageType overview{"overview", "application/x-tmb", ".tmb", 1, 2, false, "OvContent"};
  FakePageType toc{"toc", "application/x-toc", ".toc", 1, 2, false, "TocContent"};
  FakePageType index{"index", "application/x-idx", ".idx", 1, 2, false, "IndexContent"};
  FakePageType flp{"flp", "application/x-flp", ".flp"};
  FakePageType pdf{"pdf", "application/pdf", ".pdf", 3};
  FakeProvider provider;
  CCustomOpf* book = nullptr;
  std::unique_ptr<FakeBookView> view;
};

// --- Page-type choice -------------------------------------------------------

struct ChoiceCase {
  const char* url;
  const char* mime;
  const char* expected;  // page type name, or "" for none
};

class PageTypeChoice : public BookTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(PageTypeChoice, ExtensionFirstThenMime) {
  const ChoiceCase& c = GetParam();
  // The downcast is valid because this fixture registers nothing but FakePageType objects, and it
  // leaves a null result null. Passing no provider means that the registry is searched.
  auto* chosen = static_cast<FakePageType*>(book->GetPageFactory(c.url, c.mime, nullptr));
  EXPECT_EQ(chosen ? chosen->name() : std::string(), c.expected) << c.url << " " << c.mime;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PageTypeChoice,
    testing::Values(ChoiceCase{"p1.jpg", "", "image"},
                    // The extension wins over the MIME type.
                    ChoiceCase{"p1.flp", "text/html", "flp"},
                    // '.htm' is found inside a list that holds '.html'.
                    ChoiceCase{"p1.htm", "", "html"},
                    // No case is changed: the extension and the MIME type as given.
                    ChoiceCase{"P1.JPG", "", ""}, ChoiceCase{"P1.JPG", "image/jpeg", "image"},
                    ChoiceCase{"FrontCover", "IMAGE/JPEG", ""},
                    // Generated-page MIME types skip the extension pass.
                    ChoiceCase{"contents.html", "application/x-toc", "toc"},
                    ChoiceCase{"a.jpg", "application/x-tmb", "overview"},
                    // A dot in a folder or host name is no extension.
                    ChoiceCase{"dir.d/page", "", ""}, ChoiceCase{"http://host.pdf/x", "", ""},
                    ChoiceCase{"FrontCover", "application/pdf", "pdf"}, ChoiceCase{"", "", ""}));

// Once the provider has a page type of its own, the registry is not asked at all: a.pdf finds
// nothing, although the registry holds a type for it.
TEST_F(BookTest, ProviderPageTypesReplaceTheRegistryUnlessEmpty) {
  FakePageType own{"own", "text/html", ".html,.jpg"};
  EXPECT_EQ(book->GetPageFactory("a.jpg", "", &provider), &image);  // provider's list is empty
  provider.factories.AddTail(&own);
  EXPECT_EQ(book->GetPageFactory("a.jpg", "", &provider), &own);
  EXPECT_EQ(book->GetPageFactory("a.pdf", "", &provider), nullptr);
}

// --- Content list -------------------------------------------------------------

TEST_F(BookTest, NewContentsBuildOneContentPerItemWithCovers) {
  // The view is attached before the book opens so that it hears the opening, and its notices are
  // cleared so that only those from Open are compared. Each of the six items stands for one rule:
  // two covers, a generated page, an item without a location, an unknown type and an ordinary
  // page.
  AttachView();
  provider.items = {
      {"c", "FrontCover", "image/jpeg"},    {"t", "toc.html", "application/x-toc"},
      {"x", "Empty", "application/x-flp"},  {"u", "notes.xyz", "application/x-unknown"},
      {"p", "p1.flp", "application/x-flp"}, {"b", "BackCover", "image/jpeg"}};
  view->notices.clear();
  Open();

  IContent* main = book->GetMainContent();
  ASSERT_EQ(main->getContentCount(), 6);
  EXPECT_EQ(view->notices, (std::vector<std::string>{"release", "new"}));
  EXPECT_EQ(provider.initFactoryCalls, 1);
  EXPECT_EQ(Utf8(book->getDocBase()), provider.base);

  IContent* front = main->getContent(0);
  // The first item becomes the front cover and goes to the right, the last becomes the back cover
  // and goes to the left. Their places in the list decide this, whatever side the item had.
  EXPECT_EQ(front->Attribute()->getPreferredSide(), eRightSide);
  EXPECT_FALSE(front->Attribute()->getIndex());
  const std::string resources = Utf8(StringFunc::GetCurrentBundleResourcePath());
  EXPECT_EQ(Utf8(front->Attribute()->getBackground()->getUrl()), resources + "FrontCover.jpg");

  // The generated table of contents follows the list and is not indexed.
  auto* contents = dynamic_cast<FakeGeneratedContent*>(main->getContent(1));
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->listening, 1);
  EXPECT_EQ(contents->refreshes, 1);
  EXPECT_FALSE(contents->Attribute()->getIndex());

  // An item without a location is not indexed; an unknown type becomes an image.
  EXPECT_FALSE(main->getContent(2)->Attribute()->getIndex());
  EXPECT_EQ(main->getContent(3)->GetPageFactory(), &image);
  EXPECT_TRUE(main->getContent(4)->Attribute()->getIndex());

  IContent* back = main->getContent(5);
  EXPECT_EQ(back->Attribute()->getPreferredSide(), eLeftSide);
  EXPECT_EQ(Utf8(back->Attribute()->getBackground()->getUrl()), resources + "BackCover.jpg");
}

// Without the image type nothing takes an unknown item, so notes.xyz is dropped and b.flp moves up
// to index 1. The other two need no MIME type because their extension is enough.
TEST_F(BookTest, ItemsThatNoPageTypePlacesAreLeftOut) {
  CPluginPageFactory::PageFactories.Take(&image);
  provider.items = {
      {"a", "a.flp", ""}, {"u", "notes.xyz", "application/x-unknown"}, {"b", "b.flp", ""}};
  Open();
  ASSERT_EQ(book->GetMainContent()->getContentCount(), 2);
  EXPECT_EQ(UrlOf(book->GetMainContent()->getContent(1)), "b.flp");
}

// The only item is first and last at once. Both sets of cover settings apply to it and those of
// the back cover win: left side and back cover image.
TEST_F(BookTest, OneItemIsBothCoversAndEndsOnTheLeft) {
  provider.items = {{"b", "BackCover", "image/jpeg"}};
  Open();
  IContent* only = book->GetMainContent()->getContent(0);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->Attribute()->getPreferredSide(), eLeftSide);
  EXPECT_FALSE(only->Attribute()->getCenterfold());
  EXPECT_EQ(Utf8(only->Attribute()->getBackground()->getUrl()),
            Utf8(StringFunc::GetCurrentBundleResourcePath()) + "BackCover.jpg");
}

TEST_F(BookTest, CoversOverrideThePageSettingsOfTheirItems) {
  provider.items = {{"a", "a.flp", "application/x-flp"}, {"b", "b.flp", "application/x-flp"}};
  // The hook gives both items settings that a cover may not have, so the checks show that the
  // cover rules are applied after the provider's attributes.
  provider.onAttributes = [](const std::string&, IContentAttribute* attr) {
    attr->setCenterfold(true);
    attr->setPreferredSide(eNoSide);
  };
  Open();
  IContent* main = book->GetMainContent();
  EXPECT_FALSE(main->getContent(0)->Attribute()->getCenterfold());
  EXPECT_EQ(main->getContent(0)->Attribute()->getPreferredSide(), eRightSide);
  EXPECT_FALSE(main->getContent(1)->Attribute()->getCenterfold());
}

// The change to the top inset is made between the two openings. Releasing the first list brings it
// back from 0.2 to 0.025, so settings of one book do not leak into the next.
TEST_F(BookTest, ReopeningReplacesTheListAndReleasingResetsTheSettings) {
  provider.items = {{"a", "a.flp", "application/x-flp"}, {"b", "b.flp", "application/x-flp"}};
  Open();
  book->getFlipdoc()->getBookAttribute()->m_pBookInset->setTop(0.2);
  provider.items = {{"c", "c.flp", "application/x-flp"}};
  Open();
  EXPECT_EQ(book->GetMainContent()->getContentCount(), 1);
  EXPECT_EQ(UrlOf(book->GetMainContent()->getContent(0)), "c.flp");
  EXPECT_DOUBLE_EQ(book->getFlipdoc()->getBookAttribute()->m_pBookInset->getTop(), 0.025);
}

// Follows the list step by step: a, b, c are appended because 99 lies past the end; 3 equals the
// count and appends d; -5 is treated like 0 and puts e after a. The last call finds no page type
// and returns null without changing the list. The fallback to the image type belongs to opening a
// book, not to this method.
TEST_F(BookTest, AddContentPlacesAfterTheIndexOrAppends) {
  IContent* main = book->GetMainContent();
  for (const char* url : {"a.flp", "b.flp", "c.flp"}) book->AddContent(main, 99, url, "", "", "");
  ASSERT_EQ(main->getContentCount(), 3);
  book->AddContent(main, 3, "d.flp", "", "", "");   // equal to the count: appended
  book->AddContent(main, -5, "e.flp", "", "", "");  // negative: after the first
  EXPECT_EQ(book->AddContent(main, 0, "nothing.xyz", "", "", ""), nullptr);
  EXPECT_EQ(book->getLastContent(), nullptr);
  std::vector<std::string> urls;
  for (int i = 0; i < main->getContentCount(); ++i) urls.push_back(UrlOf(main->getContent(i)));
  EXPECT_EQ(urls, (std::vector<std::string>{"a.flp", "e.flp", "b.flp", "c.flp", "d.flp"}));
  // The index here counts the children of the root, of which the main content is the only one, and
  // not the five contents below it.
  EXPECT_EQ(book->GetContentAt(0), main);
  EXPECT_EQ(book->GetContentAt(1), nullptr);
  EXPECT_EQ(book->GetContentAt(-1), nullptr);
}

TEST_F(BookTest, ReplacingTheMainContentDiscardsTheOldOne) {
  AttachView();
  auto* other = new CContent("Other", nullptr);
  view->notices.clear();
  book->setMainContent(other);
  // The creator's reference is given up only after the book has taken its own. Releasing it
  // earlier could destroy the content before it is installed.
  other->_Release();  // the book holds it now
  EXPECT_EQ(book->GetMainContent(), other);
  EXPECT_EQ(book->getRootContent()->getContentCount(), 1);
  EXPECT_EQ(book->getRootContent()->getContent(0), other);
  EXPECT_EQ(view->notices, (std::vector<std::string>{"new"}));
  book->setMainContent(other);  // unchanged: no notice
  EXPECT_EQ(view->notices.size(), 1u);
}

// --- Guard and notices --------------------------------------------------------

TEST_F(BookTest, NestedGuardsGiveOneNoticeWithTheOutermostId) {
  AttachView();
  view->broadcastIds = 4;
  // Drops whatever attaching the view has recorded, so that the comparisons below see this batch
  // alone.
  view->notices.clear();
  IContent* main = book->GetMainContent();

  EXPECT_EQ(book->Guard(), 1);
  book->Guarded_AddContent(2, main, 99, "a.flp", "", "", "");
  book->Guarded_AddContent(2, main, 99, "b.flp", "", "", "");
  EXPECT_TRUE(view->notices.empty());
  // Guard returns the new depth. A result of 2 shows that each guarded add closed the level it
  // opened and left only the outer one.
  EXPECT_EQ(book->Guard(), 2);
  EXPECT_EQ(book->UnGuard(4), 1);  // inner: remaining depth, no notice
  EXPECT_TRUE(view->notices.empty());
  // Adds its bit to those already pending. The sum has to be read before the outer level closes,
  // because sending the notice clears it.
  book->MarkChanges(CCustomOpf::kNewContents);
  EXPECT_EQ(book->getPendingChanges(), CCustomOpf::kAddedContent | CCustomOpf::kNewContents);
  EXPECT_EQ(book->UnGuard(4), 0);

  // A content added and a new list in one batch: the new list only.
  EXPECT_EQ(view->notices, (std::vector<std::string>{"new"}));
  // The id given to the closing UnGuard is the one heard; the 2 passed to the guarded adds does
  // not appear.
  EXPECT_EQ(view->heardIds, (std::vector<int>{4}));
  EXPECT_EQ(book->getPendingChanges(), 0);
  EXPECT_EQ(book->getLastContent(), nullptr);
  EXPECT_FALSE(book->IsGuarded());
}

// Pairs a set of change bits with the single notice that they must lead to.
struct NoticeCase {
  int bits;
  const char* notice;
};

class NoticePriority : public BookTest, public testing::WithParamInterface<NoticeCase> {};

// The bits are marked directly, without real changes to the list, so each combination can be tried
// by itself. One batch gives one notice, and closing it with id 0 leaves no id recorded.
TEST_P(NoticePriority, HighestBitWins) {
  AttachView();
  view->notices.clear();
  book->Guard();
  book->MarkChanges(GetParam().bits);
  book->UnGuard(0);
  EXPECT_EQ(view->notices, (std::vector<std::string>{GetParam().notice}));
  EXPECT_TRUE(view->heardIds.empty());
}

// The rank does not follow the numbers: bit 1 beats all others and gives "changed", then 16 gives
// "release", then 8 gives "new". With 2, with 4 or with nothing marked the notice is "reset", so
// even a batch without changes makes the views refresh.
INSTANTIATE_TEST_SUITE_P(Table, NoticePriority,
                         testing::Values(NoticeCase{1 | 2 | 4 | 8 | 16, "changed"},
                                         NoticeCase{16 | 8 | 2, "release"},
                                         NoticeCase{8 | 4 | 2, "new"}, NoticeCase{2, "reset"},
                                         NoticeCase{4, "reset"}, NoticeCase{0, "reset"}));

// One ResetGuard ends both open levels and sends a single "reset", where two UnGuard calls would
// otherwise be needed.
TEST_F(BookTest, ResetGuardAndUnmatchedUnGuard) {
  AttachView();
  view->notices.clear();
  book->ResetGuard();  // not guarded: nothing
  EXPECT_TRUE(view->notices.empty());
  book->Guard();
  book->Guard();
  book->ResetGuard();
  EXPECT_EQ(view->notices, (std::vector<std::string>{"reset"}));
  EXPECT_FALSE(book->IsGuarded());
  EXPECT_EQ(book->UnGuard(0), 0);  // unmatched: nothing, and the depth stays 0
  EXPECT_EQ(view->notices.size(), 1u);
  // A result of 1 proves that the unmatched UnGuard did not take the depth below zero. At -1 this
  // call would return 0 and the batch would never count as open.
  EXPECT_EQ(book->Guard(), 1);
  book->UnGuard(0);
  EXPECT_EQ(view->notices.size(), 2u);
}

TEST_F(BookTest, GuardedRemovalNamesTheNextSibling) {
  IContent* main = book->GetMainContent();
  IContent* a = book->AddContent(main, 99, "a.flp", "", "", "");
  IContent* b = book->AddContent(main, 99, "b.flp", "", "", "");
  book->Guard();  // keep the last content: no broadcast until the end
  // The neighbour has to be found before the content leaves the list. Afterwards a must not be
  // used any more, and the last content points to b, which took its place.
  book->Guarded_DiscardContent(0, a);
  EXPECT_EQ(book->getLastContent(), b);
  book->Guarded_RemoveContent(0, main, b);
  // The removed content was the last in the list, so there is no next sibling to name. Both
  // removals share one change bit.
  EXPECT_EQ(book->getLastContent(), nullptr);
  EXPECT_EQ(book->getPendingChanges(), CCustomOpf::kRemovedContent);
  book->UnGuard(0);
  EXPECT_EQ(main->getContentCount(), 0);
}

TEST_F(BookTest, DirectionChangeNotifiesTheView) {
  AttachView();
  view->notices.clear();
  // A new book already runs in the standard direction, so this call changes nothing and must stay
  // silent.
  book->getFlipdoc()->SetStandardDirection(true);  // unchanged
  EXPECT_TRUE(view->notices.empty());
  book->getFlipdoc()->SetStandardDirection(false);
  EXPECT_FALSE(book->getFlipdoc()->getStandardDirection());
  EXPECT_EQ(view->notices, (std::vector<std::string>{"changed"}));
}

// The first false shows that the flipdoc is in the list from the start. The second viewdoc lives
// on the stack and the book outlives it, so it has to be taken out before the test ends.
TEST_F(BookTest, ViewdocListHasTheFlipdocFirstAndNoDuplicates) {
  CViewdoc extra(book);
  EXPECT_FALSE(book->AddViewdoc(book->getFlipdoc()));
  EXPECT_TRUE(book->AddViewdoc(&extra));
  EXPECT_FALSE(book->AddViewdoc(&extra));
  EXPECT_TRUE(book->RemoveViewdoc(&extra));
  EXPECT_FALSE(book->RemoveViewdoc(&extra));
}

// --- Numbering and lookup -------------------------------------------------------

TEST_F(BookTest, NumberingPlacesCoversSidesAndCenterfolds) {
  // Even pages lie on the right and odd ones on the left. The walk gives 0 to the cover, leaves 1
  // blank, puts right.flp on 2 and left.flp on 3, leaves 4 blank, gives 5 and 6 to the spread, 7
  // and 8 to any.flp and 9 to the back cover. It ends at 10, which is even and needs no rounding.
  AttachView();
  OpenBook({{"cover.flp"},
            {"right.flp", 1},
            {"left.flp", 0},
            {"spread.flp", 2, 1, true},
            {"any.flp", 2, 2},
            {"back.flp"}});
  CFlipdoc* doc = book->getFlipdoc();
  IContent* main = book->GetMainContent();
  auto first = [&](int i) { return doc->GetPageNoOfContent(main->getContent(i)); };

  EXPECT_EQ(first(0), 0);  // front cover
  EXPECT_EQ(first(1), 2);  // prefers right: page 1 left blank
  EXPECT_EQ(first(2), 3);  // prefers left, odd already
  EXPECT_EQ(first(3), 5);  // centerfold moved from 4 to the odd page 5
  // A centerfold takes two page numbers although its page type reports one page, which is why the
  // next content starts at 7.
  EXPECT_EQ(main->getContent(3)->GetComputedPageNo(), 2);
  EXPECT_EQ(first(4), 7);
  EXPECT_EQ(first(5), 9);  // back cover on the left
  EXPECT_EQ(doc->getNumPages(), 10);

  // Blank pages belong to the content before them but have no page object;
  // the spread's page, made for its odd page 5, also stands for page 6.
  EXPECT_EQ(PagesToUrls(), (std::vector<std::string>{
                               "cover.flp", "(cover.flp)", "right.flp", "left.flp", "(left.flp)",
                               "spread.flp", "spread.flp", "any.flp", "any.flp", "back.flp"}));
  // Page numbers run from 0 to 9, and both neighbours of that range give null for contents and for
  // pages.
  EXPECT_EQ(doc->GetContent(-1), nullptr);
  EXPECT_EQ(doc->GetContent(doc->getNumPages()), nullptr);
  EXPECT_EQ(doc->GetPage(-1), nullptr);
  EXPECT_EQ(doc->GetPage(doc->getNumPages()), nullptr);

  CPage* spread = doc->GetPage(5);
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(spread->getPageNo(), 5);
}

// In the first book the cover is page 0 and the back cover's four pages are 1 to 4. The added page
// 5 belongs to the back cover but has no page object. In the second book three pages end at 3, the
// count is already even and nothing is added.
TEST_F(BookTest, PageCountIsRoundedUpToEven) {
  AttachView();
  OpenBook({{"cover.flp"}, {"back.flp", 0, 4}});
  CFlipdoc* doc = book->getFlipdoc();
  EXPECT_EQ(doc->getNumPages(), 6);  // the walk ends at 5
  EXPECT_EQ(UrlOf(doc->GetContent(5)), "back.flp");
  EXPECT_EQ(doc->GetPage(5), nullptr);

  OpenBook({{"cover.flp"}, {"back.flp", 0, 3}});
  EXPECT_EQ(doc->getNumPages(), 4);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(UrlOf(doc->GetContent(p)), "back.flp") << p;
}

// With no items there is no cover either: the count stays 0, and even page 0 has no content.
TEST_F(BookTest, EmptyBookHasNoPages) {
  AttachView();
  OpenBook({});
  EXPECT_EQ(book->getFlipdoc()->getNumPages(), 0);
  EXPECT_EQ(book->getFlipdoc()->GetContent(0), nullptr);
}

TEST_F(BookTest, PageTypesAreAskedWithTheContentAreaOfTheGeometry) {
  AttachView();
  OpenBook({{"cover.flp"}, {"spread.flp", 2, 1, true}, {"back.flp"}});
  CGeometry* g = book->getFlipdoc()->getGeometry();
  // The number agrees with the default insets: 760 less 3% on each side is about 714, half of that
  // is 357, and less 4% inside and 4% outside it is 328. In the same way 400 less 7.5% is 370, and
  // less 18% it is 303.
  EXPECT_EQ(g->m_ContentWidth, 328);
  // A value that cannot be a width is planted first, so a size left over from opening the book
  // cannot pass for an answer from this walk.
  flp.lastWidth = -1;
  book->getFlipdoc()->ComputePageIndex();
  EXPECT_EQ(flp.lastWidth, 328);  // the back cover, walked last
  EXPECT_EQ(flp.lastHeight, 303);
  // A centerfold is measured over both pages.
  EXPECT_NE(book->getFlipdoc()->GetPage(1), nullptr);
  // The cover is page 0, so page 1 is the spread. Making its page asks the page type again, this
  // time with the width of the whole book in place of the 328 of one page.
  EXPECT_EQ(flp.lastWidth, g->m_BookContentWidth);
}

// The value -7 marks an output that was not written: a hit replaces it with the first page number,
// a miss leaves it alone, so callers must look at the returned content first. The hit starts at 2
// because a right-hand page after the cover leaves page 1 blank.
TEST_F(BookTest, LookupByUrlIgnoresCaseAndSkipsOtherContentKinds) {
  AttachView();
  OpenBook({{"cover.flp"}, {"Chapter/One.flp", 1}, {"back.flp"}});
  CFlipdoc* doc = book->getFlipdoc();
  int first = -7;
  EXPECT_EQ(UrlOf(doc->GetContentByUrl("chapter/ONE.flp", first)), "Chapter/One.flp");
  EXPECT_EQ(first, 2);
  first = -7;
  EXPECT_EQ(doc->GetContentByUrl("missing.flp", first), nullptr);
  EXPECT_EQ(first, -7);

  // A multi-page content is never found by its URL.
  class MultiPage : public CContentUrl {
   public:
    using CContentUrl::CContentUrl;
    // The type name is what sets this content apart. Its URL is exactly the one looked up, so the
    // lookup must skip it by kind and not for lack of a match.
    PPx::CFString getType() override { return "MultiPageContent"; }
  };
  auto* multi = new MultiPage("", "", "multi.pdf", "application/pdf", "", &pdf);
  book->AddContent(book->GetMainContent(), 99, multi);
  multi->_Release();  // the book holds it now
  EXPECT_EQ(doc->GetContentByUrl("multi.pdf", first), nullptr);
}

// --- Geometry upkeep ------------------------------------------------------------

TEST_F(BookTest, AttachingAViewFitsTheGeometryToIt) {
  // The size differs from the default of the fixture, so the geometry can only have taken it from
  // the view.
  AttachView(1000, 600);
  CFlipdoc* doc = book->getFlipdoc();
  EXPECT_EQ(doc->getActivatingView(), view.get());
  EXPECT_EQ(doc->getGeometry()->m_Width, 1000);
  EXPECT_EQ(doc->getGeometry()->m_Height, 600);
}

// A resize renumbers the book only where a page count may follow the size:
// in a book of fixed counts a walk over every content would hold the window
// for long and change nothing.
TEST_F(BookTest, ResizeIsRaisedToTheMinimumAndRenumbersOnlyCountsThatFollowTheSize) {
  AttachView();
  // Each case gives the size asked for, the size expected after raising it to at least 100 by 50,
  // and the page count expected after the resize.
  struct Case {
    bool follows;
    int width, height, expectWidth, expectHeight, pages;
  } cases[] = {
      {false, 900, 500, 900, 500, 2},  // the walk is left out
      {true, 40, 30, 100, 50, 4 + 2},  // cover 0-2, back 3-5
  };
  // Both cases use the same book and view, so the second resize starts from the 900 by 500 of the
  // first. Reopening the book brings the count back to 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follows ? "counts follow the size" : "fixed counts");
    // Has to be set before the book is opened, because the answer of the page types is already
    // checked right after opening.
    flp.countFollowsSize = c.follows;
    OpenBook({{"cover.flp"}, {"back.flp"}});
    CFlipdoc* doc = book->getFlipdoc();
    ASSERT_EQ(doc->getNumPages(), 2);
    EXPECT_EQ(doc->getCountsFollowSize(), c.follows);
    // The counts the page type would give at the new size.
    flp.pagesFor = [](const std::string&) { return 3; };
    // The age rises by one for each resize that is applied, also where the renumbering is left
    // out: 900 by 500 changes the geometry but keeps 2 pages, although a walk would now count 3
    // for each content.
    const int age = doc->getGeometry()->getAge();
    doc->OnViewResize(view.get(), c.width, c.height);
    EXPECT_EQ(doc->getGeometry()->m_Width, c.expectWidth);
    EXPECT_EQ(doc->getGeometry()->m_Height, c.expectHeight);
    EXPECT_EQ(doc->getGeometry()->getAge(), age + 1);
    EXPECT_EQ(doc->getNumPages(), c.pages);
    // The background manager has to follow the new page width in both cases, whether or not the
    // pages are numbered again.
    EXPECT_EQ(doc->getPageBgdMgr()->getPageWidth(), doc->getGeometry()->m_PageWidth);
  }
}

// Once the activating view has been removed no other view takes over by itself, so a resize
// reported by a view that was never added leaves the geometry and its age unchanged.
TEST_F(BookTest, AfterTheActivatingViewLeavesOtherViewsChangeNothing) {
  AttachView();
  CFlipdoc* doc = book->getFlipdoc();
  doc->RemoveView(view.get());
  EXPECT_EQ(doc->getActivatingView(), nullptr);
  EXPECT_EQ(doc->getView(), nullptr);
  FakeBookView other(900, 500);
  const int age = doc->getGeometry()->getAge();
  doc->OnViewResize(&other, 900, 500);
  EXPECT_EQ(doc->getGeometry()->getAge(), age);
  // The view was detached above, so it is dropped here to keep TearDown from removing it a second
  // time.
  view.reset();
}

// No view is attached, so the 760 by 400 comes from the fixed size and not from a window. Setting
// the same value again does not recompute the geometry, as the unchanged age shows.
TEST_F(BookTest, FixedSizeWhenNotResizeable) {
  CFlipdoc* doc = book->getFlipdoc();
  EXPECT_TRUE(doc->getWidgetResizeable());
  doc->SetWidgetResizeable(false);
  EXPECT_EQ(doc->getGeometry()->m_Width, 760);
  EXPECT_EQ(doc->getGeometry()->m_Height, 400);
  const int age = doc->getGeometry()->getAge();
  doc->SetWidgetResizeable(false);  // unchanged
  EXPECT_EQ(doc->getGeometry()->getAge(), age);
  doc->SetWidgetResizeable(true);
}

}  // namespace
