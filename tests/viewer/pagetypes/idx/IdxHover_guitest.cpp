// A contents page shown live in a book view in a window: the pointer over
// its lines highlights them one at a time with the pointing cursor and the
// entry's address as tooltip, edges and gaps count as outside, the hover
// ends when the pointer leaves the page, an open menu shows only the arrow,
// and a click on a line turns the book to that entry. The page's own view
// draws its lines where the page sits in the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/HelpTag.h"
#include "platform/Menus.h"
#include "tests/support/BookStandins.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/IndexedBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ToolTip.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/Toc.h"
#include "viewer/pagetypes/idx/pfIndex.h"
#include "viewer/pagetypes/idx/pfToc.h"
#include "viewer/pagetypes/idx/wToc.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

using lt::test::Pump;

bool ShowsCursor(GdkWindow* window, const char* name) {
  GdkCursor* expected = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
  const bool same = expected && gdk_window_get_cursor(window) == expected;
  if (expected) g_object_unref(expected);
  return same;
}

CGPoint Inside(CIdxObject* item, double fx) {
  CGRect f{};
  item->GetFrame(f);
  return CGPoint{f.origin.x + f.size.width * fx, f.origin.y + f.size.height / 2};
}

}  // namespace

TEST(IdxHover, LinesHighlightOneAtATimeAndAClickTurnsToTheEntry) {
  CApp app;
  lt::test::BookViewWindow w(nullptr, 600, 400);
  TocInitialization();
  IndexInitialization();

  lt::test::IndexedBookView shown;
  const std::string folder = lt::test::MakeTempDir("idxhover");
  ASSERT_TRUE(shown.Show(w.view, folder, {"toc", "contents.toc", "application/x-toc"}));
  CCustomFlipview* view = shown.view;
  const lt::test::FakeProvider& provider = shown.provider;
  auto* toc = dynamic_cast<CwToc*>(shown.FirstWidget());
  ASSERT_NE(toc, nullptr) << "page 0 is the table of contents";
  GdkWindow* gdkWindow = gtk_widget_get_window(view->GetSysView());
  ASSERT_GE(toc->getItems()->GetCount(), 3);
  auto line = [&](int i) {
    return static_cast<CToc*>(toc->getItems()->GetAt(toc->getItems()->FindIndex(i)));
  };
  CToc *first = line(0), *second = line(1), *third = line(2);

  // Onto the first line, in its left half: highlight, pointing cursor, the
  // address resolved against the book's folder, tooltip below-left.
  toc->SetWidgetCursor(Inside(first, 0.25));
  EXPECT_EQ(toc->getHovered(), first);
  EXPECT_TRUE(first->getHiLight());
  EXPECT_TRUE(ShowsCursor(gdkWindow, "pointer"));
  EXPECT_EQ(first->getToolTip()->getContent(),
            FormFullPath(PPx::CFString(provider.base.c_str()), PPx::CFString("p1.jpg")));
  EXPECT_EQ(CToc::curSide, 1);
  EXPECT_TRUE(first->getToolTipShown());
  EXPECT_TRUE(lt::gfx::HelpTagVisible());

  // Straight onto the second, in its right half: one step switches the
  // highlight and the old tooltip goes.
  toc->SetWidgetCursor(Inside(second, 0.75));
  EXPECT_EQ(toc->getHovered(), second);
  EXPECT_FALSE(first->getHiLight());
  EXPECT_FALSE(first->getToolTipShown());
  EXPECT_TRUE(second->getHiLight());
  EXPECT_EQ(CToc::curSide, -1);
  EXPECT_EQ(second->getToolTip()->getContent(),
            FormFullPath(PPx::CFString(provider.base.c_str()), PPx::CFString("p2.jpg")));

  // The edge the second and third lines share belongs to neither: the hover
  // ends with the arrow, then the empty right page shows its cursor.
  CGRect f{};
  second->GetFrame(f);
  toc->SetWidgetCursor(CGPoint{f.origin.x + 20, f.origin.y + f.size.height});
  EXPECT_EQ(toc->getHovered(), nullptr);
  EXPECT_FALSE(second->getHiLight());
  EXPECT_FALSE(lt::gfx::HelpTagVisible());
  EXPECT_TRUE(ShowsCursor(gdkWindow, "default"));
  toc->SetWidgetCursor(CGPoint{f.origin.x + 20, f.origin.y + f.size.height});
  EXPECT_TRUE(ShowsCursor(gdkWindow, "e-resize"));

  // The pointer leaves the page for the view's margin: the book view's
  // cursor tick ends the hover, frame and tooltip with it. A tick over the
  // line again brings it back, the page's position converted by the view.
  toc->SetWidgetCursor(Inside(second, 0.5));
  ASSERT_TRUE(second->getToolTipShown());
  const CGPoint beside{1, 1};
  ASSERT_FALSE(view->PointInPages(beside));
  view->UpdateCursor(beside);
  EXPECT_EQ(toc->getHovered(), nullptr);
  EXPECT_FALSE(second->getHiLight());
  EXPECT_FALSE(second->getToolTipShown());
  EXPECT_FALSE(lt::gfx::HelpTagVisible());
  CGRect pageFrame{};
  toc->GetFrame(pageFrame);
  const CGPoint onLine = Inside(second, 0.5);
  view->UpdateCursor(CGPoint{pageFrame.origin.x + onLine.x, pageFrame.origin.y + onLine.y});
  EXPECT_EQ(toc->getHovered(), second);
  EXPECT_TRUE(second->getToolTipShown());

  // With a menu open only the arrow is set; the hover stays as it was.
  toc->SetWidgetCursor(Inside(first, 0.5));
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  lt::gfx::TrackMenuOpening(GTK_MENU(menu));
  gtk_widget_show(menu);
  ASSERT_EQ(app.IsMenuOpen(), 1);
  toc->SetWidgetCursor(Inside(third, 0.5));
  EXPECT_TRUE(ShowsCursor(gdkWindow, "default"));
  EXPECT_EQ(toc->getHovered(), first);
  EXPECT_TRUE(first->getHiLight());
  EXPECT_FALSE(third->getHiLight());
  gtk_widget_hide(menu);
  gtk_widget_destroy(menu);
  g_object_unref(menu);

  // A click on the third line turns the book to its entry's first page and
  // ends the hover, tooltip included: the tag would otherwise stay on the
  // screen over the new page.
  toc->SetWidgetCursor(Inside(third, 0.5));
  ASSERT_TRUE(third->getToolTipShown());
  IContent* target = third->getContent();
  ASSERT_NE(target, nullptr);
  const int wanted = target->getAuxData();
  ASSERT_GT(wanted, 1);
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  CGPoint at = Inside(third, 0.5);
  CPage* page = toc->getPage();
  page->HoldWidget();  // the turn must not take the widget away under the test
  toc->MouseClick(click, at);
  EXPECT_EQ(toc->getHovered(), nullptr);
  EXPECT_FALSE(third->getHiLight());
  EXPECT_FALSE(third->getToolTipShown());
  EXPECT_FALSE(lt::gfx::HelpTagVisible());
  ASSERT_TRUE(w.Settle());
  EXPECT_TRUE(view->getLeftPageNo() == wanted || view->getRightPageNo() == wanted)
      << "shown " << view->getLeftPageNo() << "/" << view->getRightPageNo() << ", wanted "
      << wanted;
  page->ReleaseWidget();

  lt::gfx::HideHelpTag();
}

TEST(IdxHover, ContentsPageViewDrawsItsLinesInPlace) {
  CApp app;
  lt::test::BookViewWindow w(nullptr, 600, 400);
  TocInitialization();
  lt::test::IndexedBookView shown;
  ASSERT_TRUE(shown.Show(w.view, lt::test::MakeTempDir("idxview"),
                         {"toc", "contents.toc", "application/x-toc"}));
  auto* toc = dynamic_cast<CwToc*>(shown.FirstWidget());
  ASSERT_NE(toc, nullptr);
  GtkWidget* page = toc->GetSysView();
  ASSERT_TRUE(Pump([&] {
    GtkAllocation a{};
    gtk_widget_get_allocation(page, &a);
    return a.width > 1;
  }));
  CGRect frame{};
  toc->GetFrame(frame);
  ASSERT_GT(frame.origin.x, 0) << "the right-hand page";
  int ox = 0, oy = 0;
  shown.PortOrigin(toc, ox, oy);

  // Redrawn on its own, the page's view puts its lines where the page sits
  // in the window, and nothing beside it.
  shown.BlankPort();
  toc->Update();
  CGRect f{};
  static_cast<CIdxObject*>(toc->getItems()->GetHead())->GetFrame(f);
  int inLine = 0, outside = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      if (shown.PortPixel(x, y) == 0xFFFFFF) continue;
      const double px = x - ox, py = y - oy;
      if (px >= f.origin.x && py >= f.origin.y && px < f.origin.x + f.size.width &&
          py < f.origin.y + f.size.height)
        ++inLine;
      if (px < 0 || py < 0 || px >= frame.size.width || py >= frame.size.height) ++outside;
    }
  EXPECT_GT(inLine, 20) << "the first line's text";
  EXPECT_EQ(outside, 0);
}
