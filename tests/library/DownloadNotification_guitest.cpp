// The panels that announce new books: where they sit, what they show, the
// two options, closing and the next panel, reading a book from a panel; and
// the library manager end to end against a local server: "Download Now",
// an online book read through the viewer, a failed resume and the save.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/DownloadNotification.h"
#include "library/app/LibrarySettings.h"
#include "platform/Preferences.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::Downloadable;
using lt::library::DownloadNotification;
using lt::library::LibrarySettings;
using lt::test::Pump;

namespace {

// A small package whose header names the book folder id.
std::string Package(const std::string& id) {
  lt::test::OpzWriter w;
  // The id written here comes back as bookID() once the package has been downloaded, which is how
  // the end-to-end tests below see that the header was read.
  w.bookFolder = id;
  w.Add("book.opf", "<package/>");
  return w.Build();
}

// Whatever is not a label is taken for a button. That covers the tick box too, since a
// GtkCheckButton is a GtkButton. Pass no null widget: it would fall through to the button branch,
// and a std::string cannot be made from a null label.
std::string LabelOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  return gtk_button_get_label(GTK_BUTTON(widget));
}

// The address is just a name here: the fixture's host records the title and contacts nobody. The
// title goes into the URL unescaped, so keep it to plain letters and digits. Without info the
// panel has no "More Info" button.
Downloadable Offer(const std::string& title, const std::string& info = "") {
  Downloadable offer;
  offer.bookURL = "http://127.0.0.1:9/" + title + ".opz";
  offer.bookTitle = title;
  offer.infoURL = info;
  return offer;
}

// Drives the panels with a host whose callbacks only write down what they were asked to do, so a
// test can compare the order and the arguments of the calls without a real download, viewer or
// browser.
class DownloadNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unlink(lt::prefs::DomainFile(lt::library::kLibraryDomain).c_str());
    DownloadNotification::Host host;
    host.downloadBook = [this](const Downloadable& o) {
      downloaded.push_back(o.bookTitle);
      // The title is recorded before the hook runs, so a hook that lets the main loop turn already
      // finds this offer in the list. The check is needed because calling an empty std::function
      // throws.
      if (duringDownload) duringDownload();
    };
    host.launchViewer = [this](const std::string& t, bool online, const std::string& p,
                               const std::shared_ptr<InfoBook>& book) {
      launched.push_back({t, online, p, book});
    };
    host.openUrl = [this](const std::string& u) { opened.push_back(u); };
    // Keeps the message text and drops the other two arguments, then answers at once with 0, so no
    // dialog loop runs inside a test.
    host.alert = [this](const std::string&, const std::string& m, const std::vector<std::string>&) {
      alerts.push_back(m);
      return 0;
    };
    notification = std::make_unique<DownloadNotification>(std::move(host));
  }
  void TearDown() override {
    // The host callbacks write into the fixture's vectors. Members are destroyed in reverse order
    // of declaration, so without this reset the vectors would go before the notification that
    // refers to them.
    notification.reset();
    // Handles what is still pending from the destroyed panel without blocking, so that no late
    // event reaches the next test.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  std::shared_ptr<InfoBook> Book(const std::string& title) {
    auto book = InfoBook::initWithCategoryUUID(1);
    book->setTitle(title);
    // Marked online, so "Read Now" launches the viewer with the URL set below. A book with 0 here
    // is looked up by its path instead, as ReadNowPassesTheSubscriptionToTheViewer shows.
    book->setIsOnline(BoxedFlag::Int(1));
    book->setUrl("http://h/" + title + ".opf");
    return book;
  }

  // The arguments of one launchViewer call. The shared pointer lets a test check that the very
  // same book object was passed on, not an equal one.
  struct Launch {
    std::string target;
    bool online;
    std::string param;
    std::shared_ptr<InfoBook> book;
  };
  std::unique_ptr<DownloadNotification> notification;
  std::vector<std::string> downloaded, opened, alerts;
  std::vector<Launch> launched;
  // Runs inside the hand-over of an offer, as the folder alert's loop would.
  std::function<void()> duringDownload;
};

TEST_F(DownloadNotificationTest, PanelSitsAtTheWorkAreasLowerRight) {
  notification->showDownloadable({Offer("First"), Offer("Second", "http://h/info")});
  GtkWidget* panel = notification->notificationPanel();
  ASSERT_TRUE(panel);
  // Two offers were handed in and the first is on screen, so the count of waiting ones is 1: the
  // offer shown is no longer part of the queue.
  EXPECT_EQ(1u, notification->waitingDownloads());
  EXPECT_STREQ("Mac Leafturner Library", gtk_window_get_title(GTK_WINDOW(panel)));
  EXPECT_EQ("First\nis available for download", LabelOf(notification->message()));
  EXPECT_EQ("Download Now", LabelOf(notification->readButton()));
  EXPECT_EQ("Download Book Automatically", LabelOf(notification->stopPrompt()));
  EXPECT_FALSE(notification->infoButton());  // no page of further information

  // The panel has no GdkWindow until it is realized, and its frame means nothing until it is
  // viewable, so both are awaited before anything is measured.
  ASSERT_TRUE(Pump([&] {
    GdkWindow* w = gtk_widget_get_window(panel);
    return w && gdk_window_is_viewable(w);
  }));
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
  GdkRectangle frame;
  // The window system places the panel some time after it is shown, so the frame is read afresh on
  // each turn until its lower edge meets the lower edge of the work area. The numbers are printed
  // if that does not happen within three seconds.
  ASSERT_TRUE(Pump(
      [&] {
        gdk_window_get_frame_extents(gtk_widget_get_window(panel), &frame);
        return frame.y + frame.height == area.y + area.height;
      },
      std::chrono::seconds(3)))
      << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height << " area "
      << area.x << "," << area.y << " " << area.width << "x" << area.height;
  // At least 220 x 120, wider where the texts need it, 5 points from the right.
  const int width = gdk_window_get_width(gtk_widget_get_window(panel));
  // With a work area starting at 0 and 1920 wide, a panel 260 wide has to start at 1920 - (260 +
  // 5) = 1655.
  EXPECT_EQ(area.x + area.width - (width + 5), frame.x);
  EXPECT_GE(width, 220);
  EXPECT_GE(gdk_window_get_height(gtk_widget_get_window(panel)), 120);

  // The close button: the next panel follows at once, with "More Info".
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  // Without the g_object_ref the panel's window would lose a reference that belongs to GTK.
  close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(panel)));
  gtk_main_do_event(close);
  gdk_event_free(close);
  ASSERT_TRUE(notification->notificationPanel());
  // The event was handled inside gtk_main_do_event, so the next panel is there without pumping.
  // The old pointer is compared but not used, as its widget may be gone by now.
  EXPECT_NE(panel, notification->notificationPanel());
  EXPECT_EQ("Second\nis available for download", LabelOf(notification->message()));
  ASSERT_TRUE(notification->infoButton());
  gtk_button_clicked(GTK_BUTTON(notification->infoButton()));
  EXPECT_EQ(std::vector<std::string>{"http://h/info"}, opened);
  EXPECT_TRUE(notification->notificationPanel());  // the panel stays

  // Ctrl+W closes it; nothing waits any more.
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(notification->notificationPanel()), GDK_KEY_w,
                                        GDK_CONTROL_MASK));
  // Neither way of closing a panel accepts its offer, so the list of downloads is still empty at
  // the end. finishNotify is true once no panel is open and nothing waits.
  EXPECT_FALSE(notification->notificationPanel());
  EXPECT_TRUE(notification->finishNotify());
  EXPECT_TRUE(downloaded.empty());
}

TEST_F(DownloadNotificationTest, ButtonsAndTickBoxShowTheirWholeTextsInEveryLanguage) {
  const char* old = g_getenv("LANGUAGE");
  // Copied because setenv below may invalidate the pointer that g_getenv returned. The pointer
  // itself is later tested for null only, to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  // With this option off showReadable would drop the book, and the rounds for viewing panels would
  // find no panel.
  LibrarySettings::SetBool(lt::library::MLVDownloadNotify, true);
  auto book = Book("Readable");
  // Gives the viewing panel its info button, so that the loop below finds the same three controls
  // on both kinds of panel.
  book->setInfoURL("http://h/info");
  for (const char* language : {"en", "de", "ja"}) {
    setenv("LANGUAGE", language, 1);
    for (bool download : {true, false}) {
      if (download)
        notification->showDownloadable({Offer("Offered", "http://h/info")});
      else
        notification->showReadable({book});
      GtkWidget* panel = notification->notificationPanel();
      ASSERT_TRUE(panel);
      // A widget that has not been laid out yet reports a width of 1. Waiting for more than that
      // keeps the measurements below from reading placeholder sizes.
      ASSERT_TRUE(Pump([&] {
        GdkWindow* w = gtk_widget_get_window(panel);
        return w && gdk_window_is_viewable(w) &&
               gtk_widget_get_allocated_width(notification->stopPrompt()) > 1;
      }));
      const int panelWidth = gtk_widget_get_allocated_width(panel);
      for (GtkWidget* control :
           {notification->readButton(), notification->infoButton(), notification->stopPrompt()}) {
        ASSERT_TRUE(control);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(control));
        ASSERT_TRUE(GTK_IS_LABEL(label));
        const std::string what = std::string(language) + " " + LabelOf(control);
        // Two checks are needed for a text that is cut. A label that may ellipsize shows dots,
        // while one that may not is merely given less than its natural width, which the next
        // comparison catches.
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) << what;
        GtkRequisition natural;
        gtk_widget_get_preferred_size(label, nullptr, &natural);
        EXPECT_GE(gtk_widget_get_allocated_width(label), natural.width) << what;
        GtkAllocation at;
        gtk_widget_get_allocation(control, &at);
        // These widgets have their allocation counted from the panel's own window, so the right
        // edge can be held against the panel's width: a button at 150 that is 90 wide needs a
        // panel of at least 240.
        EXPECT_LE(at.x + at.width, panelWidth) << what;
        // Below the message, which shows whole.
        GtkAllocation text;
        gtk_widget_get_allocation(notification->message(), &text);
        EXPECT_LE(text.y + text.height, at.y) << what;
        EXPECT_FALSE(
            pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(notification->message()))))
            << what;
      }
      // Closed in each round, or the next show call would put its entry in the queue behind this
      // panel and the old language would be measured again.
      notification->closePanel();
    }
  }
  if (old)
    setenv("LANGUAGE", saved.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST_F(DownloadNotificationTest, OptionsDropViewingPanelsOrQueueEveryOffer) {
  // "DownloadNotifyOption" off: viewing panels are dropped, download panels stay.
  LibrarySettings::SetBool(lt::library::MLVDownloadNotify, false);
  // Dropped means gone, not postponed: the waiting count is 0 as well, so turning the option on
  // later does not bring r1 and r2 back.
  notification->showReadable({Book("r1"), Book("r2")});
  EXPECT_FALSE(notification->notificationPanel());
  EXPECT_EQ(0u, notification->waitingReadable());
  notification->showDownloadable({Offer("d1")});
  ASSERT_TRUE(notification->notificationPanel());
  // Ticking "Download Book Automatically" downloads the offer shown and
  // queues every later offer in order without a panel.
  notification->showDownloadable({Offer("d2")});
  // Setting the button active emits its signal before the call returns, so the setting and the
  // downloads can be checked straight away.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(notification->stopPrompt()), TRUE);
  EXPECT_TRUE(LibrarySettings::Bool(lt::library::MLVDownloadAuto));
  notification->showDownloadable({Offer("d3"), Offer("d4")});
  // The order is that of arrival: d1 from the open panel, d2 from the queue behind it, then d3 and
  // d4, which came after the tick and never had a panel.
  EXPECT_EQ((std::vector<std::string>{"d1", "d2", "d3", "d4"}), downloaded);
  EXPECT_FALSE(notification->notificationPanel());
  EXPECT_TRUE(notification->finishNotify());

  // Notify on: viewing panels, one at a time; "Do not prompt again" turns it off.
  LibrarySettings::SetBool(lt::library::MLVDownloadNotify, true);
  notification->showReadable({Book("r3"), Book("r4")});
  ASSERT_TRUE(notification->notificationPanel());
  EXPECT_EQ("r3\nis available for viewing", LabelOf(notification->message()));
  EXPECT_EQ("Read Now", LabelOf(notification->readButton()));
  // The same tick box works the other way round on a viewing panel: ticking it stores false, not
  // true. It also closes r3 and empties the queue, so r4 is not shown.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(notification->stopPrompt()), TRUE);
  EXPECT_FALSE(LibrarySettings::Bool(lt::library::MLVDownloadNotify));
  EXPECT_FALSE(notification->notificationPanel());
  EXPECT_EQ(0u, notification->waitingReadable());
}

// The hand-over of an offer can run a nested main loop in which the current panel changes. Once
// downloadBook returns, the click handler must not close whatever panel is open then, or "Second"
// would vanish without having been answered.
TEST_F(DownloadNotificationTest, PanelClosedDuringTheFolderAlertLeavesTheNextShown) {
  notification->showDownloadable({Offer("First"), Offer("Second")});
  ASSERT_TRUE(notification->notificationPanel());
  // While the alert's loop runs, the panel still open is closed (its close
  // button; its timer does the same) and the next one opens.
  duringDownload = [&] {
    GtkWidget* panel = notification->notificationPanel();
    // The clicked panel may already be closed when the offer is handed over. Then there is nothing
    // to close, and the test accepts that order too.
    if (!panel) return;
    // gtk_window_close sends the delete event later from the main loop, hence the pumping that
    // follows. It ends as soon as the current panel is another one, or none.
    gtk_window_close(GTK_WINDOW(panel));
    Pump([&] { return notification->notificationPanel() != panel; });
  };
  gtk_button_clicked(GTK_BUTTON(notification->readButton()));
  EXPECT_EQ(std::vector<std::string>{"First"}, downloaded);
  ASSERT_TRUE(notification->notificationPanel());
  EXPECT_EQ("Second\nis available for download", LabelOf(notification->message()));
  EXPECT_EQ(0u, notification->waitingDownloads());
}

TEST_F(DownloadNotificationTest, ReadNowPassesTheSubscriptionToTheViewer) {
  LibrarySettings::SetBool(lt::library::MLVDownloadNotify, true);
  auto subscribed = Book("sub");
  subscribed->setParamData(std::string("P"));
  subscribed->setSubscriptionID(std::string("42"));
  auto plain = Book("plain");
  auto missing = Book("missing");
  missing->setIsOnline(BoxedFlag::Int(0));
  missing->setPath(std::string("/nonexistent/book.opz"));
  notification->showReadable({subscribed, plain, missing});
  // Each click answers one book and brings up the next, in the order given. The third book is
  // offline and its file is missing, so its click ends in an alert and adds no launch.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(notification->notificationPanel()) << i;
    gtk_button_clicked(GTK_BUTTON(notification->readButton()));
  }
  ASSERT_EQ(2u, launched.size());
  EXPECT_EQ("http://h/sub.opf", launched[0].target);
  EXPECT_TRUE(launched[0].online);
  // Parameter data, then a 0x01 byte, the key, another 0x01 byte and the id. The literal is split
  // because "\x0142" would be read as a single hexadecimal escape.
  EXPECT_EQ(std::string("P\x01SubID\x01"
                        "42"),
            launched[0].param);
  // A book with neither parameter data nor a subscription still passes the first separator, but no
  // key after it.
  EXPECT_EQ(std::string("\x01"), launched[1].param);
  // The book goes along, to be marked read once the viewer has taken it.
  EXPECT_EQ(subscribed, launched[0].book);
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ("Unable to read the book. The book file does not exist at the given location",
            alerts[0]);
  EXPECT_TRUE(notification->finishNotify());

  // A book that leaves the library takes its panel and its waiting entry along.
  notification->showReadable({plain, subscribed});
  // The panel of "plain" is open and "subscribed" waits behind it, so this removal touches the
  // queue alone. The next one hits the book on screen and closes its panel.
  notification->removeNotificationFor(subscribed);
  EXPECT_EQ(0u, notification->waitingReadable());
  notification->removeNotificationFor(plain);
  EXPECT_FALSE(notification->notificationPanel());
}

// ---- the library manager end to end

class LibraryDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If this fails, gtest skips the test body but still runs TearDown, where resetting the empty
    // controller pointer does no harm.
    ASSERT_TRUE(bus.Ok());
    // A proxy named in the environment could otherwise stand between the library manager and the
    // test server on this machine.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(v);
    ::unlink(lt::prefs::DomainFile(lt::library::kLibraryDomain).c_str());
    setenv("XDG_DATA_HOME", lt::test::MakeTempDir("data").c_str(), 1);
    docs = lt::test::MakeTempDir("docs");
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    temp = docs + "/.tmp/QuillMark/";
    fs::create_directories(temp + "OPZ");
    // The slash at the end matters: the tests build expected paths by appending a file name
    // directly to this string.
    folder = lt::test::MakeTempDir("downloads") + "/";
    LibrarySettings::SetText(lt::library::MLVDownloadPath, folder);
    controller = std::make_unique<AppController>(nullptr);
    // Installed before awakeFromNib, so that a message raised during start-up is recorded as well
    // instead of opening a dialog nobody answers.
    controller->setAlertHandler(
        [this](const std::string&, const std::string& m, const std::vector<std::string>&) {
          alerts.push_back(m);
          return 0;
        });
    controller->setUrlOpener([](const std::string&) {});
    controller->setViewerProgram(std::string());
    controller->awakeFromNib();
  }
  void TearDown() override {
    controller.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // Looks through the default category by exact URL. A null result means that no book was made
  // there for the address, which is what the refusal test relies on.
  std::shared_ptr<InfoBook> Find(const std::string& url) {
    for (const auto& b : controller->defaultCategory()->getAllBook())
      if (b->url() == url) return b;
    return nullptr;
  }

  // The bus and the server are declared ahead of the controller, so they outlive it even if it is
  // destroyed with the fixture.
  lt::test::PrivateBus bus;
  lt::test::HttpTestServer server;
  std::string docs, temp, folder;
  std::unique_ptr<AppController> controller;
  std::vector<std::string> alerts;
};

TEST_F(LibraryDownloadTest, DownloadNowPutsTheBookOnMyPagefolds) {
  const std::string opz = Package("BOOKA");
  server.AddFile("/shelf/a.opz", opz);
  Downloadable offer;
  offer.bookURL = server.Url("/shelf/a.opz");
  offer.bookTitle = "A";
  controller->notification()->showDownloadable({offer});
  ASSERT_TRUE(controller->notification()->notificationPanel());
  gtk_button_clicked(GTK_BUTTON(controller->notification()->readButton()));
  EXPECT_FALSE(controller->notification()->notificationPanel());
  // The flag is a pointer that may still be unset, which is not the same as 0. The download counts
  // as finished once the book exists, has the flag, and the flag holds 0.
  ASSERT_TRUE(Pump([&] {
    auto b = Find(offer.bookURL);
    return b && b->downloadInProgress() && b->downloadInProgress()->value == 0;
  }));
  auto book = Find(offer.bookURL);
  const std::string local = folder + lt::library::createLocalFileName(offer.bookURL);
  EXPECT_EQ(local, book->path());
  // The file must equal the served bytes exactly, and the id checked next comes from its header,
  // not from the offer, which carries just a title and a URL.
  EXPECT_EQ(opz, lt::test::ReadFileBytes(local));
  EXPECT_EQ("BOOKA", book->bookID());
  EXPECT_EQ(1, book->isFileFound()->value);
  EXPECT_FALSE(book->downloadData());
  EXPECT_EQ("My Pagefolds", controller->defaultCategory()->name());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(LibraryDownloadTest, ReadingAnOnlinePackageDownloadsOpensAndCleansUp) {
  server.AddFile("/shelf/b.opz", Package("BOOKB"));
  lt::test::StandInViewer viewer;
  const std::string url = server.Url("/shelf/b.opz");
  controller->getUrl({url}, "");
  ASSERT_TRUE(Pump([&] { return !viewer.opened.empty(); }));
  const std::string local = folder + lt::library::createLocalFileName(url);
  // The viewer is given the downloaded file, not the address that was asked for.
  EXPECT_EQ(local, viewer.opened[0]);
  auto book = Find(url);
  ASSERT_TRUE(book);
  ASSERT_TRUE(book->bookID());
  // The viewer unpacked it and reports the book closed: the folder goes.
  LibrarySettings::SetBool(lt::library::MLVCloseBookOption, true);
  // Plays the viewer's part by making the work folder under the book's id. The folder inside it
  // means that removing an empty directory would not be enough.
  fs::create_directories(temp + "OPZ/" + *book->bookID() + "/pages");
  controller->getUrl({local}, lt::test::Delimited("SubID||LibraryID||UID||OpenBookStatus|no"));
  EXPECT_FALSE(fs::exists(temp + "OPZ/" + *book->bookID()));
}

// What a server sends for a package may be no book at all (a web page that
// answers every address): it is refused as Add Book refuses such a file,
// with no file left, no book made and nothing opened.
TEST_F(LibraryDownloadTest, ADownloadThatIsNoBookIsRefused) {
  server.AddFile("/shelf/page.opz", "<!DOCTYPE html><html><body>Sign in</body></html>");
  server.AddFile("/shelf/empty.opz", "");
  lt::test::StandInViewer viewer;
  for (const char* path : {"/shelf/page.opz", "/shelf/empty.opz"})
    for (bool willRead : {false, true}) {
      SCOPED_TRACE(std::string(path) + (willRead ? " read" : " kept"));
      const std::string url = server.Url(path);
      // The wait below ends at the first alert, so one left over from the round before would end
      // it at once and the checks would run too early.
      alerts.clear();
      controller->downloadQueue()->downloadBookWithURL(url, std::nullopt, willRead);
      ASSERT_TRUE(Pump([&] { return !alerts.empty(); }));
      EXPECT_NE(alerts[0].find("is not a book"), std::string::npos) << alerts[0];
      // The alert may come while the download is still being wound up, so the folder is looked at
      // after the queue reports nothing running.
      ASSERT_TRUE(Pump([&] { return controller->downloadQueue()->runningCount() == 0; }));
      EXPECT_FALSE(Find(url));
      EXPECT_TRUE(fs::is_empty(folder));
    }
  EXPECT_TRUE(viewer.opened.empty());
}

TEST_F(LibraryDownloadTest, FailedResumeLetsThePeriodicSaveWrite) {
  // The server answers this address with status 500, so the resume starts but cannot succeed.
  server.AddFile("/shelf/gone.opz", "", 500);
  auto book = InfoBook::initWithCategoryUUID(controller->defaultCategory()->uuid());
  book->setUrl(server.Url("/shelf/gone.opz"));
  book->setPath(folder + "gone@x.opz");
  // Set up by hand as a book whose download was interrupted: it has an address, a target path and
  // the mark that it is to be resumed.
  book->setWillResume(BoxedFlag::Int(1));
  controller->defaultCategory()->addBook(book);
  controller->downloadQueue()->resumeDownloadBook(book);
  EXPECT_EQ(1, book->downloadInProgress()->value);
  ASSERT_TRUE(Pump([&] { return controller->downloadQueue()->runningCount() == 0; }));
  EXPECT_EQ(0, book->downloadInProgress()->value);
  // The mark stays at 1 after the failure while the progress flag goes back to 0, so the book can
  // be resumed again and no longer counts as being downloaded.
  EXPECT_EQ(1, book->willResume()->value);
  EXPECT_EQ(1u, alerts.size());
  const std::string file = LTLibraryDataManager::GetMacLTLibXMLPath().value_or("");
  ASSERT_FALSE(file.empty());
  ::unlink(file.c_str());
  // The file was deleted just before, so its existence afterwards proves that this save wrote it
  // and not an earlier one.
  ASSERT_TRUE(lt::test::PeriodicSave(*controller));
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
