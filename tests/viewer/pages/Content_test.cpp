/*
 * Checks the content tree: reference counts, order of children, notices to listeners, cached pages
 * and the index content that mirrors a list it listens to. Objects start with one reference for
 * their creator, a parent takes its own, and a test lets go of the creator's as soon as the tree
 * or cache should be the sole owner. The logged contents record releases and deletions, and the
 * recording listeners record notices, so tests compare whole sequences rather than end states
 * alone. Listeners on the stack have to leave before their scope ends, because a content that is
 * destroyed still calls the listeners it has.
 */
#include "viewer/pages/Content.h"

#include <gtest/gtest.h>

#include "tests/viewer/pages/ContentFixtures.h"
#include "viewer/pages/IdxContent.h"
#include "viewer/pages/MultiPageContent.h"
#include "viewer/pages/Page.h"

using lt::test::ContentLog;
using lt::test::FixedPageType;
using lt::test::LoggedContent;
using lt::test::RecordingListener;
using lt::test::Utf8;

namespace {

// A root with children named by the letters of names; the creators'
// references are dropped, so the root holds the only one of each child.
struct Tree {
  ContentLog log;
  LoggedContent* root = new LoggedContent("root", &log);
  std::vector<IContent*> kids;

  // The root must take its reference before the creator's is dropped, or the release would delete
  // the kid. The pointers in kids own nothing and are valid only while something else holds the
  // kid.
  explicit Tree(const std::string& names) {
    for (char c : names) {
      auto* kid = new LoggedContent(std::string(1, c).c_str(), &log);
      root->AddContent(kid, false);
      kid->_Release();
      kids.push_back(kid);
    }
    // Dropping the creators' references has logged one event per kid, so the log is emptied to let
    // a test see only its own events.
    log.events.clear();
  }
  // Releases only what the tree holds. A test that took an extra reference to a kid has to drop it
  // first, since the kid's deletion writes to this tree's log.
  ~Tree() {
    root->DiscardContents(false);
    root->_Release();
  }
  std::string Order() {
    std::string out;
    for (int i = 0; i < root->GetContentCount(); ++i) out += Utf8(root->GetContent(i)->Name());
    return out;
  }
};

TEST(ContentTest, ReferenceCountStartsWithTheCreatorsAndDeletesAtZero) {
  ContentLog log;
  auto* content = new LoggedContent("a", &log);
  EXPECT_EQ(2, content->_AddRef());
  EXPECT_EQ(1, content->_Release());
  EXPECT_EQ(0, content->_Release());
  // Each release logs the name and the deletion logs it with a tilde, while _AddRef logs nothing:
  // 2 to 1 gives "a", 1 to 0 gives "a" and "~a".
  EXPECT_EQ((std::vector<std::string>{"a", "a", "~a"}), log.events);
}

TEST(ContentTest, PageCountsComeFromThePageType) {
  CPluginPageFactory plain;
  // A centerfold page counts as two physical pages, so 1 page here gives 2, while the type below
  // without a centerfold keeps 3 and 3.
  FixedPageType spread(1, eLeftSide, true);
  FixedPageType three(3, eRightSide, false);
  struct Case {
    // A null factory is allowed and gives a content with no pages and no preferred side.
    IPluginPageFactory* factory;
    int pages, physical;
    ESide side;
    bool centerfold;
  } cases[] = {
      {nullptr, 0, 0, eNoSide, false},
      {&plain, 1, 1, eNoSide, false},
      {&spread, 1, 2, eLeftSide, true},
      {&three, 3, 3, eRightSide, false},
  };
  for (const Case& c : cases) {
    auto* content = new CContent("x", c.factory);
    EXPECT_EQ(c.pages, content->GetNumPages(600, 800));
    EXPECT_EQ(c.physical, content->GetNumPhysicalPages(600, 800));
    EXPECT_EQ(c.side, content->Attribute()->getPreferredSide());
    EXPECT_EQ(c.centerfold, content->Attribute()->getCenterfold());
    content->_Release();
  }
}

TEST(ContentTest, TypeNamesAndNames) {
  CPluginPageFactory plain;
  IContent* contents[] = {
      new CContent("root", nullptr),
      new CContentUrl("n", "/b", "p.jpg", "image/jpeg", "", &plain),
      new CMultiPageContent("n", "/b", "p.pdf", "application/pdf", "", &plain),
      new CIdxContent("n", "/b", "toc", "application/x-toc", "", &plain),
  };
  const char* types[] = {"Content", "ContentUrl", "MultiPageContent", "IdxContent"};
  // Only the plain content reports the name it was built with; the other three were given "n" and
  // still answer with an empty name.
  const char* names[] = {"root", "", "", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(types[i], Utf8(contents[i]->getType()));
    EXPECT_EQ(names[i], Utf8(contents[i]->Name()));
    EXPECT_EQ(contents[i]->AsObject(), static_cast<CObject*>(contents[i]));
    contents[i]->_Release();
  }
}

TEST(ContentTreeTest, AddContentReturnsTheOldCountAndTellsListeners) {
  Tree tree("");
  RecordingListener listener;
  tree.root->AddListener(&listener);
  auto* child = new CContent("a", nullptr);
  EXPECT_EQ(0, tree.root->AddContent(child, true));
  // One reference is the creator's and one the root's.
  EXPECT_EQ(2, child->getRefCount());
  EXPECT_EQ(tree.root, child->getParent());
  // The first notice is "listening", sent by AddListener itself, so the add is found at index 1.
  ASSERT_EQ(2u, listener.heard.size());
  EXPECT_EQ("add", listener.heard[1].what);
  EXPECT_EQ(tree.root, listener.heard[1].source);
  EXPECT_EQ(child, listener.heard[1].child);
  EXPECT_EQ(0, listener.heard[1].index);
  child->_Release();
  // The listener is declared after the tree and is destroyed before it, so it has to leave here or
  // the root would later call a dead object.
  tree.root->RemoveListener(&listener);
}

// Index 0 in "abc" puts x behind a, giving "axbc". An index past the end or below zero appends
// instead of failing.
TEST(ContentTreeTest, InsertContentGoesAfterTheChildAtIndex) {
  struct Case {
    int index;
    std::string order;
  } cases[] = {{0, "axbc"}, {1, "abxc"}, {2, "abcx"}, {7, "abcx"}, {-1, "abcx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Tree tree("abc");
    RecordingListener listener;
    tree.root->AddListener(&listener);
    auto* x = new CContent("x", nullptr);
    tree.root->InsertContent(c.index, x, true);
    // The root now holds the only reference, so x stays usable below for as long as the tree
    // lives.
    x->_Release();
    EXPECT_EQ(c.order, tree.Order());
    EXPECT_EQ(tree.root, x->getParent());
    ASSERT_EQ(2u, listener.heard.size());
    // Listeners get the index as the caller passed it, not the place where the child ended up:
    // index 7 is announced as 7 although x sits at 3.
    EXPECT_EQ(c.index, listener.heard[1].index);
    tree.root->RemoveListener(&listener);
  }
}

TEST(ContentTreeTest, RemoveContentNotifiesFirstThenReleasesOnce) {
  Tree tree("abc");
  RecordingListener listener;
  tree.root->AddListener(&listener);
  IContent* b = tree.kids[1];
  // Keeps b alive after the root lets go of it, so its parent link can still be read.
  b->_AddRef();
  tree.log.events.clear();
  EXPECT_EQ(-1, tree.root->RemoveContent(b, true));
  EXPECT_EQ("ac", tree.Order());
  EXPECT_EQ(nullptr, b->getParent());
  // One release without "~b" shows that the root dropped exactly its own reference and the test's
  // still holds b.
  EXPECT_EQ((std::vector<std::string>{"b"}), tree.log.events);
  EXPECT_EQ("remove", listener.heard.back().what);
  // Not a child any more: listeners still hear of it, nothing is released.
  tree.log.events.clear();
  EXPECT_EQ(-1, tree.root->RemoveContent(b, true));
  EXPECT_TRUE(tree.log.events.empty());
  // "listening" plus one "remove" for each of the two calls.
  EXPECT_EQ(3u, listener.heard.size());
  b->_Release();
  tree.root->RemoveListener(&listener);
}

// Removing a content from a root that is not its parent must leave it alone: clearing the link
// would leave the child listed in one root while it claims to have no parent.
TEST(ContentTreeTest, RemovingAnotherParentsChildKeepsItsParentLink) {
  Tree one("a"), two("");
  EXPECT_EQ(-1, two.root->RemoveContent(one.kids[0], false));
  EXPECT_EQ(one.root, one.kids[0]->getParent());
  EXPECT_EQ("a", one.Order());
}

TEST(ContentTreeTest, DiscardContentsReleasesEachChildOnceLastToFirst) {
  Tree tree("abc");
  RecordingListener listener;
  tree.root->AddListener(&listener);
  tree.root->DiscardContents(true);
  // Each name is followed at once by its deletion, because the root held the last reference to
  // each kid.
  EXPECT_EQ((std::vector<std::string>{"c", "~c", "b", "~b", "a", "~a"}), tree.log.events);
  // Listeners get a single "discard" for the whole list, not a "remove" for each child.
  EXPECT_EQ((std::vector<std::string>{"listening", "discard"}), listener.Kinds());
  EXPECT_EQ(0, tree.root->GetContentCount());
  tree.root->RemoveListener(&listener);
}

TEST(ContentTreeTest, DiscardLeavesTheParentAndContentIndexFollows) {
  Tree tree("abc");
  // A non-null start value proves that ContentIndex writes the parent. It is only overwritten and
  // compared, never followed.
  IContent* parent = reinterpret_cast<IContent*>(0x1);
  EXPECT_EQ(2, tree.kids[2]->ContentIndex(parent));
  EXPECT_EQ(tree.root, parent);
  // The root has no parent, so the index is -1 and the output is set to null rather than left as
  // it was.
  EXPECT_EQ(-1, tree.root->ContentIndex(parent));
  EXPECT_EQ(nullptr, parent);

  RecordingListener listener;
  tree.root->AddListener(&listener);
  // Discard makes the root drop its reference, and without this one the kid would be gone before
  // the checks that follow.
  tree.kids[0]->_AddRef();
  EXPECT_EQ(-1, tree.kids[0]->Discard(true));
  EXPECT_EQ("bc", tree.Order());
  EXPECT_EQ("remove", listener.heard.back().what);
  EXPECT_EQ(-1, tree.kids[0]->ContentIndex(parent));
  EXPECT_EQ(nullptr, parent);
  // A content without a parent can be discarded again; the answer is the same -1.
  EXPECT_EQ(-1, tree.kids[0]->Discard(true));
  tree.kids[0]->_Release();
  EXPECT_EQ(nullptr, tree.root->GetContent(5));
  EXPECT_EQ(nullptr, tree.root->GetContent(-1));
  tree.root->RemoveListener(&listener);
}

TEST(ContentTreeTest, DestroyingAContentReleasesChildrenItStillHas) {
  ContentLog log;
  auto* root = new LoggedContent("r", &log);
  auto* a = new LoggedContent("a", &log);
  root->AddContent(a, false);
  a->_Release();
  RecordingListener listener;
  root->AddListener(&listener);
  root->_Release();
  // The first "a" is the creator's release above. Then the root goes, and only after "~r" is the
  // child released and deleted.
  EXPECT_EQ((std::vector<std::string>{"a", "r", "~r", "a", "~a"}), log.events);
  // Destruction tells the remaining listeners, so there is no RemoveListener here; the root no
  // longer exists to be asked.
  EXPECT_EQ("unlistening", listener.heard.back().what);
}

TEST(ContentListenerTest, ListenOnceUnlistenAlwaysNewestHearsFirst) {
  auto* root = new CContent("", nullptr);
  RecordingListener first, second;
  root->AddListener(&first);
  // Adding a listener twice lists it once and sends no second "listening".
  root->AddListener(&first);
  EXPECT_EQ((std::vector<std::string>{"listening"}), first.Kinds());
  // A listener that was never added is still told "unlistening", so that notice does not prove it
  // was listed.
  root->RemoveListener(&second);
  EXPECT_EQ((std::vector<std::string>{"unlistening"}), second.Kinds());
  second.heard.clear();

  // Who hears first: a listener that records into a shared order.
  struct Ordered : RecordingListener {
    std::vector<int>* order;
    int id;
    // Does not call the base version, so a refresh goes into the shared order only and not into
    // heard.
    void CL_RefreshContents(IContent*) override { order->push_back(id); }
  };
  std::vector<int> order;
  Ordered one, two;
  one.order = two.order = &order;
  one.id = 1;
  two.id = 2;
  root->AddListener(&one);
  root->AddListener(&two);
  root->BroadcastRefreshContents();
  EXPECT_EQ((std::vector<int>{2, 1}), order);

  root->RemoveListener(&first);
  root->RemoveListener(&one);
  root->RemoveListener(&two);
  root->BroadcastRefreshContents();
  // One "refresh" for two broadcasts: the second came after the listener had left.
  EXPECT_EQ((std::vector<std::string>{"listening", "refresh", "unlistening"}), first.Kinds());
  root->_Release();
}

TEST(ContentListenerTest, AListenerThatLeavesDuringABroadcastIsNotCalledAgain) {
  auto* root = new CContent("", nullptr);
  struct Leaver : RecordingListener {
    IContentListener* other = nullptr;
    void CL_RefreshContents(IContent* source) override {
      RecordingListener::CL_RefreshContents(source);
      // Changes the listener list while the broadcast is walking it, which the broadcast has to
      // survive.
      source->RemoveListener(other);
    }
  };
  Leaver leaver;
  RecordingListener other;
  leaver.other = &other;
  root->AddListener(&other);
  root->AddListener(&leaver);  // hears first
  root->BroadcastRefreshContents();
  // No "refresh" here, since the other listener was removed before its turn came.
  EXPECT_EQ((std::vector<std::string>{"listening", "unlistening"}), other.Kinds());
  root->RemoveListener(&leaver);
  root->_Release();
}

TEST(ContentPageTest, CenterfoldSinglePageIsMadeOnItsOddPage) {
  FixedPageType spread(1, eLeftSide, true);
  auto* content = new CContent("c", &spread);
  // The first page number of this content, which its page is numbered with.
  content->setAuxData(5);
  // The second half of the spread cannot make the page. Asked for first it gives null; once page 5
  // exists, the same request returns that page.
  EXPECT_EQ(nullptr, content->GetPage(nullptr, 6, 1));
  CPage* page = content->GetPage(nullptr, 5, 0);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(content, page->getContent());
  EXPECT_EQ(5, page->getPageNo());
  EXPECT_EQ(page, content->GetPage(nullptr, 6, 1));
  EXPECT_EQ(5, page->getPageNo());
  // GetPage adds no reference for the caller: the one counted is the cache's, so a caller who
  // keeps the page needs a hold of its own.
  EXPECT_EQ(1, page->getRefCount());
  content->_Release();
}

TEST(ContentPageTest, SinglePageIsNumberedWithTheFirstPageNumber) {
  CPluginPageFactory plain;
  auto* content = new CContentUrl("", "/b", "a.jpg", "image/jpeg", "", &plain);
  content->setAuxData(4);
  int flipdoc = 0;
  CPage* page = content->GetPage(reinterpret_cast<CObject*>(&flipdoc), 4, 0);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(reinterpret_cast<CObject*>(&flipdoc), page->getFlipdoc());
  content->setAuxData(8);
  // The cached page is returned and renumbered from the new first number, so it reads 8 although 9
  // was asked for.
  EXPECT_EQ(page, content->GetPage(nullptr, 9, 0));
  EXPECT_EQ(8, page->getPageNo());
  content->_Release();
}

TEST(ContentPageTest, MultiPageCenterfoldSharesOnePagePerSpread) {
  FixedPageType pdf(3, eNoSide, true);
  auto* content = new CMultiPageContent("", "/b", "a.pdf", "application/pdf", "", &pdf);
  EXPECT_EQ(6, content->GetNumPhysicalPages(10, 10));
  // Two neighbouring positions share one page: 0 and 1 give spread 0, 2 and 3 give spread 1.
  CPage* p0 = content->GetPage(nullptr, 11, 0);
  CPage* p1 = content->GetPage(nullptr, 12, 1);
  CPage* p2 = content->GetPage(nullptr, 13, 2);
  CPage* p3 = content->GetPage(nullptr, 14, 3);
  EXPECT_EQ(p0, p1);
  EXPECT_EQ(p2, p3);
  EXPECT_NE(p0, p2);
  EXPECT_EQ(0, p0->getRelPageNum());
  EXPECT_EQ(1, p2->getRelPageNum());
  // The spread carries the number passed for its second half, 12 rather than 11.
  EXPECT_EQ(12, p0->getPageNo());
  EXPECT_EQ(14, p2->getPageNo());
  EXPECT_EQ(2, content->getPages()->GetCount());
  content->_Release();
}

TEST(ContentPageTest, FlushLetsGoOfThePageWhileOthersStillHoldIt) {
  CPluginPageFactory plain;
  auto* content = new CContentUrl("", "/b", "a.jpg", "image/jpeg", "", &plain);
  CPage* page = content->GetPage(nullptr, 0, 0);
  page->HoldContainer();  // as a widget hold does: page and content
  EXPECT_EQ(2, content->getRefCount());
  EXPECT_EQ(2, page->getRefCount());
  // Drops the cache's reference, taking the page from 2 to 1, and marks the page disposed. The
  // pointer stays valid only because of the hold above.
  content->FlushPages();
  EXPECT_EQ(nullptr, content->getPageCache());
  EXPECT_EQ(1, page->getRefCount());
  EXPECT_TRUE(page->getFlags() & CPage::kDisposed);
  content->_Release();  // the page's hold keeps the content
  EXPECT_EQ(1, content->getRefCount());
  page->ReleaseContainer();  // deletes the page, then the content
}

TEST(ContentPageTest, FlushReachesEveryDescendant) {
  CPluginPageFactory plain;
  auto* root = new CContent("", nullptr);
  auto* mid = new CContent("", nullptr);
  auto* leaf = new CMultiPageContent("", "/b", "a.pdf", "application/pdf", "", &plain);
  root->AddContent(mid, false);
  mid->AddContent(leaf, false);
  mid->_Release();
  leaf->_Release();
  leaf->GetPage(nullptr, 0, 0);
  leaf->GetPage(nullptr, 1, 1);
  EXPECT_EQ(2, leaf->getPages()->GetCount());
  // The pages sit two levels down, so the flush has to pass through mid, which has none itself.
  root->FlushPages();
  EXPECT_EQ(0, leaf->getPages()->GetCount());
  root->DiscardContents(false);
  root->_Release();
}

TEST(ContentUrlTest, ThumbnailChangeIsReportedOnce) {
  CPluginPageFactory plain;
  auto* content = new CContentUrl("", "/b", "a.jpg", "image/jpeg", "x", &plain);
  EXPECT_FALSE(content->ThumbnailRefreshed());
  content->RefreshThumbnail();
  content->RefreshThumbnail();
  // Asking also clears the mark, so two refreshes in a row are reported as one and the next
  // question gets false.
  EXPECT_TRUE(content->ThumbnailRefreshed());
  EXPECT_FALSE(content->ThumbnailRefreshed());
  EXPECT_EQ("/b", Utf8(content->getDocBase()));
  EXPECT_EQ("image/jpeg", Utf8(content->getMime()));
  content->setUrl("b.jpg");
  EXPECT_EQ("b.jpg", Utf8(content->getUrl()));
  EXPECT_EQ(content, content->GetContentUrl());
  content->_Release();
}

// The generated pages' content follows the list it listens to.
struct IdxFixture : ::testing::Test {
  CPluginPageFactory plain;
  Tree tree{"abc"};
  // The fixture does not release this; each test drops the creator's reference itself.
  CIdxContent* idx = new CIdxContent("", "/b", "toc", "application/x-toc", "", &plain);

  std::string Entries() {
    std::string out;
    CObList* list = idx->getContentList();
    for (POSITION pos = list->GetHeadPosition(); pos;)
      out += Utf8(static_cast<IContent*>(list->GetNext(pos))->Name());
    return out;
  }
};

TEST_F(IdxFixture, EntriesFollowTheSource) {
  // Starting to listen fills the entries at once from the children already there.
  tree.root->AddListener(idx);
  EXPECT_EQ("abc", Entries());
  auto* x = new CContent("x", nullptr);
  tree.root->InsertContent(0, x, true);  // placed second, announced at 0
  // The entry goes to the announced index, so the order differs from the root's own, which is
  // "axbc" at this point.
  EXPECT_EQ("xabc", Entries());
  tree.root->RemoveContent(x, true);
  EXPECT_EQ("abc", Entries());
  tree.root->AddContent(x, true);
  EXPECT_EQ("abcx", Entries());
  x->_Release();

  // Takes b out of the index, but the entries change only when the refresh rebuilds them. The
  // rebuild also takes over the root's order.
  tree.kids[1]->Attribute()->setIndex(false);
  tree.root->BroadcastRefreshContents();
  EXPECT_EQ("acx", Entries());
  tree.root->DiscardContents(true);
  EXPECT_EQ("", Entries());
  tree.root->RemoveListener(idx);
  idx->_Release();
}

TEST_F(IdxFixture, AListeningChildThatGoesLeavesNoListenerBehind) {
  // As the book document builds it: the generated page is a child of the
  // list it listens to, and the list holds its only reference.
  tree.root->AddListener(idx);
  tree.root->AddContent(idx, false);
  idx->_Release();
  RecordingListener other;
  tree.root->AddListener(&other);
  tree.root->DiscardContents(true);
  // The discard has destroyed idx. Had it stayed in the listener list, this broadcast would call a
  // deleted object.
  tree.root->BroadcastRefreshContents();
  EXPECT_EQ((std::vector<std::string>{"listening", "discard", "refresh"}), other.Kinds());
  tree.root->RemoveListener(&other);
}

}  // namespace
