// Clicks, links and cursor on a markup page shown in a book view: the later
// of two overlapping linked pictures wins and turns the book, addresses go
// to a recording opener only when they are mail, web or a plain document,
// clicks no item takes (an empty area, a video's very edge) turn the page,
// the cursor and the contextual menu follow the item under the pointer, the
// video mask's end event is taken once, and a page search numbers its text
// boxes from 1 and its PDF items from 0.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Menus.h"
#include "platform/app/UriOpener.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/ImageBook.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/SearchAnnoItem.h"
#include "viewer/markup/SearchPDFItem.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"

namespace {

using lt::test::BookViewWindow;

std::string Style(int left, int top, int width, int height) {
  return "STYLE=\"position:absolute; LEFT: " + std::to_string(left) +
         "; TOP: " + std::to_string(top) + "; WIDTH: " + std::to_string(width) +
         "; HEIGHT: " + std::to_string(height) + "\"";
}

std::string LinkedPicture(const std::string& link, int left, int top, int size) {
  return "<A HREF=\"" + link + "\"><IMG SRC=\"pic.bmp\" " + Style(left, top, size, size) +
         "></A>\n";
}

// Page 0 of the book, 600 x 800: two overlapping linked pictures, five
// small linked pictures, a video and a plain picture.
std::string LinkPage() {
  return "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n" +
         LinkedPicture("p05.flp", 50, 50, 300) + LinkedPicture("P12.FLP", 200, 200, 300) +
         LinkedPicture("MAILTO:a@b", 20, 540, 100) +
         LinkedPicture("https://example.org/x", 130, 540, 100) +
         LinkedPicture("run.sh", 240, 540, 100) + LinkedPicture("app.desktop", 350, 540, 100) +
         LinkedPicture("notes.txt", 460, 540, 100) + "<IMG SRC=\"clip.avi\" " +
         Style(300, 660, 200, 100) + ">\n<IMG SRC=\"pic.bmp\" " + Style(20, 660, 100, 100) +
         ">\n</BODY>\n";
}

class FlpLinks : public testing::Test {
 protected:
  void SetUp() override {
    FlpInitialization();
    book = w.MakeBook(14);
    lt::test::ImageBook& b = w.books.back();
    folder = b.provider.base;
    for (auto [i, href] : {std::pair{0, "page.flp"}, {5, "p05.flp"}, {12, "p12.flp"}})
      b.provider.items[i] = {"m" + std::to_string(i), href, "application/x-flp"};
    std::ofstream(folder + "page.flp") << LinkPage();
    lt::test::WriteSolidPicture(folder + "pic.bmp", 20, 20, 0x3060C0);
    std::ofstream(folder + "run.sh") << "#!/bin/sh\n";
    chmod((folder + "run.sh").c_str(), 0755);
    std::ofstream(folder + "app.desktop") << "[Desktop Entry]\n";
    std::ofstream(folder + "notes.txt") << "notes\n";
    lt::app::SetUriOpener([this](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
    book->getFlipdoc()->setActivatingView(w.view);
    w.Open(book);
    w.view->ResetToPage(0);
    ASSERT_TRUE(w.Settle());
    for (CPageWidget* pw :
         {w.view->getObserver()->getLWidget(), w.view->getObserver()->getRWidget()})
      if (auto* f = dynamic_cast<CpwFlp*>(pw)) flp = f;
    ASSERT_NE(flp, nullptr) << "page 0 is the markup page";
    flp->getPage()->HoldWidget();
    ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return flp->GetObjList()->GetCount() == 9; }))
        << flp->GetObjList()->GetCount();
    shown = Shown();
  }
  void TearDown() override {
    if (flp) flp->getPage()->ReleaseWidget();
    lt::app::SetUriOpener(nullptr);
  }

  CItem* Item(int i) {
    return static_cast<CItem*>(flp->GetObjList()->GetAt(flp->GetObjList()->FindIndex(i)));
  }
  // A point of the page (600 x 800) in the widget, mapped as the items are.
  CGPoint At(double px, double py) {
    const Rect o = Item(0)->getOriginalBound(), b = Item(0)->getBound();
    const double s = double(b.right - b.left) / (o.right - o.left);
    return CGPoint{b.left + (px - o.left) * s, b.top + (py - o.top) * s};
  }
  void Click(CGPoint p) {
    PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
    flp->MouseClick(click, p);
    ASSERT_TRUE(w.Settle());
  }
  std::pair<int, int> Shown() { return {w.view->getLeftPageNo(), w.view->getRightPageNo()}; }
  bool Showing(int page) { return Shown().first == page || Shown().second == page; }

  CApp app;
  BookViewWindow w;
  CCustomOpf* book = nullptr;
  std::string folder;
  CpwFlp* flp = nullptr;
  std::vector<std::string> opened;
  std::pair<int, int> shown;
};

TEST_F(FlpLinks, AddressesOpenOnlyWhenMailWebOrAPlainDocument) {
  struct Case {
    double x, y;
    std::string expected;  // empty: refused
  } cases[] = {
      {70, 590, "MAILTO:a@b"},
      {180, 590, "https://example.org/x"},
      {290, 590, ""},  // an executable script
      {400, 590, ""},  // a desktop launcher
      {510, 590, "file://" + folder + "notes.txt"},
  };
  for (const Case& c : cases) {
    opened.clear();
    Click(At(c.x, c.y));
    if (c.expected.empty())
      EXPECT_TRUE(opened.empty()) << c.x << ": " << (opened.empty() ? "" : opened[0]);
    else
      EXPECT_EQ(opened, std::vector<std::string>{c.expected});
    EXPECT_EQ(Shown(), shown) << "no address turns the book";
  }
  // The zoom window's way: a link found at a point and followed.
  CFAString url;
  ASSERT_FALSE(flp->PointOnLink(At(70, 590), url)) << "pictures are not the zoom's links";
  opened.clear();
  flp->HandleClickOnLink(CFAString("mailto:c@d"));
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:c@d"});
}

TEST_F(FlpLinks, TheLaterOfOverlappingPicturesTurnsToItsPage) {
  Click(At(300, 300));  // in both pictures
  EXPECT_TRUE(Showing(12)) << Shown().first << "/" << Shown().second;
  EXPECT_TRUE(opened.empty());
}

TEST_F(FlpLinks, ClicksNoItemTakesTurnThePage) {
  // Strictly inside the video: taken, though its clip does not open.
  Click(At(400, 710));
  EXPECT_EQ(Shown(), shown);
  EXPECT_EQ(flp->GetActiveMMedia(), nullptr) << "a clip that did not open is not activated";
  // Exactly on its left edge: the book view's click.
  const Rect video = Item(7)->getCurrentBound();
  ASSERT_EQ(Item(7)->getType(), CItem::kVideo);
  Click(CGPoint{double(video.left), (video.top + video.bottom) / 2.0});
  EXPECT_NE(Shown(), shown);
}

TEST_F(FlpLinks, EmptyAreaClickTurnsThePage) {
  Click(At(560, 300));
  EXPECT_NE(Shown(), shown);
}

TEST_F(FlpLinks, CursorAndMenuFollowTheItemUnderThePointer) {
  struct Case {
    double x, y;
    int kind;
  } cases[] = {{300, 300, 4}, {560, 300, 3}, {400, 710, 2}, {70, 710, 3}};
  for (const Case& c : cases) {
    flp->SetWidgetCursor(At(c.x, c.y));
    EXPECT_EQ(flp->GetCursorKind(), c.kind) << c.x << "," << c.y;
  }
  GdkWindow* window = gtk_widget_get_window(w.view->GetSysView());
  flp->SetWidgetCursor(At(300, 300));
  GdkCursor* link = gdk_window_get_cursor(window);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(link), GDK_CURSOR_IS_PIXMAP);

  // While a menu is open the arrow shows, whatever lies below.
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  lt::gfx::TrackMenuOpening(GTK_MENU(menu));
  gtk_widget_show(menu);
  flp->SetWidgetCursor(At(300, 300));
  EXPECT_EQ(flp->GetCursorKind(), 0);
  gtk_widget_hide(menu);
  gtk_widget_destroy(menu);
  g_object_unref(menu);

  // The menu over a picture counts its edges; the video is no picture.
  const Rect plain = Item(8)->getCurrentBound();
  EXPECT_EQ(flp->getMenuID(CGPoint{double(plain.left), double(plain.top)}), 301);
  EXPECT_EQ(flp->getMenuID(CGPoint{plain.left - 1.0, double(plain.top)}), 302);
  EXPECT_EQ(flp->getMenuID(At(400, 710)), 302);
}

struct RecordingClip : CMMItem {
  RecordingClip(Rect r) : CMMItem(CFAString("x.avi"), r, nullptr, kVideo) {}
  void RemoveMask() override { ++removed; }
  int removed = 0;
};

TEST_F(FlpLinks, EndEventRemovesTheActiveMaskOnce) {
  Rect r{0, 0, 10, 10};
  RecordingClip clip(r);
  flp->SetActiveMMedia(&clip);
  PPx::SysCarbonEvent end(FourCC("QLLP"), 1);
  EXPECT_EQ(flp->HandleEvent(end), eventNotHandledErr);
  EXPECT_EQ(flp->HandleEvent(end), eventNotHandledErr);
  EXPECT_EQ(clip.removed, 1);
  EXPECT_EQ(flp->GetActiveMMedia(), nullptr);
}

}  // namespace

TEST(FlpSearch, NumbersTextBoxesFromOneAndPdfItemsFromZero) {
  CApp app;
  BookViewWindow w;
  FlpInitialization();
  CCustomOpf* book = w.MakeBook(14);
  lt::test::ImageBook& b = w.books.back();
  const std::string folder = b.provider.base;
  b.provider.items[12] = {"s", "search.flp", "application/x-flp"};
  lt::test::PdfPageLook page;
  page.texts.push_back({40, 300, 14, "needle in a PDF"});
  ASSERT_TRUE(lt::test::WritePdf(folder + "doc.pdf", {page, page}));
  auto box = [](int top) {
    return "<DIV ID=\"b\" " + Style(20, top, 500, 60) +
           ">\n<RTF>{\\rtf1\\ansi\\fs24 a needle here}</RTF>\n</DIV>\n";
  };
  auto pdf = [](int n, int top) {
    return "<IMG SRC=\"doc.pdf\" PAGENO=\"" + std::to_string(n) + "\" " + Style(20, top, 200, 150) +
           ">\n";
  };
  std::ofstream(folder + "search.flp")
      << "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n"
      << pdf(0, 20) << box(200) << pdf(1, 300) << box(500) << "</BODY>\n";
  book->getFlipdoc()->setActivatingView(w.view);
  w.Open(book);
  // A page far from the open spread, never shown: it builds its searchable
  // items first.
  CPage* p = w.view->GetPage(12);
  ASSERT_NE(p, nullptr);
  auto* widget = dynamic_cast<CpwFlp*>(p->HoldWidget());
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->GetObjList()->IsEmpty());
  bool stop = false;
  CObList results;
  widget->SearchText(&stop, CFAString("needle"), false, false, results);
  std::vector<std::string> found;
  for (POSITION pos = results.GetHeadPosition(); pos;) {
    CObject* hit = results.GetNext(pos);
    if (auto* a = dynamic_cast<CSearchAnnoItem*>(hit))
      found.push_back("box " + std::to_string(a->GetAnnoIndex()));
    else if (auto* d = dynamic_cast<CSearchPDFItem*>(hit))
      found.push_back("pdf " + std::to_string(d->GetPDFIndex()));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"pdf 0", "box 1", "pdf 1", "box 2"}));
  while (!results.IsEmpty()) delete results.RemoveHead();
  p->ReleaseWidget();
}
