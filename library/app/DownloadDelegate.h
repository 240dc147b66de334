// The download delegate: fetches book packages into the download folder,
// "MaxDownload" at a time, with a queue, cancel and resume; and checks the
// subscriptions for new books on a thread of its own. Each transfer runs on
// an OS thread of its own that writes the body to "<bookPath>.part"; every
// change to the library happens on the main thread.
#pragma once
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "library/InfoBook.h"
#include "library/InfoCategory.h"
#include "library/InfoSubscription.h"
#include "library/app/DownloadQueue.h"
#include "library/app/SubscriptionCheck.h"

namespace lt::library {

struct CheckResult;

// Bounds of one book download: at most maxBookBytes, and it ends when fewer
// than lowSpeedBytes a second arrive over lowSpeedSeconds.
struct DownloadLimits {
  long long maxBookBytes = 4LL << 30;
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 60;
};

// What the delegate asks of the application controller.
struct DownloadHost {
  DownloadLimits limits;
  std::function<InfoCategory*()> defaultCategory;
  // The book list is made again (a check's many books).
  std::function<void()> filterBooks;
  // The book lists follow one book that a download added or changed.
  std::function<void(const std::shared_ptr<InfoBook>&book)> bookAdded, bookChanged;
  std::function<void()> updateDownloadProgress;
  // The download whose marker buffer this is has written the file of book
  // (none when its book is gone).
  std::function<void(const std::shared_ptr<InfoBook>& book, const InfoBook::Bytes& buffer)>
      finaliseDownload;
  std::function<int(const std::string& title, const std::string& message,
                    const std::vector<std::string>& buttons)>
      alert;
  // A message that asks nothing and holds nothing up (the check's own).
  std::function<void(const std::string& title, const std::string& message)> notice;
  std::function<void()> bringAppFront;
  // Fetches an http or https cover image into the book (temporary: tempThumbnail).
  std::function<void(const std::shared_ptr<InfoBook>& book, const std::string& url, bool temporary)>
      fetchCover;
  // The controller's subscriptions, copied at the start of a check.
  std::function<std::vector<std::shared_ptr<InfoSubscription>>()> subscriptions;
  // Adds an online book found in a list (the line's fields, id, publisher)
  // without refreshing the book list (filterBooks follows once for all);
  // returns the book, none when it could not be added.
  std::function<std::shared_ptr<InfoBook>(const std::vector<std::string>& fields,
                                          const std::string& subscriptionID,
                                          const std::string& publisher)>
      addOpfBook;
};

// The most numbered names tried for one download's file.
inline constexpr unsigned kMaxNumbered = 9999;

inline constexpr const char* kFailedConnection =
    "Failed to establish connection to the book's URL. Unable to complete the book download.";
inline constexpr const char* kAlreadyDownloading =
    "This book is already being downloaded. Its download goes on.";
// "%zu" stands for the number of books left.
inline constexpr const char* kCheckLeftBooks =
    "This check found more new books than one check adds. The other %zu follow with the next "
    "checks.";
inline constexpr const char* kNoAccessRight =
    "You do not have the necessary access right for the selected download folder. Unable to "
    "download to specified location.";

// At most this many books (online books and offers) one subscription check
// adds; the rest are new again at the next check, which adds the next ones.
inline constexpr std::size_t kMaxBooksPerCheck = 1000;
// A check's books are added this many at a time, the window answering and
// redrawing between two batches.
inline constexpr std::size_t kCheckBatch = 100;

class DownloadDelegate : public DownloadQueue {
 public:
  explicit DownloadDelegate(DownloadHost host);
  ~DownloadDelegate() override;

  // ---- download queue
  void downloadBooks();
  void downloadBook(const Downloadable& offer);
  // Queues offers that nobody asked for one by one (automatic downloads): an
  // address already queued or downloading is skipped without a word, and
  // the book list is refreshed once.
  void downloadBooksInBackground(const std::vector<Downloadable>& offers);
  void downloadBookWithURL(const std::string& url, const std::optional<std::string>& param,
                           bool willRead) override;
  void setBringAppFront(bool on) override { m_bringAppFront = on; }
  void resumeDownloadBook(const std::shared_ptr<InfoBook>& book) override;
  void cancelDownloadBook(const std::shared_ptr<InfoBook>& book);
  void updateDownloadPath() override;
  static bool createDownloadPath(const std::string& folder);
  static bool isAccessibleDirectory(const std::string& path);
  std::shared_ptr<InfoBook> addDownloadedBook(const Downloadable& offer, long long expectedLength,
                                              const InfoBook::Bytes& buffer);

  std::size_t runningCount() const { return m_running.size(); }
  const std::vector<Downloadable>& targetDownloadList() const { return m_queue; }
  // Bytes received so far and the expected length (-1 unknown) of the book's
  // running download; {-1, -1} when it has none.
  std::pair<long long, long long> progressOf(const InfoBook& book) const;

  // The download panel: a table of the last check's offers with their
  // "willDownload" tick and a button that downloads the ticked ones.
  void showDownloadPanel();
  GtkWidget* downloadPanel() const { return m_downloadPanel; }

  // ---- subscription check
  // Starts the check on a thread of its own; false when one still runs.
  bool checkSubscription();
  bool isFinishCheck() const { return m_finishCheck; }
  bool hasNewBook() const { return m_hasNewBook; }
  std::vector<Downloadable>& availableBooks() { return m_availableBooks; }
  const std::vector<std::shared_ptr<InfoBook>>& bookToRead() const { return m_bookToRead; }
  bool checkBookExist(const std::string& address) const;
  // The check-progress panel.
  bool displayCheckProgress();
  void hideCheckProgressWindow(bool hide);
  void cancelCheckBooks();
  void delayedCloseChkStatusPanel();
  GtkWidget* checkPanel() const { return m_checkPanel; }

  struct Transfer;

 private:
  // Whether the address is queued or being downloaded; told to the user
  // when it is, so that a second request is not lost without a word.
  bool TellAlreadyDownloading(const std::string& url);
  // The paths in a folder that a new download may not take: the files of
  // the library's books there (seen in place: valid while the library is
  // not changed) and those of the queued and running downloads.
  struct Taken {
    std::unordered_set<std::string_view> books;
    std::unordered_set<std::string> downloads;
    bool contains(const std::string& path) const {
      return books.count(path) || downloads.count(path);
    }
  };
  Taken TakenPaths(const std::string& folder) const;
  // folder + name, numbered when that path is taken or a file (or its
  // ".part") is there; "" when no number up to kMaxNumbered is free. The
  // path returned is added to taken.
  static std::string FreePath(const std::string& folder, const std::string& name, Taken& taken);
  // Queues a copy of offer with a free path in folder.
  bool Queue(const Downloadable& offer, const std::string& folder, Taken& taken);
  bool FolderCheck(std::string& folder, bool background = false);
  // Tells the user: by a notice for downloads nobody asked for, else by an
  // alert.
  void Tell(bool background, const char* message);
  void StartOne(bool alertOnFailure);
  void FillSlots();
  bool Launch(const Downloadable& offer, const InfoBook::Bytes& buffer);
  std::ptrdiff_t IndexOf(const Transfer* t) const;
  // The transfer's book while it holds the transfer's marker, else none.
  static std::shared_ptr<InfoBook> BookOf(const Transfer& t);
  void RemoveAt(std::size_t index);
  void OnResponse(Transfer* t, long status, long long length);
  void OnProgress(Transfer* t);
  void OnDone(Transfer* t, bool ok, const std::string& error);
  void Fail(std::size_t index, const std::string& error);
  void BuildCheckPanel();
  void FinishCheck(std::shared_ptr<CheckResult> result);
  // Adds the next batch of the finished check's books; false once all are in.
  bool AddCheckBatch();
  void EndCheck();

  DownloadHost m_host;
  std::vector<std::shared_ptr<Transfer>> m_running;
  std::vector<Downloadable> m_queue;
  bool m_bringAppFront = false;
  GtkWidget* m_downloadPanel = nullptr;
  GtkListStore* m_downloadStore = nullptr;

  std::shared_ptr<std::atomic<bool>> m_showDownloadable =
      std::make_shared<std::atomic<bool>>(false);
  bool m_finishCheck = true;
  bool m_checkRunning = false;
  bool m_hasNewBook = false;
  bool m_hideProgress = false;
  std::vector<Downloadable> m_availableBooks;
  std::vector<std::shared_ptr<InfoBook>> m_bookToRead;
  // The finished check whose books are being added, batch by batch.
  std::shared_ptr<CheckResult> m_checkResult;
  std::size_t m_checkNext = 0;
  std::unique_ptr<KnownAddresses> m_checkPresent;
  bool m_checkAdded = false;
  guint m_checkBatchSource = 0;
  GtkWidget* m_checkPanel = nullptr;
  GtkBuilder* m_checkBuilder = nullptr;
  // A failed download's alert is up.
  bool m_failureTold = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lt::library
