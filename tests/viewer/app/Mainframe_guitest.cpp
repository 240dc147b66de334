// Book windows in this process: opening an archive (title, lock counts over
// two windows and their closing, the timed turn to page 1), failures that
// show their message and leave the window usable, the open request by path,
// and the deletion of an unpacked copy on close.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileChooser.h"
#include "platform/PPxException.h"
#include "platform/WindowSupport.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/Timer.h"
#include "tests/support/AlertAnswerer.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/DocumentMain.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/OpzProgressDialog.h"
#include "viewer/pages/App.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace fs = std::filesystem;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

bool PumpUntil(const std::function<bool()>& done) { return lt::test::WaitUntil(done); }

// Turns the loop until the idle callbacks added before have run: one added
// now at the same priority runs in the same turn as they do, after them.
bool RunIdleCallbacks() {
  bool ran = false;
  g_idle_add(
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &ran);
  return PumpUntil([&] { return ran; });
}

// Turns the loop for a while, for checks that something does not happen.
void Pump(double seconds) {
  lt::test::TurnFor(std::chrono::milliseconds(int(seconds * 1000)), lt::test::LoopTurn);
}

// An alert's heading: the message's words; its detail: the file, then the
// message's number.
std::string Message(int item) { return GetStringFromResource(2343, item, false).GetUtf8(); }
std::string Detail(const std::string& file, int item) {
  const std::string numbered = GetStringFromResource(2343, item, true).GetUtf8();
  return file + "\n\n(" + numbered.substr(0, numbered.find('\n')) + ")";
}

class MainframeTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    DocumentAppFixture::SetUp();
    dir = lt::test::MakeTempDir("books");
    work = OpzWorkFolder();
  }
  CMainframe* NewWindow() {
    MyDocument* d = app->DoNewCommand();
    return d ? d->GetMainframe() : nullptr;
  }
  // Opens path in the window and waits for the open to finish.
  bool Open(CMainframe* w, const std::string& path) {
    w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    return PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; });
  }
  static std::string Title(CMainframe* w) { return gtk_window_get_title(w->GetSysWindow()); }
  // Closes a window as its close box does.
  bool Close(CMainframe* w) {
    int before = app->GetDocumentCount();
    w->DoWindowClose();
    return PumpUntil([&] { return app->GetDocumentCount() == before - 1; });
  }
  // Closes the windows and starts the application anew, in its start-up hold,
  // which only the tested events end (its time limit lies beyond the test's).
  void NewApp() {
    TearDown();
    app = std::make_unique<DocumentApp>();
    app->SetStartupHoldLimit(kLongHold);
  }
  static constexpr unsigned kLongHold = 10 * 60 * 1000;
  // An archive that unpacks without the package its header names; its open
  // fails without a message.
  std::string LackingPackageArchive(const std::string& name = "Lacking") {
    lt::test::OpzWriter writer;
    writer.bookFolder = name + "Book";
    writer.packageName = name + "Book.opf";
    writer.Add("images/p.jpg", "not a package");
    std::string path = dir + "/" + name + ".opz";
    writer.WriteFile(path);
    return path;
  }
  std::string Book(const std::string& name, const std::string& folder, int pages = 6) {
    std::string path = dir + "/" + name;
    lt::test::WriteImageBookArchive(path, folder, pages, 300, 400);
    return path;
  }
  // The same archive under a second name (a hard link): a book asked for by
  // its own name comes forward in the window showing it, so a second window
  // on one unpacked folder opens it by another name.
  std::string AgainAs(const std::string& archive, const std::string& name) {
    const std::string path = dir + "/" + name;
    fs::create_hard_link(archive, path);
    return path;
  }

  std::string dir, work;
};

TEST_F(MainframeTest, ArchiveOpensTitledAndCountedByTheWindowsThatHaveIt) {
  std::string story = Book("Story.opz", "StoryBook");
  CMainframe* first = NewWindow();
  ASSERT_TRUE(first);
  ASSERT_TRUE(Open(first, story));
  EXPECT_EQ(Title(first), "Story");
  EXPECT_TRUE(fs::exists(work + "StoryBook/StoryBook.opf"));
  EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "1");

  CMainframe* second = NewWindow();
  ASSERT_TRUE(Open(second, AgainAs(story, "StoryAgain.opz")));
  EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "2");

  ASSERT_TRUE(Close(first));
  EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "1");
  ASSERT_TRUE(Close(second));
  EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "0");
  EXPECT_TRUE(fs::exists(work + "StoryBook/StoryBook.opf")) << "kept without CloseBookOption";
}

// A new book window covers the screen's work area: placed at its corner and
// given its size (there is no window manager frame on the test display).
TEST_F(MainframeTest, NewWindowCoversTheWorkArea) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  ASSERT_TRUE(monitor);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  CMainframe* w = NewWindow();
  ASSERT_TRUE(w);
  GtkWidget* window = GTK_WIDGET(w->GetSysWindow());
  GdkRectangle shown{};
  EXPECT_TRUE(PumpUntil([&] {
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw || !gtk_widget_get_mapped(window)) return false;
    gdk_window_get_frame_extents(gw, &shown);
    return shown.x == area.x && shown.y == area.y && shown.width == area.width &&
           shown.height == area.height;
  })) << "shown at "
      << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height << ", work area "
      << area.x << "," << area.y << " " << area.width << "x" << area.height;
}

// Free space as the unpacks see it: plenty, once g_unpackGoesOn is set
// (each look waits for it, 10 s at most).
std::atomic<bool> g_unpackGoesOn{true};
std::int64_t FreeSpaceOnceLetGo(const std::string&) {
  lt::test::WaitUntil([] { return g_unpackGoesOn.load(); }, std::chrono::seconds(10),
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  return std::int64_t{1} << 40;
}

// During the start-up hold a new window's first focus (GTK's: a toolbar
// field) waits for its first frame, or, while a book opens, for the end of
// the hold; an empty window then has it as it would have had it at once, a
// window with a book gives it to the book view.
TEST_F(MainframeTest, FirstFocusWaitsForTheFirstFrameOrTheOpeningBook) {
  auto focus = [](CMainframe* w) { return gtk_window_get_focus(w->GetSysWindow()); };
  ASSERT_TRUE(app->InStartupHold());
  app->SetStartupHoldLimit(kLongHold);
  CMainframe* empty = NewWindow();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(focus(empty)) << "focused before its first frame";
  EXPECT_TRUE(PumpUntil([&] { return focus(empty) && GTK_IS_ENTRY(focus(empty)); }));
  EXPECT_TRUE(app->InStartupHold());

  CMainframe* reading = NewWindow();
  // The unpack waits until the window's first frame is on the screen: the
  // frame comes in the middle of the open.
  struct RestoreProbe {
    ~RestoreProbe() {
      ExtractBook::SetFreeSpaceProbe(nullptr);
      g_unpackGoesOn = true;
    }
  } restore;
  g_unpackGoesOn = false;
  ExtractBook::SetFreeSpaceProbe(&FreeSpaceOnceLetGo);
  ASSERT_TRUE(
      lt::gfx::AfterNextPaint(GTK_WIDGET(reading->GetSysWindow()), [] { g_unpackGoesOn = true; }));
  reading->OpenExistingFile(PPx::CFString::FromUtf8(Book("Focus.opz", "FocusBook")), "", "", "",
                            "");
  bool focusedInHold = false;
  EXPECT_TRUE(PumpUntil([&] {
    focusedInHold = focusedInHold || (app->InStartupHold() && focus(reading));
    return !app->InStartupHold();
  })) << "the first spread did not end the hold";
  EXPECT_FALSE(focusedInHold);
  // A window that shows a book gives it to the book view.
  EXPECT_TRUE(PumpUntil([&] { return focus(reading) == reading->GetFlipView()->GetSysView(); }))
      << (focus(reading) ? G_OBJECT_TYPE_NAME(focus(reading)) : "no focus");
}

// A failed open leaves no book whose first spread would end the start-up
// hold: the hold ends with the failure's idle turn, not at its time limit,
// and the first focus held for the book is given. The open waits behind the
// window's first frame, so that its focus is held for it.
TEST_F(MainframeTest, AFailedOpenEndsTheStartupHoldAndGivesTheFirstFocus) {
  auto focus = [](CMainframe* w) { return gtk_window_get_focus(w->GetSysWindow()); };
  // Keeps the posted events from their handlers while holding is set.
  struct QueueHold : lt::event::Interceptor {
    bool holding = true;
    bool Intercept(const PPx::SysCarbonEvent&) override { return false; }
    bool Holding() const override { return holding; }
  };
  struct Case {
    std::string path;
    int message;
  } cases[] = {{LackingPackageArchive(), 0}, {dir + "/Missing.opf", 30}};  // 0: no message
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    NewApp();
    CMainframe* w = NewWindow();
    lt::test::AlertAnswerer answerer;
    auto queue = std::make_unique<QueueHold>();
    w->OpenExistingFile(PPx::CFString::FromUtf8(c.path), "", "", "", "");
    bool painted = false;
    ASSERT_TRUE(lt::gfx::AfterNextPaint(GTK_WIDGET(w->GetSysWindow()), [&] { painted = true; }));
    ASSERT_TRUE(PumpUntil([&] { return painted; }));
    ASSERT_TRUE(app->InStartupHold());
    ASSERT_FALSE(focus(w)) << "the focus waits for the opening book";
    queue.reset();
    ASSERT_TRUE(PumpUntil([&] { return w->GetRoutedBookUrl().IsEmpty(); }));
    ASSERT_TRUE(RunIdleCallbacks());
    EXPECT_FALSE(app->InStartupHold());
    EXPECT_TRUE(focus(w) && GTK_IS_ENTRY(focus(w)));
    if (c.message) {
      ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); }));
      EXPECT_EQ(answerer.texts[0], Message(c.message));
    }
  }
}

// A failed open while another book is still coming leaves the hold to that
// book's first spread: a book shown in another window, one whose request
// waits for the failing open's unpack, or one being unpacked when the failing
// open comes.
TEST_F(MainframeTest, AFailedOpenLeavesTheStartupHoldToABookStillComing) {
  // Unpacks let events through from their start: requests come meanwhile.
  ExtractBook::SetProgressDelay(0);
  struct RestoreDelay {
    ~RestoreDelay() { ExtractBook::SetProgressDelay(ExtractBook::kDefaultProgressDelay); }
  } restoreDelay;
  auto handOver = [](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      PPx::SysCarbonEvent open(kCoreEventClass, kAEOpenDocuments);
      open.SetParameter(keyDirectObject, typeFileList, std::vector<std::string>{path});
      lt::event::PostEvent(open);
    }
  };
  auto open = [](MyDocument* d, const std::string& path) {
    d->GetMainframe()->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
  };
  enum Start {
    kHandOverBookFirst,
    kHandOverFailingFirst,
    kHandOverMissingFirst,
    kOpenDuringUnpack
  };
  struct Case {
    const char* what;
    Start start;
    int windows;  // the failing open's window takes the book after it
  } cases[] = {{"handed over after the book", kHandOverBookFirst, 2},
               {"handed over before the book", kHandOverFailingFirst, 1},
               // fails before the loop turns: the book's request is still posted
               {"handed over before the book, failing at once", kHandOverMissingFirst, 1},
               {"opened during the book's unpack", kOpenDuringUnpack, 2}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = std::to_string(++n);  // each unpacks anew
    const std::string book = Book("Coming" + tag + ".opz", "Coming" + tag + "Book");
    const std::string failing = LackingPackageArchive("Lacking" + tag);
    NewApp();
    CLoadScheduler* loader = app->getLoadScheduler();
    loader->Pause();  // the coming book's cover stays out of its view
    lt::test::AlertAnswerer answerer;
    if (c.start == kHandOverBookFirst) handOver({book, failing});
    if (c.start == kHandOverFailingFirst) handOver({failing, book});
    if (c.start == kHandOverMissingFirst) handOver({dir + "/Missing" + tag + ".opf", book});
    if (c.start == kOpenDuringUnpack) {
      open(app->DoNewCommand(), book);
      open(app->DoNewCommand(), dir + "/Missing.opf");
    }
    CMainframe* coming = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      if (app->GetDocumentCount() != c.windows) return false;
      int empty = 0;
      for (int i = 0; i < c.windows; ++i) {
        CMainframe* w = app->GetDocumentAt(i)->GetMainframe();
        if (w->GetCurrentBookUrl().GetUtf8() == book) coming = w;
        empty += w->GetRoutedBookUrl().IsEmpty();
      }
      return coming && empty == c.windows - 1;
    }));
    ASSERT_TRUE(RunIdleCallbacks());
    EXPECT_TRUE(app->InStartupHold()) << "ended while the book was still coming";
    loader->Resume();
    ASSERT_TRUE(PumpUntil([&] { return !app->InStartupHold(); }));
    CPage* cover = coming->GetFlipView()->GetPage(0);
    EXPECT_TRUE(cover && cover->getImage() && cover->getImage()->getLoadStatus() == eLoadLoaded)
        << "the hold ended before the cover came";
  }
}

TEST_F(MainframeTest, OpenBookTurnsToPageOneWhenTheStartTimerFires) {
  CMainframe* w = NewWindow();
  ASSERT_TRUE(Open(w, Book("Turn.opz", "TurnBook")));
  CCustomFlipview* view = w->GetFlipView();
  ASSERT_TRUE(view);
  EXPECT_EQ(w->GetStartPage(), 1);
  EXPECT_TRUE(w->IsTimerInstalled());
  EXPECT_EQ(view->getRightPageNo(), 0) << "the cover first";
  auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return view->getLeftPageNo() == 1; }));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  EXPECT_GE(waited, 0.3) << "the turn waits for the timer's 0.4 s";
  EXPECT_EQ(view->getRightPageNo(), 2);
  EXPECT_FALSE(w->IsTimerInstalled()) << "the timer fires once";
}

// The turn's 0.4 s run from the cover being on the screen with its picture:
// a cover that loads late is still shown before the book turns, and one
// that never loads holds the turn back only for a while.
TEST_F(MainframeTest, TheOpeningTurnWaitsUntilTheCoverIsShown) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  CLoadScheduler* loader = CApp::getApp()->getLoadScheduler();
  for (bool coverComes : {true, false}) {
    SCOPED_TRACE(coverComes ? "the cover loads late" : "the cover never loads");
    CMainframe* w = NewWindow();
    loader->Pause();  // no picture reaches the view
    const auto opened = Clock::now();
    ASSERT_TRUE(Open(
        w, Book(coverComes ? "Late.opz" : "Never.opz", coverComes ? "LateBook" : "NeverBook")));
    CCustomFlipview* view = w->GetFlipView();
    EXPECT_TRUE(w->IsTimerInstalled()) << "the turn is pending";
    Pump(0.8);
    EXPECT_EQ(view->getRightPageNo(), 0) << "turned before the cover was shown";
    EXPECT_FALSE(view->IsFlipping());
    EXPECT_TRUE(w->IsTimerInstalled());
    if (coverComes) {
      const auto released = Clock::now();
      loader->Resume();
      ASSERT_TRUE(PumpUntil([&] { return view->getLeftPageNo() == 1; }));
      EXPECT_GE(seconds(released), 0.3) << "the turn waits 0.4 s from the cover";
      EXPECT_LT(seconds(opened), CCustomFlipview::kSpreadShownLimitMs / 1000.0)
          << "the turn waited for the limit, not for the cover";
    } else {
      ASSERT_TRUE(PumpUntil([&] { return !view->WaitingForSpreadShown(); }));
      EXPECT_GE(seconds(opened), CCustomFlipview::kSpreadShownLimitMs / 1000.0 - 0.05);
      CPage* cover = view->GetPage(0);
      EXPECT_FALSE(cover && cover->getImage() && cover->getImage()->getLoadStatus() == eLoadLoaded);
      EXPECT_TRUE(w->IsTimerInstalled()) << "the timer runs from the limit";
      loader->Resume();
      ASSERT_TRUE(PumpUntil([&] { return view->getLeftPageNo() == 1; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return !view->IsFlipping(); }));
    EXPECT_FALSE(w->IsTimerInstalled());
    ASSERT_TRUE(Close(w));
  }
}

TEST_F(MainframeTest, RefusedOrDamagedArchiveShowsItsMessageAndTheWindowOpensTheNext) {
  std::string good = Book("Good.opz", "GoodBook");
  std::string damaged = Book("Damaged.opz", "DamagedBook");
  std::string bytes = ReadFileBytes(damaged);
  WriteFileBytes(damaged, bytes.substr(0, bytes.size() * 2 / 3) + std::string(64, 'x'));
  lt::test::OpzWriter refusedWriter;
  refusedWriter.bookFolder = "..";
  refusedWriter.packageName = "x.opf";
  refusedWriter.Add("x.opf", "<package/>");
  std::string refused = dir + "/Refused.opz";
  refusedWriter.WriteFile(refused);

  CMainframe* w = NewWindow();
  struct Case {
    std::string path;
    int message;
  } cases[] = {{damaged, 32}, {refused, 31}};
  for (const auto& c : cases) {
    lt::test::AlertAnswerer answerer;
    w->OpenExistingFile(PPx::CFString::FromUtf8(c.path), "", "", "", "");
    ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); })) << c.path;
    EXPECT_EQ(answerer.texts[0], Message(c.message));
    EXPECT_EQ(answerer.details[0], Detail(c.path, c.message)) << "the message names the file";
    EXPECT_TRUE(w->GetCurrentBookUrl().IsEmpty());
  }
  // Nothing half-unpacked is left in the work folder.
  for (const auto& entry : fs::directory_iterator(work))
    EXPECT_EQ(entry.path().filename().string().find("Damaged"), std::string::npos) << entry.path();

  ASSERT_TRUE(Open(w, good));
  EXPECT_EQ(Title(w), "Good");
}

TEST_F(MainframeTest, OpenRequestByPathTrimsItAndRefusesOtherFiles) {
  std::string book = Book("Path.opz", "PathBook");
  CMainframe* w = NewWindow();
  PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenBook);
  open.SetParameter(kEventParamFilePath, typeCFStringRef,
                    PPx::CFString::FromUtf8(" " + book + "\r"));
  EXPECT_EQ(w->SendEvent(open), noErr);
  ASSERT_TRUE(PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == book; }));
  EXPECT_EQ(w->GetStartPage(), 1) << "no page asked for: the book's openbook setting";

  lt::test::AlertAnswerer answerer;
  PPx::SysCarbonEvent notes(kEventClassMainframe, kMainframeOpenBook);
  notes.SetParameter(kEventParamFilePath, typeCFStringRef,
                     PPx::CFString::FromUtf8(dir + "/notes.txt"));
  EXPECT_EQ(w->SendEvent(notes), noErr);
  ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); }));
  EXPECT_EQ(answerer.texts[0], Message(30));
  EXPECT_EQ(answerer.details[0], Detail(dir + "/notes.txt", 30));
  EXPECT_EQ(w->GetCurrentBookUrl().GetUtf8(), book) << "the open book stays";
}

TEST_F(MainframeTest, CloseBookOptionDeletesTheUnpackedCopyOnlyInsideTheWorkFolder) {
  WriteFileBytes(std::string(g_get_user_config_dir()) + "/com.quillmark.macltlib.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CloseBookOption</key><true/></dict></plist>\n");
  std::string book = Book("Gone.opz", "GoneBook");
  CMainframe* a = NewWindow();
  CMainframe* b = NewWindow();
  ASSERT_TRUE(Open(a, book));
  ASSERT_TRUE(Open(b, AgainAs(book, "GoneAgain.opz")));
  ASSERT_TRUE(Close(a));
  EXPECT_TRUE(fs::exists(work + "GoneBook/GoneBook.opf")) << "the other window still has it";
  ASSERT_TRUE(Close(b));
  EXPECT_FALSE(fs::exists(work + "GoneBook"));
  EXPECT_FALSE(fs::exists(work + "GoneBook.lock"));

  // A package outside the work folder, opened with a display address, stays.
  std::string outside = dir + "/Plain";
  fs::create_directories(outside);
  lt::test::WriteImageBookArchive(dir + "/Plain.opz", "Plain", 4, 300, 400);
  CMainframe* c = NewWindow();
  ASSERT_TRUE(Open(c, dir + "/Plain.opz"));
  fs::copy(work + "Plain", outside,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string opf = outside + "/Plain.opf";
  c->OpenExistingFile(PPx::CFString::FromUtf8(opf), "", "", "", "http://example.org/Plain.opz");
  ASSERT_TRUE(PumpUntil([&] { return c->GetCurrentBookUrl().GetUtf8() == opf; }));
  EXPECT_EQ(c->GetOpzBookPath().GetUtf8(), opf);
  ASSERT_TRUE(Close(c));
  EXPECT_TRUE(fs::exists(opf));
  EXPECT_TRUE(fs::exists(outside + "/images"));
}

TEST_F(MainframeTest, TheLibrarysTemporaryFolderTakesTheUnpackedCopies) {
  const std::string temp = lt::test::MakeTempDir("libtemp");
  WriteFileBytes(std::string(g_get_user_config_dir()) + "/com.quillmark.macltlib.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CloseBookOption</key><true/><key>TempFilesPath</key><string>" +
                     temp + "</string></dict></plist>\n");
  const std::string moved = temp + "/OPZ/";
  EXPECT_EQ(OpzWorkFolder(), moved);
  std::string book = Book("Moved.opz", "MovedBook");
  CMainframe* w = NewWindow();
  ASSERT_TRUE(Open(w, book));
  EXPECT_TRUE(fs::exists(moved + "MovedBook/MovedBook.opf"));
  EXPECT_FALSE(fs::exists(work + "MovedBook"));
  ASSERT_TRUE(Close(w));
  EXPECT_FALSE(fs::exists(moved + "MovedBook"));
  EXPECT_FALSE(fs::exists(moved + "MovedBook.lock"));

  // A relative folder is not the library's: the data folder's is used.
  WriteFileBytes(std::string(g_get_user_config_dir()) + "/com.quillmark.macltlib.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>TempFilesPath</key><string>relative/</string></dict></plist>\n");
  EXPECT_EQ(OpzWorkFolder(), work);
  fs::remove(std::string(g_get_user_config_dir()) + "/com.quillmark.macltlib.plist");
}

TEST_F(MainframeTest, OpenCommandOpensTheOneChosenBookInTheFrontWindow) {
  std::string book = Book("Chosen.opz", "ChosenBook");
  CMainframe* w = NewWindow();
  std::vector<std::string> answer;
  lt::gfx::SetOpenChooser([&](WindowRef, std::vector<std::string>* chosen) {
    *chosen = answer;
    return noErr;
  });
  struct Restore {
    ~Restore() { lt::gfx::SetOpenChooser({}); }
  } restore;
  {
    // Two books chosen at once: nothing happens.
    lt::test::AlertAnswerer answerer;
    answer = {book, book};
    EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("open")), noErr);
    Pump(0.3);
    EXPECT_TRUE(w->GetCurrentBookUrl().IsEmpty());
    EXPECT_TRUE(answerer.texts.empty());
  }
  {
    // A file that is no book: message 30 says which file.
    lt::test::AlertAnswerer answerer;
    answer = {dir + "/notes.txt"};
    EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("open")), noErr);
    ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); }));
    EXPECT_EQ(answerer.texts[0], Message(30));
    EXPECT_EQ(answerer.details[0], Detail(dir + "/notes.txt", 30));
    EXPECT_TRUE(w->GetCurrentBookUrl().IsEmpty());
  }
  answer = {book};
  EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("open")), noErr);
  ASSERT_TRUE(PumpUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == book; }));
  EXPECT_EQ(app->GetDocumentCount(), 1) << "the front book window took it";
}

TEST_F(MainframeTest, HandedOverBooksTakeTheEmptyWindowOrOneOfTheirOwn) {
  std::string a = Book("A.opz", "ABook"), b = Book("B.opz", "BBook");
  CMainframe* start = NewWindow();  // the start-up window
  auto handOver = [](const std::string& path) {
    PPx::SysCarbonEvent open(kCoreEventClass, kAEOpenDocuments);
    open.SetParameter(keyDirectObject, typeFileList, std::vector<std::string>{path});
    lt::event::PostEvent(open);
  };
  handOver(a);
  ASSERT_TRUE(PumpUntil([&] { return start->GetCurrentBookUrl().GetUtf8() == a; }));
  EXPECT_EQ(app->GetDocumentCount(), 1);
  handOver(a);
  Pump(0.3);
  EXPECT_EQ(app->GetDocumentCount(), 1) << "a book already shown is not opened again";
  EXPECT_EQ(ReadFileBytes(work + "ABook.lock"), "1");
  handOver(b);
  ASSERT_TRUE(PumpUntil([&] { return app->GetDocumentCount() == 2; }));
  CMainframe* second = app->GetDocumentAt(1)->GetMainframe();
  ASSERT_TRUE(PumpUntil([&] { return second->GetCurrentBookUrl().GetUtf8() == b; }));
  lt::test::AlertAnswerer answerer;
  handOver(dir + "/notes.TXT");
  ASSERT_TRUE(PumpUntil([&] { return app->GetDocumentCount() == 3; }));
  Pump(0.3);
  EXPECT_TRUE(app->GetDocumentAt(2)->GetMainframe()->GetCurrentBookUrl().IsEmpty());
  EXPECT_TRUE(answerer.texts.empty()) << "a file handed over that is no book opens nothing";
}

// Free space as the unpacks see it. The first unpack of "OverlapFirst"
// waits at its first look until an unpack of "OverlapSecond" has begun, at
// most 1 s, and notes whether one did.
std::atomic<bool> g_secondBegun{false}, g_firstWaited{false}, g_overlapped{false};
std::int64_t OverlapFreeSpace(const std::string& folder) {
  if (folder.find("OverlapSecond") != std::string::npos) g_secondBegun = true;
  if (folder.find("OverlapFirst") != std::string::npos && !g_firstWaited.exchange(true)) {
    lt::test::WaitUntil([] { return g_secondBegun.load(); }, std::chrono::seconds(1),
                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    g_overlapped = g_secondBegun.load();
  }
  return std::int64_t{1} << 40;
}

// Opens posted to two windows together: the first one's unpack turns the
// loop, yet the second open begins only once the first has ended (the two
// would share the one progress window, which the first to end destroys).
TEST_F(MainframeTest, AnOpenPostedDuringAnotherWindowsUnpackWaitsForItsEnd) {
  struct RestoreProbe {
    ~RestoreProbe() { ExtractBook::SetFreeSpaceProbe(nullptr); }
  } restore;
  g_secondBegun = g_firstWaited = g_overlapped = false;
  ExtractBook::SetFreeSpaceProbe(&OverlapFreeSpace);
  const std::string a = Book("OverlapFirst.opz", "OverlapFirst"),
                    b = Book("OverlapSecond.opz", "OverlapSecond");
  CMainframe* first = NewWindow();
  CMainframe* second = NewWindow();
  first->OpenExistingFile(PPx::CFString::FromUtf8(a), "", "", "", "");
  second->OpenExistingFile(PPx::CFString::FromUtf8(b), "", "", "", "");
  ASSERT_TRUE(PumpUntil([&] {
    return first->GetCurrentBookUrl().GetUtf8() == a && second->GetCurrentBookUrl().GetUtf8() == b;
  }));
  EXPECT_TRUE(g_firstWaited);
  EXPECT_FALSE(g_overlapped) << "the second unpack began during the first";
  EXPECT_TRUE(fs::exists(work + "OverlapSecond/OverlapSecond.opf"));
}

TEST_F(MainframeTest, FailedOpenKeepsTheBookBeingReadAndItsCount) {
  WriteFileBytes(std::string(g_get_user_config_dir()) + "/com.quillmark.macltlib.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CloseBookOption</key><true/></dict></plist>\n");
  std::string story = Book("Story.opz", "StoryBook");
  std::string damaged = dir + "/Damaged.opz";
  WriteFileBytes(damaged, std::string(1000, 'x'));
  // An archive that unpacks but whose package cannot be read: nested far
  // deeper than any package document.
  lt::test::OpzWriter deepWriter;
  deepWriter.bookFolder = "DeepBook";
  deepWriter.packageName = "DeepBook.opf";
  std::string deepOpf;
  for (int i = 0; i < 200000; ++i) deepOpf += "<a>";
  deepWriter.Add("DeepBook.opf", deepOpf);
  std::string deep = dir + "/Deep.opz";
  deepWriter.WriteFile(deep);
  // An archive that unpacks without the package its header names.
  lt::test::OpzWriter lackingWriter;
  lackingWriter.bookFolder = "LackingBook";
  lackingWriter.packageName = "LackingBook.opf";
  lackingWriter.Add("images/p.jpg", "not a package");
  std::string lacking = dir + "/Lacking.opz";
  lackingWriter.WriteFile(lacking);

  struct Case {
    std::string path;
    int message;
  } cases[] = {{damaged, 32}, {deep, 30}, {lacking, 0}};  // 0: no message
  auto showsPages = [](CMainframe* w) {
    CCustomFlipview* view = w->GetFlipView();
    CFlipObserver* observer = view->getObserver();
    return view->getNumberOfPages() > 0 && view->GetFlipdoc()->getNumPages() > 0 &&
           (observer->getLWidget() || observer->getRWidget());
  };
  const std::string again = AgainAs(story, "StoryAgain.opz");
  for (const auto& c : cases) {
    for (bool otherClosesFirst : {false, true}) {
      SCOPED_TRACE(c.path + (otherClosesFirst ? ", B closes first" : ", A closes first"));
      CMainframe* a = NewWindow();
      CMainframe* b = NewWindow();
      ASSERT_TRUE(Open(a, story));
      ASSERT_TRUE(Open(b, again));
      ASSERT_TRUE(showsPages(a));
      ASSERT_EQ(ReadFileBytes(work + "StoryBook.lock"), "2");
      {
        lt::test::AlertAnswerer answerer;
        a->OpenExistingFile(PPx::CFString::FromUtf8(c.path), "", "", "", "");
        if (c.message) {
          ASSERT_TRUE(PumpUntil([&] { return !answerer.texts.empty(); }));
          EXPECT_EQ(answerer.texts[0], Message(c.message));
          EXPECT_EQ(answerer.details[0], Detail(c.path, c.message));
        } else {
          ASSERT_TRUE(PumpUntil([&] { return fs::exists(work + "LackingBook"); }));
          Pump(0.3);
          EXPECT_TRUE(answerer.texts.empty());
        }
      }
      Pump(0.3);
      EXPECT_EQ(a->GetCurrentBookUrl().GetUtf8(), story) << "the book being read stays";
      EXPECT_EQ(a->GetOpzBookPath().GetUtf8(), work + "StoryBook/StoryBook.opf");
      EXPECT_TRUE(showsPages(a)) << "with its pages";
      EXPECT_EQ(Title(a), "Story");
      EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "2") << "A keeps its count";
      if (otherClosesFirst) {
        ASSERT_TRUE(Close(b));
        EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "1");
        EXPECT_TRUE(fs::exists(work + "StoryBook/StoryBook.opf")) << "A still reads it";
        ASSERT_TRUE(Close(a));
      } else {
        ASSERT_TRUE(Close(a));
        EXPECT_EQ(ReadFileBytes(work + "StoryBook.lock"), "1") << "A gave its count back once";
        EXPECT_TRUE(fs::exists(work + "StoryBook/StoryBook.opf")) << "B still reads it";
        ASSERT_TRUE(Close(b));
      }
      EXPECT_FALSE(fs::exists(work + "StoryBook")) << "the last window's close deletes it";
      EXPECT_FALSE(fs::exists(work + "DeepBook.lock")) << "no count was taken on it";
    }
  }
}

// The unpacking thread's look at the free space, before each file: from the
// first file on it waits until Cancel has been clicked, for at most 10 s.
std::atomic<bool> g_cancelClicked{false};
std::int64_t FreeSpaceHeldUntilCancel(const std::string&) {
  static std::atomic<int> calls{0};
  if (++calls >= 2) {
    const std::int64_t until = g_get_monotonic_time() + 10'000'000;
    while (!g_cancelClicked && g_get_monotonic_time() < until) g_usleep(1000);
  }
  return -1;  // unknown: no limit
}

TEST_F(MainframeTest, CancelledUnpackLeavesNothingAndTheNextOpenUnpacksAgain) {
  std::string book = dir + "/Long.opz";
  lt::test::WriteImageBookArchive(book, "LongBook", 150, 300, 400);
  CMainframe* w = NewWindow();
  // The window shows from the start, however quick the unpack.
  ExtractBook::SetProgressDelay(0);
  // The unpack, which runs beside the main loop, waits before its first
  // file until Cancel has been clicked.
  g_cancelClicked = false;
  ExtractBook::SetFreeSpaceProbe(&FreeSpaceHeldUntilCancel);
  struct RestoreDelay {
    ~RestoreDelay() {
      ExtractBook::SetProgressDelay(ExtractBook::kDefaultProgressDelay);
      ExtractBook::SetFreeSpaceProbe(nullptr);
    }
  } restoreDelay;
  struct Watcher {
    std::vector<std::string> percents;
    bool cancelled = false;
  } watch;
  PPx::FunctionTimer watcher([&watch] {
    COpzProgressDialog* d = COpzProgressDialog::GetCurrentForTests();
    if (!d || !d->IsVisible() || watch.cancelled) return;
    std::string text = d->FindControl("StaticText2")->GetText().GetUtf8();
    if (watch.percents.empty() || watch.percents.back() != text) watch.percents.push_back(text);
    watch.cancelled = true;
    gtk_button_clicked(GTK_BUTTON(d->FindControl("PushButton1")->GetSysView()));
    g_cancelClicked = true;
  });
  watcher.Install(0.001, 0.001);
  lt::test::AlertAnswerer answerer;
  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
  ASSERT_TRUE(PumpUntil([&] {
    return watch.cancelled && !COpzProgressDialog::GetCurrentForTests() && !app->MenuCmdsDisabled();
  }));
  watcher.Remove();
  Pump(0.3);
  EXPECT_TRUE(answerer.texts.empty()) << "a cancelled unpack shows no message";
  EXPECT_TRUE(w->GetCurrentBookUrl().IsEmpty());
  for (const auto& p : watch.percents)
    EXPECT_TRUE(p.size() >= 3 && p.substr(p.size() - 2) == " %") << p;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(work, ec))
    ADD_FAILURE() << "left behind: " << e.path();

  ASSERT_TRUE(Open(w, book));
  EXPECT_TRUE(fs::exists(work + "LongBook/LongBook.opf"));
}

// A book file overwritten by another book that names the same folder, then
// opened again in the same window: the window shows the new book's pages.
TEST_F(MainframeTest, AReopenAfterTheFileChangedShowsTheNewPages) {
  std::string book = Book("Shared.opz", "SharedBook", 4);
  CMainframe* w = NewWindow();
  ASSERT_TRUE(Open(w, book));
  CCustomFlipview* view = w->GetFlipView();
  const int before = view->getNumberOfPages();
  Book("Shared.opz", "SharedBook", 9);
  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
  EXPECT_TRUE(PumpUntil([&] {
    return w->GetCurrentBookUrl().GetUtf8() == book && view->getNumberOfPages() > before;
  })) << "still "
      << view->getNumberOfPages() << " pages";
  // The new edition has a folder of its own: the old one was shown until then.
  bool unpacked = false;
  for (const auto& entry : fs::directory_iterator(work))
    unpacked = unpacked || (entry.path().filename().string().rfind("SharedBook", 0) == 0 &&
                            fs::exists(entry.path() / "images/p8.jpg"));
  EXPECT_TRUE(unpacked);
  EXPECT_FALSE(fs::exists(work + "SharedBook/images/p8.jpg"));
}

TEST_F(MainframeTest, WithoutItsProgressWindowNoArchiveIsUnpacked) {
  std::string book = Book("NoWindow.opz", "NoWindowBook");
  CMainframe* w = NewWindow();
  // The program's resources without the progress window's description.
  std::string root = lt::test::MakeTempDir("res");
  for (const auto& entry : fs::directory_iterator(LT_SOURCE_RESOURCES))
    if (entry.path().filename() != "ui")
      fs::create_symlink(entry.path(), root + "/" + entry.path().filename().string());
  fs::create_directories(root + "/ui");
  for (const auto& entry : fs::directory_iterator(std::string(LT_SOURCE_RESOURCES) + "/ui"))
    if (entry.path().filename() != "COpzProgressDialog.ui")
      fs::create_symlink(entry.path(), root + "/ui/" + entry.path().filename().string());
  setenv("LT_RESOURCE_DIR", root.c_str(), 1);
  struct Restore {
    ~Restore() { unsetenv("LT_RESOURCE_DIR"); }
  } restore;

  w->OpenExistingFile(PPx::CFString::FromUtf8(book), "", "", "", "");
  Pump(2);
  EXPECT_FALSE(fs::exists(work + "NoWindowBook")) << "no extraction starts";
  EXPECT_TRUE(w->GetCurrentBookUrl().IsEmpty());
  EXPECT_EQ(COpzProgressDialog::GetCurrentForTests(), nullptr);
  EXPECT_FALSE(app->MenuCmdsDisabled());
}

TEST_F(MainframeTest, SaveAsWritesTheRecordAndRetitlesWhileSaveAndRevertStayDisabled) {
  CMainframe* w = NewWindow();
  MyDocument* doc = MyDocument::GetDocumentObject(w->GetSysWindow());
  ASSERT_TRUE(doc);
  auto enabled = [&](OSType command) {
    GtkWidget* item = gtk_menu_item_new_with_label("item");
    g_object_ref_sink(item);
    PPx::SysCarbonEvent request(kEventClassCommand, kEventCommandUpdateStatus);
    request.SetParameter(kEventParamCommandID, typeCommandID, command);
    request.SetParameter(kEventParamMenuItem, typeMenuItem, item);
    EXPECT_EQ(w->SendEvent(request), noErr) << command;
    bool on = gtk_widget_get_sensitive(item);
    g_object_unref(item);
    return on;
  };
  EXPECT_FALSE(enabled(FourCC("save")));
  EXPECT_FALSE(enabled(FourCC("rvrt")));
  EXPECT_TRUE(enabled(FourCC("svas")));

  lt::gfx::SaveChoice answer;
  OSStatus status = userCanceledErr;
  lt::gfx::SetSaveChooser([&](const std::string&, WindowRef, lt::gfx::SaveChoice* choice) {
    *choice = answer;
    return status;
  });
  struct Restore {
    ~Restore() { lt::gfx::SetSaveChooser({}); }
  } restore;
  auto saveAs = [&] {
    PPx::SysCarbonEvent command(kEventClassCommand, kEventCommandProcess);
    command.SetParameter(kEventParamCommandID, typeCommandID, FourCC("svas"));
    EXPECT_EQ(w->SendEvent(command), noErr);
  };
  std::string title = Title(w);
  saveAs();  // cancelled
  EXPECT_EQ(Title(w), title);
  EXPECT_FALSE(doc->IsSpecified());

  answer = {dir, "Saved.doc"};
  status = noErr;
  WriteFileBytes(dir + "/Saved.doc", "an older, longer file");
  saveAs();
  std::string expected(6, '\0');
  std::int16_t one = 1;
  std::memcpy(expected.data(), &one, 2);  // then a 32-bit 0
  EXPECT_EQ(ReadFileBytes(dir + "/Saved.doc"), expected);
  EXPECT_EQ(Title(w), "Saved.doc");
  EXPECT_TRUE(doc->IsSpecified());
  EXPECT_TRUE(doc->UsesFile(dir + "/Saved.doc"));
  EXPECT_TRUE(doc->UsesFile(dir + "/./Saved.doc")) << "the same file by another path";
  EXPECT_FALSE(doc->UsesFile(dir + "/Other.doc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left";

  // Closing through the template: the document goes at once.
  int before = app->GetDocumentCount();
  doc->TryCloseDocument();
  EXPECT_EQ(app->GetDocumentCount(), before - 1);
}

TEST_F(MainframeTest, MenuLockSwallowsCommandsAndDisablesTheirItems) {
  NewWindow();
  GtkWidget* item = gtk_menu_item_new_with_label("New");
  g_object_ref_sink(item);
  auto status = [&](OSType command = FourCC("new ")) {
    PPx::SysCarbonEvent request(kEventClassCommand, kEventCommandUpdateStatus);
    request.SetParameter(kEventParamCommandID, typeCommandID, command);
    request.SetParameter(kEventParamMenuItem, typeMenuItem, item);
    return PPx::GetApplicationEventTarget().SendEvent(request);
  };
  app->DisableMenuCmds(true);
  EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("new ")), noErr);
  EXPECT_EQ(app->GetDocumentCount(), 1) << "swallowed";
  EXPECT_EQ(status(), noErr);
  EXPECT_FALSE(gtk_widget_get_sensitive(item));
  // Quit is a command like the others while the lock holds.
  EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("quit")), noErr);
  EXPECT_FALSE(app->IsQuitting());
  EXPECT_EQ(app->GetDocumentCount(), 1);
  gtk_widget_set_sensitive(item, TRUE);
  EXPECT_EQ(status(FourCC("quit")), noErr);
  EXPECT_FALSE(gtk_widget_get_sensitive(item));
  app->DisableMenuCmds(false);
  EXPECT_EQ(status(), noErr);
  EXPECT_TRUE(gtk_widget_get_sensitive(item));
  EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("new ")), noErr);
  EXPECT_EQ(app->GetDocumentCount(), 2);
  g_object_unref(item);
}

// The menu bar built by the start's check goes to the first window only;
// every later window builds its own.
TEST(MenubarTest, EachWindowGetsAMenuBarOfItsOwn) {
  InitMenubar();
  PPx::EventTarget target;
  GtkWidget* windows[3];
  GtkWidget* bars[3];
  for (int i = 0; i < 3; ++i) {
    windows[i] = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    bars[i] = MakeMenubar(GTK_WINDOW(windows[i]), &target);
    ASSERT_NE(bars[i], nullptr);
    EXPECT_TRUE(GTK_IS_MENU_BAR(bars[i]));
    EXPECT_EQ(gtk_widget_get_parent(bars[i]), nullptr);
    gtk_container_add(GTK_CONTAINER(windows[i]), bars[i]);
  }
  EXPECT_NE(bars[0], bars[1]);
  EXPECT_NE(bars[1], bars[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gtk_widget_get_parent(bars[i]), windows[i]);
    g_object_unref(bars[i]);
    gtk_widget_destroy(windows[i]);
  }
}

// The command items under widget, in menus built so far.
int CommandItemsIn(GtkWidget* widget) {
  int n = 0;
  if (GTK_IS_MENU_ITEM(widget)) {
    if (g_str_has_prefix(gtk_widget_get_name(widget), "cmd:")) ++n;
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) n += CommandItemsIn(sub);
  } else if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next) n += CommandItemsIn(GTK_WIDGET(l->data));
    g_list_free(children);
  }
  return n;
}

// Control and a key, pressed in window.
GdkEvent* ControlKey(GtkWidget* window, guint keyval) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  e->key.keyval = keyval;
  e->key.state = GDK_CONTROL_MASK;
  e->key.send_event = TRUE;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)),
                                        keyval, &keys, &n) &&
      n > 0) {
    e->key.hardware_keycode = guint16(keys[0].keycode);
    e->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(
      e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
  return e;
}

// The key as the display delivers it: whether something acted on it.
gboolean PressControlKey(GtkWidget* window, guint keyval) {
  GdkEvent* e = ControlKey(window, keyval);
  const gboolean handled = gtk_widget_event(window, e);
  gdk_event_free(e);
  return handled;
}

// A new window's menus are built when first wanted, not with the bar; their
// key equivalents work before any menu was opened, and only while their
// command is enabled. A menu built when it opens carries its items with
// their menu numbers, and asks for their status.
TEST(MenubarTest, MenusAreBuiltWhenFirstWantedAndTheirKeysWorkBeforehand) {
  InitMenubar();
  PPx::EventTarget target;
  int ran = 0;
  bool enabled = true;
  PPx::InstallCommandHandler(
      target, FourCC("FTPg"), [&](PPx::SysCarbonEvent&) { ++ran; }, [&] { return enabled; });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* bar = MakeMenubar(GTK_WINDOW(window), &target);
  ASSERT_NE(bar, nullptr);
  gtk_container_add(GTK_CONTAINER(window), bar);
  gtk_widget_show_all(window);
  EXPECT_EQ(CommandItemsIn(bar), 0) << "no menu is built with the bar";
  // The window has looked keys up before: it knows the key equivalents of
  // the bar as it was then.
  GdkEvent* probe = ControlKey(window, GDK_KEY_x);
  EXPECT_FALSE(gtk_window_activate_key(GTK_WINDOW(window), &probe->key));
  gdk_event_free(probe);

  EXPECT_TRUE(PressControlKey(window, GDK_KEY_g));
  EXPECT_EQ(ran, 1) << "Go to Page's key equivalent";
  const int items = CommandItemsIn(bar);
  EXPECT_GT(items, 0);
  BuildMenubarMenus(bar);
  EXPECT_EQ(CommandItemsIn(bar), items) << "the first key builds every menu";
  enabled = false;
  EXPECT_FALSE(PressControlKey(window, GDK_KEY_g));
  EXPECT_EQ(ran, 1) << "a disabled command does not run from its key";
  EXPECT_EQ(CommandItemsIn(bar), items) << "built once";

  // A second window's bar: its File menu built as it opens.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* otherBar = MakeMenubar(GTK_WINDOW(other), &target);
  gtk_container_add(GTK_CONTAINER(other), otherBar);
  gtk_widget_show_all(other);
  GList* tops = gtk_container_get_children(GTK_CONTAINER(otherBar));
  ASSERT_NE(tops, nullptr);
  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops->data));
  g_list_free(tops);
  ASSERT_NE(file, nullptr);
  gtk_widget_show(file);
  GList* fileItems = gtk_container_get_children(GTK_CONTAINER(file));
  GtkWidget* open = nullptr;
  for (GList* l = fileItems; l; l = l->next)
    if (std::strcmp(gtk_widget_get_name(GTK_WIDGET(l->data)), "cmd:open") == 0)
      open = GTK_WIDGET(l->data);
  g_list_free(fileItems);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(MenuIDOf(open), 128);
  EXPECT_TRUE(IsInMenubar(open));
  EXPECT_FALSE(gtk_widget_get_sensitive(open)) << "nobody answers its status";
  EXPECT_LT(CommandItemsIn(otherBar), items) << "only the opened menu is built";
  gtk_widget_hide(file);

  g_object_unref(bar);
  g_object_unref(otherBar);
  gtk_widget_destroy(window);
  gtk_widget_destroy(other);
}

// With a second keyboard layout active, Control and the key marked G give
// that layout's letter; the window finds the key equivalent by the key
// itself. The first key, the one that builds the menus, is found so too.
TEST(MenubarTest, TheFirstKeyFindsItsEquivalentInAnotherLayout) {
  InitMenubar();
  PPx::EventTarget target;
  int ran = 0;
  PPx::InstallCommandHandler(
      target, FourCC("FTPg"), [&](PPx::SysCarbonEvent&) { ++ran; }, [] { return true; });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* bar = MakeMenubar(GTK_WINDOW(window), &target);
  ASSERT_NE(bar, nullptr);
  gtk_container_add(GTK_CONTAINER(window), bar);
  gtk_widget_show_all(window);
  GdkEvent* probe = ControlKey(window, GDK_KEY_x);
  EXPECT_FALSE(gtk_window_activate_key(GTK_WINDOW(window), &probe->key));
  gdk_event_free(probe);

  for (int press = 1; press <= 2; ++press) {
    GdkEvent* e = ControlKey(window, GDK_KEY_g);
    e->key.keyval = GDK_KEY_Cyrillic_pe;
    e->key.group = 1;
    EXPECT_TRUE(gtk_widget_event(window, e)) << "press " << press;
    gdk_event_free(e);
    EXPECT_EQ(ran, press) << "Go to Page's key equivalent, press " << press;
  }
  g_object_unref(bar);
  gtk_widget_destroy(window);
}

TEST(MenubarTest, AMissingMenuBarDescriptionStopsTheStart) {
  EXPECT_NO_THROW(InitMenubar());
  std::string empty = lt::test::MakeTempDir("resources");
  fs::create_directories(empty + "/ui");
  setenv("LT_RESOURCE_DIR", empty.c_str(), 1);
  try {
    InitMenubar();
    ADD_FAILURE() << "no exception";
  } catch (const PPx::DataError& e) {
    EXPECT_EQ(e.GetCode(), FourCC("misd"));
    EXPECT_STREQ(e.what(), "MBAR resource not found");
  }
  unsetenv("LT_RESOURCE_DIR");
}

}  // namespace
