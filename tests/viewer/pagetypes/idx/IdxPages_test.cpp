// The contents and index page types on their own, without a display: their
// registration, page counts and re-layout on a new page size, the lines and
// headings each page's widget builds, and what the lines draw (names, dot
// leader, the entry's first book page, headings, highlight frame, printing),
// read back from the page picture against text drawn directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Port.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/MultiPageContent.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/PageItem.h"
#include "viewer/pagetypes/idx/Toc.h"
#include "viewer/pagetypes/idx/TocContent.h"
#include "viewer/pagetypes/idx/pfIndex.h"
#include "viewer/pagetypes/idx/pfToc.h"
#include "viewer/pagetypes/idx/wIndex.h"
#include "viewer/pagetypes/idx/wToc.h"

namespace {

// Test strings are plain char literals, and each goes through UTF-8 decoding to become the string
// type the viewer takes.
PPx::CFString S(const char* s) { return PPx::CFString::FromUtf8(s); }

// A generated content with page contents as entries; releases all at the end.
template <typename Content, typename Factory>
struct Book {
  // Declared before the content, which is handed this factory's address. Members are destroyed
  // after the destructor body, so the factory is still there when the content is released.
  Factory factory;
  Content* content;
  std::vector<IContent*> entries;
  Book() {
    content = static_cast<Content*>(
        factory.CreateContent(S("gen"), S("/books/B/"), S("list.gen"), S("x"), S(""), &factory));
  }
  IContent* Add(const std::string& url, int firstPage) {
    auto* e = new CContentUrl(S(""), S("/books/B/"), S(url.c_str()), S("application/x-flp"), S(""),
                              nullptr);
    // The auxiliary number is what a contents or index line prints after the name, so the tests
    // choose it freely, apart from the entry's position in the list.
    e->SetAuxData(firstPage);
    // Held as an IContent* before it is stored, so the vector, the content's list and the returned
    // value carry the same pointer that the tests later compare.
    IContent* entry = e;
    entries.push_back(entry);
    content->getContentList()->AddTail(entry);
    return entry;
  }
  ~Book() {
    // The content goes first, while the entries its list points to are still alive. The entries'
    // own references are dropped after that.
    content->_Release();
    for (IContent* e : entries) e->_Release();
  }
};
using TocBook = Book<CTocContent, CpfToc>;
using IndexBook = Book<CIndexContent, CpfIndex>;

// A white picture and its pixels.
struct Picture {
  CImage image;
  Picture(int w, int h) : image(short(w), short(h), 32) {}
  // Cairo may hold drawing back, so the surface is flushed before its memory is read. The stride
  // is in bytes, hence the row is found on the byte pointer and only then read as 32-bit pixels.
  // The mask drops the top byte and leaves 0xRRGGBB. The caller must keep x and y inside the
  // picture, as there is no range check.
  std::uint32_t At(int x, int y) {
    cairo_surface_t* s = image.GetMacGWorld()->surface;
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Pixels of (x, y, w, h) that are not white.
  int Ink(int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += At(i, j) != 0xFFFFFF;
    return n;
  }
  // Counts exact matches only, so a pixel blended at a glyph's edge does not count as the colour.
  int Count(std::uint32_t rgb, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += At(i, j) == rgb;
    return n;
  }
  // Draws text at size (bold) in rect of this picture.
  void Text(const PPx::CFString& text, CGRect rect, bool centre, short size = 12,
            bool bold = false) {
    // Port and font are shared settings, not arguments of DrawText. The saver puts the earlier
    // port back on return, and the font is reset by hand so that it does not carry over into the
    // page drawing being tested.
    lt::gfx::PortSaver saved;
    lt::gfx::SetPort(image.GetMacGWorld());
    CFont f;
    f.setSize(size);
    f.setBold(bold);
    CFont::SetFont(&f);
    CFont::DrawText(text, rect, centre);
    CFont::ResetFont();
  }
};

// Same pixels in (x, y, w, h) of both pictures.
int Differences(Picture& a, Picture& b, int x, int y, int w, int h) {
  // Returns how many pixels differ, so 0 means the areas are identical. Two blank areas also give
  // 0, which is why callers pair this with an Ink check.
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) n += a.At(i, j) != b.At(i, j);
  return n;
}

// Measures with the same font settings that Picture::Text draws with, so expected rectangles built
// from this width fit the text exactly. The size and weight passed to both must agree.
int TextWidth(const PPx::CFString& text, short size = 12, bool bold = false) {
  CFont f;
  f.setSize(size);
  f.setBold(bold);
  CFont::SetFont(&f);
  const int w = CFont::TextWidth(text);
  CFont::ResetFont();
  return w;
}

// Works for both widgets because the contents page and the index page both keep their lines as
// CToc items. The cast is unchecked. GetNext returns the current item and moves the position on,
// and the loop ends when the position becomes null.
template <typename W>
std::vector<CToc*> Items(W& widget) {
  std::vector<CToc*> out;
  for (POSITION pos = widget.getItems()->GetHeadPosition(); pos;)
    out.push_back(static_cast<CToc*>(widget.getItems()->GetNext(pos)));
  return out;
}

TEST(IdxPageTypes, ServeTheirTypesAndRegisterInOrder) {
  CpfToc toc;
  CpfIndex index;
  EXPECT_EQ(toc.GetSupportedMime(), "application/x-toc");
  EXPECT_EQ(toc.GetSupportedExtensions(), ".toc");
  EXPECT_EQ(index.GetSupportedMime(), "application/x-idx");
  EXPECT_EQ(index.GetSupportedExtensions(), ".idx");
  // The factories sit in one static list shared by the whole process. Earlier registrations must
  // be gone for the count of two to hold, and the closing call leaves nothing behind for other
  // tests.
  UnRegisterPageFactory();
  TocInitialization();
  IndexInitialization();
  ASSERT_EQ(CPluginPageFactory::PageFactories.GetCount(), 2);
  EXPECT_NE(dynamic_cast<CpfToc*>(CPluginPageFactory::PageFactories.GetHead()), nullptr);
  EXPECT_NE(dynamic_cast<CpfIndex*>(CPluginPageFactory::PageFactories.GetTail()), nullptr);
  UnRegisterPageFactory();
}

TEST(TocContent, CountsPagesAndLaysOutAgainOnlyForANewSize) {
  TocBook book;
  EXPECT_EQ(book.content->getType(), "TocContent");
  EXPECT_EQ(book.content->getRowHeight(), CFont::TextHeight() + 2);
  // The expected counts are derived from the measured text height, so they hold for whatever font
  // is installed. With a pitch of 25, for example, the first page takes (600 - 46) / 25 = 22 lines
  // below its title and a later page 600 / 25 = 24.
  const int pitch = book.content->getRowHeight() + 8;
  const int first = (600 - 46) / pitch, rows = 600 / pitch;
  EXPECT_EQ(book.content->GetNumPages(400, 600), 1) << "no entries: the title page";
  // One entry more than two full pages hold, which forces a third page. With the 22 and 24 above
  // that is 47 entries.
  for (int i = 0; i < first + rows + 1; ++i) book.Add("p" + std::to_string(i) + ".flp", i + 3);
  EXPECT_EQ(book.content->GetNumPages(400, 600), 3);
  EXPECT_EQ(book.content->GetItemsNumInPage(0), first);
  EXPECT_EQ(book.content->GetItemsNumInPage(1), rows);
  // Pages made at one size stay for the same size and go for a new one.
  book.content->GetPage(nullptr, 10, 1);
  ASSERT_EQ(book.content->getPages()->GetCount(), 1);
  book.content->GetNumPages(400, 600);
  EXPECT_EQ(book.content->getPages()->GetCount(), 1);
  // At height 20 not even one row fits, yet the count must stay at 1 instead of falling to zero or
  // dividing by it. The changed size also discards the page made above.
  EXPECT_EQ(book.content->GetNumPages(400, 20), 1) << "lower than a row";
  EXPECT_EQ(book.content->getPages()->GetCount(), 0);
}

TEST(TocPage, BuildsItsShareOfTheLines) {
  TocBook book;
  for (int i = 0; i < 40; ++i) book.Add("p" + std::to_string(i) + ".flp", i + 3);
  const int pages = book.content->GetNumPages(400, 600);
  // Read only after GetNumPages has laid the content out for 400 x 600.
  const lt::idx::TocGeometry& g = book.content->Geometry();
  int total = 0;
  for (int p = 0; p < pages; ++p) {
    CwToc widget(book.content->GetPage(nullptr, 20 + p, p), p);
    EXPECT_EQ(widget.getLoadStatus(), eLoadLoaded);
    const std::vector<CToc*> lines = Items(widget);
    for (size_t k = 0; k < lines.size(); ++k) {
      // total holds the lines of the pages already visited, so total + k is the entry's place in
      // the whole list. This catches an entry skipped or repeated at a page break.
      EXPECT_EQ(lines[k]->getContent(), book.entries[size_t(total) + k]);
      EXPECT_EQ(lines[k]->getKind(), 1);
      CGRect f{};
      lines[k]->GetFrame(f);
      EXPECT_EQ(f.origin.y, double(k) * g.rowPitch + (p == 0 ? 46 : 0));
      EXPECT_EQ(f.size.width, 392);
      EXPECT_EQ(f.size.height, g.rowHeight + 8);
    }
    total += int(lines.size());
  }
  EXPECT_EQ(total, 40);
}

TEST(TocPage, DrawsNameLeaderAndTheEntrysFirstBookPage) {
  TocBook book;
  book.Add("pages/intro.flp", 4321);  // a first book page, not a counter
  book.Add(std::string("pages/") + std::string(300, 'w') + ".flp", 7);
  book.content->GetNumPages(400, 600);
  CwToc widget(book.content->GetPage(nullptr, 1, 0), 0);
  // Gives the widget its 400 x 600 frame before anything is drawn.
  widget.Initialize(nullptr, CGRectMake(0, 0, 400, 600), false, true, 0);
  const std::vector<CToc*> lines = Items(widget);
  ASSERT_EQ(lines.size(), 2u);
  Picture page(400, 600);
  widget.DrawOnto(page.image.Canvas(), Point{0, 0});

  CGRect f{};
  lines[0]->GetFrame(f);
  const int x = int(f.origin.x), y = int(f.origin.y), w = int(f.size.width), h = int(f.size.height);
  const PPx::CFString number = S("4321"), label = S("intro.flp");
  const int nw = TextWidth(number), lw = TextWidth(label);
  // The number ends a pixel before the line's right edge; the name and its
  // leader, cut by measured width, are centred in the room before it.
  PPx::CFString lead = label;
  // 648 dots are far more than the line has room for, so the width cut and not the number of dots
  // decides where the leader ends.
  lead.AppendString(PPx::CFString(std::u16string(648, u'.')));
  // For a number 28 pixels wide in the 392-pixel line, the room is 392 - 28 - 1 = 363. The number
  // then covers offsets 363 to 390 and leaves the last pixel free.
  const int room = w - nw - 1;
  const PPx::CFString cut(lt::idx::CutToWidth(lead.View(), room, [](std::u16string_view t) {
    return TextWidth(PPx::CFString(std::u16string(t)));
  }));
  // Makes sure more than 20 dots survive the cut. Otherwise the comparison below could pass
  // without testing a leader.
  EXPECT_GT(cut.GetLength(), label.GetLength() + 20);
  Picture want(400, 600);
  want.Text(number, CGRectMake(x + w - nw - 1, y, nw, h), true);
  want.Text(cut, CGRectMake(x, y, room, h), true);
  want.Text(GetStringFromResource(2344, 23, false), CGRectMake(0, 0, 400, 38), true, 14, true);
  // The exact comparison comes first. The ink counts after it prove that number, name and both
  // ends of the leader are really there, since two empty pictures would also compare equal.
  EXPECT_EQ(Differences(page, want, x, y, w, h), 0);
  EXPECT_GT(page.Ink(x + w - nw - 1, y, nw, h), 20);
  EXPECT_GT(page.Ink(x, y, lw, h), 20);
  EXPECT_GT(page.Ink(x + lw + 4, y, 30, h), 5);
  EXPECT_GT(page.Ink(x + w - nw - 36, y, 30, h), 5);
  // The title on the first page, centred in its 38-pixel band.
  EXPECT_EQ(Differences(page, want, 0, 0, 400, 38), 0);
  EXPECT_GT(page.Ink(0, 0, 400, 38), 50);

  // A name wider than the line is cut at the number, with no leader and no
  // ellipsis: its ink runs right up to the number.
  lines[1]->GetFrame(f);
  const int y2 = int(f.origin.y), nw2 = TextWidth(S("7"));
  // The strip covers 12 to 3 pixels left of the point nw2 before the right edge, and the number
  // starts 1 pixel left of that point. Digits therefore cannot supply the ink; it must come from
  // the cut name. x and w are reused from the first line because both lines share them.
  EXPECT_GT(page.Ink(x + w - nw2 - 12, y2, 10, h), 10);
  EXPECT_EQ(page.Ink(x, y2 + h - 1, w, 1), 0) << "nothing below the line's text";
}

TEST(TocPage, HighlightFrameIsBlueOnTheEdgeOnly) {
  TocBook book;
  book.Add("a.flp", 2);
  book.content->GetNumPages(400, 600);
  CwToc widget(book.content->GetPage(nullptr, 1, 0), 0);
  CToc* line = Items(widget).at(0);
  CGRect f{};
  line->GetFrame(f);
  const int x = int(f.origin.x), y = int(f.origin.y), w = int(f.size.width), h = int(f.size.height);
  Picture plain(400, 600);
  widget.DrawOnto(plain.image.Canvas(), Point{0, 0});
  // Shows that the page has no pure blue of its own, so the blue found in the second picture can
  // only be the frame.
  EXPECT_EQ(plain.Count(0x0000FF, 0, 0, 400, 600), 0);
  line->setHiLight(true);
  EXPECT_GT(line->getHiLightTime(), 0);
  Picture lit(400, 600);
  widget.DrawOnto(lit.image.Canvas(), Point{0, 0});
  // The four edges are counted one by one, each over its full length, so the corner pixels belong
  // to two counts. A frame two pixels thick would fail the check of the inside.
  EXPECT_EQ(lit.Count(0x0000FF, x, y, w, 1), w);
  EXPECT_EQ(lit.Count(0x0000FF, x, y + h - 1, w, 1), w);
  EXPECT_EQ(lit.Count(0x0000FF, x, y, 1, h), h);
  EXPECT_EQ(lit.Count(0x0000FF, x + w - 1, y, 1, h), h);
  EXPECT_EQ(lit.Count(0x0000FF, x + 1, y + 1, w - 2, h - 2), 0);
  EXPECT_EQ(Differences(lit, plain, x + 1, y + 1, w - 2, h - 2), 0);
}

TEST(IndexContent, SortsOnceAndLaysOutHeadingsAndLines) {
  IndexBook book;
  EXPECT_EQ(book.content->getType(), "IndexContent");
  IContent* b = book.Add("pages/b.flp", 9);
  IContent* a = book.Add("pages/A.flp", 3);
  IContent* a2 = book.Add("pages/a2.flp", 5);
  // A fixed row height makes the positions below independent of the font. It has to be set before
  // GetNumPages, which does the layout.
  book.content->setRowHeight(15);
  EXPECT_EQ(book.content->GetNumPages(400, 600), 1);
  CObList* list = book.content->getContentList();
  EXPECT_EQ(list->GetAt(list->FindIndex(0)), a);
  EXPECT_EQ(list->GetAt(list->FindIndex(1)), a2);
  EXPECT_EQ(list->GetAt(list->FindIndex(2)), b);
  EXPECT_EQ(book.content->getColumnWidth(), 200);
  // With row height 15 a line takes 15 + 12 = 27 pixels: 108 to 135. The step into or out of a
  // heading is 12 more, 39: 69 to 108, 135 to 174 and 174 to 213. A heading is a row with null
  // content, and "A" covers both "A" and "a2".
  const struct {
    const char* text;
    IContent* content;
    int top;
  } want[] = {
      {"A", nullptr, 69}, {"A", a, 108}, {"a2", a2, 135}, {"B", nullptr, 174}, {"b", b, 213}};
  CObList* positions = book.content->getPositionList();
  ASSERT_EQ(positions->GetCount(), 5);
  int i = 0;
  for (POSITION pos = positions->GetHeadPosition(); pos; ++i) {
    auto* r = static_cast<CPageItem*>(positions->GetNext(pos));
    EXPECT_EQ(std::string(r->m_Text.GetUtf8()), want[i].text) << i;
    EXPECT_EQ(r->m_Content, want[i].content) << i;
    EXPECT_EQ(r->m_Top, want[i].top) << i;
  }
  // Entries joining later are not sorted in; the layout follows the list.
  IContent* c = book.Add("pages/0.flp", 1);
  book.content->GetNumPages(400, 600);
  // "0" would sort before "A", yet it stays last. The count grows from 5 to 7 because the new
  // entry brings its own heading and line. The position list fetched earlier is still valid, as a
  // new layout refills the same object.
  EXPECT_EQ(list->GetTail(), c);
  EXPECT_EQ(positions->GetCount(), 7);
}

// A URL content that reports another address than the one it was made with.
class RenamedContent : public CContentUrl {
 public:
  using CContentUrl::CContentUrl;
  // The constructor is still given pages/a.flp, so code that read the stored address instead of
  // calling this method would list the entry as "a".
  PPx::CFString GetUrl() override { return S("pages/Moved.flp"); }
};

// Entries of other kinds than the plain URL content answer for themselves:
// one of another type (a multi-page content is one) stays in place and
// nothing is sorted across it; one of the URL type is named by the address
// it reports.
TEST(IndexContent, OtherKindsOfEntryAnswerForThemselves) {
  IndexBook book;
  IContent* z = book.Add("pages/z.flp", 1);
  IContent* y = book.Add("pages/y.flp", 2);
  IContent* multi = new CMultiPageContent(S(""), S("/books/B/"), S("pages/a.pdf"),
                                          S("application/pdf"), S(""), nullptr);
  // Add makes only plain URL contents, so this entry is recorded by hand. Without that the
  // destructor would not release it.
  book.entries.push_back(multi);
  book.content->getContentList()->AddTail(multi);
  IContent* renamed =
      new RenamedContent(S(""), S("/books/B/"), S("pages/a.flp"), S("x"), S(""), nullptr);
  book.entries.push_back(renamed);
  book.content->getContentList()->AddTail(renamed);
  IContent* n = book.Add("pages/n.flp", 3);
  book.content->setRowHeight(15);
  book.content->GetNumPages(400, 600);
  CObList* list = book.content->getContentList();
  // y and z change places on their side of the multi-page entry. "Moved" and "n" come later in the
  // alphabet's first half but do not cross it.
  const IContent* want[] = {y, z, multi, renamed, n};
  ASSERT_EQ(list->GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->GetAt(list->FindIndex(i)), want[i]) << i;
  std::vector<std::string> lines;
  CObList* positions = book.content->getPositionList();
  for (POSITION pos = positions->GetHeadPosition(); pos;) {
    auto* r = static_cast<CPageItem*>(positions->GetNext(pos));
    // Headings carry no content and are skipped. The expected result has four names for five
    // entries: the multi-page one keeps its place in the list but gets no line here.
    if (r->m_Content) lines.push_back(r->m_Text.GetUtf8());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"y", "z", "Moved", "n"}));
}

TEST(IndexPage, DrawsHeadingsAndNameCommaNumberLines) {
  IndexBook book;
  book.Add("pages/b.flp", 9);
  book.Add("pages/A.flp", 3);
  book.Add("pages/a2.flp", 12);
  book.content->GetNumPages(400, 600);
  CwIndex widget(book.content->GetPage(nullptr, 1, 0), 0);
  widget.Initialize(nullptr, CGRectMake(0, 0, 400, 600), false, true, 0);
  const std::vector<CToc*> items = Items(widget);
  // Two headings and three lines, in the order A, A, a2, B, b. Item 2 is therefore the line for
  // a2.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]->getContent(), nullptr);
  EXPECT_EQ(std::string(items[0]->getTitle().GetUtf8()), "A");
  EXPECT_EQ(items[2]->getKind(), 0);
  const int R = book.content->getRowHeight();
  Picture page(400, 600);
  widget.DrawOnto(page.image.Canvas(), Point{0, 0});
  Picture want(400, 600);
  want.Text(GetStringFromResource(2344, 22, false), CGRectMake(0, 0, 400, 42), true, 14, true);
  CGRect f{};
  items[0]->GetFrame(f);
  EXPECT_EQ(f.size.width, 200);
  EXPECT_EQ(f.size.height, R + 12);
  // The heading is centred in a box exactly as wide as its own bold text, which puts it flush with
  // the left edge of the column.
  want.Text(S("A"), CGRectMake(0, f.origin.y, TextWidth(S("A"), 12, true), R + 12), true, 12, true);
  CGRect g{};
  items[2]->GetFrame(g);
  // The drawn line keeps the file extension, although the layout's position list holds the bare
  // name.
  want.Text(S("a2.flp, 12"), CGRectMake(0, g.origin.y, 200, R + 12), false);
  EXPECT_EQ(Differences(page, want, 0, 0, 400, 42), 0) << "title";
  EXPECT_EQ(Differences(page, want, 0, int(f.origin.y), 200, R + 12), 0) << "heading";
  EXPECT_EQ(Differences(page, want, 0, int(g.origin.y), 200, R + 12), 0) << "line";
  EXPECT_GT(page.Ink(0, int(g.origin.y), 200, R + 12), 50);
}

TEST(IdxPages, PrintAtTwiceTheSize) {
  TocBook toc;
  toc.Add("a.flp", 2);
  toc.content->GetNumPages(300, 400);
  CwToc tw(toc.content->GetPage(nullptr, 1, 0), 0);
  tw.Initialize(nullptr, CGRectMake(0, 0, 300, 400), false, true, 0);
  Picture printed(600, 800);
  tw.PrintOnto(printed.image.Canvas(), Point{0, 0}, 600, 800);
  // The title at 14 points (not 28), across the print width; the line at
  // scale 1.8, 36 pixels in.
  Picture want(600, 800);
  want.Text(GetStringFromResource(2344, 23, false), CGRectMake(0, 0, 600, 38), true, 14, true);
  CToc* line = Items(tw).at(0);
  {
    lt::gfx::PortSaver saved;
    // The scale is the print width over the page width, times 0.9: 600 / 300 * 0.9 = 1.8. The left
    // margin of 20 becomes 36, and the first line's top 46 becomes 82.8, cut to 82.
    line->PrintToCanvas(36, int(46 * 1.8), want.image.Canvas(), 1.8);
  }
  EXPECT_EQ(Differences(printed, want, 0, 0, 600, 800), 0);
  EXPECT_GT(printed.Ink(36, 82, 600 - 36, 40), 50);

  // The index: a name too long for its column is cut 6 pixels short of the
  // comma and number, not 4.
  IndexBook index;
  const std::string name(200, 'm');
  index.Add("pages/" + name + ".flp", 8);
  index.content->GetNumPages(300, 400);
  CwIndex iw(index.content->GetPage(nullptr, 1, 0), 0);
  iw.Initialize(nullptr, CGRectMake(0, 0, 300, 400), false, true, 0);
  Picture ip(300, 400);
  iw.PrintToCanvas(ip.image.Canvas(), Point{0, 0}, 300, 400);
  // Item 0 is the letter heading, so the entry's own line is item 1.
  CToc* entry = Items(iw).at(1);
  CGRect f{};
  entry->GetFrame(f);
  // Printing at the page's own size still applies the 0.9, as 300 / 300 * 0.9.
  const double s = 0.9;
  const int w = int(f.size.width * s), h = int(f.size.height * s);
  // 12 x 0.9 points, truncated.
  const int reserved = TextWidth(S("8"), 10) + TextWidth(S(", "), 10);
  // Only the name is shortened; the comma and number are appended whole afterwards. Their width
  // and the 6 pixels are taken off the column before the cut, so the result still fits.
  std::u16string cut = lt::idx::CutToWidth(
      PPx::CFString((name + ".flp").c_str()).View(), w - reserved - 6,
      [](std::u16string_view t) { return TextWidth(PPx::CFString(std::u16string(t)), 10); });
  PPx::CFString text{cut};
  text.AppendString(S(", 8"));
  Picture iwant(300, 400);
  iwant.Text(text, CGRectMake(int(20 * s), int(f.origin.y * s), w, h), false, 10);
  const int y = int(f.origin.y * s);
  EXPECT_EQ(Differences(ip, iwant, 0, y, 300, h), 0);
}

TEST(IdxPages, BadNamesAndTenThousandEntriesLayOutAndDraw) {
  IndexBook index;
  TocBook toc;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "p" + std::to_string(i);
    // Gives 1 to 5 copies of one character between 1 and 30. For i = 14 that is five copies of
    // character 15. The later tests override this one, so i = 707 (7 * 101) gets the long name and
    // i = 0 the empty one.
    if (i % 7 == 0) name = std::string(size_t(1 + i % 5), char(1 + i % 30));  // control characters
    if (i % 101 == 0) name = std::string(100000, 'x');
    if (i % 211 == 0) name = "";
    index.Add("pages/" + name + ".flp", i);
    toc.Add("pages/" + name + ".flp", i);
  }
  const int ip = index.content->GetNumPages(400, 600);
  const int tp = toc.content->GetNumPages(400, 600);
  EXPECT_GT(ip, 10);
  EXPECT_GT(tp, 100);
  // The first page has the title, the second is an ordinary full page, and the last holds whatever
  // entries remain.
  for (int p : {0, 1, tp - 1}) {
    CwToc w(toc.content->GetPage(nullptr, p + 1, p), p);
    w.Initialize(nullptr, CGRectMake(0, 0, 400, 600), false, true, 0);
    Picture pic(400, 600);
    w.DrawOnto(pic.image.Canvas(), Point{0, 0});
    EXPECT_GT(pic.Ink(0, 0, 400, 600), 0) << p;
  }
  for (int p : {0, ip - 1}) {
    CwIndex w(index.content->GetPage(nullptr, p + 1, p), p);
    w.Initialize(nullptr, CGRectMake(0, 0, 400, 600), false, true, 0);
    Picture pic(400, 600);
    w.DrawOnto(pic.image.Canvas(), Point{0, 0});
    // Prints at half the page's size over the picture just drawn. No pixels are checked for the
    // index; the point is that layout, drawing and printing get through these names.
    w.PrintOnto(pic.image.Canvas(), Point{0, 0}, 200, 300);
  }
}

}  // namespace
