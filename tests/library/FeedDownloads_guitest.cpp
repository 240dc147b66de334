// A subscription with automatic downloads of many books: the book list
// follows the downloads a few times a second rather than at each of their
// events, and a later check says nothing of the books an earlier one still
// downloads. Each download touches only its own rows of the sorted table.
// A check's word on the books it left over never holds up the window.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "library/InfoSubscription.h"
#include "library/LTLibraryDataManager.h"
#include "library/app/DownloadDelegate.h"
#include "library/app/LibrarySettings.h"
#include "library/app/StretchView.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Wait.h"

namespace {

using lt::library::LibrarySettings;

class FeedDownloadsTest : public lt::test::LibraryHomeTest {};

TEST_F(FeedDownloadsTest, AutomaticDownloadsRefillTheListAFewTimesASecondWithoutAlerts) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  constexpr int kBooks = 60;
  lt::test::HttpTestServer server;
  // The books are answered once the test lets them go.
  std::atomic<bool> open{false};
  lt::test::OpzWriter writer;
  writer.Add("book.opf", "<package/>");
  const std::string book = writer.Build();
  std::string list;
  for (int i = 0; i < kBooks; ++i) {
    const std::string path = "/f/" + std::to_string(i) + ".opz";
    list += server.Url(path) + ",1,P,S,Book " + std::to_string(i) + "\n";
    server.On(path, [&open, book](const lt::test::HttpTestRequest&) {
      const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
      while (!open && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lt::test::HttpTestResponse r;
      r.body = book;
      return r;
    });
  }
  server.AddFile("/feed.csv", list);
  LibrarySettings::SetBool(lt::library::MLVHideChkProgress, true);
  LibrarySettings::SetBool(lt::library::MLVDownloadAuto, true);
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "4");
  LibrarySettings::SetText(lt::library::MLVDownloadPath, docs + "/dl/");
  LibraryData lib;
  lib.category = InfoCategory::createRootCategory("");
  auto def = InfoCategory::initWithName("My Pagefolds", lib.category.get());
  def->setIsDefault(true);
  lib.subscriptions = std::vector<std::shared_ptr<InfoSubscription>>{
      InfoSubscription::initWithPublisherName("p", "1", server.Url("/feed.csv"))};
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  LibrarySettings::SetInteger(lt::library::MLVLastShelf, *def->uuid());
  AppController& c = StartController();
  c.showList();

  auto listRequests = [&] {
    int n = 0;
    for (const auto& r : server.Requests()) n += r.path == "/feed.csv";
    return n;
  };
  auto queued = [&] {
    auto* queue = c.downloadQueue();
    return queue->runningCount() + queue->targetDownloadList().size();
  };
  c.checkBooks();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !c.checkInProgress() && queued() == kBooks; }));
  // A second check while they all wait finds them again.
  c.checkBooks();
  ASSERT_TRUE(lt::test::WaitUntil([&] { return listRequests() == 2 && !c.checkInProgress(); }));
  lt::test::PumpFor(100);
  EXPECT_EQ(queued(), std::size_t{kBooks});
  EXPECT_TRUE(alerts.empty()) << alerts.front().message;

  const int fills = c.listFills();
  const auto start = std::chrono::steady_clock::now();
  open = true;
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    if (c.booksInView().size() != std::size_t{kBooks}) return false;
    for (const auto& b : c.booksInView())
      if (!b->downloadInProgress() || b->downloadInProgress()->value != 0) return false;
    return true;
  }));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // Every download answers and ends: two events each, a refill at most
  // every kDownloadRefillMs (and one that shows the first at once).
  EXPECT_LE(c.listFills() - fills, ms / AppController::kDownloadRefillMs + 2)
      << kBooks << " downloads in " << ms << " ms";
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(c.bookTable())),
                                           nullptr),
            kBooks);
}

// Answers and counts the modal dialogs that come up while it lives, so that
// a test held in one goes on to tell of it.
class ModalWatch {
 public:
  ModalWatch() : m_source(g_timeout_add(20, &Look, this)) {}
  ~ModalWatch() { g_source_remove(m_source); }
  int seen() const { return m_seen; }

 private:
  static gboolean Look(gpointer self) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next)
      if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          gtk_window_get_modal(GTK_WINDOW(l->data))) {
        ++static_cast<ModalWatch*>(self)->m_seen;
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
      }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
  guint m_source;
  int m_seen = 0;
};

int MessageDialogs() {
  int n = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) n += GTK_IS_MESSAGE_DIALOG(l->data);
  g_list_free(windows);
  return n;
}

// The titles of books, for messages.
std::vector<std::string> Titles(const AppController::BookList& books) {
  std::vector<std::string> titles;
  for (const auto& b : books) titles.push_back(b->title().value_or("?"));
  return titles;
}

// Downloads finishing (and one refused) under each sort order: the table is
// never refilled, and its rows are those a fresh fill gives, in its order
// (equal values included).
TEST_F(FeedDownloadsTest, DownloadsMoveOnlyTheirOwnRowsOfTheSortedTable) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  lt::test::OpzWriter writer;
  writer.Add("book.opf", "<package/>");
  const std::string package = writer.Build();
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "2");
  LibrarySettings::SetText(lt::library::MLVDownloadPath, docs + "/dl/");
  AppController& c = StartOnShelves([](InfoCategory& def, InfoCategory&) {
    for (int i = 0; i < 24; ++i) {
      auto b = InfoBook::initWithCategoryUUID(def.uuid());
      def.addBook(b);
      // Equal titles, sizes, flags and dates among them.
      b->setTitle(i % 6 == 0 ? "Same" : "Book " + std::to_string(i * 7 % 24));
      b->setSize(i % 5 * 100);
      b->setIsFileFound(lt::library::BoxedFlag::Int(i % 2));
      b->setDownloadInProgress(lt::library::BoxedFlag::Int(0));
      b->setAddDate(lt::library::LibNow() - std::chrono::hours(i % 3 ? i : 0));
    }
  });
  c.showList();
  lt::library::DownloadDelegate* queue = c.downloadQueue();

  const struct {
    const char* key;
    bool ascending;
  } orders[] = {{"title", true},
                {"title", false},
                {"addDate", false},
                {"size", true},
                {"downloadInProgress", true},
                {"isFileFound", false}};
  int round = 0;
  for (const auto& order : orders) {
    SCOPED_TRACE(std::string(order.key) + (order.ascending ? " ascending" : " descending"));
    c.setSortOrder(order.key, order.ascending);
    c.filterBooks();
    const int fills = c.listFills();
    std::vector<lt::library::Downloadable> offers;
    for (int i = 0; i < 4; ++i) {
      const std::string path = "/r" + std::to_string(round) + "/" + std::to_string(i) + ".opz";
      // The last is no book: it is refused and taken out again.
      server.AddFile(path, i == 3 ? std::string("<html></html>") : package);
      lt::library::Downloadable offer;
      offer.bookURL = server.Url(path);
      offer.bookTitle = i == 0 ? "Same" : "Download " + std::to_string(round * 4 + i);
      offers.push_back(offer);
    }
    ++round;
    const std::size_t before = c.booksInView().size();
    queue->downloadBooksInBackground(offers);
    ASSERT_TRUE(lt::test::Pump([&] {
      if (queue->runningCount() || !queue->targetDownloadList().empty()) return false;
      for (const auto& b : c.booksInView())
        if (b->downloadInProgress() && b->downloadInProgress()->value == 1) return false;
      return c.booksInView().size() == before + 3;
    }));
    EXPECT_EQ(std::size_t(round), alerts.size());
    EXPECT_EQ(fills, c.listFills());
    EXPECT_EQ(static_cast<gint>(c.booksInView().size()),
              gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(c.bookTable())),
                                             nullptr));
    const AppController::BookList followed = c.booksInView();
    c.filterBooks();
    EXPECT_EQ(Titles(c.booksInView()), Titles(followed));
    EXPECT_TRUE(c.booksInView() == followed);
  }
}

// A book of a title search's result that changes (its download ended or
// failed) keeps its row: the result stays in the shelf's order, as the
// search gives it.
TEST_F(FeedDownloadsTest, AChangedBookKeepsItsRowInASearchResult) {
  AppController& c = StartOnShelves([](InfoCategory& def, InfoCategory&) {
    for (const char* title : {"Sea C", "Sea A", "Land", "Sea B"}) {
      auto b = InfoBook::initWithCategoryUUID(def.uuid());
      def.addBook(b);
      b->setTitle(std::string(title));
    }
  });
  c.setSortOrder("title", true);
  c.filterBooks();
  c.showList();
  GtkWidget* entry = g_object_ref_sink(gtk_entry_new());
  gtk_entry_set_text(GTK_ENTRY(entry), "sea");
  c.searchBook(GTK_ENTRY(entry));
  const AppController::BookList found = c.booksInView();
  ASSERT_EQ((std::vector<std::string>{"Sea C", "Sea A", "Sea B"}), Titles(found));
  for (const auto& book : found) {
    book->setDownloadInProgress(lt::library::BoxedFlag::Int(0));
    c.bookChanged(book);
    EXPECT_EQ(Titles(found), Titles(c.booksInView()));
  }
  g_object_unref(entry);
}

// A click on the shelf view before it follows a book that came (it does so
// once the turn's events are done) selects the book clicked, not the one
// now in that place of the list.
TEST_F(FeedDownloadsTest, AShelfClickBeforeTheViewFollowsSelectsTheBookClicked) {
  AppController& c = StartOnShelves([](InfoCategory& def, InfoCategory&) {
    for (const char* title : {"B", "C", "D"}) {
      auto b = InfoBook::initWithCategoryUUID(def.uuid());
      def.addBook(b);
      b->setTitle(std::string(title));
    }
  });
  c.setSortOrder("title", true);
  c.filterBooks();
  c.showShelf();
  c.applicationWillBecomeActive();
  lt::test::PumpFor(200);
  lt::library::StretchView& view = *c.shelfView();
  ASSERT_EQ("B", view.booksInView().at(0)->title());

  auto first = InfoBook::initWithCategoryUUID(c.defaultCategory()->uuid());
  first->setTitle(std::string("A"));
  c.defaultCategory()->addBook(first);
  c.bookAdded(first);
  ASSERT_EQ("A", c.booksInView().at(0)->title());
  const auto r = view.BookRect(0);
  view.mouseDown(r.x + r.w / 2, r.y + r.h / 2, false, 1, nullptr);
  view.mouseUp(r.x + r.w / 2, r.y + r.h / 2);
  const auto selected = c.SelectedBooks();
  ASSERT_EQ(1u, selected.size());
  EXPECT_EQ("B", selected[0]->title());
  GList* rows = gtk_tree_selection_get_selected_rows(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(c.bookTable())), nullptr);
  ASSERT_EQ(1u, g_list_length(rows));
  EXPECT_EQ(1, gtk_tree_path_get_indices(static_cast<GtkTreePath*>(rows->data))[0]);
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  // Once it follows, its places are the list's.
  ASSERT_TRUE(lt::test::Pump([&] { return view.booksInView().size() == 4; }));
  EXPECT_EQ("A", view.booksInView().at(0)->title());
}

// Two bursts, each more than one check adds, while the library window is
// closed: no modal alert and no grab holds the window, and one notice, with
// the last count, comes up over the window once it opens.
TEST_F(FeedDownloadsTest, LeftOverNoticeOfAClosedWindowNeitherBlocksNorStacks) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  const std::size_t offers = lt::library::kMaxBooksPerCheck + 5;
  std::string list;
  for (std::size_t i = 0; i < offers; ++i)
    list += "http://127.0.0.1:9/b/" + std::to_string(i) + ".opz,1,P\n";
  server.AddFile("/burst.csv", list);
  LibrarySettings::SetBool(lt::library::MLVHideChkProgress, true);
  LibraryData lib;
  lib.category = InfoCategory::createRootCategory("");
  InfoCategory::initWithName("My Pagefolds", lib.category.get())->setIsDefault(true);
  lib.subscriptions = std::vector<std::shared_ptr<InfoSubscription>>{
      InfoSubscription::initWithPublisherName("p", "1", server.Url("/burst.csv"))};
  ASSERT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
  AppController& c = StartController();
  // Real dialogs: the recording hook would answer at once.
  c.setAlertHandler({});
  ASSERT_FALSE(gtk_widget_get_visible(c.firstWin()));

  ModalWatch watch;
  lt::library::DownloadDelegate* queue = c.downloadQueue();
  for (int burst = 0; burst < 2; ++burst) {
    ASSERT_TRUE(queue->checkSubscription()) << burst;
    ASSERT_TRUE(lt::test::Pump([&] { return queue->isFinishCheck(); })) << burst;
    lt::test::PumpFor(100);
    EXPECT_EQ(0, watch.seen()) << burst;
    EXPECT_EQ(nullptr, gtk_grab_get_current()) << burst;
  }

  GtkWidget* notice = c.notice();
  ASSERT_NE(nullptr, notice);
  EXPECT_FALSE(gtk_widget_get_visible(notice));
  EXPECT_EQ(1, MessageDialogs());

  c.applicationWillBecomeActive();
  ASSERT_TRUE(lt::test::Pump([&] { return gtk_widget_get_visible(notice); }));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(notice)));
  EXPECT_EQ(GTK_WINDOW(c.firstWin()), gtk_window_get_transient_for(GTK_WINDOW(notice)));
  gchar* text = nullptr;
  g_object_get(notice, "secondary-text", &text, nullptr);
  EXPECT_TRUE(text && std::strstr(text, "The other 5 follow")) << (text ? text : "");
  g_free(text);
  gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_OK);
  EXPECT_EQ(nullptr, c.notice());
}

// Automatic downloads that fail while the window is closed: one notice that
// holds nothing up, however many fail.
TEST_F(FeedDownloadsTest, FailedAutomaticDownloadsOfAClosedWindowAreOneNotice) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(v);
  lt::test::HttpTestServer server;
  LibrarySettings::SetText(lt::library::MLVMaxDownload, "2");
  LibrarySettings::SetText(lt::library::MLVDownloadPath, docs + "/dl/");
  AppController& c = StartOnShelves([](InfoCategory&, InfoCategory&) {});
  c.setAlertHandler({});
  ModalWatch watch;
  std::vector<lt::library::Downloadable> offers;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/gone/" + std::to_string(i) + ".opz";
    server.AddFile(path, "gone", 404);
    lt::library::Downloadable offer;
    offer.bookURL = server.Url(path);
    offers.push_back(offer);
  }
  lt::library::DownloadDelegate* queue = c.downloadQueue();
  queue->downloadBooksInBackground(offers);
  ASSERT_TRUE(lt::test::Pump([&] {
    return server.RequestCount() == 3 && !queue->runningCount() &&
           queue->targetDownloadList().empty();
  }));
  lt::test::PumpFor(100);
  EXPECT_EQ(0, watch.seen());
  EXPECT_EQ(nullptr, gtk_grab_get_current());
  ASSERT_NE(nullptr, c.notice());
  EXPECT_EQ(1, MessageDialogs());
  gchar* text = nullptr;
  g_object_get(c.notice(), "secondary-text", &text, nullptr);
  EXPECT_STREQ(lt::library::kFailedConnection, text);
  g_free(text);
}

}  // namespace
