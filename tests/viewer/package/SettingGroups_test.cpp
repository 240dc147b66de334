// Setting groups: limits, defaults and what setAttribute copies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "viewer/package/Autoflip.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookBinder.h"
#include "viewer/package/BookCover.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CoverOverhang.h"
#include "viewer/package/FlippingSpeed.h"
#include "viewer/package/ItemAttr.h"
#include "viewer/package/MagnifyingGlass.h"
#include "viewer/package/Miscellaneous.h"
#include "viewer/package/OverShoot.h"
#include "viewer/package/PageInset.h"
#include "viewer/package/Resize.h"
#include "viewer/package/ViewMode.h"
#include "viewer/package/ViewSize.h"

namespace {

// One row of the limits table. Setter and getter are bound into one callable that takes and
// returns double, so groups of different classes, and settings held as int, can share a table.
struct LimitCase {
  const char* what;
  std::function<double(double)> setAndGet;
  double in;
  double out;
};

// Each row stores a value through the setter and compares what the getter then gives. The rows
// show limits of 0 to 0.2 for book insets, 0 to 0.25 for page insets, 0 to 100 for flipping speeds
// and 0 to 10 for the overhang. Values on a limit are kept: 0.25 stays 0.25, while 0.26 becomes
// 0.25.
TEST(SettingGroups, LimitingSettersKeepValuesWithinBounds) {
  // The lambdas below hold these four groups by reference, so the groups must be declared before
  // the table and live as long as it does. They are shared between rows, and a later row starts
  // from what an earlier one stored.
  CBookInset book(eNo, 0, 0, 0);
  CPageInset page(eNo, 0, 0, 0, 0, false);
  CFlippingSpeed speed(eNo, 0, 0, 0);
  CCoverOverhang overhang(eNo, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LimitCase cases[] = {
      {"book top",
       [&](double v) {
         book.setTop(v);
         return book.getTop();
       },
       0.3, 0.2},
      {"book side",
       [&](double v) {
         book.setSide(v);
         return book.getSide();
       },
       -0.1, 0.0},
      {"book bottom",
       [&](double v) {
         book.setBot(v);
         return book.getBot();
       },
       0.2, 0.2},
      {"book top nan",
       [&](double v) {
         // The first row left the top at 0.2, so reading 0.0 here shows that NaN is stored as the
         // lower limit and not ignored.
         book.setTop(v);
         return book.getTop();
       },
       nan, 0.0},
      {"page outer",
       [&](double v) {
         page.setOuter(v);
         return page.getOuter();
       },
       0.25, 0.25},
      {"page outer above",
       [&](double v) {
         page.setOuter(v);
         return page.getOuter();
       },
       0.26, 0.25},
      {"page inner below",
       [&](double v) {
         page.setInner(v);
         return page.getInner();
       },
       -1, 0.0},
      {"page top",
       [&](double v) {
         page.setTop(v);
         return page.getTop();
       },
       0.1, 0.1},
      {"page bottom",
       [&](double v) {
         page.setBot(v);
         return page.getBot();
       },
       9, 0.25},
      {"speed max",
       [&](double v) {
         speed.setMaximum(int(v));
         return speed.getMaximum();
       },
       150, 100},
      {"speed min",
       [&](double v) {
         speed.setMinimum(int(v));
         return speed.getMinimum();
       },
       -5, 0},
      {"speed default",
       [&](double v) {
         speed.setDefault(int(v));
         return speed.getDefault();
       },
       100, 100},
      {"overhang",
       [&](double v) {
         overhang.setSize(int(v));
         return overhang.getSize();
       },
       11, 10},
      {"overhang below",
       [&](double v) {
         overhang.setSize(int(v));
         return overhang.getSize();
       },
       -1, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.setAndGet(c.in), c.out) << c.what;
}

// Constructors and setters don't always apply the same rule, so a few groups are tried both ways.
// Code that moves a value from a constructor call to a setter, or back, can change the result.
TEST(SettingGroups, ConstructorsApplyTheirRules) {
  CFlippingSpeed speed(eNo, 20, 50, 90);
  EXPECT_EQ(speed.getMinimum(), 20);
  EXPECT_EQ(speed.getDefault(), 50);
  EXPECT_EQ(speed.getMaximum(), 90);
  // Minimum and default are limited separately: -3 becomes 0 and 200 becomes 100. The default then
  // stands above the 90 passed as maximum, so the constructor doesn't bring the three values into
  // order.
  CFlippingSpeed clipped(eNo, -3, 200, 90);
  EXPECT_EQ(clipped.getMinimum(), 0);
  EXPECT_EQ(clipped.getDefault(), 100);

  // The arguments run top, bottom, side: 0.5 is cut to 0.2, -1 raised to 0, and 0.1 kept.
  CBookInset inset(eNo, 0.5, -1, 0.1);
  EXPECT_DOUBLE_EQ(inset.getTop(), 0.2);
  EXPECT_DOUBLE_EQ(inset.getBot(), 0.0);
  EXPECT_DOUBLE_EQ(inset.getSide(), 0.1);

  // The constructor turns exactly -1 into 1 ring; the setter stores -1 as given, and -2 passes
  // through the constructor unchanged.
  CBookBinder binder(eNo, -1, PPx::CFString(""));
  EXPECT_EQ(binder.getNumRings(), 1);
  binder.setNumRings(-1);
  EXPECT_EQ(binder.getNumRings(), -1);
  EXPECT_EQ(CBookBinder(eNo, -2, PPx::CFString("x")).getNumRings(), -2);

  // Here the constructor is the lenient one: it keeps -3, while the setter raises the same -3 to
  // 0.
  COverShoot shoot(eNo, -3, 1);
  EXPECT_EQ(shoot.getMinimum(), -3);
  shoot.setMinimum(-3);
  EXPECT_EQ(shoot.getMinimum(), 0);
  shoot.setMinimum(7);
  EXPECT_EQ(shoot.getMinimum(), 7);

  CBackground bg(eNo, RGBColor{1, 2, 3}, PPx::CFString("a.jpg"), false, false);
  // A tiled flag is brought to 0 or 1, so 7 reads back as 1.
  bg.setTiled(7);
  EXPECT_EQ(bg.getTiled(), 1);
  bg.setTiled(0);
  EXPECT_EQ(bg.getTiled(), 0);

  CResize resize(eNo);
  EXPECT_TRUE(resize.getCanResize());
  // The number is stored as given. getCanResize answers yes for it, while CanResize returns the 5
  // itself and fills both arguments with the aspect, 1 by 1 until one is set.
  resize.setCanResize(5);
  EXPECT_TRUE(resize.getCanResize());
  int w = 0, h = 0;
  EXPECT_EQ(resize.CanResize(w, h), 5);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  resize.setCanResize(0);
  EXPECT_FALSE(resize.getCanResize());

  CBookCover cover(eNo, PPx::CFString("f"), PPx::CFString("b"), 3, 0);
  EXPECT_TRUE(cover.getFrontTiled());
  EXPECT_FALSE(cover.getBackTiled());
}

// These values matter beyond a new group: setAttribute leaves several bookmark fields alone, so a
// copied-to group goes on showing the defaults listed here.
TEST(SettingGroups, NewGroupsHoldTheirDefaults) {
  CBookmarkItem style(eNo);
  EXPECT_EQ(style.getPattern(), "1");
  EXPECT_EQ(style.getType(), "");
  EXPECT_FALSE(style.getAutoSize());
  EXPECT_EQ(style.getShape(), 0);
  EXPECT_TRUE(style.get3dEffect());
  EXPECT_TRUE(style.getGradEffect());
  EXPECT_EQ(style.getSlope(), 10);
  EXPECT_EQ(style.getGap(), -8);

  CViewSize size;
  EXPECT_EQ(size.getFromContext(), eYes);
  EXPECT_EQ(size.getStretch(), 0);
  EXPECT_EQ(size.getMinWidth(), 0);
  EXPECT_EQ(size.getMinHeight(), 0);
  EXPECT_EQ(size.getCopyFlipdoc(), 0);
  EXPECT_EQ(CViewMode(eNo).getWidgetView(), eWidgetView0);

  CMagnifyingGlass glass(eNo, nullptr);
  EXPECT_EQ(glass.getWidth(), 400);
  EXPECT_EQ(glass.getHeight(), 200);
  EXPECT_FALSE(glass.getEnabled());
}

// Each pair starts with different values, so a field that isn't copied shows up as the target's
// old value. The selection differs from group to group, and a newly added field won't necessarily
// follow a copy.
TEST(SettingGroups, SetAttributeCopiesWhatEachGroupCopies) {
  CBookmarkItem from(eYes), to(eNo);
  from.setPattern(PPx::CFString("type:2"));
  from.setShape(1);
  from.set3dEffect(false);
  from.setSlope(3);
  from.setGap(4);
  // Context and pattern cross over. Shape, 3D effect, slope and gap stay at the target's own 0,
  // true, 10 and -8.
  to.setAttribute(&from);
  EXPECT_EQ(to.getFromContext(), eYes);
  EXPECT_EQ(to.getPattern(), "type:2");
  EXPECT_EQ(to.getShape(), 0);
  EXPECT_TRUE(to.get3dEffect());
  EXPECT_EQ(to.getSlope(), 10);
  EXPECT_EQ(to.getGap(), -8);

  // The constructor takes top, bottom, inner, outer and then the centerfold flag. The four insets
  // are copied but the flag is not.
  CPageInset src(eNo, 0.1, 0.2, 0.05, 0.06, true), dst(eNo, 0, 0, 0, 0, false);
  dst.setAttribute(&src);
  EXPECT_DOUBLE_EQ(dst.getTop(), 0.1);
  EXPECT_DOUBLE_EQ(dst.getBot(), 0.2);
  EXPECT_DOUBLE_EQ(dst.getInner(), 0.05);
  EXPECT_DOUBLE_EQ(dst.getOuter(), 0.06);
  EXPECT_FALSE(dst.getCenterfold());

  CResize r1(eNo), r2(eNo);
  r1.setCanResize(9);
  r1.setAspectWidth(4);
  r1.setAspectHeight(3);
  r1.setResizeType(PPx::CFString("ratio"));
  r2.setAttribute(&r1);
  int w = 0, h = 0;
  // r1 holds 9 but the copy holds 1, so the yes or no answer is copied and not the number. The
  // aspect goes along; the resize type stays empty.
  EXPECT_EQ(r2.CanResize(w, h), 1);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(r2.getResizeType(), "");

  CBackground b1(eNo, RGBColor{1, 2, 3}, PPx::CFString("t.jpg"), true, true);
  CBackground b2(eNo, RGBColor{}, PPx::CFString(""), false, false);
  b2.setAttribute(&b1);
  EXPECT_EQ(b2.getBg(), (RGBColor{1, 2, 3}));
  EXPECT_EQ(b2.getUrl(), "t.jpg");
  EXPECT_EQ(b2.getTiled(), 1);
  EXPECT_TRUE(b2.getThisisColor());

  CAutoflip a1(eNo, true, PPx::CFString("backward"), PPx::CFString("500"), PPx::CFString("stop"));
  CAutoflip a2(eNo, false, PPx::CFString(""), PPx::CFString(""), PPx::CFString(""));
  a2.setAttribute(&a1);
  EXPECT_TRUE(a2.getEnabled());
  EXPECT_EQ(a2.getFlipDirection(), "backward");
  EXPECT_EQ(a2.getFlipInterval(), "500");
  EXPECT_EQ(a2.getAtend(), "stop");

  COverShoot s1(eNo, -4, 1), s2(eNo, 5, 0);
  s2.setAttribute(&s1);
  EXPECT_EQ(s2.getEnabled(), 1);
  // The constructor left -4 in s1. The copy gives neither that nor the old 5 but 0, so the copied
  // minimum passes through the same limit as setMinimum.
  EXPECT_EQ(s2.getMinimum(), 0);

  // A group of another class copies nothing.
  CBookInset book(eNo, 0.1, 0.1, 0.1);
  // dst still holds what it took from src. Neither a book inset nor a null pointer may disturb it,
  // so callers can pass a group of the wrong class without losing values.
  dst.setAttribute(&book);
  EXPECT_DOUBLE_EQ(dst.getTop(), 0.1);
  EXPECT_DOUBLE_EQ(dst.getInner(), 0.05);
  dst.setAttribute(nullptr);
  EXPECT_DOUBLE_EQ(dst.getOuter(), 0.06);
}

// Covers the two groups that hold lists, where the question is whether a copy replaces the old
// entries or adds to them.
TEST(SettingGroups, ItemAttrAndMiscellaneousCopyTheirLists) {
  CItemAttr items(eNo);
  EXPECT_EQ(items.getItem(0), "");
  // An index outside the list appends: 5 on an empty list lands at 0, and -1 then lands at 1.
  // Index 0 exists by the third call and is overwritten, leaving "c" and "b".
  items.setItem(5, PPx::CFString("a"));
  items.setItem(-1, PPx::CFString("b"));
  items.setItem(0, PPx::CFString("c"));
  EXPECT_EQ(items.getItemCount(), 2);
  EXPECT_EQ(items.getItem(0), "c");
  EXPECT_EQ(items.getItem(1), "b");
  EXPECT_EQ(items.getItem(2), "");
  EXPECT_EQ(items.getItem(-1), "");

  CItemAttr copy(eNo);
  copy.setItem(0, PPx::CFString("old"));
  // Assignment takes a pointer to the source. The entry "old" must be gone afterwards, so the list
  // is replaced and not extended.
  copy = &items;
  EXPECT_EQ(copy.getItemCount(), 2);
  EXPECT_EQ(copy.getItem(0), "c");

  CMiscellaneous misc(eNo, 1, 0, 1, 0, 1, PPx::CFString("m.mp3"));
  EXPECT_EQ(misc.getBackgroundMusicOn(), 1);
  EXPECT_EQ(misc.getFlipSoundOn(), 0);
  EXPECT_EQ(misc.getWindowFrame(), 1);
  CStringList songs;
  songs.AddTail(PPx::CFString("x"));
  songs.AddTail(PPx::CFString("y"));
  misc.getAllBackgroundMusic()->AddTail(PPx::CFString("old"));
  misc.setAllBackgroundMusic(&songs);
  ASSERT_EQ(misc.getAllBackgroundMusic()->GetCount(), 2);
  CMiscellaneous other(eNo, 0, 0, 0, 0, 0, PPx::CFString(""));
  other.setAttribute(&misc);
  EXPECT_EQ(other.getBackgroundMusic(), "m.mp3");
  EXPECT_EQ(other.getAllBackgroundMusic()->GetCount(), 2);
  // The group is handed its own list. Emptying the target before copying would lose both songs, so
  // this case must keep working if the copy is rewritten.
  misc.setAllBackgroundMusic(misc.getAllBackgroundMusic());
  EXPECT_EQ(misc.getAllBackgroundMusic()->GetCount(), 2);
}

}  // namespace
