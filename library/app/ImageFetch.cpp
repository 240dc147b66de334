#include "library/app/ImageFetch.h"

#include <curl/curl.h>
#include <glib.h>

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "library/CoverPicture.h"
#include "library/LTLibraryDataManager.h"
#include "library/app/LibraryRequest.h"
#include "library/app/SubscriptionCheck.h"
#include "platform/MainThread.h"

namespace lt::library {

namespace {

constexpr std::size_t kMaxImageBytes = kMaxCoverBytes;
constexpr long kImageTimeoutSeconds = 60;

using Done = std::function<void(std::shared_ptr<std::string>)>;

// Hands the result to done on the thread that dispatches the main context.
void Deliver(Done done, std::shared_ptr<std::string> body) {
  lt::RunOnMain([done = std::move(done), body = std::move(body)] { done(body); });
}

std::shared_ptr<std::string> Fetch(const std::string& url) {
  if (!IsWebAddress(url)) return nullptr;
  auto body = std::make_shared<std::string>();
  bool ok = false;
  if (CURL* curl = curl_easy_init()) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kImageTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxImageBytes));
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* user) -> size_t {
          auto* b = static_cast<std::string*>(user);
          if (b->size() + s * n > kMaxImageBytes) return 0;
          b->append(p, s * n);
          return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body.get());
    long status = 0;
    ok = curl_easy_perform(curl) == CURLE_OK &&
         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
         status < 300 && !body->empty();
    curl_easy_cleanup(curl);
  }
  if (!ok) {
    g_debug("image %s not fetched", LoggableAddress(url).c_str());
    return nullptr;
  }
  // Only a picture within the cover limits is handed on: a page of text or
  // a picture too large to draw would be kept for nothing.
  if (!IsCoverPicture(*body)) {
    g_debug("image %s is no cover picture", LoggableAddress(url).c_str());
    return nullptr;
  }
  return body;
}

// The waiting requests and the count of threads working them off. Made
// once and never destroyed: detached workers may still use it while the
// program ends.
struct Pool {
  std::mutex mutex;
  std::deque<std::pair<std::string, Done>> waiting;
  std::size_t threads = 0;

  void Work() {
    for (;;) {
      std::pair<std::string, Done> job;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (waiting.empty()) {
          --threads;
          return;
        }
        job = std::move(waiting.front());
        waiting.pop_front();
      }
      std::shared_ptr<std::string> body;
      try {
        body = Fetch(job.first);
      } catch (const std::exception& e) {
        g_warning("image fetch failed: %s", e.what());
      }
      Deliver(std::move(job.second), std::move(body));
    }
  }
};

Pool& GetPool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

void FetchImageAsync(const std::string& url, Done done) {
  if (!IsWebAddress(url)) {
    Deliver(std::move(done), nullptr);
    return;
  }
  Pool& pool = GetPool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (pool.waiting.size() >= kMaxImageFetchWaiting) {
    lock.unlock();
    g_debug("image %s not fetched: too many waiting", LoggableAddress(url).c_str());
    Deliver(std::move(done), nullptr);
    return;
  }
  pool.waiting.emplace_back(url, std::move(done));
  if (pool.threads >= kMaxImageFetchThreads) return;
  ++pool.threads;
  try {
    std::thread([&pool] { pool.Work(); }).detach();
  } catch (const std::system_error& e) {
    --pool.threads;
    g_warning("cannot start an image fetch: %s", e.what());
    // No thread at all to work the queue off: every waiting request fails.
    if (pool.threads == 0) {
      std::deque<std::pair<std::string, Done>> failed;
      failed.swap(pool.waiting);
      lock.unlock();
      for (auto& job : failed) Deliver(std::move(job.second), nullptr);
    }
  }
}

bool TakeCover(InfoBook& book, CoverKind kind, const std::string& address,
               const InfoBook::Bytes& bytes) {
  if (!bytes) return false;
  switch (kind) {
    case CoverKind::Temporary:
      book.setTempThumbnail(bytes);
      return true;
    case CoverKind::Thumbnail:
      return LTLibraryDataManager::SetThumbnail(book, bytes);
    case CoverKind::ListColumn:
      // The package document's cover, once there, names another address.
      if (book.thumbnailURL() && !book.thumbnailURL()->empty() && *book.thumbnailURL() != address)
        return false;
      break;
    case CoverKind::PackageDocument:
      break;
  }
  if (!LTLibraryDataManager::SetThumbnail(book, bytes)) return false;
  book.setThumbnailURL(address);
  // The shelf keeps the cover it drew there; the new one replaces it.
  book.setTempThumbnail(nullptr);
  return true;
}

}  // namespace lt::library
