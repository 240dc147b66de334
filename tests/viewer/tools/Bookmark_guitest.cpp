// Bookmark tabs and the sleeve on a book view in a window: the tab list built
// from the contents' bookmarks, tabs moving from edge to edge with the
// spread, their drawing into the renderer's back buffer, hit tests in both
// reading directions, the sleeve's cursors and clicks, and the sleeve's
// input-only controls never holding the view's size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/Screenshot.h"
#include "viewer/core/Image.h"
#include "viewer/core/ToolTip.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/flip/Overlay.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/tools/Bookmark.h"
#include "viewer/tools/Booksleeve.h"

namespace {

constexpr RGBColor kRed{0xFFFF, 0, 0};

std::uint32_t PixelOf(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

// A book view that records the cursors it is asked for.
class CursorView : public CCustomFlipview {
 public:
  void SetViewCursor(int id) override {
    cursors.push_back(id);
    CCustomFlipview::SetViewCursor(id);
  }
  std::vector<int> cursors;
};

class BookmarkTabsTest : public testing::Test {
 protected:
  void SetUp() override {
    BookEdgesInitialization();
    view = new CursorView;
    // Wide enough for the tabs beside the book.
    w = std::make_unique<lt::test::BookViewWindow>(view, 1000, 500, /*withAnimator=*/true);
  }
  void TearDown() override {
    w.reset();
    IBookEdgeMaker::Set(nullptr);
  }

  CCustomOpf* MakeBook(int pages, bool standard = true) {
    CCustomOpf* book = w->MakeBook(pages, 300, 400);
    book->getFlipdoc()->getBookAttribute()->m_StandardDirection = standard;
    return book;
  }
  CBookmarkItem* Style() { return view->GetFlipdoc()->getBookAttribute()->m_pBookmarkStyle; }
  // A bookmark on the content at page.
  void Mark(int page, const char* text, RGBColor colour = kRed) {
    IContent* content = view->GetFlipdoc()->GetContent(page);
    ASSERT_TRUE(content && content->Attribute());
    auto* mark = new CPageBookmark();
    mark->setText(PPx::CFString::FromUtf8(text));
    mark->setColor(colour);
    content->Attribute()->setBookmark(mark);
  }
  void Show(int n) {
    view->ResetToPage(n);
    view->DrawBookmark();
  }
  CBookmark* Tabs() { return dynamic_cast<CBookmark*>(view->getBookmark()); }
  CBooksleeve* Sleeve() { return dynamic_cast<CBooksleeve*>(view->getBooksleeve()); }
  // The list position of the tab of page.
  int TabOf(int page) {
    for (int i = 0; i < Tabs()->GetCount(); ++i)
      if (Tabs()->GetTab(i)->getPageNumber() == page) return i;
    return -1;
  }
  // The outer part of a tab's middle, away from the stack's hold corners.
  CGPoint Centre(const Rect& r) {
    return CGPoint{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
  }

  CApp app;
  CursorView* view = nullptr;
  std::unique_ptr<lt::test::BookViewWindow> w;
};

TEST_F(BookmarkTabsTest, TabsAreBuiltFromTheBookmarksAndMoveWithTheSpread) {
  w->Open(MakeBook(20));
  ASSERT_TRUE(Tabs() && Sleeve());
  Mark(15, "ab");
  Mark(3, "Third page");
  Show(0);
  ASSERT_EQ(Tabs()->GetCount(), 2);
  // Page order; a short text padded with two blanks on each side.
  EXPECT_EQ(Tabs()->GetTab(0)->getPageNumber(), 3);
  EXPECT_EQ(Tabs()->GetTab(1)->getText().GetUtf8(), "  ab  ");
  const CCustomFlipview::Geometry& g = view->getGeometry();
  struct Case {
    int spread;
    bool leftOf3, leftOf15, current15;
  } cases[] = {{0, false, false, false}, {6, true, false, false}, {15, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    Show(c.spread);
    for (int page : {3, 15}) {
      const int i = TabOf(page);
      ASSERT_GE(i, 0);
      const bool left = page == 3 ? c.leftOf3 : c.leftOf15;
      EXPECT_EQ(Tabs()->IsTabOnLeft(i), left);
      const Rect r = Tabs()->GetTab(i)->getRect();
      const bool current = page == 15 && c.current15;
      EXPECT_EQ(r.right - r.left, current ? 25 : 22);
      if (left)
        EXPECT_LE(r.right, g.spineX - g.pageWidth + (current ? 2 : -1));
      else
        EXPECT_GE(r.left, g.spineX + g.pageWidth + (current ? -2 : 1));
      // The hit test finds it, and only on its own edge.
      int found = -1;
      EXPECT_TRUE(view->getBookmark()->IsInBooksmarkCtrl(Centre(r), left, found));
      EXPECT_EQ(found, page);
      EXPECT_FALSE(view->getBookmark()->IsInBooksmarkCtrl(Centre(r), !left, found));
    }
  }
}

TEST_F(BookmarkTabsTest, TurningWithoutARebuildMovesTheTabsAndTheirPictures) {
  w->Open(MakeBook(20));
  CBookmarkItem* style = Style();
  ASSERT_TRUE(style);
  style->setGradEffect(false);
  style->set3dEffect(false);
  constexpr RGBColor kGreen{0, 0x8000, 0};
  Mark(3, "", kRed);
  Mark(15, "", kGreen);
  Show(0);
  const Rect first3 = Tabs()->GetTab(TabOf(3))->getRect();
  const Rect first15 = Tabs()->GetTab(TabOf(15))->getRect();
  const CCustomFlipview::Geometry& g = view->getGeometry();
  CImage* buffer = view->getFlipGL()->getBackBuffer(0);
  const int shift = view->getFlipGL()->getOvershootSize();
  auto middle = [&](const Rect& r) {
    return PixelOf(buffer, (r.left + r.right) / 2, (r.top + r.bottom) / 2 + shift);
  };
  // Turns redraw without rebuilding the list: the layout and the pictures
  // must still follow the spread.
  view->ResetToPage(15);
  const Rect r3 = Tabs()->GetTab(TabOf(3))->getRect();
  const Rect r15 = Tabs()->GetTab(TabOf(15))->getRect();
  EXPECT_TRUE(Tabs()->IsTabOnLeft(TabOf(15)));
  EXPECT_TRUE(Tabs()->IsTabCurrent(TabOf(15)));
  EXPECT_EQ(r15.right - r15.left, 25);
  EXPECT_LE(r15.right, g.spineX - g.pageWidth + 2);
  EXPECT_LT(r3.right, r15.right);
  EXPECT_EQ(middle(r3), 0xFF0000u);
  EXPECT_EQ(middle(r15), 0x008000u);
  // The current tab lies over the page's outer column.
  EXPECT_EQ(PixelOf(buffer, g.spineX - g.pageWidth + 1, (r15.top + r15.bottom) / 2 + shift),
            0x008000u);
  int page = -1;
  EXPECT_TRUE(view->getBookmark()->IsInBooksmarkCtrl(Centre(r15), true, page));
  EXPECT_EQ(page, 15);

  // And back: the same places as at first.
  view->ResetToPage(0);
  EXPECT_EQ(Tabs()->GetTab(TabOf(3))->getRect(), first3);
  EXPECT_EQ(Tabs()->GetTab(TabOf(15))->getRect(), first15);
  EXPECT_FALSE(Tabs()->IsTabOnLeft(TabOf(15)));
  EXPECT_EQ(middle(first15), 0x008000u);
  EXPECT_EQ(middle(first3), 0xFF0000u);
}

TEST_F(BookmarkTabsTest, ReadRightToLeftTheHitTestFindsEveryTabNearestFirst) {
  w->Open(MakeBook(30, /*standard=*/false));
  for (int page : {1, 3, 5, 7, 21, 25}) Mark(page, "Mark");
  CBookmarkItem* style = Style();
  ASSERT_TRUE(style);
  style->setGap(-20);  // the tabs overlap: the nearest one must win
  Show(12);
  ASSERT_EQ(Tabs()->GetCount(), 6);
  // Right to left: the lower pages lie on the right.
  for (bool left : {true, false}) {
    SCOPED_TRACE(left);
    const std::vector<int> order = Tabs()->HitOrder(left);
    std::vector<int> pages;
    for (int i : order) pages.push_back(Tabs()->GetTab(i)->getPageNumber());
    EXPECT_EQ(pages, left ? std::vector<int>({21, 25}) : std::vector<int>({7, 5, 3, 1}));
    // Every point of a tab finds the nearest tab covering it, and every tab
    // is found somewhere.
    auto contains = [](const Rect& r, int x, int y) {
      return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    };
    std::vector<bool> seen(order.size(), false);
    for (int i : order) {
      const Rect r = Tabs()->GetTab(i)->getRect();
      for (int y = r.top; y <= r.bottom; y += 3)
        for (int x = r.left; x <= r.right; x += 3) {
          std::size_t expected = 0;
          while (!contains(Tabs()->GetTab(order[expected])->getRect(), x, y)) ++expected;
          int found = -1;
          ASSERT_TRUE(
              view->getBookmark()->IsInBooksmarkCtrl(CGPoint{double(x), double(y)}, left, found));
          ASSERT_EQ(found, Tabs()->GetTab(order[expected])->getPageNumber()) << x << "," << y;
          seen[expected] = true;
        }
    }
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << "tab " << k;
  }
}

TEST_F(BookmarkTabsTest, CurrentTabsCoverThePageEdgeAndOthersLieBehind) {
  w->Open(MakeBook(20));
  CBookmarkItem* style = Style();
  ASSERT_TRUE(style);
  style->setShape(0);
  style->setGradEffect(false);
  style->set3dEffect(false);
  Mark(14, "");
  Mark(17, "");
  Show(13);  // spread 13/14: page 14's tab is current
  const CCustomFlipview::Geometry& g = view->getGeometry();
  CImage* buffer = view->getFlipGL()->getBackBuffer(0);
  const int shift = view->getFlipGL()->getOvershootSize();
  const Rect current = Tabs()->GetTab(TabOf(14))->getRect();
  const Rect behind = Tabs()->GetTab(TabOf(17))->getRect();
  // The current tab is drawn over the page's outer column; the other starts
  // beyond the page and shows in the tab colour.
  EXPECT_EQ(PixelOf(buffer, g.spineX + g.pageWidth - 1, current.top + shift + 8), 0xFF0000u);
  EXPECT_EQ(PixelOf(buffer, behind.left + 1, behind.top + shift + 2), 0xFF0000u);

  // 3-D: the body shrinks by 3 pixels and the outermost rim ring is the
  // darkest (155/256 of the colour).
  style->set3dEffect(true);
  Show(13);
  const Rect r = Tabs()->GetTab(TabOf(17))->getRect();
  const std::uint32_t rim = PixelOf(buffer, r.right, (r.top + r.bottom) / 2 + shift);
  EXPECT_TRUE(lt::test::NearColour(rim, 0x9A0000, 2)) << std::hex << rim;
  EXPECT_EQ(PixelOf(buffer, r.left + 1, (r.top + r.bottom) / 2 + shift), 0xFF0000u);

  // Gradient: the outer columns are darker than the inner ones.
  style->set3dEffect(false);
  style->setGradEffect(true);
  Show(13);
  const std::uint32_t inner = PixelOf(buffer, r.left + 1, r.top + shift + 20);
  const std::uint32_t outer = PixelOf(buffer, r.right - 1, r.top + shift + 20);
  EXPECT_GT(inner >> 16, outer >> 16);
}

TEST_F(BookmarkTabsTest, TabsThatDoNotFitStartAgainAtTheTop) {
  w->Open(MakeBook(40));
  for (int page = 2; page < 40; page += 2) Mark(page, "A bookmark text");
  Show(0);
  const CCustomFlipview::Geometry& g = view->getGeometry();
  const int top = g.pageBottom - g.pageHeight + 20;
  int restarts = 0;
  for (int i = 0; i < Tabs()->GetCount(); ++i) {
    const Rect r = Tabs()->GetTab(i)->getRect();
    EXPECT_LE(r.bottom, g.pageBottom - 20 + 20);  // never past the limit by more than the shift
    if (i > 0 && r.top < Tabs()->GetTab(i - 1)->getRect().top) ++restarts;
    EXPECT_GE(r.top, top);
  }
  EXPECT_GE(restarts, 1);
}

TEST_F(BookmarkTabsTest, SleeveCursorsTooltipAndClicks) {
  w->Open(MakeBook(20));
  Mark(15, "A bookmark whose text runs past twenty-six characters");
  Show(0);
  CBooksleeve* sleeve = Sleeve();
  ASSERT_TRUE(sleeve);
  const Rect tab = Tabs()->GetTab(0)->getRect();
  CBooksleeveCtrl* right = sleeve->GetRightCtrl();
  ASSERT_TRUE(right->IsVisible());
  CGRect frame{};
  right->GetFrame(frame);
  const CGPoint onTab = Centre(tab);
  ASSERT_GE(onTab.x, frame.origin.x);
  ASSERT_LE(onTab.x, frame.origin.x + frame.size.width);
  // The sleeve's input window lies where its frame says.
  GtkWidget* widget = right->GetSysView();
  ASSERT_TRUE(w->TurnUntil([&] { return gtk_widget_get_mapped(widget); }));
  GtkAllocation a{};
  gtk_widget_get_allocation(widget, &a);
  EXPECT_EQ(a.x, int(frame.origin.x));
  EXPECT_EQ(a.width, int(frame.size.width));

  // Over the tab: the hand, the whole text in the tooltip, menu 304.
  view->cursors.clear();
  ASSERT_TRUE(sleeve->IsInBooksleeveCtrl(onTab));
  sleeve->SetWidgetCursor(onTab);
  EXPECT_EQ(view->cursors.back(), 141);
  EXPECT_EQ(sleeve->GetPageUnderMouse(), 15);
  EXPECT_EQ(CToolTip::getToolTip()->getContent().GetUtf8(),
            "A bookmark whose text runs past twenty-six characters");
  const CGPoint local{onTab.x - frame.origin.x, onTab.y - frame.origin.y};
  EXPECT_EQ(right->getMenuID(local), 304);
  // Below the tabs, on the strip beside the stack: the arrow, no page.
  const CGPoint empty{frame.origin.x + frame.size.width - 2, tab.bottom + 60.0};
  sleeve->SetWidgetCursor(empty);
  EXPECT_EQ(view->cursors.back(), 0);
  EXPECT_FALSE(sleeve->IsHovering());
  EXPECT_EQ(right->getMenuID(CGPoint{empty.x - frame.origin.x, empty.y - frame.origin.y}), 300);

  // A click on the tab turns the book to its page, even before any cursor
  // tick has seen the pointer there.
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  CGPoint at = local;
  right->MouseClick(click, at);
  ASSERT_TRUE(w->TurnUntil([&] { return view->getLeftPageNo() == 15 && !view->IsFlipping(); }))
      << view->getLeftPageNo();
}

TEST_F(BookmarkTabsTest, HoldRegionOfTheStackGivesTheGrabCursors) {
  w->Open(MakeBook(20));
  Show(8);
  CBooksleeve* sleeve = Sleeve();
  COverlay* overlay = view->getOverlay();
  for (bool left : {true, false}) {
    SCOPED_TRACE(left);
    const Rect hot = (left ? overlay->GetLeftEdge() : overlay->GetRightEdge())->GetHotRect();
    ASSERT_LT(hot.left, hot.right);
    const CGPoint corner{(hot.left + hot.right) / 2.0, hot.top + 1.0};
    ASSERT_TRUE(sleeve->IsInHoldRegion(corner));
    view->cursors.clear();
    sleeve->SetHoldCursor(corner);
    ASSERT_FALSE(view->cursors.empty());
    EXPECT_EQ(view->cursors.back(), left ? 137 : 138);
    EXPECT_TRUE(sleeve->GetHoldFlag());
  }
}

// The sleeve's controls sit over the book view without asking it for room:
// each asks for no size, at the origin of the view's container, so that the
// view (and its window) can always shrink; they follow the book's layout.
TEST_F(BookmarkTabsTest, SleeveNeverAsksTheViewForRoom) {
  w->Open(MakeBook(20));
  Mark(15, "Fifteen");
  Show(4);
  for (bool shrunk : {false, true}) {
    SCOPED_TRACE(shrunk);
    if (shrunk) {
      view->SetFrame(CGRectMake(0, 0, 520, 340));
      view->Resize(false);
    }
    for (CBooksleeveCtrl* ctrl : {Sleeve()->GetLeftCtrl(), Sleeve()->GetRightCtrl()}) {
      GtkWidget* widget = ctrl->GetSysView();
      int x = -1, y = -1, width = -1, height = -1;
      gtk_container_child_get(GTK_CONTAINER(view->GetSysView()), widget, "x", &x, "y", &y, nullptr);
      gtk_widget_get_preferred_width(widget, &width, nullptr);
      gtk_widget_get_preferred_height(widget, &height, nullptr);
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, 0);
      EXPECT_EQ(width, 0);
      EXPECT_EQ(height, 0);
      EXPECT_TRUE(ctrl->IsVisible());
    }
    CGRect f{};
    Sleeve()->GetRightCtrl()->GetFrame(f);
    EXPECT_EQ(int(f.origin.x), view->getGeometry().rightPage.right);
    Sleeve()->GetLeftCtrl()->GetFrame(f);
    EXPECT_EQ(int(f.origin.x + f.size.width), view->getGeometry().leftPage.left);
  }
}

}  // namespace
