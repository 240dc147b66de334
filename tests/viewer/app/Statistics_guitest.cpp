// A book window whose book names a statistics server: the open report with
// the user id the library manager passed, the front window's reporter, a
// page turn reported with the pages' paths in the book, and the close report
// when the book closes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

bool TurnUntil(const std::function<bool()>& done) {
  return lt::test::WaitUntil(done, lt::test::kWaitDeadline, [] { lt::event::RunLoopTurn(10); });
}

class StatisticsTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    server.AddFile("/bOpen.cgi", "ok\r\n7000\r\n43200000\r\nK\r\n");
    server.AddFile("/bPage.cgi", "");
    server.AddFile("/bClose.cgi", "");
    DocumentAppFixture::SetUp();
    dir = lt::test::MakeTempDir("books");
  }
  void TearDown() override {
    CloseEveryDocument();
    Leafmeter::FinishAll(0);
    DocumentAppFixture::TearDown();
  }
  std::string Book(const std::string& name, const std::string& statistics) {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(
        path, name + "Book", 6, 200, 300, 0, false,
        statistics.empty() ? "" : "<meta name=\"Leafmeter\" content=\"" + statistics + "\"/>");
    return path;
  }
  lt::test::HttpTestRequest RequestTo(const std::string& path) {
    for (const auto& r : server.Requests())
      if (r.path == path) return r;
    return {};
  }

  lt::test::HttpTestServer server;
  std::string dir;
};

TEST_F(StatisticsTest, BookWindowReportsOpenTurnsAndClose) {
  std::string book = Book("Atlas", server.Url(""));
  CMainframe* w = app->DoNewCommand()->GetMainframe();
  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "U9", "");
  ASSERT_TRUE(TurnUntil([&] { return w->GetLeafmeter() && w->GetLeafmeter()->IsVisitOpen(); }));
  EXPECT_EQ(RequestTo("/bOpen.cgi").body, "opf=AtlasBook.opf\r\nuid=U9\r\nver=2.0")
      << "the package's file name and the user id stored for it";
  ASSERT_TRUE(TurnUntil([] { return Leafmeter::GetCurrentAnalyzer() != nullptr; }));
  EXPECT_EQ(Leafmeter::GetCurrentAnalyzer(), w->GetLeafmeter());

  // The view has laid out the book's pages (on a loaded machine it may have
  // turned to its first spread by then).
  CCustomFlipview* view = w->GetFlipView();
  ASSERT_TRUE(TurnUntil([&] { return view->getNumberOfPages() > 4; }));
  const int target = view->getRPageNo() == 2 ? 4 : 2;
  ASSERT_TRUE(view->FlipToPage(target, -1, false, false));
  const std::string expected = "l=images/p" + std::to_string(target - 1) + ".jpg\r\nr=images/p" +
                               std::to_string(target) + ".jpg\r\n";
  EXPECT_TRUE(TurnUntil([&] {
    for (const auto& r : server.Requests())
      if (r.path == "/bPage.cgi" && r.body.rfind(expected, 0) == 0) return true;
    return false;
  })) << "no page report for the spread turned to";

  w->CloseBook(false);
  EXPECT_EQ(w->GetLeafmeter(), nullptr);
  ASSERT_TRUE(TurnUntil([] { return Leafmeter::LiveCount() == 0; }));
  EXPECT_EQ(RequestTo("/bClose.cgi").body, "key=K");
}

// A turn in a window behind the statistics book's window (automatic
// flipping, a window closed at quit) is no page of that book.
TEST_F(StatisticsTest, TurnsInAnotherWindowAreNotReportedToTheFrontBook) {
  const std::string plain = dir + "/Plain.opz", atlas = Book("Atlas", server.Url(""));
  lt::test::WriteImageBookArchive(plain, "PlainBook", 10, 200, 300);
  CMainframe* behind = app->DoNewCommand()->GetMainframe();
  behind->OpenExistingFile(PPx::CFString::FromUtf8(plain), "", "", "", "");
  ASSERT_TRUE(TurnUntil([&] { return !behind->GetCurrentBookUrl().IsEmpty(); }));
  CMainframe* front = app->DoNewCommand()->GetMainframe();
  front->OpenExistingFile(PPx::CFString::FromUtf8(atlas), "", "", "", "");
  ASSERT_TRUE(
      TurnUntil([&] { return front->GetLeafmeter() && front->GetLeafmeter()->IsVisitOpen(); }));
  ASSERT_TRUE(TurnUntil([&] { return Leafmeter::GetCurrentAnalyzer() == front->GetLeafmeter(); }))
      << "the statistics book's window is not in front";

  CCustomFlipview* behindView = behind->GetFlipView();
  CCustomFlipview* frontView = front->GetFlipView();
  ASSERT_TRUE(TurnUntil(
      [&] { return behindView->getNumberOfPages() > 8 && frontView->getNumberOfPages() > 4; }));
  ASSERT_TRUE(behindView->FlipToPage(8, -1, false, false));
  const int target = frontView->getRPageNo() == 2 ? 4 : 2;
  ASSERT_TRUE(frontView->FlipToPage(target, -1, false, false));
  auto reported = [&](const std::string& left) {
    for (const auto& r : server.Requests())
      if (r.path == "/bPage.cgi" && r.body.rfind("l=" + left + "\r\n", 0) == 0) return true;
    return false;
  };
  // The reporter sends in queue order: a report of the turn behind would
  // arrive before the front book's own.
  ASSERT_TRUE(
      TurnUntil([&] { return reported("images/p" + std::to_string(target - 1) + ".jpg"); }));
  EXPECT_FALSE(reported("images/p7.jpg")) << "the turn behind went to the front book's server";
}

TEST_F(StatisticsTest, BookWithoutAServerHasNoReporter) {
  std::string book = Book("Plain", "");
  CMainframe* w = app->DoNewCommand()->GetMainframe();
  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "U9", "");
  ASSERT_TRUE(TurnUntil([&] { return !w->GetCurrentBookUrl().IsEmpty(); }));
  EXPECT_EQ(w->GetLeafmeter(), nullptr);
  EXPECT_EQ(Leafmeter::GetCurrentAnalyzer(), nullptr);
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
