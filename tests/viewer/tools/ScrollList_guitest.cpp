// The result list in a test window: column widths, rows growing to the lines
// their texts need and the pieces shown per line, the scroll keys and their
// limits, clicks and double clicks by event time, the focus part, and the
// row colours on screen.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "viewer/tools/ScrollList.h"

namespace {

using lt::test::BookViewWindow;

// Every character is 12 wide.
class FixedMeasurer : public ITextMeasurer {
 public:
  CGRect MeasureInk(const std::u16string&, int, int length, float) override {
    return CGRectMake(0, -10, 12.0 * length, 12);
  }
};

class RecordingListener : public CScrollListListener {
 public:
  void DoubleClick(unsigned long row) override { heard.push_back("double " + std::to_string(row)); }
  void MouseClick(unsigned long row) override { heard.push_back("click " + std::to_string(row)); }
  std::vector<std::string> heard;
};

class ScrollListTest : public testing::Test {
 protected:
  void TearDown() override {
    list.reset();
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    BookViewWindow::Turn(3);
  }
  // A shown window holding a list of the given size and columns.
  void Make(int width, int height, int columns, bool fixedMeasurer = true) {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    list =
        std::make_unique<CScrollList>(fixed, CGRectMake(0, 0, width, height), columns, &listener,
                                      fixedMeasurer ? std::make_unique<FixedMeasurer>() : nullptr);
    gtk_widget_show_all(GTK_WIDGET(window));
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
      return gtk_widget_get_allocated_height(list->GetListView()) == height &&
             gtk_widget_get_mapped(list->GetListView());
    }));
  }
  // n rows with text in column 1.
  void Fill(int n, const char* text = "row") {
    list->AddRow(n);
    for (int r = 1; r <= n; ++r) list->SetData(r, 1, text, -1, -1);
    list->Update();
  }
  // Sends the view a key press of keyval.
  void Key(guint keyval) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(list->GetListView())));
    e->key.keyval = keyval;
    gtk_widget_event(list->GetListView(), e);
    gdk_event_free(e);
  }
  // A left click at view point y at time ms.
  void Click(double y, guint32 ms) {
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* e = gdk_event_new(type);
      e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(list->GetListView())));
      e->button.button = 1;
      e->button.x = 20;
      e->button.y = y;
      e->button.time = ms;
      gtk_widget_event(list->GetListView(), e);
      gdk_event_free(e);
    }
  }

  GtkWindow* window = nullptr;
  GtkWidget* fixed = nullptr;
  RecordingListener listener;
  std::unique_ptr<CScrollList> list;
};

TEST_F(ScrollListTest, ColumnsAndWidths) {
  Make(500, 100, 25);
  EXPECT_EQ(list->GetColumnCount(), 20);
  list.reset();
  gtk_widget_destroy(GTK_WIDGET(window));
  window = nullptr;

  Make(426, 100, 3);
  EXPECT_EQ(list->GetColumnWidth(1), 142);
  EXPECT_EQ(list->GetColumnWidth(2), 142);
  EXPECT_EQ(list->GetColumnWidth(3), 127);  // room for the scroll bar
  EXPECT_FLOAT_EQ(list->GetActualColumnWidth(3), 117);
  EXPECT_EQ(list->GetColumnWidth(0), -1);
  EXPECT_EQ(list->GetColumnWidth(4), -1);
  EXPECT_FALSE(list->SetColumnWidth(4, 10));
  EXPECT_FALSE(list->SetColumnWidth(1, 427));
  EXPECT_FALSE(list->SetColumnWidth(1, -1));
  EXPECT_TRUE(list->SetColumnWidth(1, 8));
  EXPECT_FLOAT_EQ(list->GetActualColumnWidth(1), -1.0f);
  EXPECT_EQ(list->GetColumnAlignment(2), kAlignCenter);
  EXPECT_TRUE(list->SetColumnAlignment(2, kAlignRight));
  EXPECT_EQ(list->GetColumnAlignment(2), kAlignRight);
  EXPECT_FALSE(list->SetColumnAlignment(4, kAlignLeft));
  EXPECT_EQ(list->GetColumnAlignment(4), kAlignCenter);
}

TEST_F(ScrollListTest, RowsGrowToTheLinesTheirTextsNeedAndShowOnePiecePerLine) {
  Make(426, 180, 3);  // column 1: 142 wide, 132 for text, 11 characters
  EXPECT_FALSE(list->AddRow(0));
  ASSERT_TRUE(list->AddRow(4));
  const std::string twice(22, 'x');
  std::string five;
  for (char c = 'a'; c < 'a' + 5; ++c) five += std::string(11, c);
  EXPECT_TRUE(list->SetData(1, 1, twice.c_str(), -1, -1));
  EXPECT_TRUE(list->SetData(2, 1, five.c_str(), 9, 13));
  EXPECT_TRUE(list->SetData(3, 2, "short", 0, 1));
  EXPECT_EQ(list->GetLinesOfRow(1), 2);
  EXPECT_EQ(list->GetLinesOfRow(2), 3);  // five lines' worth, at most three
  EXPECT_EQ(list->GetLinesOfRow(3), 1);
  EXPECT_EQ(list->GetLinesOfRow(4), 0);  // empty rows take no line
  EXPECT_TRUE(list->SetData(2, 1, "x", -1, -1));
  EXPECT_EQ(list->GetLinesOfRow(2), 3);  // never shrinks
  EXPECT_TRUE(list->SetData(2, 1, five.c_str(), 9, 13));
  list->Update();
  EXPECT_EQ(list->GetMaximum(), 6);
  EXPECT_EQ(list->GetMinimum(), 1);

  EXPECT_EQ(list->GetLineCount(2), 5);
  EXPECT_EQ(list->GetLineCount(99), 6);
  EXPECT_EQ(list->GetLineCount(0), 0);
  EXPECT_EQ(list->GetRowFromLine(0), -1);
  EXPECT_EQ(list->GetRowFromLine(3), 2);
  EXPECT_EQ(list->GetRowFromLine(4, 3), 2);  // a hint past the line
  EXPECT_EQ(list->GetRowFromLine(99), 4);
  int first = 0, last = 0;
  EXPECT_TRUE(list->GetLine(4, first, last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 5);
  EXPECT_FALSE(list->GetLine(7, first, last));
  EXPECT_EQ(first, -1);

  // Row 2's lines 3, 4, 5 show the first three pieces, the mark 9..13 cut
  // to each; the fourth and fifth pieces are never shown.
  struct Case {
    int line;
    std::string piece;
    int start, end;
  };
  const Case cases[] = {{3, std::string(11, 'a'), 9, 10},
                        {4, std::string(11, 'b'), 0, 2},
                        {5, std::string(11, 'c'), 0, -1},
                        {6, "", -1, -1}};  // row 3 has nothing in column 1
  int hint = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CFAString piece;
    int s = 0, e = 0;
    list->GetLineData(c.line, 1, hint, piece, s, e);
    EXPECT_EQ(piece.GetUtf8(), c.piece);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
  CFAString piece;
  int s = 0, e = 0;
  list->GetLineData(6, 2, hint, piece, s, e);
  EXPECT_EQ(piece.GetUtf8(), "short");
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 1);

  EXPECT_EQ(list->GetData(2, 1).GetUtf8(), five);
  EXPECT_EQ(list->GetData(9, 1).GetUtf8(), "");
  EXPECT_FALSE(list->SetData(9, 1, "x", -1, -1));
  EXPECT_FALSE(list->SetData(1, 4, "x", -1, -1));
  EXPECT_TRUE(list->GetHighlightIndex(3, 2, s, e));
  EXPECT_EQ(s, 0);
  EXPECT_FALSE(list->GetHighlightIndex(3, 0, s, e));
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, -1);

  list->SetMaxLinePerEntry(5);
  list->AddRow(1);
  list->SetData(5, 1, five.c_str(), -1, -1);
  EXPECT_EQ(list->GetLinesOfRow(5), 5);

  list->SetSelectedRow(2);
  EXPECT_EQ(list->GetValue(), 3);
  EXPECT_EQ(list->GetSelectedRow(), 2);
  list->SetSelectedRow(99);  // ignored
  EXPECT_EQ(list->GetSelectedRow(), 2);
  list->ClearList();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetMaximum(), 0);
  EXPECT_EQ(list->GetMinimum(), 0);
  EXPECT_EQ(list->GetSelectedRow(), -1);
  EXPECT_EQ(list->GetLineCount(5), 0);
}

TEST_F(ScrollListTest, KeysScrollWithinTheLimits) {
  Make(300, 180, 1);
  Fill(20);  // 360 points of lines in a 180-point view
  struct Step {
    guint key;
    double y;
  };
  const Step steps[] = {{GDK_KEY_End, 180},    {GDK_KEY_Home, 0},  {GDK_KEY_c, 180},
                        {GDK_KEY_a, 0},        {GDK_KEY_Down, 18}, {GDK_KEY_Page_Down, 180},
                        {GDK_KEY_Page_Up, 18}, {GDK_KEY_Up, 0},    {GDK_KEY_Up, 0},
                        {GDK_KEY_b, 180}};
  for (const Step& s : steps) {
    SCOPED_TRACE(gdk_keyval_name(s.key));
    Key(s.key);
    EXPECT_DOUBLE_EQ(list->GetScrollY(), s.y);
  }
  EXPECT_FALSE(list->KeyScroll('A'));
  EXPECT_FALSE(list->KeyScroll(27));
  // The keys scroll; they never move the selection.
  EXPECT_EQ(list->GetSelectedRow(), -1);
  // Fewer lines than the view: every key stays at 0.
  list->ClearList();
  Fill(5);
  Key(GDK_KEY_End);
  EXPECT_DOUBLE_EQ(list->GetScrollY(), 0);
}

TEST_F(ScrollListTest, ClicksAndDoubleClicksByTime) {
  Make(300, 180, 1);
  Fill(6);
  Click(18 * 2 + 5, 1000);  // row 3
  Click(18 * 2 + 5, 1200);  // 0.2 s later: a double click
  Click(18 * 2 + 5, 3000);
  Click(18 * 2 + 5, 3400);  // 0.4 s later: another click
  Click(18 * 4 + 5, 3500);  // another row at once: a click
  EXPECT_EQ(listener.heard,
            (std::vector<std::string>{"click 3", "double 3", "click 3", "click 3", "click 5"}));
  EXPECT_EQ(list->GetSelectedRow(), 5);
  // Below the last line: part 0; the click is the last row's, and the
  // selection stays.
  listener.heard.clear();
  Click(18 * 8, 5000);
  Click(18 * 8, 5100);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"click 6", "double 6"}));
  EXPECT_EQ(list->GetSelectedRow(), 5);
  int line = 0;
  EXPECT_EQ(list->FindPart(18 * 8, &line), 0);
  EXPECT_EQ(list->FindPart(18 * 5 + 1, &line), CScrollList::kLinePart);
  EXPECT_EQ(line, 6);
  // Scrolled by 9 points the lines move up by as much.
  list->ScrollToThere(9);
  EXPECT_DOUBLE_EQ(list->GetScrollY(), 0);  // 6 lines fit: nothing to scroll

  // An empty list reports no click at all.
  list->ClearList();
  listener.heard.clear();
  Click(5, 6000);
  EXPECT_TRUE(listener.heard.empty());
}

TEST_F(ScrollListTest, OutlivesItsWindowAndFreesItsViewsAfterwards) {
  Make(300, 180, 1);
  Fill(3);
  // A dialog may close its window before it deletes its list: the list keeps
  // its views alive until it goes itself, and then lets them go. The flag is
  // set when the view is freed (a weak pointer would go at its destroy).
  bool freed = false;
  g_object_set_data_full(G_OBJECT(list->GetListView()), "freed", &freed,
                         [](gpointer flag) { *static_cast<bool*>(flag) = true; });
  gtk_widget_destroy(GTK_WIDGET(window));
  window = nullptr;
  ASSERT_FALSE(freed);
  list->ClearList();
  Fill(2);
  EXPECT_TRUE(list->KeyScroll(4));
  list.reset();
  EXPECT_TRUE(freed);
}

TEST_F(ScrollListTest, FocusPartClearsOrToggles) {
  Make(300, 180, 1);
  EXPECT_EQ(list->SetFocusPart(1), 1);
  EXPECT_EQ(list->SetFocusPart(3), 0);
  EXPECT_EQ(list->SetFocusPart(1), 1);
  EXPECT_EQ(list->SetFocusPart(0), 0);
  EXPECT_EQ(list->SetFocusPart(0), 0);
}

std::uint32_t PixelAt(GdkPixbuf* p, int x, int y) {
  const guchar* px =
      gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
  return (std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2];
}

TEST_F(ScrollListTest, RowsAreDrawnGreenBlueRedGreenWithTheSelectionAndSeparators) {
  Make(300, 180, 2, false);
  list->AddRow(5);
  for (int r = 1; r <= 5; ++r) list->SetData(r, 1, ("hit " + std::to_string(r)).c_str(), 0, 2);
  list->SetData(1, 2, "context", 0, 2);
  list->Update();
  list->SetSelectedRow(5);
  BookViewWindow::Turn(5);
  const std::string path = lt::test::MakeTempDir("scrolllist") + "/list.png";
  ASSERT_TRUE(lt::test::Screenshot(window, path));
  GdkPixbuf* shot = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(shot, nullptr);
  // Left edge of each line, clear of the centred text.
  const std::uint32_t expected[] = {0xE0FFE0, 0xE0E0FF, 0xFFE0E0, 0xE0FFE0, 0x8181FF};
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r + 1);
    EXPECT_TRUE(lt::test::NearColour(PixelAt(shot, 3, r * 18 + 9), expected[r], 2));
  }
  EXPECT_TRUE(lt::test::NearColour(PixelAt(shot, 3, 18 * 6), 0xFFFFFF, 2));    // below the rows
  EXPECT_TRUE(lt::test::NearColour(PixelAt(shot, 149, 18 * 7), 0xCCCCCC, 2));  // the separator
  // Some text ink in row 1's first column, marked ink (blue) among it.
  bool blue = false, grey = false;
  for (int x = 0; x < 150; ++x)
    for (int y = 0; y < 18; ++y) {
      const std::uint32_t c = PixelAt(shot, x, y);
      const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      blue |= b > 150 && r < 120 && g < 120;
      grey |= r < 140 && g < 140 && b < 140 && std::abs(r - b) < 30;
    }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(grey);
  g_object_unref(shot);
}

}  // namespace
