// The find dialogs over a book of text pages: the scope a search reads, the
// rows filled from the hits (numbers, first page numbers, contexts with or
// without their leading blanks), the page fields' key filter and Return,
// going to a hit (also during a turn, and to a hit already on screen) with
// the companion's Previous and Next, the PDF message and Cancel; and the
// mark of a hit in a text box once the reader has turned away from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/BookStandins.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/SearchBook.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/core/events/FindDialogEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/SearchItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/FindDialog.h"
#include "viewer/tools/FindResultDialog.h"
#include "viewer/tools/SearchText.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::SearchPageText;

// The application whose front book view is the test's.
class FrontApp : public CApp {
 public:
  CCustomFlipview* GetFrontBookView() override { return view; }
  CCustomFlipview* view = nullptr;
};

class FindDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    w = std::make_unique<BookViewWindow>();
    app.view = w->view;
  }
  void TearDown() override {
    CFindSubDialog::ResetDialog();
    FindResultSubDialog::ResetDialog();
    CFindDialog::ResetDialog();
    FindResultDialog::ResetDialog();
    w.reset();
    if (book) book->Release();
  }
  // 14 pages: "word" twice on page 4 and once, after blanks, on page 9.
  void Open(bool centerfold = false) {
    pages = lt::test::PlainSearchPages(14, {4});
    pages[9].text = "   \tword";
    pages[6].centerfold = centerfold;
    book = type.MakeBook();
    w->Open(book);
    w->view->ResetToPage(0);
    w->Turn(3);
  }
  std::vector<std::string> Column(CFindDialogBase* d, int column) {
    std::vector<std::string> out;
    for (int r = 1; r <= d->GetList()->GetCount(); ++r)
      out.push_back(d->GetList()->GetData(r, column).GetUtf8());
    return out;
  }
  // Searches "word" in the find dialog over all pages and waits for the rows.
  CFindDialog* FindAll() {
    CFindDialog* d = CFindDialog::GetFindDialog();
    d->Show();
    d->GetSearchField()->SetText("word");
    d->SearchingCallBack();
    EXPECT_TRUE(w->TurnUntil([&] { return d->GetList()->GetCount() == 3; }));
    return d;
  }
  bool Shows(int page) {
    return w->view->getLeftPageNo() == page || w->view->getRightPageNo() == page;
  }

  FrontApp app;
  std::unique_ptr<BookViewWindow> w;
  lt::test::SearchLog shared;
  std::vector<SearchPageText> pages;
  lt::test::SearchPageType type{&pages, &shared};
  CCustomOpf* book = nullptr;
};

TEST_F(FindDialogTest, RowsNumberTheHitsAndNameEachPageOnce) {
  Open();
  CFindDialog* d = FindAll();
  EXPECT_EQ(Column(d, 1), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(d, 2), (std::vector<std::string>{"4", "", "9"}));
  // The context's leading blanks go, and the hit moves with them.
  EXPECT_EQ(Column(d, 3)[2], "word");
  int s = 0, e = 0;
  ASSERT_TRUE(d->GetList()->GetHighlightIndex(3, 3, s, e));
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 3));
  EXPECT_EQ(d->GetCountText()->GetText().GetUtf8(), "3");

  // The find-result dialog keeps them.
  FindResultDialog* r = FindResultDialog::GetFindDialog();
  r->SetAllPage(true);
  r->SetSearchStr("word");
  r->StartSearch();
  ASSERT_TRUE(w->TurnUntil([&] { return r->GetList()->GetCount() == 3; }));
  EXPECT_EQ(Column(r, 3)[2], "   \tword");
  ASSERT_TRUE(r->GetList()->GetHighlightIndex(3, 3, s, e));
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(4, 7));
}

// Many hits found at once are listed a batch at a time, with the window's
// turns between the batches, until every hit has its row.
TEST_F(FindDialogTest, ManyHitsAreListedInBatchesBetweenTheWindowsTurns) {
  // 2,000 pages of ten hits each.
  constexpr int kPages = 2000, kHits = 10 * kPages;
  pages = lt::test::PlainSearchPages(kPages, {});
  for (SearchPageText& page : pages)
    for (int i = 0; i < 10; ++i) page.text += " word";
  book = type.MakeBook();
  w->Open(book);
  w->Turn(3);
  CFindDialog* d = CFindDialog::GetFindDialog();
  d->Show();
  d->GetSearchField()->SetText("word");
  d->SearchingCallBack();
  ASSERT_EQ(d->GetResult()->GetCount(), kHits);
  // A timer of input's priority counts the turns in which the list is
  // partly filled.
  struct Watch {
    CFindDialog* d;
    int turns = 0;
  } watch{d};
  const guint timer = g_timeout_add(
      1,
      +[](gpointer data) {
        auto* w = static_cast<Watch*>(data);
        const int rows = w->d->GetList()->GetCount();
        if (rows > 0 && rows < w->d->GetResult()->GetCount()) ++w->turns;
        return gboolean(G_SOURCE_CONTINUE);
      },
      &watch);
  EXPECT_TRUE(w->TurnUntil([&] { return d->GetList()->GetCount() == kHits; }))
      << d->GetList()->GetCount();
  g_source_remove(timer);
  EXPECT_GT(watch.turns, 1) << "the rows were added in one go";
  EXPECT_EQ(d->GetList()->GetData(kHits - 9, 2).GetUtf8(), std::to_string(kPages - 1));
}

TEST_F(FindDialogTest, ScopesGiveTheirPageRanges) {
  Open();  // the front cover alone: no left page, right page 0
  CFindDialog* d = CFindDialog::GetFindDialog();
  FindResultDialog* r = FindResultDialog::GetFindDialog();
  struct Case {
    int radio;
    const char *from, *to;
    std::pair<int, int> range;
  } cases[] = {
      {1, "", "", {0, 13}},    {2, "", "", {0, 0}},  {3, "", "", {0, 13}},
      {3, "12", "", {12, 13}}, {3, "", "5", {0, 5}}, {3, "2", "3", {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.radio) + " " + c.from + ".." + c.to);
    d->GetRadio(c.radio)->SetValue(1);
    d->GetFromField()->SetText(c.from);
    d->GetToField()->SetText(c.to);
    std::pair<int, int> got;
    d->GetScope(got.first, got.second);
    EXPECT_EQ(got, c.range);
  }
  // The find-result dialog: neither scope set searches nothing.
  std::pair<int, int> got;
  r->GetScope(got.first, got.second);
  EXPECT_EQ(got, std::make_pair(-1, -1));
  r->SetSearchStr("word");
  r->StartSearch();
  EXPECT_TRUE(shared.searched.empty());
  r->SetCurrPage(true);
  r->GetScope(got.first, got.second);
  EXPECT_EQ(got, std::make_pair(0, 0));

  // The current pages of the spreads that show one page. The back cover
  // stands left of the slot past the last page (13, 14): the run reads
  // page 13 alone. Read right to left, the front cover stands left of no
  // page at all (0, -1): the current pages give no range and nothing is
  // searched.
  d->GetRadio(2)->SetValue(1);
  d->GetSearchField()->SetText("word");
  struct Single {
    bool standard;
    int page;
    std::pair<int, int> range;
    std::vector<int> searched;
  } singles[] = {{true, 13, {13, 14}, {13}}, {false, 0, {0, -1}, {}}};
  for (const Single& c : singles) {
    SCOPED_TRACE(c.standard ? "back cover" : "front cover, right to left");
    w->view->GetFlipdoc()->SetStandardDirection(c.standard);
    w->view->ResetToPage(c.page);
    EXPECT_FALSE(w->view->IsRPagePresent());
    d->GetScope(got.first, got.second);
    EXPECT_EQ(got, c.range);
    r->GetScope(got.first, got.second);
    EXPECT_EQ(got, c.range);
    shared.searched.clear();
    d->SearchingCallBack();
    EXPECT_EQ(shared.searched, c.searched);
    shared.searched.clear();
    r->StartSearch();
    EXPECT_EQ(shared.searched, c.searched);
  }
}

TEST_F(FindDialogTest, PageFieldsTakeDigitsAndReturnRunsFind) {
  Open();
  CFindDialog* d = CFindDialog::GetFindDialog();
  d->Show();
  auto press = [](PPx::Control* field, guint keyval) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(field->GetSysView())));
    e->key.keyval = keyval;
    gboolean refused = FALSE;
    g_signal_emit_by_name(field->GetSysView(), "key-press-event", e, &refused);
    gdk_event_free(e);
    return refused != FALSE;
  };
  // What reaches the from field: digits and the editing keys only.
  d->GetRadio(3)->SetValue(1);
  d->GetFromField()->SetText("");
  gtk_widget_grab_focus(d->GetFromField()->GetSysView());
  for (guint key : {GDK_KEY_1, GDK_KEY_a, GDK_KEY_Z, GDK_KEY_minus, GDK_KEY_space, GDK_KEY_2,
                    GDK_KEY_3, GDK_KEY_9})
    press(d->GetFromField(), key);
  EXPECT_EQ(d->GetFromField()->GetText().GetUtf8(), "1239");
  // Return in the search field runs Find at once.
  d->GetRadio(1)->SetValue(1);
  d->GetSearchField()->SetText("word");
  press(d->GetSearchField(), GDK_KEY_Return);
  EXPECT_EQ(shared.searched.size(), 14u);
  EXPECT_EQ(d->GetResult()->GetCount(), 3);
}

TEST_F(FindDialogTest, GoToTurnsToTheHitAndTheCompanionStepsThroughTheRows) {
  Open();
  CFindDialog* d = FindAll();
  // Go To while the book is turning: it waits for the turn's end.
  w->view->FlipToPage(12, -1, false, false);
  d->GetList()->SetSelectedRow(3);
  d->GotoCallBack();
  EXPECT_FALSE(d->IsVisible());
  CFindSubDialogBase* companion = nullptr;
  ASSERT_TRUE(w->TurnUntil([&] {
    companion = CFindSubDialog::PeekFindSubDialog();
    return companion && companion->IsVisible() && companion->IsReturnEnabled();
  })) << "companion "
      << companion << " shown " << (companion && companion->IsVisible()) << " spread "
      << w->view->getLeftPageNo() << "," << w->view->getRightPageNo() << " images "
      << (w->view->GetFlipdoc()->GetPage(9)->getImage()
              ? int(w->view->GetFlipdoc()->GetPage(9)->getImage()->getLoadStatus())
              : -9)
      << " widget "
      << (w->view->GetFlipdoc()->GetPage(9)->getWidget()
              ? int(w->view->GetFlipdoc()->GetPage(9)->getWidget()->getLoadStatus())
              : -9);
  EXPECT_TRUE(Shows(9));
  EXPECT_FALSE(companion->IsNextEnabled());  // row 3 is the last

  // Next on the last row: still disabled, still on page 9.
  companion->FindNextCallBack();
  EXPECT_FALSE(companion->IsNextEnabled());
  EXPECT_TRUE(w->TurnUntil([&] { return companion->IsReturnEnabled(); }));

  // Previous to row 2 (page 4), then to row 1 on the same spread: no turn,
  // the companion stays and Previous goes off.
  companion->FindPrevCallBack();
  EXPECT_TRUE(companion->IsNextEnabled());
  // The companion hides while the book turns and comes back on page 4.
  ASSERT_TRUE(w->TurnUntil(
      [&] { return Shows(4) && companion->IsVisible() && companion->IsReturnEnabled(); }));
  companion->FindPrevCallBack();
  EXPECT_FALSE(companion->IsPrevEnabled());
  EXPECT_TRUE(companion->IsVisible());
  EXPECT_FALSE(w->view->IsFlipping());
  EXPECT_TRUE(w->TurnUntil([&] { return companion->IsReturnEnabled(); }));
  EXPECT_EQ(d->GetList()->GetSelectedRow(), 1);

  // Return: the dialog comes back and the companion goes.
  companion->ReturnCallBack();
  EXPECT_TRUE(d->IsVisible());
  EXPECT_TRUE(w->TurnUntil([&] { return !CFindSubDialog::PeekFindSubDialog(); }));
}

// The hits name the searched book's pages without holding them: closing
// its window, during the run or after it, drops the hits and the rows, and
// nothing reads a page that has gone.
TEST_F(FindDialogTest, ClosingTheBookDropsItsHits) {
  for (const bool duringRun : {false, true}) {
    SCOPED_TRACE(duringRun ? "closed during the run" : "closed after it");
    if (!w) SetUp();
    Open();
    // The window closes from the loop, as a click on its close box does.
    auto close = [this] {
      w.reset();
      app.view = nullptr;
      book->Release();
      book = nullptr;
    };
    // The turn the run gives the window after page 8 (whose search takes a
    // whole slice) closes it: the close goes before whatever else is ready
    // then, which on a loaded machine can fill every later turn of the run.
    shared.onSearch = [&](int page) {
      if (duringRun && page == 8) {
        lt::test::HoldForASlice();
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer f) -> gboolean {
              (*static_cast<decltype(close)*>(f))();
              return G_SOURCE_REMOVE;
            },
            &close, nullptr);
      }
    };
    CFindDialog* d = CFindDialog::GetFindDialog();
    d->Show();
    d->GetSearchField()->SetText("word");
    d->SearchingCallBack();
    if (!duringRun) {
      ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return d->GetList()->GetCount() == 3; }));
      d->GetList()->SetSelectedRow(2);
      close();
    }
    ASSERT_FALSE(w);
    EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
      return d->IsSearchCompleted() && d->GetResult()->GetCount() == 0 &&
             d->GetList()->GetCount() == 0;
    })) << d->GetResult()->GetCount()
        << " hits, " << d->GetList()->GetCount() << " rows";
    // What the reader may still do in the dialog goes nowhere.
    d->GetList()->SetSelectedRow(1);
    d->DoubleClick(1);
    d->GotoCallBack();
    d->SearchingCallBack();
    BookViewWindow::Turn(3);
    EXPECT_EQ(d->GetResult()->GetCount(), 0);
    EXPECT_EQ(CFindSubDialog::PeekFindSubDialog(), nullptr);
    shared.onSearch = nullptr;
  }
  // The dialog searches the next book as before.
  SetUp();
  Open();
  FindAll();
}

// Go To and the mark act on the book that was searched, even once another
// book window has come to the front: that book does not turn, and the mark
// is placed by the searched book's renderer.
TEST_F(FindDialogTest, GoToActsOnTheSearchedBookNotTheFrontOne) {
  Open();
  CFindDialog* d = FindAll();
  CPage* hit = w->view->GetFlipdoc()->GetPage(9);
  const Rect mark = CSearchItem::GetPageRec(hit);
  ASSERT_GT(mark.right - mark.left, 0);

  std::vector<SearchPageText> otherPages = lt::test::PlainSearchPages(14, {});
  lt::test::SearchLog otherLog;
  lt::test::SearchPageType otherType{&otherPages, &otherLog};
  auto other = std::make_unique<BookViewWindow>(nullptr, 500, 300);
  CCustomOpf* otherBook = otherType.MakeBook();
  other->Open(otherBook);
  other->view->ResetToPage(0);
  app.view = other->view;
  BookViewWindow::Turn(3);
  const Rect now = CSearchItem::GetPageRec(hit);
  EXPECT_EQ(std::make_tuple(now.top, now.left, now.bottom, now.right),
            std::make_tuple(mark.top, mark.left, mark.bottom, mark.right));

  d->GetList()->SetSelectedRow(3);
  d->GotoCallBack();
  CFindSubDialogBase* companion = nullptr;
  ASSERT_TRUE(w->TurnUntil([&] {
    companion = CFindSubDialog::PeekFindSubDialog();
    return companion && companion->IsVisible() && companion->IsReturnEnabled();
  }));
  EXPECT_TRUE(Shows(9));
  EXPECT_TRUE(w->view->getMouseClickEnabled());
  EXPECT_EQ(std::make_pair(other->view->getLeftPageNo(), other->view->getRightPageNo()),
            std::make_pair(-1, 0));
  EXPECT_TRUE(other->view->getMouseClickEnabled());

  app.view = w->view;
  other.reset();
  otherBook->Release();
}

// Another book opened in the searched window releases the pages the hits
// name and reads its contents anew: the hits go with those pages, a go-to
// under way gives the dialog and the book's clicks back, and a new search
// finds the hits on the new pages.
TEST_F(FindDialogTest, NewContentsDropTheHitsOfTheOldPages) {
  Open();
  CFindDialog* d = FindAll();
  lt::test::FakeProvider provider;
  auto reopen = [&] {
    book->CPL_ReleasingContents(&provider);
    book->CPL_NewContents(&provider);
  };
  for (const bool goingTo : {false, true}) {
    SCOPED_TRACE(goingTo ? "during a go-to" : "with the dialog up");
    if (goingTo) {
      d->GetList()->SetSelectedRow(3);
      d->GotoCallBack();
      ASSERT_FALSE(d->IsVisible());
    }
    reopen();
    EXPECT_TRUE(w->TurnUntil([&] {
      return d->GetResult()->GetCount() == 0 && d->GetList()->GetCount() == 0 && d->IsVisible();
    })) << d->GetResult()->GetCount()
        << " hits, " << d->GetList()->GetCount() << " rows";
    EXPECT_TRUE(w->view->getMouseClickEnabled());
    // Nothing left to go to.
    d->GetList()->SetSelectedRow(1);
    d->GotoCallBack();
    EXPECT_TRUE(d->IsVisible());

    d->SearchingCallBack();
    ASSERT_TRUE(w->TurnUntil([&] { return d->GetList()->GetCount() == 3; }));
    EXPECT_EQ(Column(d, 2), (std::vector<std::string>{"4", "", "9"}));
  }
}

TEST_F(FindDialogTest, OtherPageOfASpread) {
  Open(true);
  CFlipdoc* doc = w->view->GetFlipdoc();
  const int last = w->view->GetNumberOfPages() - 1;
  ASSERT_TRUE(doc->GetPage(7) && doc->GetPage(7)->IsCenterfold());
  struct Case {
    int page, other;  // -1: none
  } cases[] = {{3, 4}, {4, 3}, {0, -1}, {7, 7}, {last, last % 2 ? -1 : last - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    CPage* other = CFindDialogBase::GetAnotherPageOnScreen(doc->GetPage(c.page));
    EXPECT_EQ(other ? other->getPageNo() : -1, c.other);
  }
  EXPECT_EQ(CFindDialogBase::GetAnotherPageOnScreen(nullptr), nullptr);
}

// Each visible widget of a window with its rectangle in the window, and its
// visible parent's; the window itself is its own parent.
struct Placed {
  GtkWidget* widget;
  GtkWidget* parent;
  GdkRectangle box;
};

void Collect(GtkWidget* top, GtkWidget* widget, GtkWidget* parent, std::vector<Placed>& out) {
  if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget)) return;
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  out.push_back(
      {widget,
       parent,
       {x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)}});
  if (!GTK_IS_CONTAINER(widget)) return;
  struct Walk {
    GtkWidget *top, *parent;
    std::vector<Placed>* out;
  } walk{top, widget, &out};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* w = static_cast<Walk*>(data);
        Collect(w->top, child, w->parent, *w->out);
      },
      &walk);
}

bool Inside(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width &&
         a.y + a.height <= b.y + b.height;
}

std::string Name(GtkWidget* w) {
  const char* id = GTK_IS_BUILDABLE(w) ? gtk_buildable_get_name(GTK_BUILDABLE(w)) : nullptr;
  return std::string(G_OBJECT_TYPE_NAME(w)) + (id ? std::string(" ") + id : "");
}

// The find dialog at its natural size: no two widgets side by side overlap,
// each lies inside its parent, and the page range with its "to" lies inside
// the "Search in" box.
TEST_F(FindDialogTest, NoWidgetOverlapsAnotherOrLeavesItsFrame) {
  CFindDialog* d = CFindDialog::GetFindDialog();
  d->Show();
  GtkWidget* window = GTK_WIDGET(d->GetSysWindow());
  ASSERT_TRUE(w->TurnUntil([&] { return gtk_widget_get_mapped(window); }));
  w->TurnUntil([] { return false; }, std::chrono::milliseconds(200));  // sizes settle
  std::vector<Placed> placed;
  Collect(window, window, window, placed);
  ASSERT_GT(placed.size(), 20u);
  std::map<GtkWidget*, GdkRectangle> boxes;
  for (const Placed& p : placed) boxes[p.widget] = p.box;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& a = placed[i];
    if (a.widget != window) {
      EXPECT_TRUE(Inside(a.box, boxes[a.parent])) << Name(a.widget) << " leaves " << Name(a.parent);
    }
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Placed& b = placed[j];
      if (a.parent != b.parent || a.widget == window) continue;
      EXPECT_FALSE(gdk_rectangle_intersect(&a.box, &b.box, nullptr))
          << Name(a.widget) << " overlaps " << Name(b.widget);
    }
  }
  const GdkRectangle scope = boxes[d->FindControl("TextGroupBox1")->GetSysView()];
  for (const char* id : {"EditUnicodeText2", "StaticText2", "EditUnicodeText1", "RadioButton3"})
    EXPECT_TRUE(Inside(boxes[d->FindControl(id)->GetSysView()], scope)) << id;
}

TEST_F(FindDialogTest, MessagesAndCancel) {
  pages = lt::test::PlainSearchPages(4, {1});
  pages[2].answer = true;  // "PDF search unavailable"
  book = type.MakeBook();
  w->Open(book);
  w->Turn(3);
  FindResultDialog* r = FindResultDialog::GetFindDialog();
  r->SetAllPage(true);
  r->SetSearchStr("word");
  r->StartSearch();
  EXPECT_TRUE(w->TurnUntil([&] { return !r->GetMessageLine()->GetText().IsEmpty(); }));
  r->DisplayMessage("one\\ntwo\\nthree");
  EXPECT_EQ(r->GetMessageLine()->GetText().GetUtf8(), "onetwo\\nthree");
  // Cancel: once the run has ended the dialog goes and the menus unlock.
  r->CancelCallBack();
  EXPECT_TRUE(w->TurnUntil([&] { return !FindResultDialog::PeekFindDialog(); }));
}

// A hit marked in a text box, then the reader turns the book by hand: the
// marked page has left the screen, and neither marking the hit again nor
// clearing the mark (Cancel, a new Find, Go To) paints that page over the
// spread now shown.
TEST_F(FindDialogTest, MarksGoOnlyOnPagesStillShown) {
  FlpInitialization();
  const std::string folder = lt::test::MakeTempDir("findmark");
  std::ofstream(folder + "/box.flp")
      << "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n"
         "<DIV BACKGROUND-COLOR=\"#FFFF00\" STYLE=\"LEFT: 60; TOP: 100; WIDTH: 480; HEIGHT: "
         "200\">\n<RTF>{\\rtf1\\fs72 find the cat}</RTF>\n</DIV>\n";
  // Page 0, the cover, holds the text box; pages 1 to 3 are plain colours.
  lt::test::ImageBook& pictures = w->books.emplace_back(folder, "mark", 4);
  pictures.provider.items[0] = {"i0", "box.flp", "application/x-flp"};
  w->Open(pictures.book);
  CFlipGL* gl = w->view->getFlipGL();
  ASSERT_NE(gl, nullptr);
  auto pixels = [&] {
    std::vector<std::uint32_t> out;
    CImage* buffer = gl->getBackBuffer(0);
    Rect b{};
    if (buffer) buffer->GetBounds(b);
    for (int y = 0; y < b.bottom; ++y)
      for (int x = 0; x < b.right; ++x)
        out.push_back(reinterpret_cast<const std::uint32_t*>(buffer->ScanLine(y))[x] & 0xFFFFFF);
    return out;
  };
  auto yellow = [&] {
    const std::vector<std::uint32_t> all = pixels();
    return std::count(all.begin(), all.end(), 0xFFFF00u);
  };
  auto turnTo = [&](int page) {
    w->view->FlipToPage(page, -1, false, false);
    return w->TurnUntil([&] { return Shows(page) && !w->view->IsFlipping(); }) && w->Settle();
  };

  struct Case {
    const char* clear;
    std::function<void(CFindDialog*)> act;
  } cases[] = {
      {"Cancel",
       [](CFindDialog* d) {
         d->CancelCallBack();
         EXPECT_TRUE(BookViewWindow::TurnUntil([] { return !CFindDialog::PeekFindDialog(); }));
       }},
      {"a new Find", [](CFindDialog* d) { d->SearchingCallBack(); }},
      {"Go To", [](CFindDialog* d) { d->GotoCallBack(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clear);
    ASSERT_TRUE(turnTo(0));
    ASSERT_TRUE(w->TurnUntil([&] { return yellow() > 0; })) << "the box never showed";
    const auto clean = yellow();
    CFindDialog* d = CFindDialog::GetFindDialog();
    d->Show();
    d->GetSearchField()->SetText("cat");
    d->SearchingCallBack();
    ASSERT_TRUE(w->TurnUntil([&] { return d->GetList()->GetCount() == 1; }));
    d->GetList()->SetSelectedRow(1);
    d->GotoCallBack();
    ASSERT_TRUE(w->TurnUntil([&] {
      CFindSubDialogBase* companion = CFindSubDialog::PeekFindSubDialog();
      return companion && companion->IsReturnEnabled();
    }));
    ASSERT_LT(yellow(), clean) << "the hit was not marked";

    // Pages 1 and 2 come up, page 2 where the cover stood.
    ASSERT_TRUE(turnTo(2));
    ASSERT_TRUE(w->TurnUntil([&] {
      const std::vector<std::uint32_t> all = pixels();
      return std::count(all.begin(), all.end(), lt::test::ImageBookColour(1)) > 0 &&
             std::count(all.begin(), all.end(), lt::test::ImageBookColour(2)) > 0;
    })) << "pages 1 and 2 never showed";
    const std::vector<std::uint32_t> shown = pixels();
    ASSERT_EQ(std::count(shown.begin(), shown.end(), 0xFFFF00u), 0);
    d->Highlight();
    EXPECT_TRUE(pixels() == shown) << "the mark was painted over page 2";
    c.act(d);
    EXPECT_TRUE(pixels() == shown) << "the cover was painted over page 2";
    CFindSubDialog::ResetDialog();
    CFindDialog::ResetDialog();
  }
}

}  // namespace
