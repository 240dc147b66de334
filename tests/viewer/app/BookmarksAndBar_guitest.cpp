// A book window's bookmarks (their order, the bookmark file, the bookmark
// menu) and the requests its button bar, flip overlay and contextual menus
// send it ('QLMF'), with the states it tells the bar ('QLCB').
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CFData.h"
#include "platform/WindowSupport.h"
#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/MD5.h"
#include "viewer/core/ObList.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/package/XML.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/tools/Bookmark.h"
#include "viewer/tools/BookmarkDialogs.h"

namespace {

using lt::test::ImageBookColour;

using lt::test::FindCommandItem;
using lt::test::PumpAppUntil;
using lt::test::WritePictureBookFolder;

// Rebuilds the path of the bookmark file from the book's URL. The directory string is joined
// without a separator, and the hash runs over the whole URL, so the string passed here must be
// spelled exactly as the one the book was opened with; another spelling gives another file.
std::string BookmarkFileOf(const std::string& bookUrl) {
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(PPx::CFString::FromUtf8(bookUrl)));
  name.AppendString(".plist");
  return name.GetUtf8();
}

// Takes over the bookmarks that readBookmarkFromFile puts into the list as plain pointers. The
// destructor takes each off the list and deletes it, so a test may leave early without leaking
// them.
struct Marks {
  CObList list;
  ~Marks() {
    while (!list.IsEmpty()) delete list.RemoveHead();
  }
  // The cast is unchecked: the list may hold nothing but CPageBookmark objects, and i counts from
  // 0 in the order of the file.
  CPageBookmark* at(int i) { return static_cast<CPageBookmark*>(list[i]); }
};

std::vector<std::string> Utf8(const std::vector<PPx::CFString>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(t.GetUtf8());
  return out;
}

// Each test gets its own temporary directory and its own window. The dialogs are set up once for
// the suite, so a test that leaves a dialog behind hands it to the next.
class BookWindowEventsTest : public lt::test::BookWindowFixture {
 protected:
  static void SetUpTestSuite() {
    BookWindowFixture::SetUpTestSuite();
    BookEdgesInitialization();
    BookmarkDialogsInitialization();
  }
  static void TearDownTestSuite() {
    BookWindowFixture::TearDownTestSuite();
    // The dialogs are registered in static state that outlives the suite, so the registration is
    // cleared here.
    IBookmarkDialogs::Set(nullptr);
  }
  void SetUp() override {
    dir = lt::test::MakeTempDir("bookmarks");
    StartWindow();
  }
  void TearDown() override {
    // The opener is static, and a test's opener refers to that test's local variables, which are
    // gone by now. It is cleared before the window is taken down.
    CMainframe::SetUriOpener(nullptr);
    EndWindow();
  }

  void Open(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(OpenBook(path));
    // OpenBook coming back is not enough for these tests; they go on to use the pages, so the
    // right page has to be there first.
    ASSERT_TRUE(PumpAppUntil([&] { return View()->IsRPagePresent(); }));
  }
  // Both conditions count: a page number read while a turn or the animator is still running may
  // not be the final one.
  bool Settled() { return !View()->IsFlipping() && !View()->AnimatorRunning(); }
  // Sends a request without parameters straight to the window and returns its answer; a page turn
  // it starts is still running afterwards, so callers wait for Settled.
  OSStatus Send(std::uint32_t kind) {
    PPx::SysCarbonEvent e(kEventClassMainframe, kind);
    return w->SendEvent(e);
  }
  // The bookmark submenu's item, its menu's status asked as when it opens.
  GtkWidget* BookmarkMenu() {
    GtkWidget* item = FindCommandItem(w->GetMenubar(), "BFTB");
    if (!item) return nullptr;
    // The parent is taken before the status update, because the update refills the menu and may
    // replace the item that was found. For the same reason callers ask for the menu again after
    // changing bookmarks.
    GtkWidget* menu = gtk_widget_get_parent(item);
    UpdateStatus(FourCC("BFTB"), item);
    return menu;
  }
  static std::vector<std::string> Labels(GtkWidget* menu) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next)
      labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    // GTK hands over the list but not the widgets in it, so only the list is freed; the labels
    // have been copied into strings.
    g_list_free(children);
    return labels;
  }

  std::string dir;
};

// ---- bookmarks ----

// Bookmarks list in page order with a centerfold once, are written once
// each with the content's URL as id, and come back when the same book opens
// again; another book has a file of its own.
TEST_F(BookWindowEventsTest, BookmarksListInPageOrderAndComeBackWithTheSameBook) {
  // The attribute strings go by page counted from 0, so the fifth one makes the content at index 4
  // the centerfold.
  const std::string opf =
      WritePictureBookFolder(dir + "/one", 8, {"", "", "", "", "centerfold=\"yes\""});
  Open(opf);
  // The fold's page number is asked of the document, not assumed to be 4.
  const int fold = Doc()->GetPageNoOfContent(Doc()->GetContent(4));
  ASSERT_EQ(Doc()->GetContent(fold), Doc()->GetContent(fold + 1)) << "a centerfold has two pages";
  // The marks are set from the back of the book to the front, so an implementation that merely
  // kept the order of insertion would list Fold, Two, One and fail.
  Mark(fold, "Fold");
  Mark(2, "Two");
  Mark(1, "One");
  EXPECT_EQ(Utf8(w->getAllBookmarkText()), (std::vector<std::string>{"One", "Two", "Fold"}));

  // The book is closed before its file is read, so that what is compared is what the close leaves
  // on disk.
  w->CloseBook(true);
  const std::string file = BookmarkFileOf(opf);
  // The reader also needs somewhere to put the tabs' style; this test does not look at it.
  CBookmarkItem style(eNo);
  Marks written;
  ASSERT_TRUE(
      LocalPropertyIO().readBookmarkFromFile(&style, &written.list, PPx::CFString::FromUtf8(file)));
  // Three marks and three entries: the fold covers two pages but is written once.
  ASSERT_EQ(3, written.list.GetCount());
  EXPECT_EQ("Fold", written.at(2)->getText().GetUtf8());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(written.at(i)->getId().IsEmpty()) << i;
  EXPECT_NE(written.at(0)->getId().GetUtf8(), written.at(1)->getId().GetUtf8());

  Open(opf);
  EXPECT_EQ(Utf8(w->getAllBookmarkText()), (std::vector<std::string>{"One", "Two", "Fold"}));
  // GetContent returns the interface, while the URL belongs to CContent, hence the cast. Page 1
  // carries "One", the first entry in page order, so its URL must equal the first id in the file.
  auto* first = dynamic_cast<CContent*>(Doc()->GetContent(1));
  ASSERT_TRUE(first && first->GetContentUrl());
  EXPECT_EQ(first->GetContentUrl()->getUrl().GetUtf8(), written.at(0)->getId().GetUtf8());

  const std::string other = WritePictureBookFolder(dir + "/two", 4);
  EXPECT_NE(BookmarkFileOf(other), file);
  Open(other);
  // The window listed three bookmarks just before; an empty list shows that none of them carried
  // over into the other book.
  EXPECT_TRUE(w->getAllBookmarkText().empty());
}

// The bar's bookmark buttons ('QLMF' 17 and 18) open the add-bookmark
// dialog for the left and the right page; its OK puts the bookmark on the
// page and a tab on the book's edge. A centerfold's bookmark gives one tab.
TEST_F(BookWindowEventsTest, BookmarkButtonsOpenTheDialogAndOkAddsATab) {
  Open(WritePictureBookFolder(dir + "/book", 10, {"", "", "", "", "", "centerfold=\"yes\""}));
  const int fold = Doc()->GetPageNoOfContent(Doc()->GetContent(5));
  // Marked on the first of the fold's two pages, which is also the number its single tab must
  // report.
  Mark(fold, "Fold");
  Show(3);
  // Brings the tabs up to date with the mark just set, before they are counted.
  View()->DrawBookmark();
  auto* tabs = dynamic_cast<CBookmark*>(View()->getBookmark());
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->GetCount(), 1);
  EXPECT_EQ(tabs->GetTab(0)->getPageNumber(), fold);
  for (std::uint32_t kind : {kMainframeBookmarkLeft, kMainframeBookmarkRight}) {
    SCOPED_TRACE(kind);
    Send(kind);
    AddBookmarkDialog* dialog = AddBookmarkDialog::Current();
    ASSERT_TRUE(dialog && dialog->IsVisible());
    // Spread 3 shows pages 3 and 4, so the left button is for page 3 and the right one for page 4.
    const int page = kind == kMainframeBookmarkLeft ? 3 : 4;
    // The dialog offers the page's own name, "p3" or "p4", and the OK below accepts it unchanged,
    // so these texts reappear in the bookmark list.
    EXPECT_EQ(dialog->Control("EditUnicodeText1")->GetText().GetUtf8(), "p" + std::to_string(page));
    dialog->Control("PushButton2")->SimulateHit();
    EXPECT_FALSE(dialog->IsVisible());
  }
  EXPECT_EQ(Utf8(w->getAllBookmarkText()), (std::vector<std::string>{"p3", "p4", "Fold"}));
  // The one tab of the fold plus one for each button pressed, counted on the same tabs object as
  // before.
  EXPECT_EQ(tabs->GetCount(), 3);
  // OK only hides the dialog and the object lives on, so the test deletes it.
  delete AddBookmarkDialog::Current();
}

// The index counts bookmarks in page order, not in the order they were set: marks on 6 and 3 make
// index 0 page 3 and index 1 page 6.
TEST_F(BookWindowEventsTest, FlipToBookmarkTurnsToItsPageAndNothingPastTheEnd) {
  Open(WritePictureBookFolder(dir + "/book", 10));
  Mark(6, "Six");
  Mark(3, "Three");
  // With two bookmarks the valid indexes are 0 and 1. Tried here are the first one past the end,
  // one far past it and a negative one; each must leave the spread 1-2 in place.
  for (int index : {2, 5, -1}) {
    SCOPED_TRACE(index);
    w->FliptoBookmarkWithIndex(index);
    ASSERT_TRUE(PumpAppUntil([&] { return Settled(); }));
    EXPECT_EQ(1, View()->getLeftPageNo());
  }
  w->FliptoBookmarkWithIndex(1);
  // Page 6 is even and so lies on the right, in the spread 5-6; that is why the right page number
  // is checked.
  ASSERT_TRUE(PumpAppUntil([&] { return Settled() && View()->getRightPageNo() == 6; }));

  // The flag is already set by the marks above. Resetting it first means that finding it set
  // afterwards can only come from the clearing.
  View()->SetBookmarksChanged(false);
  View()->ClearAllBookmarks();
  EXPECT_TRUE(w->getAllBookmarkText().empty());
  EXPECT_TRUE(View()->BookmarksChanged());
}

// Only page 1 is marked. The spread 1-2 therefore has a mark on its left side alone, and the
// spread 3-4 has pages on both sides but no mark.
TEST_F(BookWindowEventsTest, PageBookmarkTestsFollowTheSpread) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  Mark(1, "One");
  struct Case {
    int spread;
    bool leftPage, leftMark, rightPage, rightMark, firstOn;
  } cases[] = {
      {0, false, false, false, false, false},  // the cover: one side empty
      {1, true, true, true, false, true},
      {3, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    Show(c.spread);
    // Both start as true, so a false after the first call shows that the call wrote them and did
    // not leave them alone.
    bool isPage = true, hasMark = true;
    View()->CheckPageBookmark(true, isPage, hasMark);
    EXPECT_EQ(c.leftPage, isPage);
    EXPECT_EQ(c.leftMark, hasMark);
    View()->CheckPageBookmark(false, isPage, hasMark);
    EXPECT_EQ(c.rightPage, isPage);
    EXPECT_EQ(c.rightMark, hasMark);
    EXPECT_EQ(c.firstOn, View()->IsFirstPageOn());
  }
}

// A damaged bookmark file reads as none and stays as it is until the reader
// changes a bookmark or the tabs' style, whichever way; then the book's
// bookmarks replace it and are there when the book opens again.
TEST_F(BookWindowEventsTest, DamagedBookmarkFileIsReplacedByAnyChangeOfTheReader) {
  // The text breaks off inside the pagemarks array with nothing closed, so it does not parse as a
  // property list.
  const std::string damaged = "<plist><dict><key>pagemarks</key><array><dict>";
  // The spread 1-2 is shown; page 2, on the right, carries "Printed".
  auto dialogOk = [](PPx::Control* field, const char* text) {
    // Answers false when no dialog is showing, otherwise presses OK and answers whether that hid
    // it. A null field leaves the text as the dialog offered it.
    AddBookmarkDialog* dialog = AddBookmarkDialog::Current();
    if (!dialog || !dialog->IsVisible()) return false;
    if (field) field->SetText(PPx::CFString(text));
    dialog->Control("PushButton2")->SimulateHit();
    return !dialog->IsVisible();
  };
  // One way of changing bookmarks, with what the file must hold once the book is closed.
  struct Case {
    const char* name;
    std::function<void()> change;    // empty: the reader changes nothing
    std::vector<std::string> after;  // the bookmarks written
    int gap = 0;                     // the tabs' gap after, when not 0
  };
  const Case cases[] = {
      {"nothing", {}, {"Printed"}},
      {"add",
       [&] {
         // True names the left side, here page 1, so "Added" comes before "Printed" on page 2.
         View()->AddPagemark(true);
         AddBookmarkDialog* dialog = AddBookmarkDialog::Current();
         ASSERT_TRUE(dialog);
         EXPECT_TRUE(dialogOk(dialog->Control("EditUnicodeText1"), "Added"));
       },
       {"Added", "Printed"}},
      {"edit",
       [&] {
         View()->EditPagemark(false, CGPoint{-1, -1});
         AddBookmarkDialog* dialog = AddBookmarkDialog::Current();
         ASSERT_TRUE(dialog);
         // The dialog must start with the text of the bookmark being edited, which shows that the
         // right page's mark was found.
         EXPECT_EQ(dialog->Control("EditUnicodeText1")->GetText().GetUtf8(), "Printed");
         EXPECT_TRUE(dialogOk(dialog->Control("EditUnicodeText1"), "Edited"));
       },
       {"Edited"}},
      {"remove",
       [&] {
         // Removing the only bookmark still counts as a change: the damaged file must give way to
         // a readable one with an empty list.
         View()->RemovePagemark(false, CGPoint{-1, -1});
       },
       {}},
      {"clear", [&] { View()->ClearAllBookmarks(); }, {}},
      // Last: the window's book settings keep the style into its next book.
      {"style",
       [&] {
         View()->ChangeBookmarkStyle();
         BookmarkStyleDialog* dialog = BookmarkStyleDialog::Current();
         ASSERT_TRUE(dialog && dialog->IsVisible());
         // The slider's value becomes the tabs' gap, and 7 is looked for again after the book is
         // reopened. The bookmark itself is untouched, yet it must be in the new file too.
         dialog->Control("Slider1")->SetValue(7);
         dialog->Control("PushButton2")->SimulateHit();
         EXPECT_FALSE(dialog->IsVisible());
       },
       {"Printed"},
       7},
  };
  // The books open on their cover without the start turn, which this test
  // does not look at.
  auto open = [&](const std::string& opf) {
    // kAnySpread keeps OpenBook from waiting for a particular spread. The ASSERT macros return
    // without a value, so this lambda must return void.
    ASSERT_NO_FATAL_FAILURE(OpenBook(opf, kAnySpread));
    ASSERT_TRUE(PumpAppUntil([&] { return View()->IsRPagePresent(); }));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case gives each its own URL and so its own bookmark file; no case sees
    // what another one wrote.
    const std::string opf =
        WritePictureBookFolder(dir + "/" + c.name, 6, {"", "", "bookmark=\"text:Printed\""},
                               "<meta name=\"openbook\" content=\"no\"/>");
    const std::string file = BookmarkFileOf(opf);
    // Written before the book opens, so that opening it meets the damaged file.
    lt::test::WriteAll(file, damaged);
    ASSERT_NO_FATAL_FAILURE(open(opf));
    Show(1);
    // The damaged file contributes nothing, so this one bookmark comes from the page's attribute
    // in the book.
    ASSERT_EQ(Utf8(w->getAllBookmarkText()), (std::vector<std::string>{"Printed"}));
    // Were the gap 7 already, the style case would pass without any change having been kept.
    ASSERT_NE(Doc()->getBookAttribute()->m_pBookmarkStyle->getGap(), 7);
    if (c.change) {
      ASSERT_NO_FATAL_FAILURE(c.change());
    }
    w->CloseBook(true);
    if (!c.change) {
      // Compared byte for byte: closing a book the reader did not touch must not rewrite even a
      // file that cannot be read.
      EXPECT_EQ(damaged, lt::test::ReadFileBytes(file)) << "kept as it was";
      continue;
    }
    Marks read;
    CBookmarkItem style(eNo);
    if (!LocalPropertyIO().readBookmarkFromFile(&style, &read.list,
                                                PPx::CFString::FromUtf8(file))) {
      // A failure is recorded and the loop goes on, so the remaining cases still run; the book is
      // already closed at this point.
      ADD_FAILURE() << "the damaged file was not replaced";
      continue;
    }
    std::vector<std::string> written;
    for (int i = 0; i < read.list.GetCount(); ++i)
      written.push_back(read.at(i)->getText().GetUtf8());
    EXPECT_EQ(written, c.after);
    ASSERT_NO_FATAL_FAILURE(open(opf));
    // The book's own bookmark comes back with the book when the file has none.
    if (!c.after.empty()) {
      EXPECT_EQ(Utf8(w->getAllBookmarkText()), c.after);
    }
    // A gap of 0 stands for "not checked", so only the style case gets here.
    if (c.gap) {
      EXPECT_EQ(Doc()->getBookAttribute()->m_pBookmarkStyle->getGap(), c.gap);
    }
    // The reopened book is closed again so that the next case starts with none open.
    w->CloseBook(true);
  }
}

TEST_F(BookWindowEventsTest, BookmarkMenuListsTheTextsAndTurnsToTheChosenOne) {
  Open(WritePictureBookFolder(dir + "/book", 10));
  GtkWidget* menu = BookmarkMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"No Bookmarks"}));
  // The placeholder finds no bookmark.
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  // With no bookmarks the menu's first item is the placeholder; choosing it must leave the spread
  // 1-2 showing.
  gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
  g_list_free(items);
  ASSERT_TRUE(PumpAppUntil([&] { return Settled(); }));
  EXPECT_EQ(1, View()->getLeftPageNo());

  Mark(7, "Seven");
  Mark(4, "Four");
  // The new marks appear once the menu's status is asked again, so the menu is fetched anew
  // instead of being read from the earlier pointer.
  menu = BookmarkMenu();
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Four", "Seven"}));
  items = gtk_container_get_children(GTK_CONTAINER(menu));
  // Item 1 is the second label, "Seven", although that bookmark was set first; page 7 is odd and
  // so becomes the left page.
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 1)));
  g_list_free(items);
  ASSERT_TRUE(PumpAppUntil([&] { return Settled() && View()->getLeftPageNo() == 7; }));
}

// ---- the bar's requests ----

// A request the window acted on answers "not handled" yet goes no further:
// one turn per request, and the application never sees it.
TEST_F(BookWindowEventsTest, BarRequestsActOnceAndAnswerNotHandled) {
  Open(WritePictureBookFolder(dir + "/book", 12));
  std::vector<std::uint32_t> reachedApp;
  std::vector<EventTypeSpec> all;
  for (std::uint32_t k = 1; k <= 47; ++k) all.push_back({kEventClassMainframe, k});
  // The window gives the same answer whether or not it acted, so the answer alone cannot show that
  // a request stopped there. This handler on the application records each one that gets through.
  auto id = PPx::GetApplicationEventTarget().InstallHandler(
      all, [&](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& e) {
        reachedApp.push_back(e.GetKind());
        return next.CallNext(e);
      });
  struct Case {
    std::uint32_t kind;
    int left;  // the left page after it
  } cases[] = {
      {kMainframeTurnRight, 3},
      {kMainframeTurnRight, 5},
      {kMainframeTurnLeft, 3},
      {12, 3},
      {16, 3},
      {kMainframeBackCover, 11},
      {kMainframeFrontCover, -1},
  };
  // The cases build on each other from the spread 1-2: right to 3, right to 5, left back to 3,
  // then 12 and 16 turn nothing. Of pages 0 to 11 the back cover, 11, lies on the left; the front
  // cover lies on the right, which leaves -1 for the left page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(eventNotHandledErr, Send(c.kind));
    ASSERT_TRUE(PumpAppUntil([&] { return Settled(); }));
    EXPECT_EQ(c.left, View()->getLeftPageNo());
  }
  // The handler refers to the local list, so it is removed before the test ends.
  PPx::GetApplicationEventTarget().RemoveHandler(id);
  EXPECT_TRUE(reachedApp.empty());
}

TEST_F(BookWindowEventsTest, ContextualClickRecordsWhereItIs) {
  Open(WritePictureBookFolder(dir + "/book", 8));
  Show(3);
  const auto& g = View()->getGeometry();
  // Clicks at a point in the view and returns the side the window recorded: 1 for the left page,
  // -1 for the right, 0 beside the book.
  auto send = [&](double x, double y) {
    EXPECT_EQ(eventNotHandledErr, ContextClick(CGPoint{x, y}));
    return w->GetPopupLocation();
  };
  EXPECT_EQ(
      1, send((g.leftPage.left + g.leftPage.right) / 2, (g.leftPage.top + g.leftPage.bottom) / 2));
  EXPECT_EQ(-1, send((g.rightPage.left + g.rightPage.right) / 2,
                     (g.rightPage.top + g.rightPage.bottom) / 2));
  EXPECT_EQ(0, send(g.book.right + 5, g.book.bottom + 5));
  // The point is kept in the view's coordinates.
  send(g.rightPage.left + 7, g.rightPage.top + 9);
  EXPECT_EQ(g.rightPage.left + 7, w->GetPopupPoint().x);
  EXPECT_EQ(g.rightPage.top + 9, w->GetPopupPoint().y);

  // A centerfold shown alone counts for both sides.
  auto* fold = new CContent("fold", nullptr);
  auto* plain = new CContent("plain", nullptr);
  // A fold alone on one side moves the code to that side: -1 with the fold on the left becomes 1.
  // A plain page, folds on both sides and a code other than 1 or -1 leave the code as it was.
  fold->Attribute()->setCenterfold(true);
  struct Case {
    int code;
    IContent *left, *right;
    int expected;
  } cases[] = {
      {-1, fold, nullptr, 1}, {1, nullptr, fold, -1}, {-1, plain, nullptr, -1},
      {-1, fold, fold, -1},   {2, fold, nullptr, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CMainframe::CenterfoldLocation(c.code, c.left, c.right)) << c.code;
  // The checks above are EXPECTs, which do not leave the test, so both contents are always
  // released.
  fold->_Release();
  plain->_Release();
}

// The information button opens web and mail addresses only.
TEST_F(BookWindowEventsTest, InformationButtonOpensOnlyWebAndMailAddresses) {
  const std::string path = dir + "/custom.opz";
  lt::test::WriteImageBookArchive(path, "custom", 4, 60, 80, 0, false, "",
                                  "<extension><customized allow=\"yes\"/></extension>");
  Open(path);
  std::vector<std::string> opened;
  // Stands in for the real opener, so no program is started and each address the window would open
  // is recorded.
  CMainframe::SetUriOpener([&](WindowRef, const std::string& uri) { opened.push_back(uri); });
  struct Case {
    std::string address;
    bool opens;
  } cases[] = {
      {"file:///usr/share/applications/x.desktop", false},
      {"javascript:alert(1)", false},
      {"leafturner-custom://run", false},
      {"no scheme at all", false},
      {"https://example.org/about", true},
      {"HTTP://example.org/", true},
      {"mailto:reader@example.org", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The address goes into the XML as it is, so a new case must not contain quotes, ampersands or
    // angle brackets unless they are escaped.
    const std::string doc =
        "<package><metadata/><manifest/><spine/><extension>"
        "<customized allow=\"yes\"><ibutton click=\"" +
        c.address + "\"/></customized></extension></package>";
    CXML xml;
    ASSERT_TRUE(xml.OpenData(PPx::CFData(doc), "", ""));
    // Parses the new button address into the customization kept for this book's URL, so the book
    // need not be reopened for each case.
    GetBookCustomization(w->GetCurrentBookUrl())->ParsePackage(xml, w->GetCurrentBookUrl());
    opened.clear();
    EXPECT_EQ(eventNotHandledErr, Send(kMainframeInformationButton));
    // The answer is the same for every address, so only the recorded list tells them apart. The
    // scheme is matched whatever its case, and the address is passed on as written.
    EXPECT_EQ(c.opens ? std::vector<std::string>{c.address} : std::vector<std::string>{}, opened);
  }
}

// ---- what the bar is told ----

class BarStatesTest : public BookWindowEventsTest {
 protected:
  // Opens a book whose package asks for a floating toolbar and records what the window tells that
  // bar. Tests clear the record after their own setup, so that it holds only the messages they are
  // about.
  void OpenWithBar() {
    const std::string path = dir + "/bar.opz";
    lt::test::WriteImageBookArchive(
        path, "bar", 8, 60, 80, 0, false, "",
        "<extension><customized allow=\"yes\"><toolbar float=\"yes\" size=\"0\"/>"
        "</customized></extension>");
    Open(path);
    ASSERT_TRUE(w->GetFloatingToolbar());
    std::vector<EventTypeSpec> kinds;
    for (std::uint32_t k = 1; k <= 13; ++k) kinds.push_back({kEventClassCustomBtn, k});
    w->GetFloatingToolbar()->InstallHandler(kinds,
                                            [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                                              told.push_back(e.GetKind());
                                              // Answering "not handled" lets the bar's own
                                              // handlers still receive the event.
                                              return eventNotHandledErr;
                                            });
  }
  std::vector<std::uint32_t> told;
};

TEST_F(BarStatesTest, PageChangesTellTheBarWhichSidesShow) {
  OpenWithBar();
  Show(3);
  told.clear();
  Send(kMainframeContentIndex);
  // Whether a step back is possible depends on the turns made so far, so it is asked for here and
  // again on the cover instead of being fixed.
  const std::uint32_t back = View()->CanBackStep() ? 8 : 9;
  EXPECT_EQ(told, (std::vector<std::uint32_t>{2, 4, back, 6}));
  Show(0);
  told.clear();
  Send(kMainframeContentIndex);
  // On the cover the first message changes from 2 to 1 and the last from 6 to 5, while the second
  // stays 4.
  EXPECT_EQ(told, (std::vector<std::uint32_t>{1, 4, View()->CanBackStep() ? 8u : 9u, 5}));
}

TEST_F(BarStatesTest, FlipSoundSwitchTwiceComesBack) {
  OpenWithBar();
  CBookAttributes* book = Doc()->getBookAttribute();
  const bool before = book->m_FlippingSound;
  told.clear();
  EXPECT_EQ(eventNotHandledErr, Send(kMainframeFlipSoundSwitch));
  EXPECT_EQ(!before, book->m_FlippingSound);
  Send(kMainframeFlipSoundSwitch);
  EXPECT_EQ(before, book->m_FlippingSound);
  // Switching the sound off sends 12 and switching it on sends 13, so the order depends on the
  // setting the book started with.
  EXPECT_EQ(told, (std::vector<std::uint32_t>{before ? 12u : 13u, before ? 13u : 12u}));
}

TEST_F(BarStatesTest, MinimiseHidesTheBarAndAClickBesideThePagesReachesIt) {
  OpenWithBar();
  CCustomBtnWin* bar = w->GetFloatingToolbar();
  // The close request the bar's close button sends is recorded, not carried out.
  std::vector<std::uint32_t> sent;
  w->InstallHandler({{kEventClassMainframe, kMainframeClose}},
                    [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                      sent.push_back(e.GetKind());
                      // noErr ends the handling here, so the window stays open for the rest of the
                      // test.
                      return noErr;
                    });
  // The display is shared with tests running at the same time, whose windows
  // may take the focus: the bar asks for it again until it has it.
  ASSERT_TRUE(PumpAppUntil([&] {
    if (gtk_window_is_active(bar->GetSysWindow())) return true;
    bar->Select();
    return false;
  }));
  // The close button (129) pressed through the window, at its place on the screen.
  GtkAllocation a;
  // The allocation is relative to the window's content, so the content's screen origin is added
  // below. With the origin at 100, a button at 10 and 20 wide is clicked at 120, its middle.
  gtk_widget_get_allocation(bar->GetButtonByID(129), &a);
  int bx = 0, by = 0;
  ASSERT_TRUE(lt::gfx::GetWindowContentOrigin(bar->GetSysWindow(), &bx, &by));
  PPx::SysCarbonEvent click(kEventClassMainframe, kEventMainframeClickBesidePages);
  click.SetParameter(kEventParamMouseLocation, typeHIPoint,
                     CGPoint{bx + a.x + a.width / 2.0, by + a.y + a.height / 2.0});
  EXPECT_EQ(eventNotHandledErr, w->SendEvent(click));
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{kMainframeClose}));

  // Checked first, so that the bar being hidden afterwards is the work of the minimise request.
  ASSERT_TRUE(bar->IsVisible());
  Send(kMainframeMinimize);
  EXPECT_FALSE(bar->IsVisible());
}

}  // namespace
