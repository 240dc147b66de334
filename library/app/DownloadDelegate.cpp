/*
 * Downloads books over HTTP and checks subscriptions for new ones, keeping the library and its
 * panels in step. A new offer gets a free file name in Queue, waits in m_queue until StartOne
 * launches it, and is then written to a .part file by a detached thread. That thread posts
 * OnResponse, OnProgress and OnDone to the main thread, which alone touches the lists, the books
 * and the widgets. checkSubscription likewise scans on a thread and adds its findings on the main
 * thread in batches. Posted calls test the m_alive flag first, because threads can outlive the
 * delegate.
 */
#include "library/app/DownloadDelegate.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "library/SimpleOPFParser.h"
#include "library/app/LibraryRequest.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "platform/MainThread.h"

namespace lt::library {

namespace {

constexpr const char* kNotification = "Notification";
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kMaxRedirects = 20;
// A list or package document must arrive within this time.
constexpr long kListTimeoutSeconds = 120;
// At most this many downloads run at once, whatever "MaxDownload" says.
constexpr long long kMaxParallel = 16;

std::string WithSlash(std::string folder) {
  // An empty folder stays empty, so that FolderCheck still sees an unset download path as such;
  // with a slash added it would pass for the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// Leans towards yes: lstat does not follow a link, so a dangling one counts as present, and an
// error other than ENOENT counts too. FreePath therefore skips a name that cannot be examined.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Moves from to to unless something is at to already (errno EEXIST then).
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system does not know the flag and ENOSYS that the kernel lacks the call;
  // only then are the ways below tried. Any other error, EEXIST above all, goes back to the caller
  // in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link refuses a taken name too.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor hard links (FAT): looked at first, then moved.
  if (Exists(to)) {
    // A successful lstat sets no errno, so it is set here: OnDone tells a taken name from other
    // failures by EEXIST.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void CommonOptions(CURL* curl, const std::string& url, const DownloadLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so their targets are held to the web protocols as well as the first
  // address.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // A trickle ends: too few bytes a second over the whole span.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
  // Transfers run on several threads, where the signals libcurl may use for time-outs would
  // disturb the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// Fetches a list or package document: at most limit bytes, within the list
// time-out, while go holds. None on any failure or a status outside 200-299.
std::optional<std::string> FetchText(const std::string& url, std::size_t limit,
                                     const std::atomic<bool>& go, const DownloadLimits& limits) {
  if (!IsWebAddress(url)) return std::nullopt;
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  struct Sink {
    std::string body;
    std::size_t limit;
    bool tooLarge = false;
  } sink{{}, limit};
  CommonOptions(curl, url, limits);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kListTimeoutSeconds);
  // This refuses a length the server states up front. A body sent without a stated length is
  // bounded by the count in the write callback.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* user) -> size_t {
        auto* k = static_cast<Sink*>(user);
        // Returning fewer bytes than were offered makes curl end the transfer with a write error;
        // tooLarge keeps the real reason for the log. With a limit of 100 and 90 bytes held, a
        // piece of 10 still fits and one of 11 does not.
        if (k->body.size() + s * n > k->limit) {
          k->tooLarge = true;
          return 0;
        }
        k->body.append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // The progress callback is called only with NOPROGRESS off. It is called during quiet spells as
  // well, so clearing go also ends a fetch that receives nothing; a nonzero result aborts it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION,
      +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        return static_cast<const std::atomic<bool>*>(user)->load() ? 0 : 1;
      });
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &go);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK || !IsSuccess(status)) {
    g_message("subscription %s not read: %s", LoggableAddress(url).c_str(),
              sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED ? "larger than allowed"
              : rc != CURLE_OK                               ? curl_easy_strerror(rc)
                                                             : "status outside 200-299");
    return std::nullopt;
  }
  return std::move(sink.body);
}

}  // namespace

// One running download. The worker thread owns the curl handle and the file
// descriptor; the main thread owns the rest and learns of the transfer only
// through the callbacks it posts.
struct DownloadDelegate::Transfer {
  Downloadable offer;
  InfoBook::Bytes buffer;  // the marker the book holds as its downloadData
  // The book of the download, once there is one: its end finds it at once,
  // however large the library.
  std::weak_ptr<InfoBook> book;
  // The body is written beside the final path, as bookPath plus ".part", and OnDone moves it into
  // place, so an unfinished body does not appear under the book's own name.
  std::string partPath;
  int fd = -1;
  std::atomic<bool> cancel{false};
  std::atomic<long long> received{0};
  // True while a progress call is waiting for the main thread, so that fast pieces do not pile up
  // calls there.
  std::atomic<bool> progressPending{false};
  // The length the server stated, or -1 while it is unknown. OnResponse sets it, so only the main
  // thread uses it.
  long long expected = -1;
};

DownloadDelegate::DownloadDelegate(DownloadHost host) : m_host(std::move(host)) {
  // The HTTP library is set up once, here on the main thread, before any
  // transfer thread exists (its set-up is not safe to run on several threads).
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!curlReady) g_warning("the HTTP library could not be set up");
}

DownloadDelegate::~DownloadDelegate() {
  *m_alive = false;
  // Tells a running check to stop. The check and transfer threads are detached and not waited for;
  // they keep what they need through shared pointers, and their posted calls find the alive flag
  // cleared.
  m_showDownloadable->store(false);
  // A pending idle call holds a plain pointer to this object and would otherwise run after it is
  // gone.
  if (m_checkBatchSource) g_source_remove(m_checkBatchSource);
  for (auto& t : m_running) {
    t->cancel = true;
    ::unlink(t->partPath.c_str());
  }
  if (m_downloadPanel) gtk_widget_destroy(m_downloadPanel);
  if (m_downloadStore) g_object_unref(m_downloadStore);
  if (m_checkPanel) gtk_widget_destroy(m_checkPanel);
  if (m_checkBuilder) g_object_unref(m_checkBuilder);
}

// ---- folders and names

bool DownloadDelegate::createDownloadPath(const std::string& folder) {
  // Makes each folder that ends before a slash, so the last one is made only if the path ends with
  // one, as FolderCheck's does. The search starts at 1 to skip the root: "/a/b/" gives "/a" and
  // then "/a/b".
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string step = folder.substr(0, slash);
    // A step that is there already is accepted as long as it is a folder. EEXIST is also given for
    // a plain file, hence the stat, which follows links.
    if (::mkdir(step.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::stat(step.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

bool DownloadDelegate::isAccessibleDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

void DownloadDelegate::Tell(bool background, const char* message) {
  if (background && m_host.notice)
    m_host.notice(Localized(kNotification), Localized(message));
  else if (m_host.alert)
    m_host.alert(Localized(kNotification), Localized(message), {Localized("OK")});
}

// Reads the folder setting anew and gives it back with a closing slash, so that callers can append
// a file name directly. A relative or empty path is refused; a missing folder is made first. On
// false Tell has been called already, and the caller just stops.
bool DownloadDelegate::FolderCheck(std::string& folder, bool background) {
  folder = WithSlash(LibrarySettings::Text(MLVDownloadPath));
  struct stat st;
  if (!folder.empty() && folder[0] == '/' && ::stat(folder.c_str(), &st) != 0)
    createDownloadPath(folder);
  if (folder.empty() || folder[0] != '/' || !isAccessibleDirectory(folder)) {
    Tell(background, kNoAccessRight);
    return false;
  }
  return true;
}

// Moves the waiting downloads to the folder now set, keeping their file names. Running ones keep
// the path they were launched with, since their .part file is already open there.
void DownloadDelegate::updateDownloadPath() {
  const std::string folder = WithSlash(LibrarySettings::Text(MLVDownloadPath));
  for (auto& offer : m_queue) offer.bookPath = folder + LastComponent(offer.bookPath);
}

// ---- starting

bool DownloadDelegate::Launch(const Downloadable& offer, const InfoBook::Bytes& buffer) {
  if (!IsWebAddress(offer.bookURL) || offer.bookPath.empty()) return false;
  // Two transfers never write the same file.
  for (const auto& t : m_running)
    if (t->offer.bookPath == offer.bookPath) return false;
  // Shared by m_running, the thread and the calls it posts, so the transfer lives until the last
  // of them lets go, even after a cancel.
  auto t = std::make_shared<Transfer>();
  t->offer = offer;
  t->buffer = buffer;
  t->partPath = offer.bookPath + ".part";
  // A new file each time: a cancelled transfer still writing holds the old one.
  ::unlink(t->partPath.c_str());
  t->fd = ::open(t->partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (t->fd < 0) {
    g_message("cannot write %s: %s", t->partPath.c_str(), std::strerror(errno));
    return false;
  }
  // The thread may outlast the delegate. It carries this only for the calls it posts, which test
  // the flag on the main thread before using it.
  std::weak_ptr<bool> alive = m_alive;
  try {
    std::thread([t, alive, this, limits = m_host.limits] {
      CURL* curl = curl_easy_init();
      long status = 0;
      long long length = -1;
      bool responded = false;
      bool writeFailed = false;
      bool tooLarge = false;
      // Reports status and length to the main thread once, at the first piece of the body or, for
      // an empty body, after the transfer.
      auto respond = [&] {
        if (responded) return;
        responded = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t cl = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
        length = cl;
        const long s = status;
        const long long l = length;
        lt::RunOnMain([t, alive, this, s, l] {
          if (auto a = alive.lock(); a && *a) OnResponse(t.get(), s, l);
        });
      };
      // Everything the write callback needs, since a plain function cannot capture. It points at
      // locals of the thread, which last long enough because curl_easy_perform returns only when
      // the transfer is over.
      struct Ctx {
        Transfer* t;
        std::function<void()>* respond;
        long* status;
        bool* writeFailed;
        bool* tooLarge;
        long long maxBytes;
        std::weak_ptr<bool> alive;
        DownloadDelegate* me;
        std::shared_ptr<Transfer> owner;
      };
      std::function<void()> respondFn = respond;
      Ctx ctx{t.get(), &respondFn, &status, &writeFailed, &tooLarge, limits.maxBookBytes,
              alive,   this,       t};
      CURLcode rc = CURLE_FAILED_INIT;
      if (curl) {
        CommonOptions(curl, t->offer.bookURL, limits);
        // A stated length over the bound is refused before the body comes.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBookBytes));
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* user) -> size_t {
              auto* c = static_cast<Ctx*>(user);
              (*c->respond)();
              // The status is known by now, as respond has just run. Returning 0 ends the
              // transfer, so the body of an error page does not reach the .part file.
              if (!IsSuccess(*c->status) || c->t->cancel) return 0;
              size_t total = s * n;
              // Counted here because the server may state no length. With 900 bytes received and a
              // bound of 1000, a piece of 100 is written and one of 101 ends the transfer.
              if (c->t->received + static_cast<long long>(total) > c->maxBytes) {
                *c->tooLarge = true;
                return 0;
              }
              for (size_t done = 0; done < total;) {
                ssize_t w = ::write(c->t->fd, p + done, total - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                  *c->writeFailed = true;
                  return 0;
                }
                done += static_cast<size_t>(w);
              }
              c->t->received += static_cast<long long>(total);
              // exchange returns the old value, so only a piece that finds false posts a call. Ten
              // pieces arriving before the main thread gets to it cause one update, not ten.
              if (!c->t->progressPending.exchange(true)) {
                auto owner = c->owner;
                auto alive = c->alive;
                auto* me = c->me;
                lt::RunOnMain([owner, alive, me] {
                  // Cleared before the update, so a piece that comes during it posts a new call
                  // and the last count is not lost.
                  owner->progressPending = false;
                  if (auto a = alive.lock(); a && *a) me->OnProgress(owner.get());
                });
              }
              return total;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            curl, CURLOPT_XFERINFOFUNCTION,
            +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
              // Checked here besides the write callback, so that a cancel also ends a transfer
              // that is still connecting or has stalled.
              return static_cast<Transfer*>(user)->cancel ? 1 : 0;
            });
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
        rc = curl_easy_perform(curl);
        // An empty body does not call the write callback, so its response is reported here;
        // otherwise this call returns at once.
        if (rc == CURLE_OK) respondFn();
      }
      ::close(t->fd);
      // The reasons noted by the write callback come before curl's own text, which would only
      // speak of a failed write. The file is closed before OnDone is posted, so nothing writes to
      // it any more when it is moved.
      std::string error;
      bool ok = rc == CURLE_OK && IsSuccess(status);
      if (tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        error =
            "the book is larger than the " + std::to_string(limits.maxBookBytes) + " bytes allowed";
      else if (writeFailed)
        error = "cannot write the file";
      else if (rc != CURLE_OK)
        error = curl_easy_strerror(rc);
      else if (!ok)
        error = "status " + std::to_string(status);
      if (curl) curl_easy_cleanup(curl);
      // The last call of the thread. After a cancel or an earlier failure the transfer is no
      // longer in m_running, and OnDone then does nothing.
      lt::RunOnMain([t, alive, this, ok, error] {
        if (auto a = alive.lock(); a && *a) OnDone(t.get(), ok, error);
      });
    }).detach();
  } catch (const std::system_error&) {
    ::close(t->fd);
    ::unlink(t->partPath.c_str());
    return false;
  }
  // The posted calls run on this same main thread, so none can look for the transfer before it is
  // listed here. resumeDownloadBook relies on it being the last entry.
  m_running.push_back(std::move(t));
  return true;
}

void DownloadDelegate::StartOne(bool alertOnFailure) {
  // The setting is held between 1 and 16: 0 or a negative number still lets one download run, and
  // 100 gives 16.
  long long max = std::clamp(LibrarySettings::Integer(MLVMaxDownload), 1LL, kMaxParallel);
  if (static_cast<long long>(m_running.size()) >= max || m_queue.empty()) return;
  Downloadable offer = m_queue.front();
  // The offer leaves the queue whether or not it can be launched, so one that fails is dropped
  // rather than tried again. That also makes the loop in FillSlots end, as each call there
  // shortens the queue.
  m_queue.erase(m_queue.begin());
  // The newly made string is the download's marker. Books and transfers are matched by this very
  // object, not by its contents.
  if (!Launch(offer, std::make_shared<std::string>())) {
    g_message("Unable to download %s", LoggableAddress(offer.bookURL).c_str());
    if (alertOnFailure) Tell(offer.background, kFailedConnection);
  }
}

void DownloadDelegate::FillSlots() {
  long long max = std::clamp(LibrarySettings::Integer(MLVMaxDownload), 1LL, kMaxParallel);
  while (static_cast<long long>(m_running.size()) < max && !m_queue.empty()) StartOne(false);
}

DownloadDelegate::Taken DownloadDelegate::TakenPaths(const std::string& folder) const {
  // A library may hold very many books: only the paths in the folder are
  // kept, and none is copied.
  Taken taken;
  auto collect = [&](const InfoCategory& shelf, auto& self) -> void {
    for (const auto& book : shelf.books())
      if (book->path() && book->path()->starts_with(folder)) taken.books.insert(*book->path());
    for (const auto& child : shelf.children()) self(*child, self);
  };
  if (InfoCategory* shelf = m_host.defaultCategory ? m_host.defaultCategory() : nullptr) {
    taken.books.reserve(shelf->books().size());
    collect(*shelf, collect);
  }
  // Paths of running and waiting downloads count too, since no file need exist under the final
  // name yet.
  for (const auto& t : m_running) taken.downloads.insert(t->offer.bookPath);
  for (const auto& offer : m_queue) taken.downloads.insert(offer.bookPath);
  return taken;
}

std::string DownloadDelegate::FreePath(const std::string& folder, const std::string& name,
                                       Taken& taken) {
  // Tries the plain name first and numbered ones from 2 on: if "a.epub" is taken, n = 2 asks
  // numberedLocalName for another, and so on up to kMaxNumbered. An empty result means that none
  // was free.
  for (unsigned n = 1; n <= kMaxNumbered; ++n) {
    std::string path = folder + (n == 1 ? name : numberedLocalName(name, n));
    // A .part file blocks its name too, because Launch removes whatever has that name before it
    // starts.
    if (taken.contains(path) || Exists(path) || Exists(path + ".part")) continue;
    // Claimed at once, so the next offer handled with the same Taken cannot get this path,
    // although no file is there yet.
    taken.downloads.insert(path);
    return path;
  }
  return "";
}

bool DownloadDelegate::Queue(const Downloadable& offer, const std::string& folder, Taken& taken) {
  // Two addresses may give one local name (http and https, "a/b" and
  // "a_b"), and a file of that name may be there already: each download
  // gets a file of its own.
  Downloadable queued = offer;
  queued.bookPath = FreePath(folder, createLocalFileName(offer.bookURL), taken);
  if (queued.bookPath.empty()) {
    g_message("no free file name for %s", LoggableAddress(offer.bookURL).c_str());
    return false;
  }
  m_queue.push_back(std::move(queued));
  return true;
}

void DownloadDelegate::downloadBooks() {
  if (m_downloadPanel) gtk_widget_hide(m_downloadPanel);
  std::string folder;
  if (!FolderCheck(folder)) return;
  Taken taken = TakenPaths(folder);
  for (const auto& offer : m_availableBooks) {
    if (!offer.willDownload || *offer.willDownload != 1) continue;
    Queue(offer, folder, taken);
  }
  FillSlots();
}

bool DownloadDelegate::TellAlreadyDownloading(const std::string& url) {
  bool found = false;
  for (const auto& t : m_running) found = found || EqualsIgnoringCase(t->offer.bookURL, url);
  for (const auto& offer : m_queue) found = found || EqualsIgnoringCase(offer.bookURL, url);
  if (!found) return false;
  g_message("%s is already being downloaded", LoggableAddress(url).c_str());
  if (m_host.alert)
    m_host.alert(Localized(kNotification), Localized(kAlreadyDownloading), {Localized("OK")});
  return true;
}

void DownloadDelegate::downloadBook(const Downloadable& offer) {
  if (TellAlreadyDownloading(offer.bookURL)) return;
  std::string folder;
  if (!FolderCheck(folder)) return;
  Taken taken = TakenPaths(folder);
  if (!Queue(offer, folder, taken)) return;
  // Starts the front of the queue, which may be an older offer. If the slots are full, this one
  // waits until OnResponse, OnDone or Fail starts more.
  StartOne(true);
}

void DownloadDelegate::downloadBooksInBackground(const std::vector<Downloadable>& offers) {
  if (offers.empty()) return;
  std::string folder;
  if (!FolderCheck(folder, true)) return;
  // A set of addresses instead of TellAlreadyDownloading for each offer: it avoids a walk through
  // both lists each time and shows no alert.
  KnownAddresses busy;
  busy.reserve(m_running.size() + m_queue.size() + offers.size());
  for (const auto& t : m_running) busy.add(t->offer.bookURL);
  for (const auto& offer : m_queue) busy.add(offer.bookURL);
  Taken taken = TakenPaths(folder);
  for (const auto& offer : offers) {
    if (busy.contains(offer.bookURL)) {
      g_debug("%s is already being downloaded", LoggableAddress(offer.bookURL).c_str());
      continue;
    }
    busy.add(offer.bookURL);
    Downloadable queued = offer;
    queued.background = true;
    Queue(queued, folder, taken);
  }
  FillSlots();
}

void DownloadDelegate::downloadBookWithURL(const std::string& url,
                                           const std::optional<std::string>& param, bool willRead) {
  if (TellAlreadyDownloading(url)) return;
  // Stays set until OnResponse gets the next accepted response, which then brings the application
  // forward.
  if (willRead) m_bringAppFront = true;
  std::string folder;
  if (!FolderCheck(folder)) return;
  Downloadable offer;
  offer.bookURL = url;
  offer.bookTitle = getTitleFromURL(url).value_or("");
  offer.paramData = param;
  offer.willRead = willRead;
  Taken taken = TakenPaths(folder);
  if (!Queue(offer, folder, taken)) return;
  StartOne(true);
}

// Fetches the whole book again, as Launch starts a new .part file and asks for no range. It
// launches directly instead of queuing, so it does not wait for a free slot.
void DownloadDelegate::resumeDownloadBook(const std::shared_ptr<InfoBook>& book) {
  if (!book) return;
  std::string folder;
  if (!FolderCheck(folder)) return;
  // Already running: nothing to resume.
  if (book->downloadData())
    for (const auto& t : m_running)
      if (t->buffer == book->downloadData()) return;
  const std::string url = book->url().value_or("");
  // The old file name is kept if it is usable, now in the folder currently set. An empty name, one
  // starting with a dot or one too long is replaced by a name made from the address.
  std::string name = LastComponent(book->path().value_or(""));
  if (name.empty() || name[0] == '.' || name.size() > kMaxLocalName)
    name = createLocalFileName(url);
  book->setPath(folder + name);
  Downloadable offer;
  offer.bookURL = url;
  offer.bookTitle = book->title().value_or("");
  offer.bookPath = folder + name;
  offer.resumeExisting = true;
  auto buffer = std::make_shared<std::string>();
  if (!Launch(offer, buffer)) {
    g_message("Unable to download %s", LoggableAddress(url).c_str());
    if (m_host.alert)
      m_host.alert(Localized(kNotification), Localized(kFailedConnection), {Localized("OK")});
    return;
  }
  // Launch has just put the transfer at the end. Book and marker are both set before control
  // returns to the main loop, so a callback finds them matching.
  m_running.back()->book = book;
  book->setDownloadInProgress(BoxedFlag::Int(1));
  book->setWillResume(BoxedFlag::Int(0));
  book->setDownloadData(buffer);
  if (m_host.bookChanged) m_host.bookChanged(book);
}

void DownloadDelegate::cancelDownloadBook(const std::shared_ptr<InfoBook>& book) {
  if (!book || !book->downloadData()) return;
  for (std::size_t i = 0; i < m_running.size(); ++i) {
    if (m_running[i]->buffer != book->downloadData()) continue;
    ::unlink(m_running[i]->partPath.c_str());
    // Sets the cancel flag and forgets the transfer; whatever the thread still posts is then
    // ignored, as IndexOf no longer finds it.
    RemoveAt(i);
    book->setDownloadInProgress(BoxedFlag::Int(0));
    book->setWillResume(BoxedFlag::Int(1));
    book->setDownloadData(nullptr);
    if (m_host.bookChanged) m_host.bookChanged(book);
    return;
  }
}

// Bytes received and bytes expected. The pair -1, -1 means the book has no running download; a
// second value of -1 alone means that the length is not known.
std::pair<long long, long long> DownloadDelegate::progressOf(const InfoBook& book) const {
  for (const auto& t : m_running)
    if (book.downloadData() && t->buffer == book.downloadData())
      return {t->received.load(), t->expected};
  return {-1, -1};
}

// ---- transfer callbacks (main thread)

std::shared_ptr<InfoBook> DownloadDelegate::BookOf(const Transfer& t) {
  std::shared_ptr<InfoBook> book = t.book.lock();
  // A book that no longer holds this download's marker (cancelled, taken
  // out of the library) is no longer its book.
  return book && book->downloadData() && book->downloadData() == t.buffer ? book : nullptr;
}

// Compares pointers. A posted call holds the transfer it names, so that memory cannot meanwhile be
// reused for another one and match by chance.
std::ptrdiff_t DownloadDelegate::IndexOf(const Transfer* t) const {
  for (std::size_t i = 0; i < m_running.size(); ++i)
    if (m_running[i].get() == t) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void DownloadDelegate::RemoveAt(std::size_t index) {
  // The flag has to be set while the entry is still there to reach it; the thread sees it at its
  // next callback and stops.
  m_running[index]->cancel = true;
  m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(index));
}

std::shared_ptr<InfoBook> DownloadDelegate::addDownloadedBook(const Downloadable& offer,
                                                              long long expectedLength,
                                                              const InfoBook::Bytes& buffer) {
  InfoCategory* shelf = m_host.defaultCategory ? m_host.defaultCategory() : nullptr;
  if (!shelf) return nullptr;
  auto book = InfoBook::initWithCategoryUUID(shelf->uuid());
  if (!book) return nullptr;
  book->setDownloadData(buffer);
  book->setUrl(offer.bookURL);
  book->setParamData(offer.paramData);
  book->setTitle(offer.bookTitle);
  book->setFileName(LastComponent(offer.bookPath));
  book->setPath(offer.bookPath);
  book->setPublisher(offer.bookPublisher);
  book->setSubscriptionID(offer.subscriptionID);
  book->setInfoURL(offer.infoURL);
  book->setReadStatus(BoxedFlag::Int(0));
  book->setIsOnline(BoxedFlag::Int(0));
  book->setDownloadInProgress(BoxedFlag::Int(1));
  book->setWillRead(BoxedFlag::Int(offer.willRead ? 1 : 0));
  // Covers come only from the web.
  if (!offer.thumbURL.empty() && IsWebAddress(offer.thumbURL)) {
    book->setThumbnailURL(offer.thumbURL);
    book->setUseThumb(1);
    if (m_host.fetchCover) m_host.fetchCover(book, offer.thumbURL, true);
  }
  book->setSize(expectedLength < 0 ? -1 : expectedLength);
  book->setAddDate(LibNow());
  shelf->addBook(book);
  if (m_host.bookAdded) m_host.bookAdded(book);
  return book;
}

void DownloadDelegate::OnResponse(Transfer* t, long status, long long length) {
  std::ptrdiff_t index = IndexOf(t);
  if (index < 0) return;
  if (!IsSuccess(status)) {
    // Refused: the slot is free at once; a resumed book takes the failure path.
    Fail(static_cast<std::size_t>(index), "status " + std::to_string(status));
    return;
  }
  t->expected = length;
  // The book is made only once the server has accepted the request, so a refused address leaves
  // none in the library. A resumed book is there already.
  if (!t->offer.resumeExisting) t->book = addDownloadedBook(t->offer, length, t->buffer);
  StartOne(true);
  if (m_bringAppFront && m_host.bringAppFront) m_host.bringAppFront();
  m_bringAppFront = false;
}

void DownloadDelegate::OnProgress(Transfer* t) {
  if (IndexOf(t) >= 0 && m_host.updateDownloadProgress) m_host.updateDownloadProgress();
}

void DownloadDelegate::OnDone(Transfer* t, bool ok, const std::string& error) {
  std::ptrdiff_t index = IndexOf(t);
  if (index < 0) return;
  if (!ok) {
    Fail(static_cast<std::size_t>(index), error);
    return;
  }
  g_message("Succeeded! Received %lld bytes of data save to %s", t->received.load(),
            t->offer.bookPath.c_str());
  // A file that came to the book's name meanwhile is never replaced: the
  // book takes a numbered name beside it.
  std::string target = t->offer.bookPath;
  bool moved = MoveNoReplace(t->partPath, target);
  if (!moved && errno == EEXIST) {
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    // The transfer is still in m_running, so TakenPaths holds its own path and FreePath goes past
    // the plain name to a numbered one.
    Taken taken = TakenPaths(folder);
    target = FreePath(folder, LastComponent(target), taken);
    moved = !target.empty() && MoveNoReplace(t->partPath, target);
    // FreePath's file tests change errno, so the reason is put back for the message below.
    if (!moved && target.empty()) errno = EEXIST;
  }
  if (!moved) {
    Fail(static_cast<std::size_t>(index), std::string("cannot write: ") + std::strerror(errno));
    return;
  }
  // Null when the book was taken out meanwhile; the file has been moved even so, and
  // finaliseDownload then gets a null book.
  std::shared_ptr<InfoBook> book = BookOf(*t);
  if (book && target != t->offer.bookPath) {
    book->setPath(target);
    book->setFileName(LastComponent(target));
  }
  InfoBook::Bytes buffer = t->buffer;
  // The transfer leaves the list before the host is called, so progressOf no longer reports it
  // there and its slot is free for FillSlots.
  RemoveAt(static_cast<std::size_t>(index));
  if (m_host.finaliseDownload) m_host.finaliseDownload(book, buffer);
  FillSlots();
}

void DownloadDelegate::Fail(std::size_t index, const std::string& error) {
  // A copy of the pointer, since RemoveAt drops the list's own and the transfer is used further
  // down.
  std::shared_ptr<Transfer> t = m_running[index];
  const std::shared_ptr<InfoBook> book = BookOf(*t);
  ::unlink(t->partPath.c_str());
  RemoveAt(index);
  g_message("Connection failed! Error - %s %s", error.c_str(),
            LoggableAddress(t->offer.bookURL).c_str());
  if (book) {
    book->setDownloadInProgress(BoxedFlag::Int(0));
    book->setWillResume(BoxedFlag::Int(1));
    book->setIsFileFound(BoxedFlag::Int(0));
    if (m_host.bookChanged) m_host.bookChanged(book);
  }
  // The slot is given on before the alert, which runs a loop of its own.
  // A refused address (no book made yet) is told as well as a broken one;
  // failures while that alert is up (the next downloads of a server that
  // is gone) are told by it rather than stacked on top of it.
  StartOne(true);
  if (t->offer.background && m_host.notice) {
    Tell(true, kFailedConnection);
    return;
  }
  if (!m_host.alert || m_failureTold) return;
  m_failureTold = true;
  // The alert's own loop can let the delegate be destroyed before it returns, so the flag is
  // tested before the member is written.
  std::weak_ptr<bool> alive = m_alive;
  m_host.alert(Localized(kNotification), Localized(kFailedConnection), {Localized("OK")});
  if (auto a = alive.lock(); a && *a) m_failureTold = false;
}

// ---- download panel

void DownloadDelegate::showDownloadPanel() {
  enum { kTick, kTitle, kPublisher, kAddress, kColumns };
  // Built at the first showing. Closing only hides the window, so the widgets and the store are
  // used again and only the rows are filled anew.
  if (!m_downloadPanel) {
    m_downloadPanel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_downloadPanel), Localized("Download List").c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_downloadPanel), 520, 300);
    g_signal_connect(m_downloadPanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                     nullptr);
    m_downloadStore =
        gtk_list_store_new(kColumns, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_downloadStore));
    gtk_widget_set_name(table, "downloadBookTable");
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    GtkTreeViewColumn* tick =
        gtk_tree_view_column_new_with_attributes("", toggle, "active", kTick, nullptr);
    g_object_set_data(G_OBJECT(tick), "identifier", const_cast<char*>("willDownload"));
    gtk_tree_view_append_column(GTK_TREE_VIEW(table), tick);
    // Only the tick column changes the offers.
    g_signal_connect(
        toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle*, gchar* path, gpointer self) {
          auto* me = static_cast<DownloadDelegate*>(self);
          int row = std::atoi(path);
          // Row numbers match indexes of m_availableBooks because the rows are filled in that
          // order. The bound matters as a new subscription check empties the vector while the
          // panel may still show old rows.
          if (row < 0 || static_cast<std::size_t>(row) >= me->m_availableBooks.size()) return;
          Downloadable& offer = me->m_availableBooks[static_cast<std::size_t>(row)];
          const bool on = !(offer.willDownload && *offer.willDownload == 1);
          offer.willDownload = on ? 1 : 0;
          GtkTreeIter iter;
          if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(me->m_downloadStore), &iter, path))
            gtk_list_store_set(me->m_downloadStore, &iter, kTick, on, -1);
        }),
        this);
    const std::pair<const char*, int> text[] = {
        {"Title", kTitle}, {"Publisher", kPublisher}, {"Address", kAddress}};
    for (const auto& [name, column] : text)
      gtk_tree_view_append_column(
          GTK_TREE_VIEW(table),
          gtk_tree_view_column_new_with_attributes(
              Localized(name).c_str(), gtk_cell_renderer_text_new(), "text", column, nullptr));
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scroll), table);
    GtkWidget* button = gtk_button_new_with_label(Localized("Download").c_str());
    gtk_widget_set_name(button, "downloadBooks");
    g_signal_connect_swapped(button, "clicked",
                             G_CALLBACK(+[](DownloadDelegate* me) { me->downloadBooks(); }), this);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_downloadPanel), box);
  }
  gtk_list_store_clear(m_downloadStore);
  for (const auto& offer : m_availableBooks) {
    GtkTreeIter row;
    gtk_list_store_insert_with_values(
        m_downloadStore, &row, -1, kTick, offer.willDownload && *offer.willDownload == 1, kTitle,
        offer.bookTitle.c_str(), kPublisher, offer.bookPublisher.c_str(), kAddress,
        offer.bookURL.c_str(), -1);
  }
  gtk_widget_show_all(m_downloadPanel);
  gtk_window_present(GTK_WINDOW(m_downloadPanel));
}

// ---- subscription check

bool DownloadDelegate::checkBookExist(const std::string& address) const {
  for (const auto& offer : m_availableBooks)
    if (EqualsIgnoringCase(offer.bookURL, address)) return true;
  InfoCategory* shelf = m_host.defaultCategory ? m_host.defaultCategory() : nullptr;
  if (!shelf) return false;
  for (const auto& book : shelf->getAllBook())
    if (book->url() && EqualsIgnoringCase(*book->url(), address)) return true;
  return false;
}

// What a check hands from its thread to the main thread. After the scan opfCovers has one entry
// per finding in the same order, empty for offers, so one index fits both.
struct CheckResult {
  std::vector<CheckFinding> findings;
  // For each OPF book found, the cover address its package document names.
  std::vector<std::string> opfCovers;
  bool hasNewBook = false;
  // Findings past kMaxBooksPerCheck, left to the next check.
  std::size_t leftOver = 0;
};

bool DownloadDelegate::checkSubscription() {
  // One check at a time: m_checkRunning is cleared by EndCheck alone, after a cancel too.
  if (m_checkRunning) return false;
  m_checkRunning = true;
  m_finishCheck = false;
  m_hasNewBook = false;
  m_bookToRead.clear();
  // A fresh flag: a cancelled check still winding down keeps its own.
  m_showDownloadable = std::make_shared<std::atomic<bool>>(true);
  m_hideProgress = LibrarySettings::Bool(MLVHideChkProgress);
  m_availableBooks.clear();

  // The thread works on copies: the subscriptions and the known addresses.
  std::vector<SubscriptionInfo> subscriptions;
  if (m_host.subscriptions)
    for (const auto& s : m_host.subscriptions())
      subscriptions.push_back({s->publisherName().value_or(""), s->subscriptionID().value_or(""),
                               s->subscriptionURL().value_or("")});
  auto known = std::make_shared<KnownAddresses>();
  if (InfoCategory* shelf = m_host.defaultCategory ? m_host.defaultCategory() : nullptr)
    known->addLibrary(*shelf);

  std::weak_ptr<bool> alive = m_alive;
  auto go = m_showDownloadable;
  auto work = [subscriptions = std::move(subscriptions), known, go, alive, this,
               limits = m_host.limits] {
    auto result = std::make_shared<CheckResult>();
    for (const auto& s : subscriptions) {
      if (!go->load()) break;
      if (ScanSinglePackage(s, *known, result->findings, result->hasNewBook)) continue;
      if (!HasExtension(s.url, "csv")) continue;
      std::optional<std::string> bytes = FetchText(s.url, kMaxListBytes, *go, limits);
      if (!bytes) continue;
      std::string converted;
      std::string_view text;
      if (ListProblem problem = PrepareListView(*bytes, converted, text);
          problem != ListProblem::None) {
        g_message("subscription %s not read: %s", LoggableAddress(s.url).c_str(),
                  DescribeListProblem(problem));
        continue;
      }
      ScanList(text, s, *known, result->findings, result->hasNewBook, go.get());
    }
    // One check adds a bounded number of books: the rest stay new for the
    // next check. Their package documents are not fetched either.
    if (result->findings.size() > kMaxBooksPerCheck) {
      // Counted before the resize, which drops the surplus: if the bound were 100, 130 findings
      // would leave 30 over.
      result->leftOver = result->findings.size() - kMaxBooksPerCheck;
      result->findings.resize(kMaxBooksPerCheck);
    }
    // The cover named by each online book's package document.
    for (const auto& f : result->findings) {
      std::string cover;
      if (!f.isOffer && go->load())
        if (auto doc = FetchText(f.fields[0], SimpleOPFParser::kMaxDocumentSize, *go, limits))
          if (auto address =
                  CoverAddress(f.fields[0], SimpleOPFParser::GetCoverThumbnailFromText(*doc)))
            cover = *address;
      // An entry is added even without a cover, to keep the indexes in line with findings.
      result->opfCovers.push_back(cover);
    }
    lt::RunOnMain([result, alive, this] {
      if (auto a = alive.lock(); a && *a) FinishCheck(result);
    });
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    g_warning("cannot start the subscription check");
    // An empty result goes the normal way to the end, so that m_checkRunning is cleared and a
    // later check can start.
    FinishCheck(std::make_shared<CheckResult>());
  }
  return true;
}

void DownloadDelegate::FinishCheck(std::shared_ptr<CheckResult> result) {
  // The library is looked at once: a list may name very many online books,
  // and a lookup through the whole library for each would hold up the window.
  m_checkPresent = std::make_unique<KnownAddresses>();
  if (InfoCategory* shelf = m_host.defaultCategory ? m_host.defaultCategory() : nullptr)
    m_checkPresent->addLibrary(*shelf);
  m_checkResult = std::move(result);
  m_checkNext = 0;
  m_checkAdded = false;
  m_availableBooks.reserve(m_checkResult->findings.size());
  if (!AddCheckBatch()) return EndCheck();
  m_checkBatchSource = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<DownloadDelegate*>(self);
        if (me->AddCheckBatch()) return G_SOURCE_CONTINUE;
        // Zeroed because the source ends with this call, and the destructor must not remove it
        // again.
        me->m_checkBatchSource = 0;
        me->EndCheck();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Adds the next findings and returns whether some are left. With 5 findings and a batch of 2, the
// calls stop at 2, 4 and 5 and return true, true and false.
bool DownloadDelegate::AddCheckBatch() {
  CheckResult& result = *m_checkResult;
  const std::size_t end = std::min(result.findings.size(), m_checkNext + kCheckBatch);
  for (; m_checkNext < end; ++m_checkNext) {
    const std::size_t i = m_checkNext;
    CheckFinding& f = result.findings[i];
    if (f.isOffer) {
      m_availableBooks.push_back(std::move(f.offer));
      continue;
    }
    if (!m_host.addOpfBook) continue;
    // Added meanwhile by the user: not twice. (The check's own offers never
    // repeat an address of its online books.)
    if (m_checkPresent->contains(f.fields[0])) continue;
    if (auto book = m_host.addOpfBook(f.fields, f.subscriptionID, f.publisher)) {
      m_checkPresent->add(f.fields[0]);
      m_checkAdded = true;
      if (i < result.opfCovers.size() && !result.opfCovers[i].empty() && m_host.fetchCover)
        m_host.fetchCover(book, result.opfCovers[i], false);
      m_bookToRead.push_back(book);
    }
  }
  return m_checkNext < result.findings.size();
}

void DownloadDelegate::EndCheck() {
  std::shared_ptr<CheckResult> result = std::move(m_checkResult);
  m_checkPresent.reset();
  if (m_checkAdded && m_host.filterBooks) m_host.filterBooks();
  m_hasNewBook = result->hasNewBook;
  if (!m_hideProgress && m_checkPanel && m_checkBuilder) {
    GtkWidget* spinner = GTK_WIDGET(gtk_builder_get_object(m_checkBuilder, "progress"));
    gtk_spinner_stop(GTK_SPINNER(spinner));
    if (m_hasNewBook) {
      gtk_widget_hide(m_checkPanel);
    } else {
      gtk_widget_show(GTK_WIDGET(gtk_builder_get_object(m_checkBuilder, "noNewBook")));
      for (const char* id : {"checking", "cancel", "progress"})
        gtk_widget_hide(GTK_WIDGET(gtk_builder_get_object(m_checkBuilder, id)));
    }
  }
  m_checkRunning = false;
  m_finishCheck = true;
  if (result->leftOver > 0) {
    g_message("the check left %zu new books to the next check", result->leftOver);
    // The check ran in the background: its word waits for nobody.
    if (m_host.notice) {
      // The number is put in by hand, because a translated text is not a fixed format string.
      // "%zu" is 3 characters long; a text without it is shown as it is.
      std::string text = Localized(kCheckLeftBooks);
      if (std::size_t at = text.find("%zu"); at != std::string::npos)
        text.replace(at, 3, std::to_string(result->leftOver));
      m_host.notice(Localized(kNotification), text);
    }
  }
}

void DownloadDelegate::BuildCheckPanel() {
  if (m_checkPanel) return;
  const std::string file = LibraryResourceRoot() + "/ui/CheckProgress.ui";
  GError* error = nullptr;
  m_checkBuilder = gtk_builder_new();
  if (!gtk_builder_add_from_file(m_checkBuilder, file.c_str(), &error)) {
    g_warning("%s: %s", file.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    // Clearing the builder leaves both members null, so callers see that there is no panel and the
    // next call tries again.
    g_object_unref(m_checkBuilder);
    m_checkBuilder = nullptr;
    return;
  }
  m_checkPanel = GTK_WIDGET(gtk_builder_get_object(m_checkBuilder, "checkPanel"));
  g_object_ref_sink(m_checkPanel);
  g_signal_connect(m_checkPanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect_swapped(gtk_builder_get_object(m_checkBuilder, "cancel"), "clicked",
                           G_CALLBACK(+[](DownloadDelegate* me) { me->cancelCheckBooks(); }), this);
  g_signal_connect_swapped(gtk_builder_get_object(m_checkBuilder, "hide"), "toggled",
                           G_CALLBACK(+[](DownloadDelegate* me) {
                             GObject* box = gtk_builder_get_object(me->m_checkBuilder, "hide");
                             if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)))
                               me->hideCheckProgressWindow(true);
                           }),
                           this);
}

bool DownloadDelegate::displayCheckProgress() {
  if (LibrarySettings::Bool(MLVHideChkProgress)) return false;
  BuildCheckPanel();
  if (!m_checkPanel) return false;
  // show_all brings back what EndCheck hid after the last check; it also shows the noNewBook part,
  // which is therefore hidden right after.
  gtk_widget_show_all(m_checkPanel);
  gtk_widget_hide(GTK_WIDGET(gtk_builder_get_object(m_checkBuilder, "noNewBook")));
  gtk_spinner_start(GTK_SPINNER(gtk_builder_get_object(m_checkBuilder, "progress")));
  GObject* box = gtk_builder_get_object(m_checkBuilder, "hide");
  // Clearing a ticked box by program emits toggled as well, so this object's handlers on it, found
  // by their data pointer, are blocked meanwhile.
  g_signal_handlers_block_matched(box, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), FALSE);
  g_signal_handlers_unblock_matched(box, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_window_present(GTK_WINDOW(m_checkPanel));
  return true;
}

void DownloadDelegate::hideCheckProgressWindow(bool hide) {
  LibrarySettings::SetBool(MLVHideChkProgress, hide);
  if (!m_checkPanel) return;
  gtk_spinner_stop(GTK_SPINNER(gtk_builder_get_object(m_checkBuilder, "progress")));
  gtk_widget_hide(m_checkPanel);
}

void DownloadDelegate::cancelCheckBooks() {
  // The thread stops after its current line and hands over what it found;
  // the check counts as finished once it has.
  m_showDownloadable->store(false);
  // A fetch under way is ended by its progress callback, which reads the same flag. m_checkRunning
  // stays set until EndCheck, so a new check is refused until then.
  if (!m_checkPanel) return;
  gtk_spinner_stop(GTK_SPINNER(gtk_builder_get_object(m_checkBuilder, "progress")));
  gtk_widget_hide(m_checkPanel);
}

void DownloadDelegate::delayedCloseChkStatusPanel() {
  // Hides the panel alone: neither the check nor the saved setting is touched.
  if (m_checkPanel) gtk_widget_hide(m_checkPanel);
}

}  // namespace lt::library
