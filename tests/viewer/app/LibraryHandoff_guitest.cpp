// Book windows tell the library manager about the books they open and close,
// and URLs handed to the viewer open through the GetURL request. Each test
// runs on a session bus of its own, with the library manager's stand-in
// program owning its id when the test says it runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "platform/events/AppleEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/events/Timer.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/DocumentMain.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

using lt::test::Delimited;
using lt::test::StandinRecord;

constexpr const char* kLibraryId = "com.quillmark.macltlib";

bool PumpUntil(const std::function<bool()>& done) { return lt::test::WaitUntil(done); }

// A library manager program that starts (as the stand-in) only once the
// test allows it. Each start is noted; an unallowed start ends with the test.
class GatedLibrary {
 public:
  GatedLibrary(const std::string& dir, const lt::test::StandinLog& log)
      : m_log(log),
        m_program(dir + "/ltlibrary"),
        m_gate(dir + "/gate"),
        m_starts(dir + "/starts") {
    std::ofstream(m_program) << "#!/bin/sh\n"
                             << "echo $$ >> '" << m_starts << "'\n"
                             << "timeout 60 sh -c 'until [ -e \"$0\" ]; do sleep 0.02; done' '"
                             << m_gate << "' || exit 1\n"
                             << "exec '" << lt::test::LibraryStandinProgram() << "' \"$@\"\n";
    ::chmod(m_program.c_str(), 0755);
  }
  // Ends the starts that still run (each runs under the test's log).
  ~GatedLibrary() { m_log.End(Starts()); }
  const std::string& Program() const { return m_program; }
  void Allow() { std::ofstream(m_gate).put('\n'); }
  std::vector<int> Starts() const {
    std::vector<int> pids;
    std::ifstream in(m_starts);
    for (int pid; in >> pid;) pids.push_back(pid);
    return pids;
  }

 private:
  const lt::test::StandinLog& m_log;
  std::string m_program, m_gate, m_starts;
};

class HandoffTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    ASSERT_TRUE(bus.Ok()) << "no private session bus";
    dir = lt::test::MakeTempDir("handoff");
    log = std::make_unique<lt::test::StandinLog>(dir);
    app = std::make_unique<DocumentApp>();
    work = OpzWorkFolder();
  }
  void TearDown() override {
    while (app->GetDocumentCount() > 0) Close(0);
    app.reset();
    log.reset();  // ends the stand-ins
    setenv("LT_LIBRARY_PROGRAM", "", 1);
  }
  // The library manager runs: its stand-in, started in the background.
  void StartLibrary() {
    library = std::make_unique<lt::test::Child>(
        std::vector<std::string>{lt::test::LibraryStandinProgram(), "--gapplication-service"});
    ASSERT_TRUE(lt::test::WaitFor([] { return lt::app::IsApplicationRunning(kLibraryId); }));
  }
  std::string Book(const std::string& name, const std::string& sections = "") {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(path, name + "Book", 4, 200, 300, 0, false, "", sections);
    return path;
  }
  // Hands a file over as the desktop does and waits until a window shows it.
  CMainframe* HandOver(const std::string& path, const char* subID = "") {
    app->OpenOneDocument(path, subID, "", "", "");
    CMainframe* shown = nullptr;
    PumpUntil([&] {
      for (int i = 0; i < app->GetDocumentCount(); ++i)
        if (CMainframe* w = app->GetDocumentAt(i)->GetMainframe())
          if (w->GetCurrentBookUrl().GetUtf8() == path) shown = w;
      return shown != nullptr;
    });
    return shown;
  }
  // Closes the window of document index as quitting does.
  void Close(int index) {
    MyDocument* d = app->GetDocumentAt(index);
    d->GetMainframe()->CloseBook(true);
    d->CloseDocument();
  }
  int IndexOf(CMainframe* w) {
    for (int i = 0; i < app->GetDocumentCount(); ++i)
      if (app->GetDocumentAt(i)->GetMainframe() == w) return i;
    return -1;
  }
  // Posts a GetURL request of kind for url (none: without a location).
  static void getURL(std::uint32_t kind, const std::string* url, const std::string& text) {
    PPx::SysCarbonEvent event(kInternetEventClass, kind);
    if (url) event.SetParameter(keyDirectObject, typeChar, *url);
    event.SetParameter(keyLaunchParameters, typeLaunchText, Delimited(text));
    lt::event::PostEvent(event);
  }
  std::vector<StandinRecord> Records(std::size_t n) {
    PumpUntil([&] { return log->Records().size() >= n; });
    return log->Records();
  }

  lt::test::PrivateBus bus;
  std::unique_ptr<lt::test::StandinLog> log;
  std::unique_ptr<lt::test::Child> library;
  std::unique_ptr<DocumentApp> app;
  std::string dir, work;
};

constexpr const char* kPublisher =
    "<extension><publisher name=\"Quire Press\"/>"
    "<customized allow=\"yes\"><thumbnail image=\"cover/t.jpg\"/></customized></extension>";

// Each step that must send nothing is followed by one that sends: the next
// record shows that nothing came between.
// A log ends only the processes started under it: a pid it recorded may
// name another test's process by the time the test ends.
TEST(StandinLogTest, EndsOnlyProcessesStartedUnderIt) {
  const std::string dir = lt::test::MakeTempDir("standin-log");
  lt::test::Child other({"/usr/bin/env", "-u", "LT_STANDIN_LOG", "sleep", "30"});
  lt::test::Child mine({"/bin/sleep", "30"});
  {
    lt::test::StandinLog log(dir);
    lt::test::Child started({"/bin/sleep", "30"});
    // The environment read back once the program runs (after its exec).
    ASSERT_TRUE(lt::test::WaitFor([&] { return log.Started(started.Pid()); }));
    EXPECT_FALSE(log.Started(other.Pid()));
    EXPECT_FALSE(log.Started(mine.Pid())) << "started before the log";
    log.End({started.Pid(), other.Pid(), mine.Pid()});
    EXPECT_TRUE(lt::test::WaitFor([&] { return !started.Running(); }));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(mine.Running());
  }
  unsetenv("LT_STANDIN_LOG");
}

TEST_F(HandoffTest, OpensAndClosesReachTheRunningLibraryManager) {
  StartLibrary();
  std::string custom = Book("Custom", kPublisher), plain = Book("Plain");
  std::string customPackage = work + "CustomBook/CustomBook.opf";
  std::string plainPackage = work + "PlainBook/PlainBook.opf";
  const std::string yes = "|OpenBookStatus|yes|thumbnailurl|";

  // Opening: the unpacked package, "yes" and the customisation's thumbnail.
  CMainframe* first = HandOver(custom, "S1");
  ASSERT_TRUE(first);
  EXPECT_EQ(
      Records(1).at(0),
      (StandinRecord{customPackage, Delimited("SubID|S1|LibraryID||UID|" + yes + "cover/t.jpg")}));
  // The same book again: only brought forward, and, as it carries a
  // customisation, the library manager is told again with the request's path.
  EXPECT_EQ(HandOver(custom, "S2"), first);
  EXPECT_EQ(Records(2).at(1),
            (StandinRecord{custom, Delimited("SubID|S2|LibraryID||UID|" + yes + "cover/t.jpg")}));
  EXPECT_EQ(app->GetDocumentCount(), 1);

  // A book without customisation: reported when opened, not when asked again.
  CMainframe* second = HandOver(plain);
  ASSERT_TRUE(second);
  EXPECT_EQ(Records(3).at(2),
            (StandinRecord{plainPackage, Delimited("SubID||LibraryID||UID|" + yes)}));
  EXPECT_EQ(HandOver(plain), second);

  // Closing an archive book: its archive path with "no" and nothing else.
  Close(IndexOf(first));
  const std::string no = Delimited("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|");
  EXPECT_EQ(Records(4).at(3), (StandinRecord{custom, no}))
      << "the plain book asked again sent nothing";

  // A plain local package (no archive, no display address): its open is
  // reported, its close is not.
  CMainframe* package = HandOver(plainPackage);
  ASSERT_TRUE(package);
  EXPECT_EQ(Records(5).at(4),
            (StandinRecord{plainPackage, Delimited("SubID||LibraryID||UID|" + yes)}));
  Close(IndexOf(package));
  Close(IndexOf(second));
  EXPECT_EQ(Records(6).at(5), (StandinRecord{plain, no})) << "closing the package sent nothing";

  // A web archive goes to the library manager to download; the window keeps
  // its book.
  CMainframe* keeper = HandOver(custom);
  ASSERT_TRUE(keeper);
  ASSERT_EQ(Records(7).size(), 7u);
  keeper->OpenExistingFile("http://books.example/Remote.opz", "S3", "L3", "", "");
  EXPECT_EQ(Records(8).at(7), (StandinRecord{"http://books.example/Remote.opz",
                                             Delimited("SubID|S3|LibraryID|L3|UID|" + yes)}));
  EXPECT_EQ(keeper->GetCurrentBookUrl().GetUtf8(), custom);
  EXPECT_EQ(log->Records().size(), 8u);
}

// The first book's open report waits until the book's cover is on the
// screen: the library manager's start does not compete with it.
TEST_F(HandoffTest, TheFirstOpenReportWaitsForTheCover) {
  GatedLibrary gated(dir, *log);
  gated.Allow();
  setenv("LT_LIBRARY_PROGRAM", gated.Program().c_str(), 1);
  std::string a = Book("Alpha");
  CMainframe* w = HandOver(a);
  ASSERT_TRUE(w);
  EXPECT_TRUE(app->InStartupHold());
  EXPECT_FALSE(lt::app::IsStartPending(kLibraryId)) << "started before the cover was drawn";
  bool coverLoaded = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (app->InStartupHold()) return false;
    CCustomFlipview* view = w->GetFlipView();
    CPage* cover = view->GetPage(view->getRightPageNo());
    coverLoaded = cover && cover->getImage() && cover->getImage()->getLoadStatus() == eLoadLoaded;
    return true;
  }));
  EXPECT_TRUE(coverLoaded);
  EXPECT_EQ(Records(1),
            (std::vector<StandinRecord>{
                {work + "AlphaBook/AlphaBook.opf",
                 Delimited("SubID||LibraryID||UID||OpenBookStatus|yes|thumbnailurl|")}}));
  EXPECT_EQ(gated.Starts().size(), 1u);
}

// A book closed before its cover was shown: both reports still go, the open
// first, once the hold ends (here by its limit, the window being gone).
TEST_F(HandoffTest, ABookClosedBeforeItsCoverShowsIsReportedOpenThenClosed) {
  StartLibrary();
  std::string a = Book("Alpha");
  ASSERT_TRUE(HandOver(a));
  ASSERT_TRUE(app->InStartupHold());
  Close(0);
  EXPECT_TRUE(log->Records().empty());
  EXPECT_EQ(Records(2),
            (std::vector<StandinRecord>{
                {work + "AlphaBook/AlphaBook.opf",
                 Delimited("SubID||LibraryID||UID||OpenBookStatus|yes|thumbnailurl|")},
                {a, Delimited("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|")}}));
}

// The library manager is started without holding up the viewer: the call
// returns at once, windows open while it starts, and the reports asked
// meanwhile (opens and a close) reach it in order once it is on the bus,
// all through one start.
TEST_F(HandoffTest, AStartingLibraryManagerHoldsUpNoWindow) {
  app->EndStartupHold();  // the reports go as the books open
  GatedLibrary gated(dir, *log);
  setenv("LT_LIBRARY_PROGRAM", gated.Program().c_str(), 1);
  std::string a = Book("Alpha"), b = Book("Beta");
  CMainframe* first = HandOver(a);
  ASSERT_TRUE(first);
  CMainframe* second = HandOver(b);
  ASSERT_TRUE(second) << "the second book opened while the library manager starts";
  Close(IndexOf(first));
  EXPECT_TRUE(lt::app::IsStartPending(kLibraryId));
  EXPECT_FALSE(lt::app::IsApplicationRunning(kLibraryId));
  EXPECT_TRUE(log->Records().empty());

  gated.Allow();
  const std::string yes = Delimited("SubID||LibraryID||UID||OpenBookStatus|yes|thumbnailurl|");
  const std::string no = Delimited("SubID||LibraryID||UID||OpenBookStatus|no|thumbnailurl|");
  EXPECT_EQ(Records(3), (std::vector<StandinRecord>{{work + "AlphaBook/AlphaBook.opf", yes},
                                                    {work + "BetaBook/BetaBook.opf", yes},
                                                    {a, no}}));
  EXPECT_FALSE(lt::app::IsStartPending(kLibraryId));
  EXPECT_EQ(gated.Starts().size(), 1u);
}

// A program that takes its id too late: the opens queued for it are dropped
// at the deadline, and a later open is not held behind them.
TEST_F(HandoffTest, OpensForALibraryManagerThatComesTooLateAreDropped) {
  GatedLibrary gated(dir, *log);
  ASSERT_TRUE(lt::app::OpenInApplicationAsync(kLibraryId, gated.Program(), {"/books/lost.opf"},
                                              "lost", 200));
  EXPECT_TRUE(lt::app::IsStartPending(kLibraryId));
  ASSERT_TRUE(PumpUntil([] { return !lt::app::IsStartPending(kLibraryId); }));
  gated.Allow();
  ASSERT_TRUE(PumpUntil([] { return lt::app::IsApplicationRunningWatched(kLibraryId); }));
  ASSERT_TRUE(lt::app::SendOpenIfRunning(kLibraryId, {"/books/kept.opf"}, "kept"));
  EXPECT_EQ(Records(1), (std::vector<StandinRecord>{{"/books/kept.opf", "kept"}}));
  EXPECT_EQ(gated.Starts().size(), 1u);
}

// Closing a book while the library manager does not run reports nothing and
// starts nothing, even with its program at hand.
TEST_F(HandoffTest, AClosedBookNeverStartsTheLibraryManager) {
  StartLibrary();
  std::string a = Book("Alpha");
  ASSERT_TRUE(HandOver(a));
  ASSERT_EQ(Records(1).size(), 1u);
  library.reset();  // the library manager quits
  ASSERT_TRUE(PumpUntil([] { return !lt::app::IsApplicationRunning(kLibraryId); }));
  GatedLibrary gated(dir, *log);
  gated.Allow();
  setenv("LT_LIBRARY_PROGRAM", gated.Program().c_str(), 1);
  Close(0);
  EXPECT_FALSE(lt::app::IsStartPending(kLibraryId));
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_TRUE(gated.Starts().empty());
  EXPECT_FALSE(lt::app::IsApplicationRunning(kLibraryId));
  EXPECT_EQ(log->Records().size(), 1u);
}

// Whether the library manager runs is known from a watch of its name, not
// asked before each report. An open sent after it quit, before the watch saw
// it go, comes back undelivered: the program is started and gets the open.
TEST_F(HandoffTest, AnOpenForALibraryManagerJustGoneStartsItAgain) {
  StartLibrary();
  ASSERT_TRUE(lt::app::IsApplicationRunningWatched(kLibraryId));
  ASSERT_TRUE(lt::app::SendOpenIfRunning(kLibraryId, {"/books/first.opf"}, "first"));
  ASSERT_EQ(Records(1).size(), 1u);
  // The report can be written before this process has read the watch's
  // first answer off the bus: the loop turns until it has.
  ASSERT_TRUE(PumpUntil([] { return lt::app::IsApplicationOwnerKnown(kLibraryId); }));

  library.reset();  // it quits; no loop turn lets the watch see it
  ASSERT_TRUE(lt::test::WaitFor([] { return !lt::app::IsApplicationRunning(kLibraryId); }));
  ASSERT_TRUE(lt::app::IsApplicationRunningWatched(kLibraryId)) << "the watch saw it go already";
  GatedLibrary gated(dir, *log);
  gated.Allow();
  ASSERT_TRUE(
      lt::app::OpenInApplicationAsync(kLibraryId, gated.Program(), {"/books/late.opf"}, "late"));
  EXPECT_EQ(Records(2).at(1), (StandinRecord{"/books/late.opf", "late"}));
  EXPECT_EQ(gated.Starts().size(), 1u);
  EXPECT_TRUE(lt::app::IsApplicationRunningWatched(kLibraryId));
}

TEST_F(HandoffTest, WithoutALibraryManagerNothingIsSentOrShown) {
  EXPECT_EQ(FindLTLibraryProgram(), "") << "no program next to the tests or installed";
  lt::test::AlertAnswerer answerer;
  CMainframe* w = HandOver(Book("Alone"));
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->LaunchLTLibrary("/books/x.opf", "", "", "", "yes", ""));
  Close(0);
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_TRUE(answerer.texts.empty());
  EXPECT_FALSE(lt::app::IsApplicationRunning(kLibraryId));
  EXPECT_TRUE(log->Records().empty());
}

// GetURL requests, both kinds, reach the book window as its open request
// with the page and launch parameters; the same location only comes forward;
// a request without a location shows the note alert.
TEST_F(HandoffTest, GetURLOpensThroughTheWindowsOpenRequest) {
  std::string a = Book("Alpha"), b = Book("Beta");
  CMainframe* start = app->DoNewCommand()->GetMainframe();
  getURL(kAEGetURL, &a, "SubID|S1|PN|3");
  ASSERT_TRUE(PumpUntil([&] { return start->GetCurrentBookUrl().GetUtf8() == a; }));
  EXPECT_EQ(start->GetStartPage(), 3);
  EXPECT_EQ(app->GetDocumentCount(), 1) << "the empty start-up window took the book";

  getURL(kAEFetchURL, &b, "PN|0");
  ASSERT_TRUE(PumpUntil([&] { return app->GetDocumentCount() == 2; }));
  CMainframe* second = app->GetDocumentAt(1)->GetMainframe();
  ASSERT_TRUE(PumpUntil([&] { return second->GetCurrentBookUrl().GetUtf8() == b; }));

  lt::test::AlertAnswerer answerer;
  getURL(kAEGetURL, &a, "");
  std::string none;
  getURL(kAEGetURL, &none, "");
  getURL(kAEGetURL, nullptr, "");
  ASSERT_TRUE(PumpUntil([&] { return answerer.texts.size() == 2; }));
  EXPECT_EQ(answerer.texts[0], GetStringFromResource(2346, 10, false).GetUtf8());
  EXPECT_FALSE(answerer.texts[0].empty());
  EXPECT_EQ(app->GetDocumentCount(), 2) << "the known book was not opened again";
  EXPECT_EQ(start->GetCurrentBookUrl().GetUtf8(), a);
}

}  // namespace

namespace {

// Books handed over in one request (several files chosen on the desktop, or
// named on the command line) each get a window, although each window's open
// runs only after the whole request was routed; the same book twice in it
// opens once.
TEST_F(HandoffTest, BooksHandedOverTogetherEachGetAWindow) {
  std::string a = Book("Alpha"), b = Book("Beta");
  CMainframe* start = app->DoNewCommand()->GetMainframe();
  app->OpenListOfDocuments({a, b, a}, "", "", "", "");
  ASSERT_TRUE(PumpUntil([&] {
    return app->GetDocumentCount() == 2 && app->GetDocumentAt(1)->GetMainframe() &&
           app->GetDocumentAt(1)->GetMainframe()->GetCurrentBookUrl().GetUtf8() == b;
  }));
  EXPECT_EQ(start->GetCurrentBookUrl().GetUtf8(), a) << "the start-up window took the first book";
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_EQ(app->GetDocumentCount(), 2);
  EXPECT_EQ(start->GetCurrentBookUrl().GetUtf8(), a);

  // Quitting asked during an unpack stops it (or finds it ended), then
  // closes every window: the book's folder is left whole or not at all.
  std::string c = Book("Gamma");
  app->OpenOneDocument(c, "", "", "", "");
  lt::event::PostEvent(PPx::SysCarbonEvent(kCoreEventClass, kAEQuitApplication));
  ASSERT_TRUE(PumpUntil([&] { return app->IsQuitting() && app->GetDocumentCount() == 0; }));
  EXPECT_EQ(std::filesystem::exists(work + "GammaBook"),
            std::filesystem::exists(work + "GammaBook/GammaBook.opf"));
  for (const auto& e : std::filesystem::directory_iterator(work))
    EXPECT_EQ(e.path().filename().string().find(".GammaBook.unpack-"), std::string::npos)
        << "left behind: " << e.path();
}

// Requests that arrive while a window unpacks its archive (the progress
// window lets events through) wait for the unpack: the other book gets a
// window of its own, the same book only comes forward, and quitting closes
// the windows once the unpack has ended.
TEST_F(HandoffTest, ARequestDuringAnUnpackLeavesThatWindowItsBook) {
  ExtractBook::SetProgressDelay(0);
  struct RestoreDelay {
    ~RestoreDelay() { ExtractBook::SetProgressDelay(ExtractBook::kDefaultProgressDelay); }
  } restore;
  std::string a = Book("Alpha"), b = Book("Beta");
  CMainframe* start = app->DoNewCommand()->GetMainframe();
  for (const std::string* book : {&a, &b, &a}) {
    PPx::SysCarbonEvent open(kCoreEventClass, kAEOpenDocuments);
    open.SetParameter(keyDirectObject, typeFileList, std::vector<std::string>{*book});
    lt::event::PostEvent(open);
  }
  ASSERT_TRUE(PumpUntil([&] {
    return app->GetDocumentCount() == 2 && app->GetDocumentAt(1)->GetMainframe() &&
           app->GetDocumentAt(1)->GetMainframe()->GetCurrentBookUrl().GetUtf8() == b;
  }));
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_EQ(app->GetDocumentCount(), 2);
  EXPECT_EQ(start->GetCurrentBookUrl().GetUtf8(), a);
}

// A GetURL request whose window cannot be made (its description is missing)
// shows the note alert; the request after it opens the book.
TEST_F(HandoffTest, AGetURLWhoseWindowCannotBeMadeAlertsAndTheNextOneOpens) {
  namespace fs = std::filesystem;
  std::string a = Book("Alpha");
  const fs::path source = LT_SOURCE_RESOURCES, broken = dir + "/resources";
  fs::create_directories(broken / "ui");
  for (const auto& e : fs::directory_iterator(source))
    if (e.path().filename() != "ui") fs::create_symlink(e.path(), broken / e.path().filename());
  for (const auto& e : fs::directory_iterator(source / "ui"))
    if (e.path().filename() != "MyDocInfoWindow.ui")
      fs::create_symlink(e.path(), broken / "ui" / e.path().filename());
  const std::string alert = GetStringFromResource(2346, 10, false).GetUtf8();

  lt::test::AlertAnswerer answerer;
  setenv("LT_RESOURCE_DIR", broken.c_str(), 1);
  getURL(kAEGetURL, &a, "");
  const bool alerted = PumpUntil([&] { return !answerer.texts.empty(); });
  unsetenv("LT_RESOURCE_DIR");
  ASSERT_TRUE(alerted);
  EXPECT_EQ(answerer.texts, std::vector<std::string>{alert});
  EXPECT_EQ(app->GetDocumentCount(), 0);

  getURL(kAEGetURL, &a, "");
  ASSERT_TRUE(PumpUntil([&] {
    return app->GetDocumentCount() == 1 &&
           app->GetDocumentAt(0)->GetMainframe()->GetCurrentBookUrl().GetUtf8() == a;
  }));
}

}  // namespace
