// Page settings: defaults, bookmark ownership, background forms, preview.
#include "viewer/package/ContentAttributes.h"

#include <gtest/gtest.h>

#include "viewer/package/Background.h"
#include "viewer/package/PageBookmark.h"

namespace {

// Checks the page settings object through its getters and setters: the values it starts with, when
// it deletes a bookmark, what each background setter leaves alone and what the plain setters
// accept. Each test builds its own object on the stack, so no settings pass from one test to the
// next.
TEST(ContentAttributes, NewObjectHoldsTheDefaults) {
  CContentAttributes attr;
  EXPECT_EQ(attr.getPreferredSide(), eNoSide);
  EXPECT_TRUE(attr.getIndex());
  EXPECT_FALSE(attr.getCenterfold());
  EXPECT_EQ(attr.getAutoflipType(), -1);
  EXPECT_TRUE(attr.getPrimaryLoop());
  EXPECT_TRUE(attr.getSecondaryLoop());
  // Fatal checks, because the counts below go through these pointers.
  ASSERT_NE(attr.getPrimaryList(), nullptr);
  ASSERT_NE(attr.getSecondaryList(), nullptr);
  EXPECT_EQ(attr.getPrimaryList()->GetCount(), 0);
  EXPECT_EQ(attr.getSecondaryList()->GetCount(), 0);
  EXPECT_EQ(attr.getBookmark(), nullptr);
  EXPECT_FALSE(attr.canPreview());
  EXPECT_EQ(attr.getMusic(), "");
  CBackground* bg = attr.getBackground();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->getBg(), (RGBColor{65535, 65535, 65535}));
  EXPECT_FALSE(bg->getThisisColor());
  EXPECT_EQ(bg->getUrl(), "");
  EXPECT_EQ(bg->getTiled(), 0);
}

// Counts its destructions so ownership can be checked.
struct CountedBookmark : CPageBookmark {
  explicit CountedBookmark(int& deaths) : deaths(deaths) {}
  ~CountedBookmark() override { ++deaths; }
  // A reference, so the counter must outlive the bookmark that increments it.
  int& deaths;
};

TEST(ContentAttributes, SetBookmarkDeletesThePreviousRecord) {
  int first = 0, second = 0;
  {
    // The inner scope destroys attr while both counters are still alive to be read.
    CContentAttributes attr;
    attr.setBookmark(new CountedBookmark(first));
    auto* kept = new CountedBookmark(second);
    attr.setBookmark(kept);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(attr.getBookmark(), kept);
    attr.setBookmark(kept);  // the same record again is kept, not freed
    EXPECT_EQ(second, 0);
    attr.setBookmark(nullptr);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(attr.getBookmark(), nullptr);
    // Reuses the first counter, already at 1, so the destructor's delete brings it to 2.
    attr.setBookmark(new CountedBookmark(first));
  }
  EXPECT_EQ(first, 2);  // the destructor frees the last one
}

TEST(ContentAttributes, BackgroundColourAndTextureKeepEachOthersValues) {
  CContentAttributes attr;
  attr.setBackground(PPx::CFString("paper.jpg"), true);
  attr.setBackground(RGBColor{65280, 0, 0});
  // Fetched once and read again after the next setter call, so that call must change this same
  // background in place.
  CBackground* bg = attr.getBackground();
  EXPECT_TRUE(bg->getThisisColor());
  EXPECT_EQ(bg->getUrl(), "paper.jpg");
  EXPECT_EQ(bg->getTiled(), 1);

  attr.setBackground(PPx::CFString("plain.jpg"), false);
  EXPECT_FALSE(bg->getThisisColor());
  EXPECT_EQ(bg->getTiled(), 0);
  EXPECT_EQ(bg->getBg(), (RGBColor{65280, 0, 0}));
}

TEST(ContentAttributes, SettersStoreValuesUnchecked) {
  CContentAttributes attr;
  attr.setPreview(PPx::CFString("thumb.png"));
  EXPECT_TRUE(attr.canPreview());
  EXPECT_EQ(attr.getPreview(), "thumb.png");
  // An empty name turns the preview off again, so setting a name once does not latch it on.
  attr.setPreview(PPx::CFString(""));
  EXPECT_FALSE(attr.canPreview());

  attr.setPreferredSide(static_cast<ESide>(7));
  EXPECT_EQ(attr.getPreferredSide(), 7);
  attr.setAutoflipType(-42);
  EXPECT_EQ(attr.getAutoflipType(), -42);
  // The getter gives access to the object's own list: an item added through one call is counted
  // through the next.
  attr.getPrimaryList()->AddTail(PPx::CFString("a.mp3"));
  EXPECT_EQ(attr.getPrimaryList()->GetCount(), 1);
}

}  // namespace
