// Pages, page widgets and page images: holds, load state, the page-number and
// file-name labels (read back from the page image), frame sizes, zoom and
// preview pictures, snapshots.
#include <gtest/gtest.h>

#include "platform/Port.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pages/PageFixtures.h"
#include "viewer/core/Font.h"
#include "viewer/package/TextType.h"
#include "viewer/pages/App.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageParameters.h"
#include "viewer/pages/PageWidget.h"

using lt::test::InkBox;
using lt::test::PageBook;
using lt::test::Pixel;

namespace {

// The box a label is drawn in: top y - a, left x - 1, bottom y + d, right x + w.
Rect LabelBox(int x, int y, int w, int a, int d) {
  // Rect lists top, left, bottom, right. With baseline y 14, x 20, w 12, a 10 and d 3 the box is
  // top 4, left 19, bottom 17, right 32, so it is one pixel wider than the text.
  return Rect{short(y - a), short(x - 1), short(y + d), short(x + w)};
}

// Text width, ascent and descent in pixels, in the order LabelBox takes them.
struct Metrics {
  int w, a, d;
};
// Gives the size of text in the label's own font, so the expected boxes follow the fonts at hand
// instead of fixed numbers.
Metrics Measure(CTextType* settings, const char* text) {
  // Nothing is drawn here. The image just supplies a port to select the font into, and the saver
  // puts the former port back on return.
  CImage scratch(4, 4, 0);
  lt::gfx::PortSaver saved;
  lt::gfx::SetPort(scratch.GetMacGWorld());
  CFont::SetFont(settings->getFont());
  return {CFont::TextWidth(text), CFont::Ascent(), CFont::Descent()};
}

class PageTest : public testing::Test {
 protected:
  PageTest() {
    // A reference, so the changes reach the book's own settings before a test asks for its first
    // page image.
    CTextType& number = book.doc->getBookAttribute()->m_PageNumberText;
    number.setContent(1);
    // An opaque label fills its whole box. InkBox then finds the box itself and not just the
    // glyphs, which is what the placement test compares.
    number.setTransparent(0);
    number.setBackcolor(RGBColor{0, 0, 65535});
    number.getFont()->setSize(12);
  }
  // The image a page shows, held for the test.
  CPageImage* Image(int n) { return book.page(n)->HoldImage(eUsageNormal, 0); }

  // Pages 0 to 13. As a member it is built before the constructor body above changes its settings.
  PageBook book{14};
};

// The pages are otherwise white, so an empty InkBox means that no label was drawn.
TEST_F(PageTest, CoverAndLastPageGetNoNumber) {
  ASSERT_EQ(book.doc->getNumPages(), 14);
  for (int n : {0, 13}) {
    CPageImage* image = Image(n);
    EXPECT_EQ(InkBox(image), Rect{}) << "page " << n;
    book.page(n)->ReleaseImage();
  }
  // The counter-check: without it the loop above would also pass if labels were switched off
  // altogether.
  CPageImage* first = Image(1);
  EXPECT_NE(InkBox(first), Rect{}) << "page 1 is numbered";
  book.page(1)->ReleaseImage();
}

// Works out each label box from the page size and the text metrics, then compares it with the ink
// found on the page image.
TEST_F(PageTest, NumberPlacementFollowsAlignmentAndPosition) {
  CTextType& number = book.doc->getBookAttribute()->m_PageNumberText;
  const int pw = book.geometry()->m_PageWidth, ph = book.geometry()->m_PageHeight;
  // The words come in mixed case because matching must ignore case. "middle" and "x" stand for
  // words that are not recognised, which must fall back to centre and bottom.
  struct Case {
    const char* align;
    const char* position;
    int page;
  } cases[] = {{"InSide", "top", 3},     {"inside", "bottom", 4}, {"outside", "TOP", 3},
               {"outside", "bottom", 4}, {"center", "top", 5},    {"middle", "x", 6}};
  for (const Case& c : cases) {
    number.setAlignment(c.align);
    number.setPosition(c.position);
    const std::string text = std::to_string(c.page);
    const Metrics m = Measure(&number, text.c_str());
    // Odd pages lie on the left, so their inside edge is the right one. With a page 300 wide and
    // text 12 wide, inside gives x = 280 on page 3 and x = 8 on page 4; outside swaps the two.
    const bool left = c.page % 2 == 1;  // a left-to-right book
    const std::string align = c.align;
    int x = (pw - m.w) / 2;
    if (align == "InSide" || align == "inside") x = left ? pw - m.w - 8 : 8;
    if (align == "outside") x = left ? 8 : pw - m.w - 8;
    const std::string pos = c.position;
    // y is the baseline. Adding the ascent at the top, or taking off the descent at the bottom,
    // leaves 4 pixels between the box and the page edge.
    const int y = (pos == "top" || pos == "TOP") ? m.a + 4 : ph - m.d - 4;
    CPageImage* image = Image(c.page);
    const Rect want = LabelBox(x, y, m.w, m.a, m.d);
    EXPECT_EQ(InkBox(image), want) << c.align << " " << c.position << " page " << c.page;
    // The corner lies one column left of where the text starts, so it shows the fill and not a
    // glyph.
    EXPECT_EQ(Pixel(image, want.left, want.top), 0x0000FFu) << "filled with the back colour";
    // Pages 3 and 4 each come up twice. Letting go of the image makes the next hold build one with
    // the new settings.
    book.page(c.page)->ReleaseImage();
  }
}

TEST_F(PageTest, FileNameLabelReadsTheNameWithoutExtension) {
  // The whole page is compared below, so a page number would count as a difference.
  book.doc->getBookAttribute()->m_PageNumberText.setContent(0);
  CTextType& name = book.doc->getBookAttribute()->m_FileNameText;
  name.setContent(1);
  name.setTransparent(0);
  name.setBackcolor(RGBColor{65535, 0, 0});
  name.setAlignment("center");
  name.setPosition("top");
  CPage* page = book.page(12);
  ASSERT_NE(page, nullptr);
  auto* url = dynamic_cast<CContentUrl*>(page->getContent());
  ASSERT_NE(url, nullptr);
  // The url has both a folder and an extension: the label must drop the folder in both passes and
  // the extension in the first.
  ASSERT_EQ(url->GetUrl().GetUtf8(), "pages/page12.flp");
  // Draw what the label must show, independently: the box, then the text.
  for (bool extension : {false, true}) {
    name.setExtension(extension ? 1 : 0);
    const char* shown = extension ? "page12.flp" : "page12";
    const Metrics m = Measure(&name, shown);
    const int pw = book.geometry()->m_PageWidth;
    const int x = (pw - m.w) / 2, y = m.a + 4;
    // Relies on a new image starting out white like the page, as just the label is painted on it.
    CImage expected(pw, book.geometry()->m_PageHeight, 0);
    {
      lt::gfx::PortSaver saved;
      lt::gfx::SetPort(expected.GetMacGWorld());
      lt::gfx::RGBForeColor(RGBColor{65535, 0, 0});
      // The box goes first, or it would cover the text.
      lt::gfx::PaintRect(LabelBox(x, y, m.w, m.a, m.d));
      CFont::SetFont(name.getFont());
      CFont::DrawText(shown, x, y);
    }
    CPageImage* image = Image(12);
    // Counted over the page and checked once, so a mismatch gives one message with its size
    // instead of one per pixel.
    int differing = 0;
    for (int yy = 0; yy < lt::test::Height(image); ++yy)
      for (int xx = 0; xx < lt::test::Width(image); ++xx)
        differing += Pixel(image, xx, yy) != Pixel(&expected, xx, yy);
    EXPECT_EQ(differing, 0) << shown;
    page->ReleaseImage();
  }
}

// A frame set before Initialize leaves the view width at 0. Initialize then cuts fractions off:
// 300.7 becomes 300 and 400.2 becomes 400.
TEST(PageWidgetTest, FrameIsRecordedInWholePixelsOnlyAfterInitialize) {
  CPageWidget widget(nullptr, 0);
  widget.SetFrame(CGRectMake(0, 0, 50, 60));
  EXPECT_EQ(widget.getViewWidth(), 0);
  widget.Initialize(nullptr, CGRectMake(0, 0, 300.7, 400.2), false, true, 0);
  EXPECT_EQ(widget.getViewWidth(), 300);
  EXPECT_EQ(widget.getViewHeight(), 400);
  EXPECT_EQ(widget.FastLoad(), eLoadLoaded);
  EXPECT_EQ(widget.ThreadedLoad(nullptr), eLoadNotLoaded);
  EXPECT_FALSE(widget.HasLink());
  EXPECT_EQ(widget.GetObjList(), nullptr);
  widget.StopLoading();
  // IsCancelled returns a pointer to the flag, so it must be dereferenced; testing the pointer
  // would pass without StopLoading.
  EXPECT_TRUE(*widget.IsCancelled());
}

// A widget whose picture under the mouse is a 100 x 50 red image.
class PictureWidget : public CPageWidget {
 public:
  explicit PictureWidget(CPage* page) : CPageWidget(page, 0), picture(100, 50, 0) {
    lt::gfx::PortSaver saved;
    lt::gfx::SetPort(picture.GetMacGWorld());
    lt::gfx::RGBForeColor(RGBColor{65535, 0, 0});
    lt::gfx::PaintRect(Rect{0, 0, 50, 100});
  }
  // Ignores the point and lends out the member: the picture still belongs to the widget and lives
  // as long as it does.
  bool getImageURLUnderMouse(CGPoint, CImage** out) override {
    *out = &picture;
    return true;
  }
  CImage picture;
};

// At zoom 2 the 100 x 50 picture becomes 200 x 100. The 150 x 150 image widens to 200 to fit it
// but keeps its height, and the picture is centred: (150 - 100) / 2 = 25 rows above and below.
TEST_F(PageTest, ZoomPlacesThePictureOverTheBackground) {
  PictureWidget widget(book.page(2));
  CImage image(150, 150, 0);
  // Without an image to draw into, the call must report failure.
  EXPECT_FALSE(widget.getZoomImageOfObject(nullptr, 2, CGPoint{}));
  ASSERT_TRUE(widget.getZoomImageOfObject(&image, 2.0f, CGPoint{}));
  EXPECT_EQ(lt::test::Width(&image), 200);
  EXPECT_EQ(lt::test::Height(&image), 150);
  // The picture fills (top 25, left 0, bottom 125, right 200).
  EXPECT_EQ(InkBox(&image), (Rect{25, 0, 125, 200}));
  EXPECT_EQ(Pixel(&image, 100, 75), 0xFF0000u);
}

// The width asked for is kept and the height follows the view: 400 x 600 at width 200 needs 300
// rows, so the image must grow from 200.
TEST_F(PageTest, PreviewByWidthResizesToThePlacedView) {
  CPageWidget widget(book.page(2), 0);
  // Records the frame that the proportions come from; a widget that was not initialized has a view
  // width of 0.
  widget.Initialize(nullptr, CGRectMake(0, 0, 400, 600), false, true, 0);
  CImage image(200, 200, 0);
  ASSERT_TRUE(widget.getPreviewImageWithZooming(&image, 1));
  EXPECT_EQ(lt::test::Width(&image), 200);
  EXPECT_GE(lt::test::Height(&image), 300);
}

// Follows the count: 1 for the content, 3 with the widget and image holds, 2 after the flush, and
// none after ReleaseBoth.
TEST_F(PageTest, HoldsCountAndTheLastReleaseOfADisposedPageDeletesIt) {
  CPage* page = book.page(4);
  EXPECT_EQ(page->getRefCount(), 1);
  CPageWidget* widget = page->HoldWidget();
  CPageImage* image = page->HoldImage(eUsageNormal, 0);
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(page->getRefCount(), 3);
  EXPECT_EQ(image->getPage(), page);
  EXPECT_EQ(widget->getPage(), page);
  // The whole page, content inside its insets.
  EXPECT_EQ(lt::test::Width(image), book.geometry()->m_PageWidth);
  // The widget covers the content area alone, while the image spans the full page width.
  EXPECT_EQ(widget->getViewWidth(), book.geometry()->m_ContentWidth);
  page->setFlags(page->getFlags() | CPage::kUnloadable);
  // A page marked unloadable must hand back the image it has, not build another. The release that
  // follows undoes this extra hold.
  EXPECT_EQ(page->HoldImage(eUsageNormal, 0), image);
  page->ReleaseImage();
  // Flushing the content's pages lets go of the page; the holders keep it.
  book.content(4)->FlushPages();
  EXPECT_TRUE(page->getFlags() & CPage::kDisposed);
  // A disposed page reports itself loaded, so a loader still holding it has nothing left to do.
  EXPECT_EQ(page->ThreadedLoad(nullptr), eLoadLoaded);
  EXPECT_TRUE(page->NoLongerNeedToLoad());
  page->ReleaseBoth();  // the last hold: the page goes (ASan checks)
}

// Leaving the queue while partly loaded clears the queued flag but keeps the queue's widget hold.
// The hold is given up when the page leaves again fully loaded.
TEST_F(PageTest, PartlyLoadedPageKeepsItsQueueHold) {
  CPage* page = book.page(5);
  CPageWidget* widget = page->HoldWidget();
  page->HoldWidget();  // the queue's hold
  page->NotifyQueued();
  widget->setLoadStatus(eLoadPartial);
  page->NotifyDequeued();
  // The test's hold and the queue's.
  EXPECT_EQ(widget->HoldCount(), 2);
  EXPECT_FALSE(page->getFlags() & CPage::kQueued);
  widget->setLoadStatus(eLoadLoaded);
  // Set before the second dequeue, to check that leaving the queue does not clear the unloadable
  // mark.
  page->NotifyUnloadable();
  page->NotifyDequeued();
  EXPECT_EQ(widget->HoldCount(), 1);
  EXPECT_TRUE(page->getFlags() & CPage::kUnloadable);
  page->ReleaseWidget();
  EXPECT_EQ(page->getWidget(), nullptr);
}

TEST_F(PageTest, RefreshWithoutImageDoesNothingAndWithImageRecopies) {
  CPage* page = book.page(2);
  CPageWidget* widget = page->HoldWidget();
  // Taken after HoldWidget, so the later comparison shows just what RefreshImage changes.
  const auto flags = page->getFlags();
  const int holds = widget->HoldCount();
  widget->RefreshImage();
  EXPECT_EQ(page->getImage(), nullptr);
  EXPECT_EQ(page->getFlags(), flags) << "nothing queued or loaded";
  EXPECT_EQ(widget->HoldCount(), holds);
  CPageImage* image = page->HoldImage(eUsageNormal, 0);
  const int age = image->getLastUpdateAge();
  widget->RefreshImage();
  // The update age goes up by one per copy, which proves that exactly one took place.
  EXPECT_EQ(image->getLastUpdateAge(), age + 1);
  page->ReleaseBoth();
}

TEST_F(PageTest, CenterfoldSnapshotTakesThePagesOwnHalf) {
  CPage* page = book.page(5);
  CPageImage* image = page->HoldImage(eUsageNormal, 0);
  const int pw = book.geometry()->m_PageWidth, ph = book.geometry()->m_PageHeight;
  // Makes the page's image two pages wide, as for a centerfold spread.
  image->Resize(Rect{0, 0, short(ph), short(2 * pw)});
  {
    // Left half red, right half green.
    lt::gfx::PortSaver saved;
    lt::gfx::SetPort(image->GetMacGWorld());
    lt::gfx::RGBForeColor(RGBColor{65535, 0, 0});
    lt::gfx::PaintRect(Rect{0, 0, short(ph), short(pw)});
    lt::gfx::RGBForeColor(RGBColor{0, 65535, 0});
    lt::gfx::PaintRect(Rect{0, short(pw), short(ph), short(2 * pw)});
  }
  // In standard direction odd page 5 is the left half (red) and 6 the right (green). With the
  // direction reversed the halves swap.
  struct Case {
    int pageNo;
    bool standard;
    std::uint32_t colour;
  } cases[] = {
      {5, true, 0xFF0000}, {6, true, 0x00FF00}, {5, false, 0x00FF00}, {6, false, 0xFF0000}};
  for (const Case& c : cases) {
    book.doc->SetStandardDirection(c.standard);
    PageParameters record;
    record.centerfold = true;
    record.page = page;
    record.pageImage = image;
    record.pageNo = c.pageNo;
    record.ownImage = new CImage(20, 20, 0);
    SnapOrigImage(&record);
    // The middle of the 20 x 20 picture, well away from any blending at its edges.
    EXPECT_EQ(Pixel(record.ownImage, 10, 10), c.colour) << c.pageNo << " " << c.standard;
    // The snapshot keeps the age of the image it was taken from, so a later refresh can be told by
    // comparing the two.
    EXPECT_EQ(record.snapAge, image->getLastUpdateAge());
    DestroyImage(&record);
  }
  book.doc->SetStandardDirection(true);
  page->ReleaseImage();
}

// Counts the changes it hears, and separately those that arrive while the calling thread holds the
// watched page's lock.
class CountingListener : public IImageListener {
 public:
  explicit CountingListener(CImageListeningMgr* mgr) : m_Mgr(mgr) {}
  void OnImageChange(CView*) override {
    ++changes;
    if (page && page->HeldByCaller()) ++changesWithPageLocked;
  }
  unsigned long ImageListenerHandle() override { return m_Mgr->HandleOf(this); }
  bool DoHighPriorityIdleProcessing() override { return false; }
  void NotifyFree(CObject*) override {}
  CImageListeningMgr* m_Mgr;
  // Null until a test sets it; until then the lock check is skipped.
  CPage* page = nullptr;
  int changes = 0;
  int changesWithPageLocked = 0;
};

TEST_F(PageTest, ImageListenersHoldOnceAndHearRefreshes) {
  CApp app;
  CImageListeningMgr* mgr = app.getImageListeningMgr();
  ASSERT_NE(mgr, nullptr);
  CountingListener view(mgr), stranger(mgr);
  mgr->RegisterListener(&view);
  CPage* page = book.page(2);
  page->AddImageListener(&view, eUsageNormal);
  // Adding the same listener twice must not take a second image hold, or one removal could not
  // free the image.
  page->AddImageListener(&view, eUsageNormal);
  ASSERT_NE(page->getImage(), nullptr);
  EXPECT_EQ(page->getImage()->HoldCount(), 1) << "one hold for one listener";
  EXPECT_TRUE(page->IsImageListening());
  // Removing a listener that was not added must leave the other one's hold alone.
  page->RemoveImageListener(&stranger);
  EXPECT_EQ(page->getImage()->HoldCount(), 1);
  CPageWidget* widget = page->HoldWidget();
  view.page = page;
  widget->RefreshImage();
  // Exactly one: adding the listener sent no change, just the refresh did.
  EXPECT_EQ(view.changes, 1);
  // A listener redraws with locks of its own, taken before a page's.
  EXPECT_EQ(view.changesWithPageLocked, 0) << "the page was locked while its listeners heard";
  page->ReleaseWidget();
  page->RemoveImageListener(&view);
  EXPECT_EQ(page->getImage(), nullptr);
  EXPECT_FALSE(page->IsImageListening());
  // The listener is destroyed before the app that owns the manager, so it must be taken off the
  // list first.
  mgr->UnregisterListener(&view);
  // The first image hold queued the unloaded page, and the queue keeps a
  // widget hold until the page leaves it. A closing book view empties the
  // queue; here the test does.
  EXPECT_TRUE(page->getFlags() & CPage::kQueued);
  EXPECT_NE(page->getWidget(), nullptr);
  // Empties the queue, which also drops its widget hold; with no other holder left, the widget
  // goes.
  app.getLoadScheduler()->TmpStopLoading();
  EXPECT_FALSE(page->getFlags() & CPage::kQueued);
  EXPECT_EQ(page->getWidget(), nullptr);
}

// A widget that loads in the caller's thread and draws a black square.
class FastWidget : public CPageWidget {
 public:
  explicit FastWidget(CPage* page) : CPageWidget(page, kStyleFastLoad) {}
  ELoadStatus FastLoad() override {
    ++loads;
    return eLoadLoaded;
  }
  // Draws into the current port, not through the canvas: a 10 x 10 square with its top left corner
  // at origin.
  void DrawOnto(CCanvas*, Point origin) override {
    lt::gfx::RGBForeColor(RGBColor{0, 0, 0});
    lt::gfx::PaintRect(Rect{origin.v, origin.h, short(origin.v + 10), short(origin.h + 10)});
  }
  int loads = 0;
};

class FastFactory : public CPluginPageFactory {
 public:
  CPageWidget* CreateWidget(CObject* page, int, int, int) override {
    return new FastWidget(dynamic_cast<CPage*>(page));
  }
};

// The page is built by hand and is not in the book's content tree, so the test makes and drops the
// content's hold itself.
TEST(PageLoadTest, FastLoadStyleLoadsInTheCallersThreadAndCopiesAtOnce) {
  PageBook book(6);
  FastFactory factory;
  auto* fast =
      new CContentUrl("fast", "/book/", "pages/fast.flp", "application/x-flp", "", &factory);
  fast->Attribute()->setBackground(RGBColor{65535, 65535, 65535});
  auto* page = new CPage(fast, book.doc, 2, 0);
  page->HoldThruContent();
  CPageWidget* widget = page->HoldWidget();
  // Makes sure the page got its widget from the content's factory, which the cast further down
  // depends on.
  ASSERT_NE(dynamic_cast<FastWidget*>(widget), nullptr);
  CPageImage* image = page->HoldImage(eUsageNormal, 0);
  EXPECT_EQ(static_cast<FastWidget*>(widget)->loads, 1) << "loaded by the image hold";
  EXPECT_EQ(image->getLoadStatus(), eLoadLoaded);
  const Point origin = book.geometry()->m_RightContentPageOrigin;  // page 2 is a right page
  EXPECT_EQ(Pixel(image, origin.h + 2, origin.v + 2), 0x000000u);
  // Offset 12 lies just past the 10-pixel square, so the page background must show there.
  EXPECT_EQ(Pixel(image, origin.h + 12, origin.v + 12), 0xFFFFFFu);
  page->ReleaseBoth();
  page->ReleaseThruContent();  // the last hold: the page goes
  // Released after the page, which refers to it.
  fast->_Release();
}

// A widget that loads on the loading thread, counting its loads.
class CountingWidget : public CPageWidget {
 public:
  // The counter belongs to the factory, which must therefore outlive its widgets.
  CountingWidget(CPage* page, int* loads) : CPageWidget(page, 0), m_Loads(loads) {}
  ELoadStatus ThreadedLoad(ILoadThread*) override {
    ++*m_Loads;
    return eLoadLoaded;
  }
  int* m_Loads;
};

class CountingFactory : public CPluginPageFactory {
 public:
  CPageWidget* CreateWidget(CObject* page, int, int, int) override {
    return new CountingWidget(dynamic_cast<CPage*>(page), &loads);
  }
  int loads = 0;
};

// While the start-up hold lasts, a page asked for is handed to the loading
// thread from the loop's next turn; afterwards only the idle tick hands pages
// over (the loader hears no tick here).
TEST(PageLoadTest, DuringTheStartupHoldAnAskedPageLoadsWithoutAnIdleTick) {
  PageBook book(6);
  CApp app;
  CLoadScheduler* loader = app.getLoadScheduler();
  // Cuts the loader off from idle ticks. Otherwise a tick could hand the page over and hide which
  // path did it.
  app.getIdlingServer()->RemoveClient(loader);
  // Waits until the loading thread is at rest, so both passes start from a known state.
  ASSERT_TRUE(lt::test::Pump([&] { return loader->getLoadThread()->Suspended(); }));
  // The order matters: the hold is in force from the start and, once ended, is not begun again.
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "in the hold" : "after the hold");
    if (!held) app.EndStartupHold();
    CountingFactory factory;
    auto* content = new CContentUrl("counted", "/book/", "pages/counted.flp", "application/x-flp",
                                    "", &factory);
    auto* page = new CPage(content, book.doc, 2, 0);
    page->HoldThruContent();
    page->HoldImage(eUsageNormal, 0);
    ASSERT_TRUE(page->getFlags() & CPage::kQueued);
    if (held) {
      EXPECT_TRUE(lt::test::Pump([&] { return factory.loads == 1; }));
    } else {
      // A page that does not load gives nothing to wait for, so the loop runs for a fixed time
      // before the count is checked.
      lt::test::PumpFor(300);
      EXPECT_EQ(factory.loads, 0) << "handed over without a tick";
    }
    // Takes the page off the queue first, so that the queue's widget hold is gone before the page,
    // its content and the factory go.
    loader->TmpStopLoading();
    page->ReleaseImage();
    page->ReleaseThruContent();
    content->_Release();
  }
}

}  // namespace
