// The reader's books and bookmarks across opens: a book already open in
// another window comes forward instead of opening twice, an open that fails
// leaves the book being read, a bookmark write a full disk refuses is told
// once and kept, and a file name that is not UTF-8 opens from every route.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PathBytes.h"
#include "platform/events/EventQueue.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/PreferenceMgr.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/MD5.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/Flipdoc.h"

namespace fs = std::filesystem;

namespace {

using lt::test::PumpAppUntil;
using lt::test::WritePictureBookFolder;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using lt::test::FullDisk;

class BookHoldingTest : public lt::test::BookWindowFixture {
 protected:
  void SetUp() override {
    dir = lt::test::MakeTempDir("holding");
    StartWindow();
  }
  void TearDown() override {
    while (app && app->GetDocumentCount() > 1) {
      CMainframe* other = app->GetDocumentAt(1)->GetMainframe();
      other->CloseBook(true);
      other->DoWindowClose();
      PumpAppUntil([&] { return app->GetDocumentCount() <= 1; });
    }
    EndWindow();
  }
  std::string Folder(const std::string& name, int pages = 4) {
    return WritePictureBookFolder(dir + "/" + name, pages);
  }
  std::string BookmarkFileOf(const PPx::CFString& bookUrl) {
    PPx::CFString name = StringFunc::GetBookmarkDir();
    name.AppendString("_bm");
    name.AppendString(CMD5().getMD5Value(bookUrl));
    name.AppendString(".plist");
    return name.GetUtf8();
  }
  // Posts Return in w's address box with text typed there.
  void TypeAddress(const std::string& text) {
    PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenBook);
    open.SetParameter(kEventParamFilePath, typeCFStringRef, PPx::CFString::FromUtf8(text));
    w->SendEvent(open);
  }

  std::string dir;
};

// Every way to open a book names one already open in another window: that
// window comes forward and the asking window stays as it was, so the book's
// bookmarks have one window writing them.
TEST_F(BookHoldingTest, ABookOpenInAnotherWindowComesForwardInstead) {
  const std::string a = Folder("A"), b = Folder("B");
  ASSERT_NO_FATAL_FAILURE(OpenBook(a));
  Mark(2, "first window's");
  CMainframe* second = app->DoNewCommand()->GetMainframe();
  ASSERT_TRUE(second);
  struct Route {
    const char* name;
    std::function<void()> ask;
  } routes[] = {
      {"File > Open, address box",
       [&] { second->OpenExistingFile(PPx::CFString::FromUtf8(a), "", "", "", ""); }},
      {"Open Recent",
       [&] {
         app->AddOpenRecent(PPx::CFString::FromUtf8(a));
         app->OnOpenRecentSelected(0);
       }},
      {"a second start", [&] { app->OpenListOfDocuments({a}, "", "", "", ""); }},
  };
  // The same file under other spellings of its path, typed in the address box.
  fs::create_directory_symlink(dir + "/A", dir + "/ALink");
  const std::string inside = a.substr(dir.size() + 1);  // "A/..."
  std::vector<Route> spellings;
  for (const std::string& other :
       {dir + "/./" + inside, dir + "//" + inside, dir + "/ALink" + inside.substr(1)})
    spellings.push_back({"the address box", [&, other] {
                           PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenBook);
                           open.SetParameter(kEventParamFilePath, typeCFStringRef,
                                             PPx::CFString::FromUtf8(other));
                           second->SendEvent(open);
                         }});
  std::vector<Route> all(std::begin(routes), std::end(routes));
  all.insert(all.end(), spellings.begin(), spellings.end());
  for (const Route& route : all) {
    SCOPED_TRACE(route.name);
    // The second window in front, empty or showing another book.
    MyDocument::GetDocumentObject(second->GetSysWindow())->BringToFront();
    route.ask();
    ASSERT_TRUE(lt::test::PumpAppUntilIdle());
    EXPECT_TRUE(PumpAppUntil([&] { return app->GetFrontDocumentWindow() == w->GetSysWindow(); }))
        << "the window holding the book comes forward";
    EXPECT_EQ(app->GetDocumentCount(), 2);
    EXPECT_TRUE(second->GetRoutedBookUrl().IsEmpty()) << second->GetRoutedBookUrl().GetUtf8();
    EXPECT_EQ(w->GetCurrentBookUrl().GetUtf8(), a);
  }
  // The second window still opens other books.
  second->OpenExistingFile(PPx::CFString::FromUtf8(b), "", "", "", "");
  ASSERT_TRUE(PumpAppUntil([&] { return second->GetCurrentBookUrl().GetUtf8() == b; }));

  second->CloseBook(true);
  w->CloseBook(true);
  EXPECT_NE(FileText(BookmarkFileOf(PPx::CFString::FromUtf8(a))).find("first window's"),
            std::string::npos);
}

// A missing file, a damaged archive and a file that is no book, asked for by
// the Open dialog's route, the address box and Open Recent: each is refused
// with its message, and the book being read stays, pages and all.
TEST_F(BookHoldingTest, AFailedOpenLeavesTheBookBeingRead) {
  const std::string a = Folder("A");
  const std::string damaged = dir + "/damaged.opz";
  std::ofstream(damaged) << std::string(4000, 'x');
  const std::string notABook = dir + "/notes.opf";
  std::ofstream(notABook) << "<?xml version=\"1.0\"?><notes>not a book</notes>";
  const std::string gone = dir + "/gone.opz";
  ASSERT_NO_FATAL_FAILURE(OpenBook(a));
  const int pages = Doc()->getNumPages();
  lt::test::AlertAnswerer answerer;
  struct Case {
    const char* route;
    std::string path;
  } cases[] = {{"open", gone},        {"open", damaged}, {"open", notABook}, {"address", gone},
               {"address", notABook}, {"recent", gone},  {"recent", damaged}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.path);
    const std::size_t told = answerer.texts.size();
    const std::string route = c.route;
    if (route == "open") {
      w->OpenExistingFile(PPx::CFString::FromUtf8(c.path), "", "", "", "");
    } else if (route == "address") {
      TypeAddress(c.path);
    } else {
      app->AddOpenRecent(PPx::CFString::FromUtf8(c.path));
      app->OnOpenRecentSelected(0);
    }
    ASSERT_TRUE(PumpAppUntil([&] { return answerer.texts.size() == told + 1; }))
        << "the failure is told";
    ASSERT_TRUE(lt::test::PumpAppUntilIdle());
    EXPECT_EQ(w->GetCurrentBookUrl().GetUtf8(), a);
    EXPECT_STREQ(gtk_window_get_title(w->GetSysWindow()), "book");
    EXPECT_EQ(Doc()->getNumPages(), pages);
    EXPECT_TRUE(View()->IsRPagePresent());
  }
  // The next good book still replaces it.
  const std::string b = Folder("B");
  w->OpenExistingFile(PPx::CFString::FromUtf8(b), "", "", "", "");
  ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == b; }));
}

// A full disk refuses a bookmark write: the reader is told once, the
// bookmarks are kept for the run (the book reopened shows them), and the
// first write that works saves them.
TEST_F(BookHoldingTest, ABookmarkWriteAFullDiskRefusesIsToldOnceAndKept) {
  const std::string a = Folder("A"), b = Folder("B");
  const std::string file = BookmarkFileOf(PPx::CFString::FromUtf8(a));
  ASSERT_NO_FATAL_FAILURE(OpenBook(a));
  lt::test::AlertAnswerer answerer;
  Mark(2, "kept through a full disk");
  {
    FullDisk full;
    // The book replaced twice: A's write fails, then B's; one message.
    w->OpenExistingFile(PPx::CFString::FromUtf8(b), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == b; }));
    ASSERT_TRUE(PumpAppUntil([&] { return !answerer.texts.empty(); })) << "the failure is told";
    w->OpenExistingFile(PPx::CFString::FromUtf8(a), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == a; }));
    ASSERT_TRUE(lt::test::PumpAppUntilIdle());
  }
  ASSERT_EQ(answerer.texts.size(), 1u) << "told once";
  EXPECT_EQ(answerer.texts[0], GetStringFromResource(2343, 83, false).GetUtf8());
  EXPECT_EQ(FileText(file).find("kept through a full disk"), std::string::npos);
  // Reopened, the book shows the bookmark the disk refused.
  EXPECT_EQ(w->getAllBookmarkText().size(), 1u);

  w->CloseBook(true);
  EXPECT_NE(FileText(file).find("kept through a full disk"), std::string::npos);
  EXPECT_EQ(answerer.texts.size(), 1u);
}

// Closing the last window ends the viewer: a refused write is then told once,
// as lost, not as kept for the rest of the run.
TEST_F(BookHoldingTest, ClosingTheLastWindowOnAFullDiskTellsOnce) {
  const std::string a = Folder("A");
  ASSERT_NO_FATAL_FAILURE(OpenBook(a));
  Mark(2, "refused at the end");
  lt::test::AlertAnswerer answerer;
  {
    FullDisk full;
    w->DoWindowClose();
    w = nullptr;
    ASSERT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
    ASSERT_TRUE(lt::test::PumpAppUntilIdle());
  }
  ASSERT_EQ(answerer.texts.size(), 1u) << "told once";
  EXPECT_EQ(answerer.texts[0], GetStringFromResource(2343, 83, false).GetUtf8());
  EXPECT_EQ(answerer.details[0].find(GetStringFromResource(2343, 84, false).GetUtf8()),
            std::string::npos)
      << "not told that the viewer keeps them: it ends";
}

// A file name in Latin-1 (not UTF-8) opens from the command line or the
// bus, Open Recent (also across a restart of the list) and the address box;
// only the text shown replaces its odd byte.
TEST_F(BookHoldingTest, AFileNameThatIsNotUtf8Opens) {
  const std::string latin1 = dir + "/B\xfc" + "cher.opz";  // Latin-1 u-umlaut
  lt::test::WriteImageBookArchive(latin1, "buecher", 4, 60, 80);
  const PPx::CFString location = lt::fs::PathString(latin1);
  lt::test::AlertAnswerer answerer;

  app->OpenListOfDocuments({latin1}, "", "", "", "");
  ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl() == location; }))
      << (answerer.texts.empty() ? "" : answerer.texts[0]);
  EXPECT_EQ(lt::fs::PathBytes(w->GetCurrentBookUrl()), latin1);
  EXPECT_EQ(gtk_window_get_title(w->GetSysWindow()), std::string("B\uFFFD") + "cher");

  // Open Recent keeps the bytes, in the settings file as a URL.
  app->SaveOpenRecentList();
  app->LoadOpenRecentList();
  const std::vector<std::string>* recent = app->GetPreferenceMgr()->getOpenRecentList();
  ASSERT_TRUE(recent && !recent->empty());
  EXPECT_EQ(recent->front(), latin1);

  // From another book, back by Open Recent and by Return in the address box.
  const std::string other = Folder("Other");
  for (const char* route : {"recent", "address"}) {
    SCOPED_TRACE(route);
    w->OpenExistingFile(PPx::CFString::FromUtf8(other), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == other; }));
    if (std::string(route) == "recent") {
      app->OnOpenRecentSelected(1);  // entry 0 is the other book now
    } else {
      GtkEntry* entry = GetToolbarEntry(
          FindToolbarItem(GetWindowToolbar(w->GetSysWindow()), ToolbarItemId("addrbox")));
      ASSERT_TRUE(entry);
      ShowAddress(entry, location);
      gtk_widget_activate(GTK_WIDGET(entry));
    }
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl() == location; }))
        << (answerer.texts.empty() ? "" : answerer.texts.back());
  }
  EXPECT_TRUE(answerer.texts.empty());
}

}  // namespace
