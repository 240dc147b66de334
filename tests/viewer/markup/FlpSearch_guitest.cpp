// A markup page searched while the window gives it new sizes in the turns
// the search gives the window: each new size rebuilds the page's items, yet
// the items, text boxes and converters the search walks stay alive until
// it is over, every hit is found, and the page ends with the items of its
// last size.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/ImageBook.h"
#include "tests/support/Wait.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/SearchAnnoItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"

namespace {

using lt::test::BookViewWindow;

// Two text boxes: the first of kParagraphs paragraphs each holding the
// word, the second one paragraph holding it.
constexpr int kParagraphs = 60000;

std::string Box(int top, const std::string& rtf) {
  return "<DIV ID=\"b\" STYLE=\"LEFT: 20; TOP: " + std::to_string(top) +
         "; WIDTH: 500; HEIGHT: 200\">\n<RTF>" + rtf + "</RTF>\n</DIV>\n";
}

std::string Page() {
  std::string many = "{\\rtf1\\ansi\\fs24 ";
  for (int i = 0; i < kParagraphs; ++i) many += "a needle " + std::to_string(i) + "\\par ";
  many += "}";
  return "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n" +
         Box(50, many) + Box(500, "{\\rtf1\\ansi\\fs24 the last needle}") + "</BODY>\n";
}

// Gives the page a new size in a turn of the window, once per turn in which
// the search has found more since the last one, up to `left` times, and
// notes how many records the search had then.
struct Resizer {
  CpwFlp* widget;
  CObList* results;
  int left;
  int lastCount = -1;
  std::vector<int> at;
  int width = 0;  // the last width given
  int mostSetAside = 0;

  static gboolean Turn(gpointer data) {
    auto* r = static_cast<Resizer*>(data);
    if (r->left == 0) return G_SOURCE_REMOVE;
    if (r->results->GetCount() == r->lastCount) return G_SOURCE_CONTINUE;
    r->lastCount = r->results->GetCount();
    r->at.push_back(r->lastCount);
    --r->left;
    r->width = r->left % 2 ? 500 : 450;
    r->widget->SetFrame(CGRectMake(0, 0, r->width, r->width * 4 / 3.0));
    r->mostSetAside = std::max(r->mostSetAside, r->widget->GetListsSetAside());
    return G_SOURCE_CONTINUE;
  }
};

TEST(FlpSearch, ResizesInTheSearchsTurnsDeleteNothingItWalks) {
  CApp app;
  BookViewWindow w;
  FlpInitialization();
  CCustomOpf* book = w.MakeBook(14);
  lt::test::ImageBook& b = w.books.back();
  b.provider.items[12] = {"s", "search.flp", "application/x-flp"};
  std::ofstream(b.provider.base + "search.flp") << Page();
  book->getFlipdoc()->setActivatingView(w.view);
  w.Open(book);
  CPage* page = w.view->GetPage(12);
  ASSERT_NE(page, nullptr);
  auto* widget = dynamic_cast<CpwFlp*>(page->HoldWidget());
  ASSERT_NE(widget, nullptr);
  // Loaded whole, as a page on screen is: a new size rebuilds its items.
  ASSERT_EQ(widget->FastLoad(), eLoadLoaded);
  ASSERT_EQ(widget->GetObjList()->GetCount(), 2);

  CObList results;
  Resizer resizer{widget, &results, 3, -1, {}, 0, 0};
  // A timer of input's priority, due in every turn the search gives the
  // window.
  const guint turns = g_timeout_add(1, &Resizer::Turn, &resizer);
  bool stop = false;
  const guint guard = g_timeout_add(
      static_cast<guint>(lt::test::kWaitDeadline.count()),
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &stop);
  widget->SearchText(&stop, CFAString("needle"), false, false, results);
  if (!stop) g_source_remove(guard);
  if (resizer.left > 0) g_source_remove(turns);

  EXPECT_FALSE(stop) << "the search ran past its deadline";
  // One resize before the first box, one at least while its paragraphs
  // are searched.
  ASSERT_GE(resizer.at.size(), 2u);
  EXPECT_EQ(resizer.at[0], 0);
  EXPECT_GT(resizer.at[1], 0) << "a resize came while the first box was searched";
  EXPECT_LT(resizer.at[1], kParagraphs);
  std::vector<int> boxes;
  int paragraphs = 0;
  for (POSITION pos = results.GetHeadPosition(); pos;) {
    auto* hit = dynamic_cast<CSearchAnnoItem*>(results.GetNext(pos));
    ASSERT_NE(hit, nullptr);
    if (boxes.empty() || boxes.back() != hit->GetAnnoIndex()) boxes.push_back(hit->GetAnnoIndex());
    if (hit->GetAnnoIndex() == 1) {
      EXPECT_EQ(hit->GetParserIndex(), paragraphs++);
    }
    EXPECT_EQ(hit->GetCount(), 1);
  }
  EXPECT_EQ(paragraphs, kParagraphs);
  EXPECT_EQ(boxes, (std::vector<int>{1, 2}));
  // Only the list walked is kept: the items of a size given meanwhile go
  // with the next size, and none are kept once the search is over.
  EXPECT_EQ(resizer.mostSetAside, 1);
  EXPECT_EQ(widget->GetListsSetAside(), 0);
  while (!results.IsEmpty()) delete results.RemoveHead();

  // The page keeps the items of its last size, and they search as before.
  EXPECT_EQ(widget->getViewWidth(), resizer.width);
  ASSERT_EQ(widget->GetObjList()->GetCount(), 2);
  widget->SearchText(nullptr, CFAString("last needle"), false, false, results);
  EXPECT_EQ(results.GetCount(), 1);
  while (!results.IsEmpty()) delete results.RemoveHead();
  page->ReleaseWidget();
}

}  // namespace
