// The download queue against a local server: slots, the order of starts,
// refused and failed downloads, cancel, resume, the folder check, the
// bounds on what the server sends, and where the files land.
#include "library/app/DownloadDelegate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "library/app/LibrarySettings.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::Downloadable;
using lt::library::DownloadDelegate;
using lt::library::LibrarySettings;
using lt::test::HttpTestRequest;
using lt::test::HttpTestResponse;
using lt::test::Pump;

namespace {

// Answers held back until the test lets them go (or a deadline passes).
class Gate {
 public:
  void Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.insert(path);
    m_cv.notify_all();
  }
  void OpenAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all = true;
    m_cv.notify_all();
  }
  void Wait(const std::string& path) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, lt::test::kWaitDeadline, [&] { return m_all || m_open.count(path); });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::set<std::string> m_open;
  bool m_all = false;
};

class DownloadDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(v);
    folder = lt::test::MakeTempDir("dl") + "/books/";
    LibrarySettings::SetText(lt::library::MLVDownloadPath, folder);
    LibrarySettings::SetText(lt::library::MLVMaxDownload, "2");
    root = InfoCategory::createRootCategory("");
    shelf = InfoCategory::initWithName("My Pagefolds", root.get()).get();
    host.defaultCategory = [this] {
      ++shelfLookups;
      return shelf;
    };
    host.filterBooks = [this] { ++refreshes; };
    host.updateDownloadProgress = [this] { ++progressCalls; };
    host.finaliseDownload = [this](const std::shared_ptr<InfoBook>& book,
                                   const InfoBook::Bytes& b) {
      finalised.push_back(b);
      finishedBooks.push_back(book);
      if (book) {
        book->setDownloadInProgress(BoxedFlag::Int(0));
        book->setDownloadData(nullptr);
      }
    };
    host.alert = [this](const std::string&, const std::string& message,
                        const std::vector<std::string>&) {
      alerts.push_back(message);
      return 0;
    };
    host.notice = [this](const std::string&, const std::string& message) {
      alerts.push_back(message);
    };
    host.subscriptions = [this] { return subscriptions; };
    host.fetchCover = [this](const std::shared_ptr<InfoBook>&, const std::string& url, bool) {
      covers.push_back(url);
    };
    host.addOpfBook = [this](const std::vector<std::string>& f, const std::string&,
                             const std::string&) {
      auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
      book->setUrl(f[0]);
      shelf->addBook(book);
      return book;
    };
    queue = std::make_unique<DownloadDelegate>(host);
  }
  void TearDown() override {
    gate.OpenAll();
    queue.reset();
  }

  Downloadable Offer(const std::string& path) {
    Downloadable offer;
    offer.bookURL = server.Url(path);
    offer.bookTitle = path.substr(path.rfind('/') + 1);
    return offer;
  }
  // A package route answered once the gate lets its path go.
  void AddGated(const std::string& path, std::string body, int status = 200) {
    server.On(path, [this, path, body, status](const HttpTestRequest&) {
      gate.Wait(path);
      HttpTestResponse r;
      r.status = status;
      r.body = body;
      return r;
    });
  }
  std::shared_ptr<InfoBook> BookFor(const std::string& path) {
    for (const auto& b : shelf->getAllBook())
      if (b->url() == server.Url(path)) return b;
    return nullptr;
  }
  std::string LocalPath(const std::string& path) {
    return folder + lt::library::createLocalFileName(server.Url(path));
  }

  lt::test::HttpTestServer server;
  Gate gate;
  lt::library::DownloadHost host;
  int shelfLookups = 0, refreshes = 0;
  std::string folder;
  std::shared_ptr<InfoCategory> root;
  InfoCategory* shelf = nullptr;
  std::unique_ptr<DownloadDelegate> queue;
  std::vector<InfoBook::Bytes> finalised;
  std::vector<std::shared_ptr<InfoBook>> finishedBooks;
  std::vector<std::string> alerts;
  int progressCalls = 0;
  std::vector<std::shared_ptr<InfoSubscription>> subscriptions;
  std::vector<std::string> covers;
};

TEST_F(DownloadDelegateTest, TwoSlotsEachEndStartsTheNext) {
  for (int i = 1; i <= 5; ++i)
    AddGated("/b/" + std::to_string(i) + ".opz", "book" + std::to_string(i));
  for (int i = 1; i <= 5; ++i) queue->downloadBook(Offer("/b/" + std::to_string(i) + ".opz"));
  // The missing download folder was made.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(2u, queue->runningCount());
  EXPECT_EQ(3u, queue->targetDownloadList().size());
  ASSERT_TRUE(Pump([&] { return server.RequestCount() == 2; }));

  gate.Open("/b/1.opz");
  ASSERT_TRUE(Pump([&] { return finalised.size() == 1; }));
  // The end of the first started the third, not more.
  EXPECT_EQ(2u, queue->runningCount());
  EXPECT_EQ(2u, queue->targetDownloadList().size());
  ASSERT_TRUE(Pump([&] { return server.RequestCount() == 3; }));
  EXPECT_EQ("/b/3.opz", server.Requests()[2].path);

  for (int i = 2; i <= 5; ++i) gate.Open("/b/" + std::to_string(i) + ".opz");
  ASSERT_TRUE(Pump([&] { return finalised.size() == 5; }));
  EXPECT_EQ(0u, queue->runningCount());
  for (int i = 1; i <= 5; ++i) {
    const std::string path = "/b/" + std::to_string(i) + ".opz";
    EXPECT_EQ("book" + std::to_string(i), lt::test::ReadFileBytes(LocalPath(path))) << path;
    EXPECT_FALSE(fs::exists(LocalPath(path) + ".part"));
    auto book = BookFor(path);
    ASSERT_TRUE(book) << path;
    // Its end was handed its own book.
    EXPECT_EQ(1, std::count(finishedBooks.begin(), finishedBooks.end(), book)) << path;
    EXPECT_EQ(LocalPath(path), book->path());
    EXPECT_EQ(5, book->size());
    EXPECT_TRUE(book->isOnline() && book->isOnline()->value == 0);
  }
  EXPECT_TRUE(alerts.empty());
}

TEST_F(DownloadDelegateTest, RefusedAnswerFreesItsSlotAtOnce) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    const std::string bad = "/bad" + std::to_string(status) + ".opz";
    const std::string good = "/good" + std::to_string(status) + ".opz";
    server.AddFile(bad, "gone", status);
    AddGated(good, "fine");
    queue->downloadBook(Offer(bad));
    queue->downloadBook(Offer(good));
    EXPECT_EQ(1u, queue->targetDownloadList().size());
    // The refusal's callback starts the next: it runs before the refused
    // download could have left any other trace.
    ASSERT_TRUE(Pump([&] { return queue->targetDownloadList().empty(); }));
    EXPECT_EQ(1u, queue->runningCount());
    EXPECT_FALSE(BookFor(bad));
    EXPECT_FALSE(fs::exists(LocalPath(bad)));
    EXPECT_FALSE(fs::exists(LocalPath(bad) + ".part"));
    gate.Open(good);
    ASSERT_TRUE(Pump([&] { return queue->runningCount() == 0; }));
    EXPECT_EQ("fine", lt::test::ReadFileBytes(LocalPath(good)));
  }
  // Each refusal was told, though no book was made for it.
  EXPECT_EQ(alerts, std::vector<std::string>(2, lt::library::kFailedConnection));
}

// Downloads that fail while the alert of an earlier failure is up (it runs
// a loop of its own, in which the queue goes on) add no alert on top of it;
// a failure after it has been closed is told again.
TEST_F(DownloadDelegateTest, FailuresWhileOneIsToldAreNotStacked) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  for (const char* path : {"/a.opz", "/b.opz", "/c.opz", "/d.opz"})
    server.AddFile(path, "gone", 404);
  auto idle = [&] { return queue->runningCount() == 0 && queue->targetDownloadList().empty(); };
  int told = 0;
  host.alert = [&](const std::string&, const std::string&, const std::vector<std::string>&) {
    if (++told == 1) {
      EXPECT_TRUE(Pump(idle));
    }
    return 0;
  };
  queue = std::make_unique<DownloadDelegate>(host);
  for (const char* path : {"/a.opz", "/b.opz", "/c.opz"}) queue->downloadBook(Offer(path));
  ASSERT_TRUE(Pump([&] { return told > 0 && idle(); }));
  EXPECT_EQ(told, 1);
  queue->downloadBook(Offer("/d.opz"));
  EXPECT_TRUE(Pump([&] { return told == 2 && idle(); }));
}

// Asking for an address that is queued or downloading is told, and starts
// nothing more.
TEST_F(DownloadDelegateTest, AnAddressAlreadyDownloadingIsTold) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  AddGated("/one.opz", "1");
  AddGated("/two.opz", "2");
  queue->downloadBookWithURL(server.Url("/one.opz"), std::nullopt, false);
  queue->downloadBook(Offer("/two.opz"));
  ASSERT_TRUE(alerts.empty());
  queue->downloadBookWithURL(server.Url("/ONE.opz"), std::nullopt, true);
  queue->downloadBook(Offer("/two.opz"));
  EXPECT_EQ(alerts, std::vector<std::string>(2, lt::library::kAlreadyDownloading));
  EXPECT_EQ(1u, queue->runningCount());
  EXPECT_EQ(1u, queue->targetDownloadList().size());
  gate.OpenAll();
  ASSERT_TRUE(Pump([&] { return finalised.size() == 2; }));
  EXPECT_EQ(2u, server.RequestCount());
}

TEST_F(DownloadDelegateTest, CancelStartsNothingResumeStartsOverTheLimit) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  server.AddTrickle("/slow.opz", std::string(4000, 'x'), std::chrono::milliseconds(50), 10);
  AddGated("/next.opz", "next");
  queue->downloadBook(Offer("/slow.opz"));
  queue->downloadBook(Offer("/next.opz"));
  ASSERT_TRUE(Pump([&] { return BookFor("/slow.opz") != nullptr; }));
  auto book = BookFor("/slow.opz");
  EXPECT_EQ(1, book->downloadInProgress()->value);
  EXPECT_EQ(4000, book->size());

  queue->cancelDownloadBook(book);
  EXPECT_EQ(0u, queue->runningCount());
  EXPECT_EQ(1u, queue->targetDownloadList().size());
  EXPECT_EQ(0, book->downloadInProgress()->value);
  EXPECT_EQ(1, book->willResume()->value);
  EXPECT_FALSE(book->downloadData());
  EXPECT_FALSE(fs::exists(LocalPath("/slow.opz") + ".part"));
  lt::test::PumpFor(300);
  EXPECT_EQ(1u, server.RequestCount());

  // Resumed at once while the one slot is taken by another download.
  server.AddFile("/slow.opz", "whole book");
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "0");  // counts as one
  AddGated("/third.opz", "third");
  queue->downloadBook(Offer("/third.opz"));
  EXPECT_EQ(1u, queue->runningCount());
  queue->resumeDownloadBook(book);
  EXPECT_EQ(2u, queue->runningCount());
  EXPECT_EQ(1, book->downloadInProgress()->value);
  EXPECT_EQ(0, book->willResume()->value);
  ASSERT_TRUE(Pump([&] { return !book->downloadData(); }));
  EXPECT_EQ(book, finishedBooks.back());
  EXPECT_EQ("whole book", lt::test::ReadFileBytes(LocalPath("/slow.opz")));
  // No second book for the resumed one.
  int count = 0;
  for (const auto& b : shelf->getAllBook()) count += b->url() == server.Url("/slow.opz");
  EXPECT_EQ(1, count);
}

TEST_F(DownloadDelegateTest, ResumedBookThatFailsIsMarkedForResumingAgain) {
  server.AddFile("/broken.opz", "", 500);
  auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
  book->setUrl(server.Url("/broken.opz"));
  book->setPath(std::string("/elsewhere/broken@old.opz"));
  book->setWillResume(BoxedFlag::Int(1));
  shelf->addBook(book);
  queue->resumeDownloadBook(book);
  // The file goes to the download folder under its old name.
  EXPECT_EQ(folder + "broken@old.opz", book->path());
  ASSERT_TRUE(Pump([&] { return queue->runningCount() == 0; }));
  EXPECT_EQ(0, book->downloadInProgress()->value);
  EXPECT_EQ(1, book->willResume()->value);
  EXPECT_EQ(0, book->isFileFound()->value);
  ASSERT_EQ(1u, alerts.size());
  EXPECT_EQ(lt::library::kFailedConnection, alerts[0]);
  EXPECT_FALSE(fs::exists(folder + "broken@old.opz.part"));
}

TEST_F(DownloadDelegateTest, BadBodiesAndAddressesFailWithoutAFile) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "5");
  server.On("/short.opz", [](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = "only part";
    r.contentLength = 1000;
    return r;
  });
  server.AddRedirect("/loop1.opz", "/loop2.opz");
  server.AddRedirect("/loop2.opz", "/loop1.opz");
  server.On("/nolength.opz", [](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = "no length given";
    r.sendLength = false;
    return r;
  });
  for (const char* path : {"/short.opz", "/loop1.opz", "/nolength.opz"})
    queue->downloadBook(Offer(path));
  // Not a web address: never started.
  Downloadable local;
  local.bookURL = "file:///etc/passwd.opz";
  queue->downloadBook(local);
  ASSERT_TRUE(Pump([&] { return queue->runningCount() == 0; }));
  // A short body made a book (its answer was good) that is now marked for resuming.
  auto shortBook = BookFor("/short.opz");
  ASSERT_TRUE(shortBook);
  EXPECT_EQ(1, shortBook->willResume()->value);
  EXPECT_FALSE(fs::exists(LocalPath("/short.opz")));
  EXPECT_FALSE(BookFor("/loop1.opz"));
  EXPECT_FALSE(fs::exists(LocalPath("/loop1.opz")));
  // No length: size -1, and the whole body arrives.
  auto noLength = BookFor("/nolength.opz");
  ASSERT_TRUE(noLength);
  EXPECT_EQ(-1, noLength->size());
  EXPECT_EQ("no length given", lt::test::ReadFileBytes(LocalPath("/nolength.opz")));
  // The short body, the redirect loop and the address that is no web
  // address are each told.
  EXPECT_EQ(3u, alerts.size());
  // Nothing but finished books lies in the folder.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(LocalPath("/nolength.opz"), entry.path().string());
}

// Addresses that give one local name ("a_b/x" and "a/b/x"; http and https
// of one address) each get a file of their own, and a file already at a
// book's name, or put there while it downloads, is never replaced, nor is
// the name of a library book whose file is gone: whether the user asks for
// each download or they go in the background.
TEST_F(DownloadDelegateTest, EachDownloadGetsAFileOfItsOwn) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "5");
  fs::create_directories(folder);
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "one by one");
    const std::string way = background ? "/bg" : "/fg";
    const std::vector<std::string> addresses = {way + "/a_b/x.opz", way + "/a/b/x.opz",
                                                way + "/late/y.opz", way + "/held/z.opz"};
    const std::string held = LocalPath(addresses[3]);
    auto holder = InfoBook::initWithCategoryUUID(shelf->uuid());
    holder->setPath(held);
    shelf->addBook(holder);
    ASSERT_EQ(LocalPath(addresses[0]), LocalPath(addresses[1]));
    const std::string name = LocalPath(addresses[1]);
    // What the same address over https (or an earlier book) left there.
    lt::test::WriteFileBytes(name, "earlier");
    std::vector<Downloadable> offers;
    for (const std::string& path : addresses) {
      AddGated(path, "body of " + path);
      offers.push_back(Offer(path));
    }
    if (background)
      queue->downloadBooksInBackground(offers);
    else
      for (const auto& offer : offers) queue->downloadBook(offer);
    // A file comes to the third book's name while it downloads.
    const std::string late = LocalPath(addresses[2]);
    lt::test::WriteFileBytes(late, "came meanwhile");
    gate.OpenAll();
    ASSERT_TRUE(Pump([&] { return finalised.size() == 4; }));

    std::set<std::string> paths{held};
    for (const std::string& path : addresses) {
      SCOPED_TRACE(path);
      auto book = BookFor(path);
      ASSERT_TRUE(book && book->path());
      EXPECT_EQ("body of " + path, lt::test::ReadFileBytes(*book->path()));
      EXPECT_EQ(fs::path(*book->path()).filename(), book->fileName());
      EXPECT_TRUE(book->path()->starts_with(folder + "x@") ||
                  book->path()->starts_with(folder + "y@") ||
                  book->path()->starts_with(folder + "z@"));
      paths.insert(*book->path());
    }
    EXPECT_EQ(5u, paths.size());
    EXPECT_EQ("earlier", lt::test::ReadFileBytes(name));
    EXPECT_EQ("came meanwhile", lt::test::ReadFileBytes(late));
    EXPECT_TRUE(alerts.empty());
    finalised.clear();
  }
}

// Endless or trickling bodies end: at the size bound (stated or streamed)
// and under the low-speed rule, each through the failure path.
TEST_F(DownloadDelegateTest, OversizedAndTricklingBodiesEnd) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "5");
  host.limits.maxBookBytes = 4096;
  host.limits.lowSpeedBytes = 1024;
  host.limits.lowSpeedSeconds = 2;
  queue = std::make_unique<DownloadDelegate>(host);
  const std::string big(10000, 'b');
  server.AddFile("/stated.opz", big);
  server.On("/streamed.opz", [&](const HttpTestRequest&) {
    HttpTestResponse r;
    r.body = big;
    r.sendLength = false;
    return r;
  });
  // 50 bytes every 100 ms: 500 bytes a second, for 8 s.
  server.AddTrickle("/trickle.opz", std::string(4000, 't'), std::chrono::milliseconds(100), 50);
  server.AddFile("/fits.opz", std::string(4096, 'f'));
  for (const char* path : {"/stated.opz", "/streamed.opz", "/trickle.opz", "/fits.opz"})
    queue->downloadBook(Offer(path));
  ASSERT_TRUE(Pump([&] { return queue->runningCount() == 0; }, std::chrono::seconds(15)));
  EXPECT_EQ(1u, finalised.size());
  EXPECT_EQ(4096u, fs::file_size(LocalPath("/fits.opz")));
  for (const char* path : {"/stated.opz", "/streamed.opz", "/trickle.opz"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs::exists(LocalPath(path)));
    EXPECT_FALSE(fs::exists(LocalPath(path) + ".part"));
    // A book made from a good answer is left marked for resuming.
    if (auto book = BookFor(path)) {
      EXPECT_EQ(0, book->downloadInProgress()->value);
      EXPECT_EQ(1, book->willResume()->value);
    }
  }
  EXPECT_TRUE(BookFor("/streamed.opz") && BookFor("/trickle.opz"));
}

TEST_F(DownloadDelegateTest, LongestAddressesStillDownload) {
  // The local name is as long as it may be; its ".part" file must still fit.
  const std::string path = "/" + std::string(300, 'd') + "/long.opz";
  server.AddFile(path, "long book");
  queue->downloadBook(Offer(path));
  ASSERT_EQ(1u, queue->runningCount());
  ASSERT_TRUE(Pump([&] { return finalised.size() == 1; }));
  EXPECT_EQ("long book", lt::test::ReadFileBytes(LocalPath(path)));
}

TEST_F(DownloadDelegateTest, FolderThatCannotBeWrittenStartsNothing) {
  // A file where a folder of the path should be.
  const std::string base = lt::test::MakeTempDir("ro");
  lt::test::WriteFileBytes(base + "/file", "x");
  LibrarySettings::SetText(lt::library::MLVDownloadPath, base + "/file/books/");
  server.AddFile("/a.opz", "a");
  queue->downloadBook(Offer("/a.opz"));
  queue->downloadBookWithURL(server.Url("/a.opz"), std::nullopt, true);
  EXPECT_EQ(0u, queue->runningCount());
  EXPECT_TRUE(queue->targetDownloadList().empty());
  ASSERT_EQ(2u, alerts.size());
  EXPECT_EQ(lt::library::kNoAccessRight, alerts[0]);
  EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(DownloadDelegateTest, ChangedFolderMovesQueuedOffers) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  AddGated("/one.opz", "1");
  AddGated("/two.opz", "2");
  queue->downloadBook(Offer("/one.opz"));
  queue->downloadBook(Offer("/two.opz"));
  const std::string other = lt::test::MakeTempDir("other") + "/";
  LibrarySettings::SetText(lt::library::MLVDownloadPath, other);
  queue->updateDownloadPath();
  ASSERT_EQ(1u, queue->targetDownloadList().size());
  EXPECT_EQ(other + lt::library::createLocalFileName(server.Url("/two.opz")),
            queue->targetDownloadList()[0].bookPath);
  gate.OpenAll();
  ASSERT_TRUE(Pump([&] { return finalised.size() == 2; }));
  EXPECT_EQ("2", lt::test::ReadFileBytes(other +
                                         lt::library::createLocalFileName(server.Url("/two.opz"))));
}

}  // namespace

namespace {

// The check on its thread: lists read from the server, hostile ones passed
// over while the others go on, online books added on the main thread, and
// the library changed by the main thread meanwhile.
TEST_F(DownloadDelegateTest, CheckReadsEveryListOnItsThread) {
  auto subscribe = [&](const std::string& path) {
    subscriptions.push_back(InfoSubscription::initWithPublisherName(
        std::string("Pub"), std::string("S") + path, server.Url(path)));
  };
  auto known = InfoBook::initWithCategoryUUID(shelf->uuid());
  known->setUrl(server.Url("/b/KNOWN.opz"));
  shelf->addBook(known);
  server.AddFile("/big.csv", std::string(lt::library::kMaxListBytes + 10, 'a'));
  server.AddFile("/page.csv", "<html><body>http://h/x.opz,1,P</body></html>");
  server.AddFile("/missing.csv", "", 404);
  server.AddRedirect("/loop.csv", "/loop.csv");
  const std::string list = server.Url("/b/known.opz") + ",1,P\r\n" + server.Url("/b/new.opz") +
                           ",1,P,Sub,Title\r\n" + server.Url("/b/online.opf") +
                           ",1,P,Sub,Online\r\n";
  server.AddTrickle("/slow.csv", list, std::chrono::milliseconds(2), 8);
  server.AddFile("/b/online.opf", "<package><thumbnail image=\"c/cover.png\"/></package>");
  for (const char* p : {"/big.csv", "/page.csv", "/missing.csv", "/loop.csv", "/slow.csv"})
    subscribe(p);
  subscribe("/single/one.opz");
  subscribe("/single/ONE.OPZ");  // capital ".OPZ": neither a package nor a list

  ASSERT_TRUE(queue->checkSubscription());
  EXPECT_FALSE(queue->isFinishCheck());
  EXPECT_FALSE(queue->checkSubscription());  // one at a time
  // The main thread goes on changing the library while the thread works.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return queue->isFinishCheck(); }, lt::test::kWaitDeadline,
                                  [&] {
                                    auto b = InfoBook::initWithCategoryUUID(shelf->uuid());
                                    b->setUrl(std::string("http://else/where.opz"));
                                    shelf->addBook(b);
                                    shelf->removeBook(b);
                                    lt::test::ContextTurn();
                                  }));
  EXPECT_TRUE(queue->hasNewBook());
  auto& offers = queue->availableBooks();
  ASSERT_EQ(2u, offers.size());
  EXPECT_EQ(server.Url("/b/new.opz"), offers[0].bookURL);
  EXPECT_EQ("Title", offers[0].bookTitle);
  EXPECT_EQ(1, offers[0].willDownload);
  EXPECT_EQ(server.Url("/single/one.opz"), offers[1].bookURL);
  ASSERT_EQ(1u, queue->bookToRead().size());
  EXPECT_EQ(server.Url("/b/online.opf"), queue->bookToRead()[0]->url());
  EXPECT_EQ(std::vector<std::string>{server.Url("/b/c/cover.png")}, covers);
  EXPECT_TRUE(queue->checkBookExist(server.Url("/B/NEW.opz")));
  EXPECT_TRUE(alerts.empty());

  // The online book is in the library now; the offers, not downloaded, come again.
  ASSERT_TRUE(queue->checkSubscription());
  ASSERT_TRUE(Pump([&] { return queue->isFinishCheck(); }));
  EXPECT_EQ(2u, queue->availableBooks().size());
  EXPECT_TRUE(queue->bookToRead().empty());
}

// A list of many online books: they join the library with one look at it
// and one refresh of the book list, not one per book, and in batches with
// the main loop turning between them.
TEST_F(DownloadDelegateTest, ManyOnlineBooksJoinInOneSweepOfBatches) {
  constexpr int kBooks = 300;
  std::string list;
  for (int i = 0; i < kBooks; ++i)
    list += "http://127.0.0.1:9/o/" + std::to_string(i) + ".opf,1,P\n";
  server.AddFile("/many.csv", list);
  subscriptions = {InfoSubscription::initWithPublisherName(std::string("P"), std::string("S"),
                                                           server.Url("/many.csv"))};
  // The loop turn in which each book was added.
  int turns = 0;
  std::map<int, std::size_t> addedInTurn;
  auto add = host.addOpfBook;
  host.addOpfBook = [&](const std::vector<std::string>& f, const std::string& id,
                        const std::string& publisher) {
    ++addedInTurn[turns];
    return add(f, id, publisher);
  };
  queue = std::make_unique<DownloadDelegate>(host);
  ASSERT_TRUE(queue->checkSubscription());
  const int lookups = shelfLookups;
  // Added by the user while the check runs: not added twice.
  auto known = InfoBook::initWithCategoryUUID(shelf->uuid());
  known->setUrl(std::string("http://127.0.0.1:9/o/7.opf"));
  shelf->addBook(known);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return queue->isFinishCheck(); }, lt::test::kWaitDeadline,
                                  [&] {
                                    ++turns;
                                    lt::test::LoopTurn();
                                  }));
  EXPECT_EQ(std::size_t{kBooks - 1}, queue->bookToRead().size());
  EXPECT_EQ(std::size_t{kBooks}, shelf->getAllBook().size());
  EXPECT_LE(shelfLookups - lookups, 1);
  EXPECT_EQ(1, refreshes);
  EXPECT_GE(addedInTurn.size(), std::size_t{(kBooks - 1) / lt::library::kCheckBatch});
  for (const auto& [turn, count] : addedInTurn) EXPECT_LE(count, lt::library::kCheckBatch) << turn;
}

// One check adds a bounded number of books and says how many it left to the
// next check.
TEST_F(DownloadDelegateTest, OneCheckAddsABoundedNumberOfBooks) {
  const std::size_t books = lt::library::kMaxBooksPerCheck + 7;
  std::string list;
  for (std::size_t i = 0; i < books; ++i)
    list += "http://127.0.0.1:9/b/" + std::to_string(i) + ".opz,1,P\n";
  server.AddFile("/many.csv", list);
  subscriptions = {InfoSubscription::initWithPublisherName(std::string("P"), std::string("S"),
                                                           server.Url("/many.csv"))};
  ASSERT_TRUE(queue->checkSubscription());
  ASSERT_TRUE(Pump([&] { return queue->isFinishCheck(); }));
  EXPECT_EQ(lt::library::kMaxBooksPerCheck, queue->availableBooks().size());
  ASSERT_EQ(1u, alerts.size());
  EXPECT_NE(alerts[0].find("The other 7 follow"), std::string::npos) << alerts[0];
}

// Automatic downloads of a later check skip, without a word, what an
// earlier one still downloads or has queued.
TEST_F(DownloadDelegateTest, BackgroundDownloadsSkipWhatIsAlreadyDownloading) {
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "1");
  for (const char* p : {"/one.opz", "/two.opz", "/three.opz"}) AddGated(p, "x");
  queue->downloadBooksInBackground({Offer("/one.opz"), Offer("/two.opz")});
  ASSERT_EQ(1u, queue->runningCount());
  ASSERT_EQ(1u, queue->targetDownloadList().size());
  queue->downloadBooksInBackground(
      {Offer("/ONE.opz"), Offer("/two.opz"), Offer("/three.opz"), Offer("/three.opz")});
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(1u, queue->runningCount());
  ASSERT_EQ(2u, queue->targetDownloadList().size());
  EXPECT_EQ(server.Url("/three.opz"), queue->targetDownloadList()[1].bookURL);
  gate.OpenAll();
  ASSERT_TRUE(Pump([&] { return finalised.size() == 3; }));
  EXPECT_EQ(3u, server.RequestCount());
}

TEST_F(DownloadDelegateTest, CancelEndsAHangingCheck) {
  server.AddHang("/hang.csv");
  server.AddFile("/after.csv", "http://h/after.opz,1,P\n");
  subscriptions = {InfoSubscription::initWithPublisherName(std::string("P"), std::string("S"),
                                                           server.Url("/hang.csv")),
                   InfoSubscription::initWithPublisherName(std::string("P"), std::string("S"),
                                                           server.Url("/after.csv"))};
  ASSERT_TRUE(queue->checkSubscription());
  ASSERT_TRUE(Pump([&] { return server.RequestCount() == 1; }));
  queue->cancelCheckBooks();
  ASSERT_TRUE(Pump([&] { return queue->isFinishCheck(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(queue->availableBooks().empty());
  EXPECT_EQ(1u, server.RequestCount());
}

}  // namespace
