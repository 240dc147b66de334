// Layout of the generated pages as plain arithmetic: contents rows and page
// counts, the index's order, headings and columns, the strict hit test, and
// cutting text to a measured width.
#include "viewer/pagetypes/idx/IdxLayout.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lt::idx;

TEST(TocLayout, RowsAndPageCounts) {
  const TocGeometry g = MakeTocGeometry(400, 600, 17);
  EXPECT_EQ(g.rowPitch, 25);
  EXPECT_EQ(g.rowsPerPage, 24);
  EXPECT_EQ(g.firstPageRows, 22);
  EXPECT_EQ(g.entryWidth, 392);
  const struct {
    int entries, pages;
  } cases[] = {{0, 1}, {1, 1}, {22, 1}, {23, 2}, {46, 2}, {47, 3}, {70, 3}, {71, 4}};
  for (const auto& c : cases) EXPECT_EQ(TocPageCount(g, c.entries), c.pages) << c.entries;
}

TEST(TocLayout, PagesTooLowForARowStillHaveTheTitlePage) {
  // Lower than one row pitch: no rows at all, one page, no division by zero.
  const TocGeometry tiny = MakeTocGeometry(400, 20, 17);
  EXPECT_EQ(tiny.rowsPerPage, 0);
  for (int n : {0, 1, 1000}) EXPECT_EQ(TocPageCount(tiny, n), 1) << n;
  int first = 0, last = 0;
  TocPageRange(tiny, 5, 1, first, last);
  EXPECT_GT(first, last);
  // One row a page, the first holding exactly one: never fewer than 1 page.
  const TocGeometry one = MakeTocGeometry(400, 46 + 25, 17);
  EXPECT_EQ(one.rowsPerPage, 2);
  EXPECT_EQ(one.firstPageRows, 1);
  EXPECT_EQ(TocPageCount(one, 0), 1);
}

TEST(TocLayout, LinesOfEachPage) {
  const TocGeometry g = MakeTocGeometry(400, 600, 17);
  int first = 0, last = 0;
  TocPageRange(g, 50, 0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 21);
  TocPageRange(g, 50, 1, first, last);
  EXPECT_EQ(first, 22);
  EXPECT_EQ(last, 45);
  TocPageRange(g, 50, 2, first, last);
  EXPECT_EQ(first, 46);
  EXPECT_EQ(last, 49);  // cut at the last entry
  // The first page's rows start below the title band, the others at 0.
  const CGRect a = TocLineRect(g, 0, 0), b = TocLineRect(g, 0, 3), c = TocLineRect(g, 1, 23);
  EXPECT_EQ(a.origin.y, 46);
  EXPECT_EQ(b.origin.y, 46 + 75);
  EXPECT_EQ(c.origin.y, 25);
  EXPECT_EQ(a.size.width, 392);
  EXPECT_EQ(a.size.height, 25);

  // A page too short for the title band and a row: the entries begin on
  // the second page.
  const TocGeometry shortPage = MakeTocGeometry(400, 60, 17);
  EXPECT_EQ(shortPage.firstPageRows, 0);
  TocPageRange(shortPage, 3, 0, first, last);
  EXPECT_GT(first, last);
  TocPageRange(shortPage, 3, 1, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(TocPageCount(shortPage, 3), 3);
}

// Each unit's upper case is the character table's, unit by unit: ASCII and
// Latin-1 letters change, other units keep their value, and surrogate
// halves stay as they are.
TEST(IndexSort, UpperCaseIsTheTablesPerUnit) {
  for (char16_t c = 0; c < 0x250; ++c)
    EXPECT_EQ(UpperUnit(c), char16_t(g_unichar_toupper(c))) << int(c);
  EXPECT_EQ(UpperName(u"a\u00e9Z_7\xD83D\xDE00"), u"A\u00c9Z_7\xD83D\xDE00");
}

// The order a bubble sort of adjacent pairs gives, as the index has always
// sorted: pairs with a non-page entry are kept, an empty name sinks below a
// non-empty one, others swap when the first's upper-case form is greater.
std::vector<int> BubbleOrder(const std::vector<IndexEntry>& entries) {
  std::vector<int> order;
  for (int i = 0; i < int(entries.size()); ++i) order.push_back(i);
  for (int n = int(order.size()) - 1; n >= 0; --n)
    for (int j = 1; j <= n; ++j) {
      const IndexEntry &a = entries[size_t(order[size_t(j - 1)])],
                       &b = entries[size_t(order[size_t(j)])];
      if (!a.isPage || !b.isPage) continue;
      bool swap = false;
      if (a.name.empty() || b.name.empty())
        swap = a.name.empty() && !b.name.empty();
      else
        swap = UpperName(a.name) > UpperName(b.name);
      if (swap) std::swap(order[size_t(j - 1)], order[size_t(j)]);
    }
  return order;
}

TEST(IndexSort, MatchesTheAdjacentSwapOrder) {
  const std::vector<std::vector<IndexEntry>> tables = {
      {{true, u"b"}, {true, u"A"}, {true, u"a2"}},
      // Names equal but for case keep their order.
      {{true, u"abc"}, {true, u"ABC"}, {true, u"Abc"}, {true, u"a"}},
      // Empty names sink, among themselves in order.
      {{true, u""}, {true, u"z"}, {true, u""}, {true, u"m"}},
      // A non-page entry is a barrier nothing crosses.
      {{true, u"z"}, {true, u"y"}, {false, u""}, {true, u"b"}, {true, u"a"}, {false, u"q"}},
      // Digits, punctuation, non-Latin letters and literal unit order.
      {{true, u"\u00e9t\u00e9"},
       {true, u"Zoo"},
       {true, u"7up"},
       {true, u"_x"},
       {true, u"\u65e5\u672c"},
       {true, u"e"},
       {true, u"\u00c9T\u00c9"}},
      {},
  };
  for (size_t t = 0; t < tables.size(); ++t)
    EXPECT_EQ(IndexSortOrder(tables[t]), BubbleOrder(tables[t])) << "table " << t;
  // And on a larger pseudo-random table.
  std::vector<IndexEntry> many;
  unsigned seed = 7;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    IndexEntry e{(seed >> 8) % 17 != 0, {}};
    const int len = int((seed >> 12) % 4);
    for (int k = 0; k < len; ++k) e.name += char16_t(u"aAbBcC1_"[(seed >> (14 + 3 * k)) % 8]);
    many.push_back(e);
  }
  EXPECT_EQ(IndexSortOrder(many), BubbleOrder(many));
}

std::vector<IndexEntry> Pages(std::vector<std::u16string> names) {
  std::vector<IndexEntry> out;
  for (auto& n : names) out.push_back({true, n});
  return out;
}

TEST(IndexLayout, HeadingsAndLinesOfOnePage) {
  const auto entries = Pages({u"A", u"a2", u"b"});  // sorted already
  const IndexLayout l = LayoutIndex(entries, 15, 600);
  ASSERT_EQ(l.records.size(), 5u);
  const struct {
    int entry;
    char16_t letter;
    int top;
  } want[] = {{-1, u'A', 69}, {0, u'A', 108}, {1, u'A', 135}, {-1, u'B', 174}, {2, u'B', 213}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(l.records[i].entry, want[i].entry) << i;
    EXPECT_EQ(l.records[i].letter, want[i].letter) << i;
    EXPECT_EQ(l.records[i].top, want[i].top) << i;
    EXPECT_EQ(l.records[i].column, 0);
    EXPECT_EQ(l.records[i].page, 0);
  }
  EXPECT_EQ(l.pageCount, 1);
  // Digits and punctuation head their own groups; empty and non-page
  // entries are left out.
  std::vector<IndexEntry> odd = Pages({u"7up", u"", u"_x"});
  odd.push_back({false, u"zzz"});
  const IndexLayout o = LayoutIndex(odd, 15, 600);
  ASSERT_EQ(o.records.size(), 4u);
  EXPECT_EQ(o.records[0].letter, u'7');
  EXPECT_EQ(o.records[2].letter, u'_');
  EXPECT_EQ(LayoutIndex({}, 15, 600).pageCount, 1);
}

TEST(IndexLayout, ColumnsAndPages) {
  // R = 15, H = 200: a line fits while y <= 173.
  // Nine "a" lines: heading 69, lines 108, 135, 162, then 189 > 173: the
  // right column of page 0 at R + 54 = 69, with no heading repeated.
  std::vector<std::u16string> names(9, u"a");
  names.push_back(u"b");
  const IndexLayout l = LayoutIndex(Pages(names), 15, 200);
  ASSERT_GE(l.records.size(), 5u);
  EXPECT_EQ(l.records[4].top, 69);
  EXPECT_EQ(l.records[4].column, 1);
  EXPECT_EQ(l.records[4].entry, 3);
  int headings = 0;
  for (const auto& r : l.records) headings += r.entry < 0;
  EXPECT_EQ(headings, 2);
  // Column 1: 69, 96, 123, 150 (entries 3-6), 177 > 173: column counter 2,
  // the left column of page 1 from y = 12 (entries 7, 8 at 12, 39).
  const IndexRecord& seventh = l.records[8];
  EXPECT_EQ(seventh.entry, 7);
  EXPECT_EQ(seventh.top, 12);
  EXPECT_EQ(seventh.column, 0);
  EXPECT_EQ(seventh.page, 1);
  // "b": heading at 39 + 39 = 78, line 117; still column 2: two pages.
  const IndexRecord& bHeading = l.records[10];
  EXPECT_EQ(bHeading.entry, -1);
  EXPECT_EQ(bHeading.top, 78);
  EXPECT_EQ(l.records[11].top, 117);
  EXPECT_EQ(l.pageCount, 2);

  // A new letter whose line does not fit moves with its heading: 3 "a"
  // lines fill column 0 (108, 135, 162); "b" heading would be at 201.
  const IndexLayout m = LayoutIndex(Pages({u"a", u"a", u"a", u"b"}), 15, 200);
  ASSERT_EQ(m.records.size(), 6u);
  EXPECT_EQ(m.records[4].entry, -1);
  EXPECT_EQ(m.records[4].top, 69);
  EXPECT_EQ(m.records[4].column, 1);
  EXPECT_EQ(m.records[5].top, 108);
  EXPECT_EQ(m.records[5].column, 1);
}

TEST(IndexLayout, TenThousandBadNamesLayOutQuickly) {
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 10000; ++i) {
    std::u16string name(size_t(i % 50), char16_t(1 + i % 31));  // control characters
    if (i % 97 == 0) name = std::u16string(5000, u'w');
    entries.push_back({i % 13 != 0, name});
  }
  const std::vector<int> order = IndexSortOrder(entries);
  ASSERT_EQ(order.size(), entries.size());
  std::vector<IndexEntry> sorted;
  for (int i : order) sorted.push_back(entries[size_t(i)]);
  const IndexLayout l = LayoutIndex(sorted, 15, 600);
  EXPECT_GT(l.pageCount, 1);
  // Even a page too low for any line lays out, a column per line.
  EXPECT_GT(LayoutIndex(sorted, 15, 10).pageCount, 1000);
}

TEST(HitTest, EdgesAreOutside) {
  const CGRect f = CGRectMake(10, 20, 100, 25);
  const struct {
    double x, y;
    bool in;
  } cases[] = {{11, 21, true},   {109.9, 44.9, true}, {10, 30, false}, {50, 20, false},
               {110, 30, false}, {50, 45, false},     {9, 30, false},  {50, 46, false}};
  for (const auto& c : cases)
    EXPECT_EQ(StrictlyInside(f, CGPoint{c.x, c.y}), c.in) << c.x << "," << c.y;
}

TEST(TitleSpan, CentredAndClamped) {
  int l = 0, r = 0;
  TitleSpan(300, 100, l, r);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(r, 200);
  TitleSpan(80, 100, l, r);  // wider than the page
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 80);
}

TEST(CutToWidth, LongestPrefixThatFits) {
  // Every unit 7 pixels wide.
  int calls = 0;
  auto measure = [&calls](std::u16string_view t) {
    ++calls;
    return int(t.size()) * 7;
  };
  EXPECT_EQ(CutToWidth(u"abcdef", 42, measure), u"abcdef");
  EXPECT_EQ(CutToWidth(u"abcdef", 41, measure), u"abcde");
  EXPECT_EQ(CutToWidth(u"abcdef", 6, measure), u"");
  EXPECT_EQ(CutToWidth(u"abcdef", -5, measure), u"");
  // A 648-dot leader is cut by measured width.
  const std::u16string dots(648, u'.');
  EXPECT_EQ(CutToWidth(dots, 700, measure).size(), 100u);
  // A surrogate pair is never split.
  EXPECT_EQ(CutToWidth(u"a\U0001F600b", 14, measure), u"a");
  // A very long text costs a few measurements, not one per unit.
  calls = 0;
  const std::u16string huge(1'000'000, u'x');
  EXPECT_EQ(CutToWidth(huge, 350, measure).size(), 50u);
  EXPECT_LT(calls, 40);
}

}  // namespace
