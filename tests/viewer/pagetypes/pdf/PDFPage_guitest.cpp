// The PDF page type in a book view: the first page of a ".pdf" item drawn
// fitted and centred, printed and previewed; its links turning the book in
// the lookup order or reaching the recording opener; its text searched
// under both flags with hits marked in the back buffer; damaged files that
// leave a blank page; and a remote file searched from the cache.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/UriOpener.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ImageBook.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/SearchRuleCases.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/markup/SearchPDFItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/pdf/pfPDF.h"
#include "viewer/pagetypes/pdf/wPDF.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::PdfPageLook;

constexpr std::uint32_t kFill = 0x2040C0, kGreen = 0x00FF00;

std::uint32_t At(CImage* image, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
}

bool Near(std::uint32_t p, std::uint32_t rgb, int tolerance = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(int(p >> shift & 255) - int(rgb >> shift & 255)) > tolerance) return false;
  return true;
}

// The bounding box (left, top, right, bottom; inclusive) of pixels near rgb.
std::vector<int> Box(CImage* image, std::uint32_t rgb) {
  Rect b{};
  image->GetBounds(b);
  std::vector<int> box{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < b.bottom; ++y)
    for (int x = 0; x < b.right; ++x)
      if (Near(At(image, x, y), rgb))
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

void Paint(CImage* image, std::uint32_t rgb) {
  cairo_t* cr = image->GetMacGWorld()->Cairo();
  cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, (rgb >> 8 & 255) / 255.0, (rgb & 255) / 255.0);
  cairo_paint(cr);
  cairo_surface_mark_dirty(image->GetMacGWorld()->surface);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A book of sixteen pages, image pages but for the ones a test makes PDF pages
// (or other files), shown in a book view; links go to a recording opener.
class PdfPageTest : public testing::Test {
 protected:
  void SetUp() override {
    PDFInitialization();
    book = w.MakeBook(16);
    images = &w.books.back();
    folder = images->provider.base;
    lt::app::SetUriOpener([this](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  }
  void TearDown() override {
    for (CPage* p : held) p->ReleaseWidget();
    lt::app::SetUriOpener(nullptr);
  }
  void SetItem(int i, const std::string& href, const char* mime = "application/pdf") {
    images->provider.items[size_t(i)] = {"x" + std::to_string(i), href, mime};
  }
  void OpenBook() {
    book->getFlipdoc()->setActivatingView(w.view);
    w.Open(book);
    w.view->ResetToPage(0);
    ASSERT_TRUE(w.Settle());
  }
  // The book view's own widget of page n, held until the test ends.
  CwPDF* Shown(int n) {
    CPage* page = w.view->GetPage(n);
    if (!page) return nullptr;
    auto* widget = dynamic_cast<CwPDF*>(page->HoldWidget());
    held.push_back(page);
    BookViewWindow::TurnUntil([&] {
      return widget && widget->getLoadStatus() == eLoadLoaded && !w.view->ImageChangePending();
    });
    return widget;
  }
  // A widget of its own for page n on a 600 x 800 frame, loaded.
  std::unique_ptr<CwPDF> Own(int n) {
    auto widget = std::make_unique<CwPDF>(w.view->GetPage(n));
    widget->Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
    EXPECT_EQ(widget->FastLoad(), eLoadLoaded);
    return widget;
  }
  // The widget point over a point (x, y upward) of a page pointsW x pointsH.
  static CGPoint Over(CwPDF* widget, double pointsW, double pointsH, double x, double y) {
    const CGRect placed = widget->PagePlace(
        CGRect{{0, 0}, {double(widget->getViewWidth()), double(widget->getViewHeight())}});
    const double s = placed.size.width / pointsW;
    return CGPoint{placed.origin.x + x * s, placed.origin.y + (pointsH - y) * s};
  }
  std::pair<int, int> ShownPages() { return {w.view->getLeftPageNo(), w.view->getRightPageNo()}; }
  bool Showing(int page) { return ShownPages().first == page || ShownPages().second == page; }

  CApp app;
  BookViewWindow w;
  CCustomOpf* book = nullptr;
  lt::test::ImageBook* images = nullptr;
  std::string folder;
  std::vector<std::string> opened;
  std::vector<CPage*> held;
};

TEST_F(PdfPageTest, DrawsTheFirstPageFittedAndCentredPrintsAndPreviews) {
  PdfPageLook letter, second;
  letter.width = 612, letter.height = 792, letter.fill = kFill;
  second.fill = 0xC03080;
  PdfPageLook small = letter;
  small.width = small.height = 144;
  ASSERT_TRUE(lt::test::WritePdf(folder + "letter.pdf", {letter, second}));
  ASSERT_TRUE(lt::test::WritePdf(folder + "small.pdf", {small}));
  SetItem(0, "letter.pdf");
  SetItem(1, "small.pdf");
  OpenBook();

  struct Case {
    int page;
    std::vector<int> box;  // left, top, right, bottom
  } cases[] = {{0, {0, 12, 598, 787}}, {1, {204, 304, 395, 495}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::unique_ptr<CwPDF> widget = Own(c.page);
    CImage canvas(600, 800, 0);
    Paint(&canvas, kGreen);
    widget->DrawOnto(canvas.Canvas(), Point{0, 0});
    EXPECT_EQ(Box(&canvas, kFill), c.box);
    EXPECT_EQ(Box(&canvas, 0xC03080)[2], -1) << "page 2 of the file drawn";
  }

  // Printing into a larger area: the small page keeps its share of the
  // book page; the letter page fills the area in its proportions.
  std::unique_ptr<CwPDF> small1 = Own(1), letter0 = Own(0);
  CImage paper(1200, 1600, 0);
  Paint(&paper, kGreen);
  small1->PrintOnto(paper.Canvas(), Point{0, 0}, 1200, 1600);
  const std::vector<int> share = Box(&paper, kFill);
  EXPECT_NEAR(share[0], 408, 2);
  EXPECT_NEAR(share[2] - share[0] + 1, 384, 2);
  Paint(&paper, kGreen);
  letter0->PrintOnto(paper.Canvas(), Point{0, 0}, 1200, 1600);
  const std::vector<int> full = Box(&paper, kFill);
  EXPECT_EQ(full[0], 0);
  EXPECT_NEAR(full[2], 1199, 1);

  // The preview: black around the page stretched over the whole image.
  CImage preview(60, 80, 0);
  Paint(&preview, kGreen);
  small1->GetPreviewPage(&preview);
  EXPECT_TRUE(Near(At(&preview, 30, 40), kFill));
  CwPDF empty(w.view->GetPage(2));  // an image page's content: nothing loaded
  Paint(&preview, kGreen);
  empty.GetPreviewPage(&preview);
  EXPECT_EQ(At(&preview, 30, 40), 0u) << "a preview without a document stays black";

  // The control activate and deactivate events are taken and change nothing.
  CwPDF* shown = Shown(0);
  ASSERT_NE(shown, nullptr);
  for (std::uint32_t kind : {9u, 10u}) {  // activate, deactivate
    PPx::SysCarbonEvent event(kEventClassControl, kind);
    EXPECT_EQ(shown->SendEvent(event), noErr);
  }
  EXPECT_EQ(shown->getLoadStatus(), eLoadLoaded);
}

TEST_F(PdfPageTest, LinksTurnTheBookInLookupOrderOrReachTheOpener) {
  // A 600 x 800 point page: drawn at the frame's scale, links in a row.
  PdfPageLook p;
  p.width = 600, p.height = 800, p.fill = 0xFFFFFF;
  const char* targets[] = {
      "both.bmp", "only.bmp", "notes.txt", "MAILTO:a@b", "https://example.org/x", "run.sh"};
  for (int i = 0; i < 6; ++i)
    p.links.push_back({20.0 + i * 90, 700, 100.0 + i * 90, 740, targets[i]});
  std::filesystem::create_directories(folder + "sub");
  ASSERT_TRUE(lt::test::WritePdf(folder + "sub/links.pdf", {p}));
  for (const char* name : {"both.bmp", "sub/both.bmp", "sub/only.bmp"})
    ASSERT_TRUE(lt::test::WriteSolidPicture(folder + name, 20, 20, 0x808080));
  std::ofstream(folder + "notes.txt") << "notes\n";
  std::ofstream(folder + "run.sh") << "#!/bin/sh\n";
  chmod((folder + "run.sh").c_str(), 0755);
  SetItem(0, "sub/links.pdf");
  SetItem(4, "both.bmp", "image/bmp");
  SetItem(6, "sub/both.bmp", "image/bmp");
  SetItem(8, "sub/only.bmp", "image/bmp");
  OpenBook();

  CwPDF* widget = Shown(0);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->HasLink());
  auto click = [&](int link) {
    CGPoint at = Over(widget, 600, 800, 60 + link * 90, 720);
    PPx::SysCarbonEvent event(kEventClassControl, kEventControlClick);
    widget->MouseClick(event, at);
    ASSERT_TRUE(w.Settle());
  };
  // As written wins over the same-folder candidate.
  click(0);
  EXPECT_TRUE(Showing(4)) << ShownPages().first << "," << ShownPages().second;
  EXPECT_TRUE(opened.empty());

  w.view->ResetToPage(0);
  ASSERT_TRUE(w.Settle());
  widget = Shown(0);
  click(1);  // only beside the page's own file
  EXPECT_TRUE(Showing(8)) << ShownPages().first << "," << ShownPages().second;
  EXPECT_TRUE(opened.empty());

  w.view->ResetToPage(0);
  ASSERT_TRUE(w.Settle());
  widget = Shown(0);
  const std::pair<int, int> before = ShownPages();
  // Not in the book: a file URL; mail in capitals and web addresses as they
  // stand; an executable file is refused by the opener.
  for (int link : {2, 3, 4, 5}) click(link);
  gchar* notes = g_filename_to_uri((folder + "notes.txt").c_str(), nullptr, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{notes, "MAILTO:a@b", "https://example.org/x"}));
  g_free(notes);
  EXPECT_EQ(ShownPages(), before);

  // Link edges are not on the link; the cursor follows.
  CFAString link;
  EXPECT_TRUE(widget->PointOnLink(Over(widget, 600, 800, 60, 720), link));
  EXPECT_EQ(link.GetUtf8(), "both.bmp");
  const double s =
      widget
          ->PagePlace(
              CGRect{{0, 0}, {double(widget->getViewWidth()), double(widget->getViewHeight())}})
          .size.width /
      600;
  const CGPoint onEdge = Over(widget, 600, 800, 20, 720);
  EXPECT_FALSE(widget->PointOnLink(CGPoint{onEdge.x, onEdge.y}, link)) << s;
  const CGPoint inside = Over(widget, 600, 800, 22, 720);
  EXPECT_TRUE(widget->PointOnLink(inside, link));
  widget->SetWidgetCursor(inside);
  EXPECT_EQ(widget->LastCursor(), 10);
  widget->SetWidgetCursor(Over(widget, 600, 800, 300, 300));
  EXPECT_EQ(widget->LastCursor(), w.view->IsLWidget(widget) ? 139 : 140);

  // Away from the links the click is the book view's: the book turns.
  CGPoint away = Over(widget, 600, 800, 300, 300);
  PPx::SysCarbonEvent event(kEventClassControl, kEventControlClick);
  opened.clear();
  widget->MouseClick(event, away);
  EXPECT_TRUE(opened.empty());
}

// Links are found where the page shows them, whatever its turn and crop
// box: the places come from the library's own link areas, given on the
// page as it is drawn.
TEST_F(PdfPageTest, LinksAreFoundWhereTurnedAndCroppedPagesShowThem) {
  PdfPageLook p;
  p.width = 300, p.height = 600, p.cropInset = 30;
  p.links = {{40, 420, 130, 540, "https://example.org/a"}, {180, 100, 250, 200, "b.bmp"}};
  for (int turn : {0, 90, 180, 270}) {
    p.rotate = turn;
    ASSERT_TRUE(lt::test::WritePdf(folder + "turn" + std::to_string(turn) + ".pdf", {p}));
    SetItem(turn / 90, "turn" + std::to_string(turn) + ".pdf");
  }
  OpenBook();
  for (int turn : {0, 90, 180, 270}) {
    SCOPED_TRACE(turn);
    std::unique_ptr<CwPDF> widget = Own(turn / 90);
    const CGRect placed = widget->PagePlace(
        CGRect{{0, 0}, {double(widget->getViewWidth()), double(widget->getViewHeight())}});
    PopplerPage* page = poppler_document_get_page(widget->GetPDF()->GetDocument(), 0);
    ASSERT_NE(page, nullptr);
    double pw = 0, ph = 0;
    poppler_page_get_size(page, &pw, &ph);
    GList* mapping = poppler_page_get_link_mapping(page);
    EXPECT_EQ(g_list_length(mapping), 2u);
    for (GList* l = mapping; l; l = l->next) {
      const auto* link = static_cast<PopplerLinkMapping*>(l->data);
      const double cx = (link->area.x1 + link->area.x2) / 2,
                   cy = (link->area.y1 + link->area.y2) / 2;
      const CGPoint at{placed.origin.x + cx / pw * placed.size.width,
                       placed.origin.y + (1 - cy / ph) * placed.size.height};
      CFAString url;
      EXPECT_TRUE(widget->PointOnLink(at, url)) << at.x << "," << at.y;
      EXPECT_EQ(url.GetUtf8(), link->action->uri.uri);
    }
    poppler_page_free_link_mapping(mapping);
    g_object_unref(page);
  }
}

TEST_F(PdfPageTest, SearchFollowsTheOneMatchingRule) {
  ASSERT_TRUE(lt::test::WriteTextLinesPdf(folder + "rule.pdf", lt::test::kRuleLines));
  SetItem(0, "rule.pdf");
  OpenBook();
  std::unique_ptr<CwPDF> widget = Own(0);
  for (const lt::test::RuleCase& k : lt::test::kRuleCases) {
    SCOPED_TRACE(k.query);
    CObList results;
    widget->SearchText(nullptr, CFAString(PPx::CFString::FromUtf8(k.query)), k.matchCase,
                       k.wholeWord, results);
    auto* record = dynamic_cast<CSearchPDFItem*>(results.IsEmpty() ? nullptr : results.GetHead());
    EXPECT_EQ(record ? record->GetCount() : 0, k.hits);
    // Each hit is placed on the page.
    for (int i = 0; record && i < record->GetCount(); ++i)
      EXPECT_GT(record->GetPosition(i).size.width, 10) << i;
    // A hit across lines shows on one line of the result list.
    for (int i = 0; record && i < record->GetCount(); ++i)
      EXPECT_EQ(record->GetStringContained(i).GetUnits().find_first_of(u"\n\r"),
                std::u16string::npos)
          << i;
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

TEST_F(PdfPageTest, SearchFindsWordsUnderBothFlagsAndMarksTheHits) {
  // 450 x 600 points: drawn at 4/3 over the whole 600 x 800 frame.
  PdfPageLook p;
  p.width = 450, p.height = 600, p.fill = 0xFFFFFF;
  p.texts = {{20, 500, 20, "Cat catalog cat"}, {20, 100, 20, "CAT"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "text.pdf", {p}));
  SetItem(0, "text.pdf");
  OpenBook();
  std::unique_ptr<CwPDF> widget = Own(0);

  struct Case {
    bool matchCase, wholeWord;
    int hits;
  } cases[] = {{false, false, 4}, {true, false, 2}, {false, true, 3}, {true, true, 1}};
  for (const Case& c : cases) {
    CObList results;
    EXPECT_FALSE(widget->SearchText(nullptr, CFAString("cat"), c.matchCase, c.wholeWord, results));
    ASSERT_EQ(results.GetCount(), 1) << c.matchCase << c.wholeWord;
    auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetCount(), c.hits) << c.matchCase << c.wholeWord;
    EXPECT_EQ(record->GetPositionCount(), c.hits);
    EXPECT_EQ(record->GetPDFIndex(), -1);
    EXPECT_EQ(record->GetPage(), w.view->GetPage(0));
    while (!results.IsEmpty()) delete results.RemoveHead();
  }

  // Whole words in any case: three hits, each with its line and range, and
  // its rectangle in frame pixels from the bottom.
  CObList results;
  widget->SearchText(nullptr, CFAString("cat"), false, true, results);
  auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetCount(), 3);
  struct Hit {
    const char* context;
    int start;
    double x, y;  // frame pixels, y upward
  } hits[] = {{"Cat catalog cat", 0, 20 * 4 / 3.0, 500 * 4 / 3.0},
              {"Cat catalog cat", 12, -1, 500 * 4 / 3.0},
              {"CAT", 0, 20 * 4 / 3.0, 100 * 4 / 3.0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record->GetStringContained(i).GetUtf8(), hits[i].context);
    EXPECT_EQ(record->GetStartHighlightIndex(i), hits[i].start);
    EXPECT_EQ(record->GetEndHighlightIndex(i), hits[i].start + 2);
    const CGRect r = record->GetPosition(i);
    if (hits[i].x >= 0) {
      EXPECT_NEAR(r.origin.x, hits[i].x, 2);
    }
    // The box holds the baseline: from a little below it to the cap height.
    EXPECT_LE(r.origin.y, hits[i].y + 1);
    EXPECT_GE(r.origin.y + r.size.height, hits[i].y + 10);
    EXPECT_GT(r.size.width, 20);
  }
  EXPECT_GT(record->GetPosition(1).origin.x, 100 * 4 / 3.0);
  while (!results.IsEmpty()) delete results.RemoveHead();

  // Nothing found, or the stop flag set: no record.
  bool stop = true;
  widget->SearchText(&stop, CFAString("cat"), false, false, results);
  widget->SearchText(nullptr, CFAString("dog"), false, false, results);
  EXPECT_EQ(results.GetCount(), 0);
}

// A hit's rectangle covers the word where the page draws it, whatever the
// page's turn and crop box.
TEST_F(PdfPageTest, HitsCoverTheWordsOfTurnedAndCroppedPages) {
  PdfPageLook p;
  p.width = 300, p.height = 600, p.cropInset = 40, p.fill = 0xFFFFFF;
  p.texts = {{60, 400, 30, "MMMM"}};
  for (int turn : {0, 90, 180, 270}) {
    p.rotate = turn;
    ASSERT_TRUE(lt::test::WritePdf(folder + "word" + std::to_string(turn) + ".pdf", {p}));
    SetItem(turn / 90, "word" + std::to_string(turn) + ".pdf");
  }
  OpenBook();
  for (int turn : {0, 90, 180, 270}) {
    SCOPED_TRACE(turn);
    std::unique_ptr<CwPDF> widget = Own(turn / 90);
    CImage canvas(600, 800, 0);
    Paint(&canvas, kGreen);
    widget->DrawOnto(canvas.Canvas(), Point{0, 0});
    CObList results;
    widget->SearchText(nullptr, CFAString("MMMM"), true, false, results);
    auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetPositionCount(), 1);
    // The hit in canvas rows, from the frame's bottom upward.
    const CGRect hit = record->GetPosition(0);
    const int left = int(hit.origin.x), right = int(hit.origin.x + hit.size.width);
    const int bottom = 800 - int(hit.origin.y), top = 800 - int(hit.origin.y + hit.size.height);
    int inside = 0, outside = 0;
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 600; ++x)
        if (Near(At(&canvas, x, y), 0, 60))
          ++(x >= left - 2 && x <= right + 2 && y >= top - 2 && y <= bottom + 2 ? inside : outside);
    EXPECT_GT(inside, 100) << "no word under the hit";
    EXPECT_EQ(outside, 0) << "the word lies outside the hit";
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

TEST_F(PdfPageTest, AHitIsMarkedInTheBackBufferKeepingTheWordsReadable) {
  PdfPageLook p;
  p.width = 450, p.height = 600, p.fill = 0xFFFFFF;
  p.texts = {{20, 300, 40, "MMMM"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "mark.pdf", {p}));
  SetItem(0, "mark.pdf");
  OpenBook();
  CwPDF* widget = Shown(0);
  ASSERT_NE(widget, nullptr);
  CObList results;
  widget->SearchText(nullptr, CFAString("MMMM"), true, false, results);
  auto* record = dynamic_cast<CSearchPDFItem*>(results.GetHead());
  ASSERT_NE(record, nullptr);
  CFlipGL* gl = w.view->getFlipGL();
  ASSERT_NE(gl, nullptr);
  CImage* buffer = gl->getBackBuffer(0);
  ASSERT_NE(buffer, nullptr);
  Rect bb{};
  buffer->GetBounds(bb);
  std::vector<std::uint32_t> before;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) before.push_back(At(buffer, x, y));

  // Where the hit's words lie in the buffer: the frame's place in the
  // view, below the buffer's overshoot band.
  CGRect frame{};
  widget->GetFrame(frame);
  const CGRect hit = record->GetPosition(0);
  const int bottomRow =
      int(frame.origin.y + frame.size.height + gl->getOvershootSize() - hit.origin.y);
  const int leftColumn = int(frame.origin.x + hit.origin.x);
  const Rect expected{short(bottomRow - int(hit.size.height)), short(leftColumn), short(bottomRow),
                      short(leftColumn + int(hit.size.width))};
  record->Highlight(0);
  EXPECT_TRUE(record->IsHighlighted());
  int left = 1 << 20, rightmost = -1, top = 1 << 20, bottom = -1, darkKept = 0, darkBefore = 0;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) {
      const std::uint32_t was = before[size_t(y) * bb.right + x], now = At(buffer, x, y);
      if (was != now)
        left = std::min(left, x), rightmost = std::max(rightmost, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
      if (x >= expected.left && x < expected.right && y >= expected.top && y < expected.bottom &&
          Near(was, 0, 40)) {
        ++darkBefore;
        darkKept += Near(now, 0, 40);
      }
    }
  ASSERT_GE(rightmost, 0) << "nothing marked";
  EXPECT_NEAR(left, expected.left, 1);
  EXPECT_NEAR(top, expected.top, 1);
  EXPECT_NEAR(rightmost + 1, expected.right, 1);
  EXPECT_NEAR(bottom + 1, expected.bottom, 1);
  EXPECT_GT(darkBefore, 50) << "the word is drawn under the mark";
  EXPECT_EQ(darkKept, darkBefore) << "the mark hid the words";

  // An empty hit paints nothing.
  std::vector<std::uint32_t> marked;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x) marked.push_back(At(buffer, x, y));
  widget->HighLightText(CGRect{{10, 10}, {0, 12}});
  int changed = 0;
  for (int y = 0; y < bb.bottom; ++y)
    for (int x = 0; x < bb.right; ++x)
      changed += marked[size_t(y) * bb.right + x] != At(buffer, x, y);
  EXPECT_EQ(changed, 0);
  record->Unhighlight();
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// A page searched before it was ever loaded waits for its file's check
// with the window's events served: a slow check holds up nothing else.
TEST_F(PdfPageTest, ASearchWaitingForTheFileCheckKeepsTheWindowResponsive) {
  SetItem(3, "late.pdf");
  OpenBook();
  PdfPageLook p;
  p.texts = {{20, 200, 20, "late words"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "late.pdf", {p}));
  const char* real = g_getenv(lt::pdf::kCheckerVariable);
  ASSERT_NE(real, nullptr);
  const std::string checker = real;
  const std::string slow = folder + "slow-checker";
  std::ofstream(slow) << "#!/bin/sh\nsleep 1\nexec '" << checker << "' \"$@\"\n";
  ASSERT_EQ(chmod(slow.c_str(), 0755), 0);
  g_setenv(lt::pdf::kCheckerVariable, slow.c_str(), TRUE);
  CwPDF widget(w.view->GetPage(3));
  widget.Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
  int ticks = 0;
  const guint timer = g_timeout_add(
      20,
      +[](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  CObList results;
  widget.SearchText(nullptr, CFAString("late"), false, false, results);
  g_source_remove(timer);
  g_setenv(lt::pdf::kCheckerVariable, checker.c_str(), TRUE);
  EXPECT_EQ(results.GetCount(), 1);
  EXPECT_GT(ticks, 5) << "the window's events waited for the check";
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// What the library can repair (a file cut after its page, a broken
// cross-reference table) may show the whole page; nothing shows a part.
TEST_F(PdfPageTest, DamagedFilesLoadAsBlankPagesThatFindNothing) {
  PdfPageLook p;
  p.fill = kFill;
  p.texts = {{20, 200, 20, "words here"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "good.pdf", {p}));
  const std::string good = ReadFile(folder + "good.pdf");
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t cut :
       {size_t(9), good.size() / 4, good.size() / 2, good.size() * 3 / 4, good.size() - 12})
    files.push_back({"cut" + std::to_string(cut) + ".pdf", good.substr(0, cut)});
  std::string xref = good;
  for (size_t at = xref.find(" 00000 n"); at != std::string::npos;
       at = xref.find(" 00000 n", at + 1))
    xref.replace(at - 10, 10, "0000000077");
  xref.replace(xref.rfind("startxref\n") + 10, 3, "999");
  files.push_back({"xref.pdf", xref});
  std::string none = good;
  none.replace(none.find("/Count 1"), 8, "/Count 0");
  none.replace(none.find("/Kids ["), 7, "/Kids [ ]");  // kept length irrelevant
  files.push_back({"zero.pdf", none});
  std::string locked = good;
  locked.replace(locked.find("/Root 1 0 R"), 11,
                 "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>");
  files.push_back({"locked.pdf", locked});
  std::string absurd = good;
  absurd.replace(absurd.find("/MediaBox [0 0 300.000 400.000]"), 31, "/MediaBox [0 0 99999 99999]");
  files.push_back({"absurd.pdf", absurd});
  std::string flat = good;
  flat.replace(flat.find("/MediaBox [0 0 300.000 400.000]"), 31, "/MediaBox [5 5 5 5]");
  files.push_back({"flat.pdf", flat});
  files.push_back({"junk.pdf", "%PDF-1.4\n1 0 obj <<< ]] endobj\n"});
  files.push_back({"empty.pdf", ""});
  for (size_t i = 0; i < files.size(); ++i) {
    std::ofstream(folder + files[i].first, std::ios::binary) << files[i].second;
    SetItem(int(i), files[i].first);
  }
  SetItem(int(files.size()), "missing.pdf");
  SetItem(int(files.size()) + 1, "good.pdf");
  OpenBook();
  std::unique_ptr<CwPDF> whole = Own(int(files.size()) + 1);
  CImage reference(600, 800, 0);
  Paint(&reference, kGreen);
  whole->DrawOnto(reference.Canvas(), Point{0, 0});
  const std::vector<int> page = Box(&reference, kFill);
  ASSERT_GE(page[2], 0);
  for (size_t i = 0; i <= files.size(); ++i) {
    const std::string name = i < files.size() ? files[i].first : "missing.pdf";
    SCOPED_TRACE(name);
    std::unique_ptr<CwPDF> widget = Own(int(i));
    CImage canvas(600, 800, 0);
    Paint(&canvas, kGreen);
    widget->DrawOnto(canvas.Canvas(), Point{0, 0});
    widget->PrintOnto(canvas.Canvas(), Point{0, 0}, 600, 800);
    EXPECT_EQ(widget->getLoadStatus(), eLoadLoaded);
    const bool repairable = name == "xref.pdf" || (name.starts_with("cut") && name != "cut9.pdf" &&
                                                   name != files[1].first);
    const std::vector<int> drawn = Box(&canvas, kFill);
    CObList results;
    widget->SearchText(nullptr, CFAString("words"), false, false, results);
    if (repairable && drawn[2] >= 0) {
      EXPECT_EQ(drawn, page);
    } else {
      EXPECT_EQ(drawn[2], -1);
      EXPECT_EQ(results.GetCount(), 0);
    }
    while (!results.IsEmpty()) delete results.RemoveHead();
    CFAString link;
    EXPECT_FALSE(widget->PointOnLink(CGPoint{300, 400}, link));
  }
}

TEST_F(PdfPageTest, TenThousandLinksOnOnePageStayUsable) {
  PdfPageLook p;
  p.width = 600, p.height = 800;
  for (int i = 0; i < 10000; ++i) {
    const double x = (i % 100) * 6, y = (i / 100) * 8;
    p.links.push_back({x + 1, y + 1, x + 5, y + 7, "https://example.org/" + std::to_string(i)});
  }
  ASSERT_TRUE(lt::test::WritePdf(folder + "many.pdf", {p}));
  SetItem(0, "many.pdf");
  OpenBook();
  std::unique_ptr<CwPDF> widget = Own(0);
  CFAString link;
  // Link 0 sits at the page's lower-left corner.
  EXPECT_TRUE(widget->PointOnLink(CGPoint{3, 800 - 4}, link));
  EXPECT_EQ(link.GetUtf8(), "https://example.org/0");
}

TEST_F(PdfPageTest, ARemotePdfAlreadyCachedIsSearchedWithoutARequest) {
  lt::test::HttpTestServer server;
  PdfPageLook p;
  p.texts = {{20, 200, 20, "remote words"}};
  ASSERT_TRUE(lt::test::WritePdf(folder + "remote.pdf", {p}));
  const std::string bytes = ReadFile(folder + "remote.pdf");
  server.AddFile("/books/remote.pdf", bytes);
  const std::string url = server.Url("/books/remote.pdf");
  SetItem(0, url);
  // A book served from this machine, which may reach its own host.
  images->provider.base = server.Url("/books/");
  OpenBook();
  CwPDF widget(w.view->GetPage(0));
  widget.Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
  const std::string cache = GetCacheFilename(PPx::CFString(url.c_str()), false).GetUtf8();
  std::filesystem::create_directories(std::filesystem::path(cache).parent_path());
  std::ofstream(cache, std::ios::binary) << bytes;
  server.ClearRequests();
  CObList results;
  widget.SearchText(nullptr, CFAString("remote"), false, false, results);
  EXPECT_EQ(results.GetCount(), 1);
  EXPECT_EQ(server.RequestCount(), 0u);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// A download stopped through the widget's cancel flag leaves the page to
// be loaded again: status 0 and the flag cleared; the next load shows it.
TEST(PdfPageRemoteTest, ACancelledRemoteLoadIsLoadedAgainLater) {
  DocumentApp app;  // its login service makes the downloads
  BookViewWindow w;
  PDFInitialization();
  lt::test::HttpTestServer server;
  CCustomOpf* book = w.MakeBook(4);
  lt::test::ImageBook& images = w.books.back();
  PdfPageLook p;
  p.fill = kFill;
  ASSERT_TRUE(lt::test::WritePdf(images.provider.base + "far.pdf", {p}));
  const std::string bytes = ReadFile(images.provider.base + "far.pdf");
  const std::string url = server.Url("/books/far.pdf");
  images.provider.items[0] = {"far", url, "application/pdf"};
  images.provider.base = server.Url("/books/");  // served from this machine
  w.Open(book);
  ASSERT_TRUE(w.Settle());
  CwPDF widget(w.view->GetPage(0));
  widget.Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
  bool* cancel = widget.IsCancelled();
  ASSERT_NE(cancel, nullptr);
  std::filesystem::remove(GetCacheFilename(PPx::CFString(url.c_str()), false).GetUtf8());
  // The reader stops the load while the file is on its way.
  server.On("/books/far.pdf", [&](const lt::test::HttpTestRequest&) {
    *cancel = true;
    lt::test::HttpTestResponse r;
    r.body = bytes;
    r.tricklePause = std::chrono::milliseconds(20);
    r.trickleBytes = bytes.size() / 4 + 1;
    return r;
  });
  EXPECT_EQ(widget.ThreadedLoad(nullptr), eLoadNotLoaded);
  EXPECT_FALSE(*cancel);
  server.AddFile("/books/far.pdf", bytes);
  EXPECT_EQ(widget.ThreadedLoad(nullptr), eLoadLoaded);
  CImage canvas(600, 800, 0);
  Paint(&canvas, kGreen);
  widget.DrawOnto(canvas.Canvas(), Point{0, 0});
  EXPECT_GE(Box(&canvas, kFill)[2], 0) << "the page was not loaded the second time";
}

// A page never loaded whose PDF is on a slow server: the search fetches the
// file while the window's events are served and finds what it would find in
// a local copy; a search stopped meanwhile, or one whose book view goes
// away, stops the transfer and leaves no file behind.
class PdfPageFetchTest : public testing::Test {
 protected:
  void SetUp() override {
    PDFInitialization();
    book = w.MakeBook(4);
    lt::test::ImageBook& images = w.books.back();
    PdfPageLook p;
    p.texts = {{20, 200, 20, "remote words"}};
    ASSERT_TRUE(lt::test::WritePdf(images.provider.base + "far.pdf", {p}));
    bytes = ReadFile(images.provider.base + "far.pdf");
    url = server.Url("/books/far.pdf");
    cache = GetCacheFilename(PPx::CFString(url.c_str()), false).GetUtf8();
    images.provider.items[3] = {"far", url, "application/pdf"};
    images.provider.base = server.Url("/books/");  // served from this machine
    book->getFlipdoc()->setActivatingView(w.view);
    w.Open(book);
    ASSERT_TRUE(w.Settle());
    // Nothing else fetches the file while the test runs.
    app.getLoadScheduler()->Pause();
    std::filesystem::remove(cache);
    server.ClearRequests();
  }
  void TearDown() override { app.getLoadScheduler()->Resume(); }
  // Serves the file in twenty pieces, pause apart.
  void Trickle(std::chrono::milliseconds pause) {
    server.AddTrickle("/books/far.pdf", bytes, pause, bytes.size() / 20 + 1);
  }
  // The cache file, or a part of it, in the cache folder.
  bool AnyCacheFile() {
    const std::filesystem::path file(cache);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().starts_with(file.filename().string())) return true;
    return false;
  }

  DocumentApp app;  // its login service makes the downloads
  BookViewWindow w;
  lt::test::HttpTestServer server;
  CCustomOpf* book = nullptr;
  std::string bytes, url, cache;
};

TEST_F(PdfPageFetchTest, ASearchFetchesTheFileWhileTheWindowKeepsServingEvents) {
  Trickle(std::chrono::milliseconds(40));
  CwPDF widget(w.view->GetPage(3));
  widget.Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
  int ticks = 0;
  const guint timer = g_timeout_add(
      20,
      +[](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  CObList results;
  widget.SearchText(nullptr, CFAString("remote"), false, false, results);
  g_source_remove(timer);
  EXPECT_EQ(results.GetCount(), 1);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_GT(ticks, 10) << "the window's events waited for the transfer";
  EXPECT_TRUE(std::filesystem::exists(cache));
  while (!results.IsEmpty()) delete results.RemoveHead();
}

TEST_F(PdfPageFetchTest, AStoppedSearchOrAClosedBookViewStopsTheTransfer) {
  // Two seconds in all: long enough to be stopped part way.
  Trickle(std::chrono::milliseconds(100));
  CwPDF widget(w.view->GetPage(3));
  widget.Initialize(nullptr, CGRect{{0, 0}, {600, 800}}, true, true, 0);
  // Once the request has reached the server: sets the stop flag, or closes
  // the book's view (the book itself stays, as the widget's page).
  struct Stopper {
    lt::test::HttpTestServer* server;
    BookViewWindow* w;
    bool closeView = false;
    bool stop = false;
  } stopper{&server, &w};
  const auto stopOnceServed = +[](gpointer data) -> gboolean {
    auto* s = static_cast<Stopper*>(data);
    if (s->server->RequestCount() == 0) return G_SOURCE_CONTINUE;
    if (s->closeView) {
      delete s->w->view;
      s->w->view = nullptr;
      delete s->w->animator;
      s->w->animator = nullptr;
    } else {
      s->stop = true;
    }
    return G_SOURCE_REMOVE;
  };
  for (bool closeView : {false, true}) {
    SCOPED_TRACE(closeView ? "view closed" : "search stopped");
    server.ClearRequests();
    stopper.closeView = closeView;
    stopper.stop = false;
    const guint timer = g_timeout_add(20, stopOnceServed, &stopper);
    CObList results;
    widget.SearchText(&stopper.stop, CFAString("remote"), false, false, results);
    if (server.RequestCount() == 0) g_source_remove(timer);
    EXPECT_EQ(results.GetCount(), 0);
    // Past the time the whole file would have taken: nothing arrives late.
    lt::test::PumpFor(2500);
    EXPECT_FALSE(AnyCacheFile());
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

}  // namespace
