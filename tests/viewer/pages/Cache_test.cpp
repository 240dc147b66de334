// Page caches: least-recently-used order, one hold per listed page, release
// on eviction, on disabling and on destruction.
#include "viewer/pages/Cache.h"

#include <gtest/gtest.h>

#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/pages/PageImage.h"

using lt::test::PageBook;

namespace {

class CacheTest : public testing::Test {
 protected:
  PageBook book{8};
  CObList owners{10};
  // One image hold handed over to the cache, as the book view does.
  CPage* Held(int n) {
    CPage* p = book.page(n);
    p->HoldImage(eUsageNormal, 0);
    return p;
  }
};

TEST_F(CacheTest, CapacityTwoKeepsTheTwoMostRecent) {
  CPage* a = book.page(1);
  CPage* b = book.page(2);
  CPage* c = book.page(3);
  {
    CCacheImage cache(&owners, 2);
    cache.setEnabled(true);
    EXPECT_EQ(owners.GetCount(), 1);
    cache.Dispose(Held(1));
    cache.Dispose(Held(2));
    cache.Dispose(Held(1));  // the second hold of A goes back at once
    EXPECT_NE(a->getImage(), nullptr);
    EXPECT_EQ(cache.GetPage(0), b);
    EXPECT_EQ(cache.GetPage(1), a);
    cache.Dispose(Held(3));  // evicts B
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.GetPage(0), a);
    EXPECT_EQ(cache.GetPage(1), c);
    EXPECT_FALSE(cache.Exists(b));
    EXPECT_EQ(b->getImage(), nullptr) << "B's hold was released";
    EXPECT_EQ(a->getImage()->HoldCount(), 1);
    EXPECT_EQ(a->getRefCount(), 2);  // the content's hold and the cache's
  }
  // Destruction released A and C and left the owner list.
  EXPECT_EQ(a->getImage(), nullptr);
  EXPECT_EQ(c->getImage(), nullptr);
  EXPECT_EQ(owners.GetCount(), 0);
}

TEST_F(CacheTest, ZeroCapacityOrDisabledReleasesAtOnce) {
  for (int capacity : {0, 4}) {
    CCacheImage cache(&owners, capacity);
    cache.setEnabled(capacity > 0 ? false : true);
    for (int n = 1; n <= 3; ++n) cache.Dispose(Held(n));
    EXPECT_EQ(cache.GetCount(), 0);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(book.page(n)->getImage(), nullptr) << capacity;
  }
}

TEST_F(CacheTest, PlainCacheIgnoresPagesAndPruneOnlyListed) {
  CCache plain(nullptr, 4);
  plain.setEnabled(true);
  plain.Dispose(book.page(1));
  EXPECT_EQ(plain.GetCount(), 0);
  EXPECT_TRUE(plain.NotReadyForCaching(book.page(1)));

  CCacheImage cache(nullptr, 4);
  cache.setEnabled(true);
  cache.Dispose(Held(1));
  cache.Dispose(Held(2));
  cache.Prune(book.page(3));  // not listed: nothing
  EXPECT_EQ(cache.GetCount(), 2);
  cache.Prune(book.page(1));
  EXPECT_EQ(cache.GetCount(), 1);
  EXPECT_EQ(book.page(1)->getImage(), nullptr);
  cache.setEnabled(false);
  EXPECT_EQ(book.page(2)->getImage(), nullptr);
  cache.setEnabled(false);  // again: nothing
  EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(CacheTest, WidgetAndBothCachesGiveBackTheirKind) {
  CPage* p = book.page(2);
  {
    CCacheWidget widgets(nullptr, 2);
    widgets.setEnabled(true);
    widgets.Dispose(p->HoldWidget() ? p : nullptr);
    CCacheBoth both(nullptr, 2);
    both.setEnabled(true);
    CPageWidget* w = nullptr;
    CPageImage* i = nullptr;
    p->HoldBoth(w, i, eUsageNormal, 0);
    both.Dispose(p);
    EXPECT_EQ(p->getWidget()->HoldCount(), 2);
    EXPECT_EQ(p->getImage()->HoldCount(), 1);
  }
  EXPECT_EQ(p->getWidget(), nullptr);
  EXPECT_EQ(p->getImage(), nullptr);
  EXPECT_EQ(p->getRefCount(), 1);
}

}  // namespace
