// A search hit in a text box of a markup page shown in a book view: the
// record found by the box's search paints the hit's characters into the
// view's back buffer over the box, and unhighlighting puts the clean page
// back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/support/BookViewWindow.h"
#include "tests/support/ImageBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/SearchAnnoItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

namespace {

struct FrontApp : CApp {
  CCustomFlipview* front = nullptr;
  CCustomFlipview* GetFrontBookView() override { return front; }
};

struct Area {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
  }
  bool Empty() const { return right < 0; }
};

std::uint32_t At(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

TEST(TextHighlight, PaintsTheHitOverItsBoxAndUnhighlightRestoresThePage) {
  FrontApp app;
  lt::test::BookViewWindow w(nullptr, 900, 600, /*withAnimator=*/false);
  FlpInitialization();
  const std::string folder = lt::test::MakeTempDir("highlight");
  std::ofstream(folder + "/t.flp")
      << "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n"
         "<DIV BACKGROUND-COLOR=\"#FFFF00\" STYLE=\"LEFT: 60; TOP: 100; WIDTH: 480; HEIGHT: "
         "200\">\n<RTF>{\\rtf1\\fs72 find the cat}</RTF>\n</DIV>\n";
  lt::test::ImageBook& book = w.books.emplace_back(folder, "hl", 1);
  book.provider.items = {{"a", "t.flp", "application/x-flp"}, {"b", "t.flp", "application/x-flp"}};
  w.Open(book.book);
  app.front = w.view;
  CFlipGL* gl = w.view->getFlipGL();
  ASSERT_NE(gl, nullptr);

  // The box shows (yellow) in the back buffer once the page is loaded.
  CImage* buffer = nullptr;
  Rect b{};
  auto yellow = [&] {
    Area a;
    buffer = gl->getBackBuffer(0);
    if (!buffer) return a;
    buffer->GetBounds(b);
    for (int y = 0; y < b.bottom; ++y)
      for (int x = 0; x < b.right; ++x)
        if (At(buffer, x, y) == 0xFFFF00) a.Add(x, y);
    return a;
  };
  ASSERT_TRUE(w.TurnUntil([&] { return !yellow().Empty(); })) << "the box never showed";
  ASSERT_TRUE(w.Settle());
  const Area box = yellow();
  ASSERT_FALSE(box.Empty());
  std::vector<std::uint32_t> before;
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x) before.push_back(At(buffer, x, y));

  // The shown page's box finds "cat" and highlights it.
  CPage* page = w.view->GetPage(0);
  ASSERT_NE(page, nullptr);
  CPageWidget* widget = page->HoldWidget();
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->GetObjList(), nullptr);
  auto* anno = dynamic_cast<CAnnoItem*>(widget->GetObjList()->GetHead());
  ASSERT_NE(anno, nullptr);
  CObList results;
  CFAString cat("cat");
  anno->SearchText(nullptr, 1, cat, false, false, results);
  page->ReleaseWidget();
  ASSERT_EQ(results.GetCount(), 1);
  auto* record = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetPage(), page);
  record->Highlight(0);
  EXPECT_TRUE(record->IsHighlighted());

  // Blue is added over the box's yellow, right of "find the", nowhere else.
  Area changed;
  bool onlyOverTheBox = true;
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x) {
      const std::uint32_t was = before[size_t(y) * b.right + x], now = At(buffer, x, y);
      if (was == now) continue;
      changed.Add(x, y);
      onlyOverTheBox &= x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      onlyOverTheBox &= (now & 0xFF) > (was & 0xFF);
    }
  ASSERT_FALSE(changed.Empty()) << "nothing highlighted";
  EXPECT_TRUE(onlyOverTheBox);
  const int width = box.right - box.left + 1;
  EXPECT_GT(changed.left, box.left + width / 4) << "after \"find the\"";
  EXPECT_LT(changed.right, box.left + width * 3 / 4);

  // Unhighlighting copies the clean page image back.
  record->Unhighlight();
  EXPECT_FALSE(record->IsHighlighted());
  int differ = 0;
  for (int y = box.top; y <= box.bottom; ++y)
    for (int x = box.left; x <= box.right; ++x)
      differ += before[size_t(y) * b.right + x] != At(buffer, x, y);
  EXPECT_EQ(differ, 0);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// Highlighting copies and unhighlighting repaints this rectangle: it must be
// where the page is shown, also for a centerfold spread whose page is on the
// right, as in a book read in the reverse direction.
TEST(TextHighlight, PageRectangleIsWhereThePageOrItsSpreadIsShown) {
  FrontApp app;
  lt::test::BookViewWindow w(nullptr, 900, 600, /*withAnimator=*/false);
  lt::test::ImageBook& book = w.books.emplace_back(lt::test::MakeTempDir("pagerec"), "pr", 4);
  w.Open(book.book);
  app.front = w.view;
  CFlipGL* gl = w.view->getFlipGL();
  ASSERT_NE(gl, nullptr);
  CFlipdoc* doc = w.view->GetFlipdoc();
  ASSERT_NE(doc, nullptr);
  CPage* page = w.view->GetPage(1);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->getContent(), nullptr);
  IContentAttribute* attribute = page->getContent()->Attribute();
  ASSERT_NE(attribute, nullptr);
  const int xc = gl->GetXc(), yc = gl->GetYc(), pw = gl->GetPageWidth(), ph = gl->GetPageHeight();
  ASSERT_GT(pw, 0);
  struct Case {
    bool standard, centerfold;
    int left, right;
  } cases[] = {
      {true, false, xc - pw, xc},           // odd page on the left
      {false, false, xc + 1, xc + 1 + pw},  // odd page on the right
      {true, true, xc - pw, xc + pw},       // the spread across the spine
      {false, true, xc - pw, xc + pw},      // the same spread, page on the right
  };
  for (const Case& c : cases) {
    doc->getBookAttribute()->m_StandardDirection = c.standard;
    attribute->setCenterfold(c.centerfold);
    const Rect r = CSearchItem::GetPageRec(page);
    SCOPED_TRACE(testing::Message() << "standard " << c.standard << " centerfold " << c.centerfold);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.top, yc - ph);
    EXPECT_EQ(r.bottom, yc);
  }
  doc->getBookAttribute()->m_StandardDirection = true;
  attribute->setCenterfold(false);
}

}  // namespace
