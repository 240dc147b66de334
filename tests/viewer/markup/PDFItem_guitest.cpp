// PDF items on markup pages shown in a book view: one shared document per
// path, the page's boxes and links, drawing sharp at the drawn size,
// printing, search hits and their highlight in the view's back buffer, and
// damaged files that draw nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/ImageBook.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/SearchRuleCases.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/SearchPDFItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

namespace {

using lt::test::PdfPageLook;

struct FrontApp : CApp {
  CCustomFlipview* front = nullptr;
  CCustomFlipview* GetFrontBookView() override { return front; }
};

std::uint32_t At(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

bool Near(std::uint32_t p, std::uint32_t rgb, int tolerance = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(int(p >> shift & 255) - int(rgb >> shift & 255)) > tolerance) return false;
  return true;
}

// A book view showing a book of two markup pages, each of the given markup,
// with the documents the test writes into its folder.
class PdfItemTest : public testing::Test {
 protected:
  // Shows the book; its pages load in the background.
  void Show(const std::string& markup) {
    w = std::make_unique<lt::test::BookViewWindow>(nullptr, 900, 600, /*withAnimator=*/false);
    FlpInitialization();
    std::ofstream(folder + "/p.flp") << markup;
    lt::test::ImageBook& book = w->books.emplace_back(folder, "pdf", 1);
    book.provider.items = {{"a", "p.flp", "application/x-flp"},
                           {"b", "p.flp", "application/x-flp"}};
    w->Open(book.book);
    app.front = w->view;
  }
  void Open(const std::string& markup) {
    Show(markup);
    ASSERT_TRUE(w->TurnUntil([&] {
      CPage* page = w->view->GetPage(0);
      CPageWidget* widget = page ? page->getWidget() : nullptr;
      return widget && widget->GetObjList() && !widget->GetObjList()->IsEmpty() &&
             widget->getLoadStatus() == eLoadLoaded;
    })) << "the markup page never loaded";
    ASSERT_TRUE(w->Settle());
    page = w->view->GetPage(0);
    widget = dynamic_cast<CpwFlp*>(page->HoldWidget());
    ASSERT_NE(widget, nullptr);
  }
  void TearDown() override {
    if (page && widget) page->ReleaseWidget();
  }
  CPDFItem* FirstItem() { return dynamic_cast<CPDFItem*>(widget->GetObjList()->GetHead()); }
  CObList* Shared() { return w->view->GetPDFDocuments(); }

  FrontApp app;
  std::string folder = lt::test::MakeTempDir("pdfitem");
  std::unique_ptr<lt::test::BookViewWindow> w;
  CPage* page = nullptr;
  CpwFlp* widget = nullptr;
};

TEST_F(PdfItemTest, ItemsOfOnePathShareOneDocumentKeyedByTheExactPath) {
  ASSERT_TRUE(lt::test::WritePdf(folder + "/d.pdf", {PdfPageLook{}, PdfPageLook{}}));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"d.pdf\" PAGENO=\"1\" "
      "STYLE=\"LEFT: 10; TOP: 10; WIDTH: 300; HEIGHT: 400\">\n");
  CObList* shared = Shared();
  ASSERT_NE(shared, nullptr);
  const std::string path = folder + "/d.pdf";
  CPDFFile* file = CPDFFile::Find(shared, path.c_str());
  ASSERT_NE(file, nullptr);
  const int held = file->GetRefCount();  // the shown pages' items
  EXPECT_GE(held, 1);
  EXPECT_EQ(shared->GetCount(), 1);

  Rect none{};
  auto* first = new CPDFItem(path.c_str(), 1, none, widget);
  auto* second = new CPDFItem(path.c_str(), 2, none, widget);
  first->Load();
  second->Load();
  EXPECT_EQ(shared->GetCount(), 1);
  EXPECT_EQ(file->GetRefCount(), held + 2);
  EXPECT_NE(second->getDocument(), nullptr);
  delete first;
  EXPECT_EQ(CPDFFile::Find(shared, path.c_str()), file);
  EXPECT_EQ(file->GetRefCount(), held + 1);

  // The same file named with other letter cases is a second document.
  std::string upper = path;
  upper.replace(upper.size() - 5, 5, "D.pdf");
  ASSERT_EQ(0, symlink(path.c_str(), upper.c_str()));
  auto* other = new CPDFItem(upper.c_str(), 1, none, widget);
  EXPECT_FALSE(other->OpenPDFFile());
  EXPECT_EQ(shared->GetCount(), 2);
  delete other;
  EXPECT_EQ(shared->GetCount(), 1) << "the last holder's release removes the entry";
  delete second;
  EXPECT_EQ(file->GetRefCount(), held);
}

TEST_F(PdfItemTest, BoxesSwapForQuarterTurnsAndLinksHitStrictlyInside) {
  PdfPageLook plain;
  plain.width = 300, plain.height = 600, plain.cropInset = 30;
  plain.links = {{30, 500, 130, 540, "http://example.com/a"}, {200, 100, 250, 150, ""}};
  PdfPageLook turned = plain, back = plain, half = plain;
  turned.rotate = 90, back.rotate = -270, half.rotate = 180;
  ASSERT_TRUE(lt::test::WritePdf(folder + "/r.pdf", {plain, turned, back, half}));
  Open("<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"r.pdf\">\n");
  const std::string path = folder + "/r.pdf";
  struct Case {
    int page;
    Rect media, crop;
  } cases[] = {
      {1, {0, 0, 800, 400}, {30, 30, 570, 270}},
      {2, {0, 0, 400, 800}, {30, 30, 270, 570}},
      {3, {0, 0, 400, 800}, {30, 30, 270, 570}},
      {4, {0, 0, 800, 400}, {30, 30, 570, 270}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Rect none{};
    CPDFItem item(path.c_str(), c.page, none, widget);
    item.Load();
    const Rect m = item.getMediaBox(), k = item.getCropBox();
    EXPECT_EQ(std::vector<int>({m.top, m.left, m.bottom, m.right}),
              std::vector<int>({c.media.top, c.media.left, c.media.bottom, c.media.right}));
    EXPECT_EQ(std::vector<int>({k.top, k.left, k.bottom, k.right}),
              std::vector<int>({c.crop.top, c.crop.left, c.crop.bottom, c.crop.right}));
    // Link rectangles are the annotations' own, whatever the page's turn.
    std::vector<int> links;
    for (POSITION pos = item.getLinks()->GetHeadPosition(); pos;) {
      const Rect b = dynamic_cast<CPDFLink*>(item.getLinks()->GetNext(pos))->GetBound();
      links.insert(links.end(), {b.top, b.left, b.bottom, b.right});
    }
    EXPECT_EQ(links, std::vector<int>({540, 30, 500, 130, 150, 200, 100, 250}));
  }

  Rect none{};
  CPDFItem item(path.c_str(), 1, none, widget);
  item.Load();
  ASSERT_EQ(item.getLinks()->GetCount(), 2);
  // Top-down points: the first link spans x 30..130 and y 60..100.
  struct Probe {
    int x, y;
    const char* url;  // null: no link
  } probes[] = {{80, 80, "http://example.com/a"},
                {30, 80, nullptr},
                {130, 80, nullptr},
                {80, 60, nullptr},
                {80, 100, nullptr},
                {31, 61, "http://example.com/a"},
                {225, 475, ""},
                {10, 10, nullptr}};
  for (const Probe& p : probes) {
    CFAString url("unchanged");
    const bool hit = item.OnALink(p.x, p.y, url);
    EXPECT_EQ(hit, p.url != nullptr) << p.x << "," << p.y;
    if (p.url) {
      EXPECT_EQ(url.GetUtf8(), p.url) << p.x << "," << p.y;
    }
  }
}

// A click finds a link where the page shows it, whatever the page's turn
// and crop box: the places come from the library's own link areas, which
// are given on the page as it is drawn.
TEST_F(PdfItemTest, LinksAreFoundWhereTurnedAndCroppedPagesShowThem) {
  PdfPageLook plain;
  plain.width = 300, plain.height = 600, plain.cropInset = 30;
  plain.links = {{40, 420, 130, 540, "http://example.com/a"}, {180, 100, 250, 200, "b"}};
  PdfPageLook turned = plain, back = plain, half = plain;
  turned.rotate = 90, back.rotate = 270, half.rotate = 180;
  const std::string path = folder + "/t.pdf";
  ASSERT_TRUE(lt::test::WritePdf(path, {plain, turned, back, half}));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n"
      "<IMG SRC=\"t.pdf\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: 300; HEIGHT: 400\">\n"
      "<IMG SRC=\"t.pdf\" PAGENO=\"1\" STYLE=\"LEFT: 300; TOP: 0; WIDTH: 300; HEIGHT: 400\">\n"
      "<IMG SRC=\"t.pdf\" PAGENO=\"2\" STYLE=\"LEFT: 0; TOP: 400; WIDTH: 300; HEIGHT: 400\">\n"
      "<IMG SRC=\"t.pdf\" PAGENO=\"3\" STYLE=\"LEFT: 300; TOP: 400; WIDTH: 300; HEIGHT: "
      "400\">\n");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  ASSERT_NE(doc, nullptr);
  int n = 0;
  for (POSITION pos = widget->GetObjList()->GetHeadPosition(); pos; ++n) {
    auto* item = dynamic_cast<CPDFItem*>(widget->GetObjList()->GetNext(pos));
    ASSERT_NE(item, nullptr);
    SCOPED_TRACE(item->getPageNumber());
    const Rect b = item->getBound();
    PopplerPage* page = poppler_document_get_page(doc, item->getPageNumber() - 1);
    ASSERT_NE(page, nullptr);
    double pw = 0, ph = 0;
    poppler_page_get_size(page, &pw, &ph);
    GList* mapping = poppler_page_get_link_mapping(page);
    int found = 0;
    for (GList* l = mapping; l; l = l->next) {
      const auto* link = static_cast<PopplerLinkMapping*>(l->data);
      const std::string want =
          link->action->type == POPPLER_ACTION_URI ? link->action->uri.uri : "";
      // The link's centre on the drawn item, y downward.
      const double cx = (link->area.x1 + link->area.x2) / 2,
                   cy = (link->area.y1 + link->area.y2) / 2;
      CGPoint at{b.left + cx / pw * (b.right - b.left), b.top + (1 - cy / ph) * (b.bottom - b.top)};
      CFAString url("none");
      EXPECT_TRUE(widget->PointOnLink(at, url)) << at.x << "," << at.y;
      EXPECT_EQ(url.GetUtf8(), want == "" ? "none" : want);
      ++found;
    }
    EXPECT_EQ(found, 2);
    poppler_page_free_link_mapping(mapping);
    g_object_unref(page);
  }
  EXPECT_EQ(n, 4);
  g_object_unref(doc);
}

TEST_F(PdfItemTest, DrawsSharpAtTheDrawnSizeAndPrintsIntoTheGivenArea) {
  PdfPageLook small;
  small.width = 300, small.height = 300, small.fill = 0x2040C0;
  // A black bar 3 points wide at x 150..153.
  small.texts = {};
  ASSERT_TRUE(lt::test::WritePdf(folder + "/s.pdf", {small}));
  Open("<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"s.pdf\">\n");
  Rect bounds{0, 0, 800, 800};
  CPDFItem item((folder + "/s.pdf").c_str(), 1, bounds, widget);
  item.Load();
  item.HandleObjResize(0, 0, 0, 0);
  CImage canvas(900, 900, 0);
  canvas.GetMacGWorld()->Cairo();
  item.Draw(canvas.Canvas(), Point{0, 0}, CGRect{{50, 20}, {900, 900}}, false);
  // The fill covers the item's whole rectangle (enlarged 300 pt -> 800 px).
  EXPECT_TRUE(Near(At(&canvas, 50 + 2, 20 + 2), 0x2040C0));
  EXPECT_TRUE(Near(At(&canvas, 50 + 797, 20 + 797), 0x2040C0));
  EXPECT_FALSE(Near(At(&canvas, 50 + 803, 20 + 400), 0x2040C0)) << "drawn beyond the item";
  EXPECT_FALSE(Near(At(&canvas, 40, 400), 0x2040C0));

  // Printing into a given rectangle draws there.
  CImage paper(400, 400, 0);
  paper.GetMacGWorld()->Cairo();
  item.Print(paper.Canvas(), Point{0, 0}, CGRect{{100, 100}, {200, 200}});
  EXPECT_TRUE(Near(At(&paper, 150, 150), 0x2040C0));
  EXPECT_FALSE(Near(At(&paper, 50, 50), 0x2040C0));
}

TEST_F(PdfItemTest, AnItemWithoutSizeTakesTheCropBoxFittedAndCentred) {
  PdfPageLook p;
  p.width = 300, p.height = 150;  // 400 x 200 pixels
  ASSERT_TRUE(lt::test::WritePdf(folder + "/n.pdf", {p}));
  Open("<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"n.pdf\">\n");
  Rect none{};
  CPDFItem item((folder + "/n.pdf").c_str(), 1, none, widget);
  item.Load();
  item.HandleObjResize(600, 800, 600, 800);
  const Rect o = item.getOriginalBound();
  EXPECT_EQ(std::vector<int>({o.top, o.left, o.bottom, o.right}),
            std::vector<int>({250, 0, 550, 600}));
  item.HandleObjResize(300, 400, 600, 800);
  const Rect b = item.getBound();
  EXPECT_EQ(b.left, 0);
  EXPECT_NEAR(b.right - b.left, 300, 1);
  EXPECT_NEAR(b.top, 125, 1);

  // Printing into a wider area centres the scaled rectangle horizontally.
  item.HandleObjResize(0, 0, 0, 0);
  Rect printed{};
  item.HandlePrintObjResize(600, 800, 1200, 800, &printed);
  EXPECT_EQ(printed.left, 300);
  EXPECT_EQ(printed.top, 250);
}

TEST_F(PdfItemTest, SearchFollowsTheOneMatchingRule) {
  ASSERT_TRUE(lt::test::WriteTextLinesPdf(folder + "/rule.pdf", lt::test::kRuleLines));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"rule.pdf\" STYLE=\"LEFT: 0; TOP: 0; "
      "WIDTH: 450; HEIGHT: 600\">\n");
  CPDFItem* item = FirstItem();
  ASSERT_NE(item, nullptr);
  for (const lt::test::RuleCase& k : lt::test::kRuleCases) {
    SCOPED_TRACE(k.query);
    CObList results;
    CFAString query(PPx::CFString::FromUtf8(k.query));
    item->SearchText(0, nullptr, query, k.matchCase, k.wholeWord, results);
    auto* record = dynamic_cast<CSearchPDFItem*>(results.IsEmpty() ? nullptr : results.GetHead());
    EXPECT_EQ(record ? record->GetCount() : 0, k.hits);
    // A hit across lines shows on one line of the result list.
    for (int i = 0; record && i < record->GetCount(); ++i)
      EXPECT_EQ(record->GetStringContained(i).GetUnits().find_first_of(u"\n\r"),
                std::u16string::npos)
          << i;
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

TEST_F(PdfItemTest, SearchHonoursBothFlagsAndTheHighlightLandsOnTheItem) {
  PdfPageLook p;
  p.width = 300, p.height = 300, p.fill = 0xFFFFFF;
  p.texts = {{20, 250, 20, "Cat catalog cat"}, {20, 100, 20, "CAT"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "/t.pdf", {p}));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"t.pdf\" STYLE=\"LEFT: 0; TOP: 0; "
      "WIDTH: 600; HEIGHT: 600\">\n");
  CPDFItem* item = FirstItem();
  ASSERT_NE(item, nullptr);
  struct Case {
    bool matchCase, wholeWord;
    int hits;
  } cases[] = {{false, false, 4}, {true, false, 2}, {false, true, 3}, {true, true, 1}};
  CFAString cat("cat");
  for (const Case& c : cases) {
    CObList results;
    EXPECT_FALSE(item->SearchText(0, nullptr, cat, c.matchCase, c.wholeWord, results));
    ASSERT_EQ(results.GetCount(), 1) << c.matchCase << c.wholeWord;
    auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetCount(), c.hits) << c.matchCase << c.wholeWord;
    EXPECT_EQ(record->GetPositionCount(), c.hits);
    EXPECT_EQ(record->GetPDFIndex(), 0);
    EXPECT_EQ(record->GetPage(), page);
    while (!results.IsEmpty()) delete results.RemoveHead();
  }

  // Whole words, matching case: the last word of the upper line, in the
  // item's pixels from its lower-left corner.
  CObList results;
  item->SearchText(0, nullptr, cat, true, true, results);
  auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
  ASSERT_NE(record, nullptr);
  const CFAString context = record->GetStringContained(0);
  EXPECT_EQ(context.GetUtf8(), "Cat catalog cat");
  EXPECT_EQ(record->GetStartHighlightIndex(0), 12);
  EXPECT_EQ(record->GetEndHighlightIndex(0), 14);
  const Rect b = item->getBound();
  const double scale = (b.right - b.left) / 300.0;
  const CGRect hit = record->GetPosition(0);
  EXPECT_GT(hit.origin.x, 100 * scale);
  EXPECT_NEAR(hit.origin.y, 250 * scale, 12 * scale);
  EXPECT_GT(hit.size.width, 10 * scale);

  // The highlight changes the back buffer over the hit, nowhere else.
  CFlipGL* gl = w->view->getFlipGL();
  ASSERT_NE(gl, nullptr);
  CImage* buffer = gl->getBackBuffer(0);
  ASSERT_NE(buffer, nullptr);
  Rect bb{};
  buffer->GetBounds(bb);
  std::vector<std::uint32_t> before;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) before.push_back(At(buffer, x, y));
  item->HighLightText(CGRect{{hit.origin.x, hit.origin.y}, {0, hit.size.height}});
  int changed = 0;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x)
      changed += before[size_t(y) * bb.right + x] != At(buffer, x, y);
  EXPECT_EQ(changed, 0) << "a hit of zero width paints nothing";

  record->Highlight(0);
  EXPECT_TRUE(record->IsHighlighted());
  record->Unhighlight();
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// The mark lands on the word as the book view shows it: the page's content
// sits inside its margins, and the item away from the content's corner.
TEST_F(PdfItemTest, TheHighlightCoversTheWordWhereTheBookViewShowsIt) {
  PdfPageLook p;
  p.width = 300, p.height = 300, p.fill = 0xFFFFFF;
  p.texts = {{40, 150, 40, "MMMM"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "/m.pdf", {p}));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"m.pdf\" STYLE=\"LEFT: 60; TOP: 120; "
      "WIDTH: 400; HEIGHT: 400\">\n");
  CPDFItem* item = FirstItem();
  ASSERT_NE(item, nullptr);
  CObList results;
  CFAString word("MMMM");
  item->SearchText(0, nullptr, word, true, false, results);
  auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
  ASSERT_NE(record, nullptr);
  CImage* buffer = w->view->getFlipGL()->getBackBuffer(0);
  ASSERT_NE(buffer, nullptr);
  Rect bb{};
  buffer->GetBounds(bb);
  // The word is the only black on the spread.
  std::vector<std::uint32_t> before;
  int inkLeft = 1 << 20, inkRight = -1, inkTop = 1 << 20, inkBottom = -1;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) {
      before.push_back(At(buffer, x, y));
      if (Near(before.back(), 0, 40))
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x),
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
    }
  ASSERT_GT(inkRight, inkLeft) << "the word is not in the back buffer";
  record->Highlight(0);
  int unmarked = 0, stray = 0, hidden = 0;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) {
      const std::uint32_t was = before[size_t(y) * bb.right + x], now = At(buffer, x, y);
      // The hit is the words' box, a little above and below their ink.
      const bool inWord =
          x >= inkLeft - 8 && x <= inkRight + 8 && y >= inkTop - 8 && y <= inkBottom + 8;
      const bool core = x >= inkLeft && x <= inkRight && y >= inkTop && y <= inkBottom;
      if (core && Near(was, 0xFFFFFF, 40) && Near(now, was, 40)) ++unmarked;
      if (Near(was, 0, 40) && !Near(now, 0, 40)) ++hidden;
      if (!Near(was, now, 40) && !inWord) ++stray;
    }
  EXPECT_EQ(unmarked, 0) << "white within the word left unmarked";
  EXPECT_EQ(stray, 0) << "pixels visibly marked away from the word";
  EXPECT_EQ(hidden, 0) << "the mark hid the word";
  record->Unhighlight();
  while (!results.IsEmpty()) delete results.RemoveHead();
}

TEST_F(PdfItemTest, UnusableFilesDrawNothingAndLeaveThePageDrawn) {
  PdfPageLook p;
  p.fill = 0x2040C0;
  ASSERT_TRUE(lt::test::WritePdf(folder + "/good.pdf", {p}));
  std::string good;
  {
    std::ifstream in(folder + "/good.pdf", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(folder + "/cut.pdf", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(folder + "/junk.pdf", std::ios::binary) << "%PDF-1.4\n1 0 obj <<< ]] endobj\n";
  std::string locked = good;
  locked.replace(locked.find("/Root 1 0 R"), 11,
                 "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>");
  std::ofstream(folder + "/locked.pdf", std::ios::binary) << locked;
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"cut.pdf\">\n<IMG SRC=\"junk.pdf\">\n"
      "<IMG SRC=\"missing.pdf\">\n<IMG SRC=\"good.pdf\" PAGENO=\"7\" STYLE=\"LEFT: 0; TOP: 0; "
      "WIDTH: 100; HEIGHT: 100\">\n<IMG SRC=\"locked.pdf\" STYLE=\"LEFT: 0; TOP: 0; WIDTH: "
      "100; HEIGHT: 100\">\n");
  CImage canvas(600, 800, 0);
  Rect all{0, 0, 800, 600};
  lt::gfx::PortSaver saver;
  lt::gfx::SetPort(canvas.GetMacGWorld());
  lt::gfx::RGBForeColor(RGBColor{0, 0xFFFF, 0});
  lt::gfx::PaintRect(all);
  widget->DrawOnto(canvas.Canvas(), Point{0, 0});
  for (POSITION pos = widget->GetObjList()->GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CPDFItem*>(widget->GetObjList()->GetNext(pos));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getDocument() != nullptr, item->getPath().GetUtf8().ends_with("good.pdf"));
  }
  int green = 0;
  for (int y = 0; y < 800; y += 10)
    for (int x = 0; x < 600; x += 10) green += At(&canvas, x, y) == 0x00FF00;
  EXPECT_EQ(green, 60 * 80) << "an unusable document painted over the page";
}

TEST_F(PdfItemTest, ChainsTooDeepForTheLoadingStackAreNotOpened) {
  // Read on the loading thread's stack, this link's chain overflows it;
  // drawn there, so does the chain of patterns.
  ASSERT_TRUE(lt::test::WriteActionChainPdf(folder + "/deep.pdf", 5000));
  ASSERT_TRUE(lt::test::WritePatternChainPdf(folder + "/patterns.pdf", 3000));
  Open(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"deep.pdf\" PAGENO=\"0\" "
      "STYLE=\"LEFT: 10; TOP: 10; WIDTH: 300; HEIGHT: 400\">\n<IMG SRC=\"patterns.pdf\" "
      "STYLE=\"LEFT: 10; TOP: 10; WIDTH: 300; HEIGHT: 400\">\n");
  int items = 0;
  for (POSITION pos = widget->GetObjList()->GetHeadPosition(); pos; ++items) {
    auto* item = dynamic_cast<CPDFItem*>(widget->GetObjList()->GetNext(pos));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getDocument(), nullptr) << item->getPath().GetUtf8();
  }
  EXPECT_EQ(items, 2);
}

// A load waiting for a slow check of its PDF item stops at once when the
// book view stops loading (a turn of the page), instead of holding the
// window until the check's time limit.
TEST_F(PdfItemTest, StoppingALoadThatWaitsForAPdfCheckReturnsAtOnce) {
  ASSERT_TRUE(lt::test::WritePdf(folder + "/slow.pdf", {PdfPageLook{}}));
  const char* checker = g_getenv(lt::pdf::kCheckerVariable);
  const std::string oldChecker = checker ? checker : "";
  // A checker that takes the request, says where it is, and never answers.
  const std::string script = folder + "/sleeping-checker";
  std::ofstream(script) << "#!/bin/sh\necho ready\nread page\necho $$ > '" << folder
                        << "/asked'\nexec sleep 600\n";
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  g_setenv(lt::pdf::kCheckerVariable, script.c_str(), TRUE);
  lt::pdf::ForgetCheckVerdicts();
  lt::pdf::SetCheckTimeLimit(std::chrono::seconds(20));
  Show(
      "<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"slow.pdf\" STYLE=\"LEFT: 10; TOP: "
      "10; WIDTH: 300; HEIGHT: 400\">\n");
  ASSERT_TRUE(w->TurnUntil([&] { return std::ifstream(folder + "/asked").good(); }))
      << "the check never started";
  lt::test::BookViewWindow::Turn(5);  // the loading thread waits for the verdict
  const auto start = std::chrono::steady_clock::now();
  app.StopLoading();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5)) << "the stop waited for the check's time limit";
  w.reset();
  lt::pdf::SetCheckTimeLimit(std::chrono::milliseconds(0));
  g_setenv(lt::pdf::kCheckerVariable, oldChecker.c_str(), TRUE);
  lt::pdf::ForgetCheckVerdicts();
}

}  // namespace

// The whole-page object of the PDF page type shares the same documents: its
// boxes in pixels at 96 dpi, swapped for a quarter turn, its links from the
// media box's top-left corner, and its drawing at its own size for a
// rectangle of one pixel, or enlarged into a larger one.
TEST_F(PdfItemTest, WholePagesShareTheDocumentAndDrawAtTheirOwnOrAGivenSize) {
  PdfPageLook upright, turned;
  upright.width = 300, upright.height = 150, upright.fill = 0x2040C0;
  upright.links = {{30, 100, 130, 140, "mailto:a@example.com"}};
  turned = upright, turned.rotate = 270;
  ASSERT_TRUE(lt::test::WritePdf(folder + "/w.pdf", {upright, turned}));
  Open("<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"w.pdf\">\n");
  const std::string path = folder + "/w.pdf";
  CPDFFile* file = CPDFFile::Find(Shared(), path.c_str());
  ASSERT_NE(file, nullptr);
  const int held = file->GetRefCount();
  {
    CPDF first(widget), second(widget);
    first.Load(path.c_str(), 1);
    second.Load(path.c_str(), 2);
    EXPECT_EQ(file->GetRefCount(), held + 2);
    EXPECT_EQ(first.GetBound().size.width, 400);
    EXPECT_EQ(first.GetBound().size.height, 200);
    EXPECT_EQ(second.GetBound().size.width, 200);
    EXPECT_EQ(second.GetBound().size.height, 400);

    CFAString url;
    EXPECT_TRUE(first.OnALink(80, 30, url));
    EXPECT_EQ(url.GetUtf8(), "mailto:a@example.com");
    EXPECT_FALSE(first.OnALink(80, 10, url)) << "the link's top edge is at y 10";

    CImage canvas(900, 900, 0);
    canvas.GetMacGWorld()->Cairo();
    first.Draw(canvas.Canvas(), Point{20, 10}, CGRect{{0, 0}, {1, 1}});  // v, h
    EXPECT_TRUE(Near(At(&canvas, 10 + 398, 20 + 198), 0x2040C0));
    EXPECT_FALSE(Near(At(&canvas, 10 + 402, 20 + 100), 0x2040C0)) << "beyond the page's size";
    first.Draw(canvas.Canvas(), Point{0, 0}, CGRect{{0, 300}, {800, 400}});
    EXPECT_TRUE(Near(At(&canvas, 797, 697), 0x2040C0)) << "a 300 pt page enlarged to 800 px";
  }
  EXPECT_EQ(file->GetRefCount(), held);

  // Nothing for a missing file: no boxes, no links.
  CPDF missing(widget);
  missing.Load((folder + "/none.pdf").c_str(), 1);
  EXPECT_EQ(missing.GetBound().size.width, 0);
  EXPECT_FALSE(missing.HasLink());
}

// Holders that outlive what they opened through: an item whose entry went
// with the book's contents does not release a later holder's entry, and
// items and whole pages deleted after their book view (and its list) touch
// nothing of it.
TEST_F(PdfItemTest, HoldersOutlivingTheListTheyOpenedThroughReleaseNothing) {
  ASSERT_TRUE(lt::test::WritePdf(folder + "/o.pdf", {PdfPageLook{}}));
  Open("<HEAD>WIDTH: 600; HEIGHT: 800;</HEAD>\n<IMG SRC=\"o.pdf\">\n");
  const std::string path = folder + "/o.pdf";
  Rect none{};
  auto* early = new CPDFItem(path.c_str(), 1, none, widget);
  early->Load();
  auto* whole = new CPDF(widget);
  whole->Load(path.c_str(), 1);
  ASSERT_NE(early->getDocument(), nullptr);

  // The book's contents are released: the entries go, the holders stay.
  w->view->ClearAllCache();
  EXPECT_EQ(CPDFFile::Find(Shared(), path.c_str()), nullptr);
  auto* late = new CPDFItem(path.c_str(), 1, none, widget);
  late->Load();
  CPDFFile* file = CPDFFile::Find(Shared(), path.c_str());
  ASSERT_NE(file, nullptr);
  const int held = file->GetRefCount();
  delete early;
  delete whole;
  const bool kept = CPDFFile::Find(Shared(), path.c_str()) == file;
  EXPECT_TRUE(kept) << "an earlier holder released a later one's entry";
  if (kept) {
    EXPECT_EQ(file->GetRefCount(), held);
  }
  EXPECT_NE(late->getDocument(), nullptr);

  // The view goes with its list before the last holders.
  auto* last = new CPDF(widget);
  last->Load(path.c_str(), 1);
  page->ReleaseWidget();
  page = nullptr, widget = nullptr;
  w.reset();
  delete late;
  delete last;
}

namespace {

// The standard security handler's entries (revision 2, 40-bit key) that an
// empty user password opens, for a trailer whose first file ID is id.
std::string EmptyPasswordEncryption(const std::string& id) {
  static const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                         0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                         0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                         0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  const std::string pad(reinterpret_cast<const char*>(kPad), 32), owner(32, '\x11');
  const std::string permissions("\xFC\xFF\xFF\xFF", 4);  // -4, little-endian
  const std::string keyInput = pad + owner + permissions + id;
  GChecksum* md5 = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(md5, reinterpret_cast<const guchar*>(keyInput.data()), keyInput.size());
  guint8 digest[16];
  gsize length = sizeof digest;
  g_checksum_get_digest(md5, digest, &length);
  g_checksum_free(md5);
  // RC4 of the padding under the first 5 bytes of the digest.
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + digest[i % 5]) & 255;
    std::swap(s[i], s[j]);
  }
  std::string user = pad;
  for (int n = 0, i = 0, j = 0; n < 32; ++n) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    std::swap(s[i], s[j]);
    user[size_t(n)] = char(user[size_t(n)] ^ s[(s[i] + s[j]) & 255]);
  }
  auto hex = [](const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) std::snprintf(two, sizeof two, "%02X", c), out += two;
    return out;
  };
  return "/Encrypt << /Filter /Standard /V 1 /R 2 /O <" + hex(owner) + "> /U <" + hex(user) +
         "> /P -4 >> /ID [<" + hex(id) + "> <" + hex(id) + ">]";
}

}  // namespace

// A file encrypted with an empty user password opens like any other: only a
// password the reader cannot give makes it unusable.
TEST(PdfFileTest, AnEncryptedFileThatTheEmptyPasswordOpensIsUsed) {
  const std::string folder = lt::test::MakeTempDir("pdffile");
  PdfPageLook p;
  p.width = 300, p.height = 150;
  const std::string path = folder + "/e.pdf";
  ASSERT_TRUE(lt::test::WritePdf(path, {p}));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The trailer follows the cross-reference table: no offset moves.
  const size_t root = bytes.rfind("/Root 1 0 R");
  ASSERT_NE(root, std::string::npos);
  bytes.insert(root + 11, " " + EmptyPasswordEncryption("0123456789abcdef"));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  CObList list;
  PopplerDocument* doc = nullptr;
  EXPECT_FALSE(CPDFFile::Open(&list, path.c_str(), doc));
  EXPECT_NE(doc, nullptr);
  CPDFFile* file = CPDFFile::Find(&list, path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetRefCount(), 1);
  lt::pdf::PageGeometry geometry;
  geometry.rotation = -1;
  EXPECT_TRUE(lt::pdf::PageBoxes(file, 1, geometry));
  EXPECT_EQ(geometry.media.size.width, 300);
  EXPECT_EQ(geometry.media.size.height, 150);
  EXPECT_EQ(geometry.rotation, 0);
  if (doc) g_object_unref(doc);
  CPDFFile::Close(&list, path.c_str());
  EXPECT_TRUE(list.IsEmpty());
}
