/*
 * Carries HTTP requests over one shared curl multi handle and turns curl's callbacks into a stream
 * that the caller reads from. Open checks the address and queues the first hop; Read,
 * HasBytesAvailable and GetStatus then drive it through Pump, which moves the transfers of other
 * streams on as well. The callbacks collect header blocks and body bytes in the stream that owns
 * the handle, and FinishHop ends that stream or starts its next hop after a redirect. Proxy,
 * logins and remaining time are worked out anew for each hop. Curl holds raw pointers to the
 * stream, so the handle must be dropped before the stream goes.
 */
#include "platform/net/HttpStream.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/FiberHooks.h"
#include "platform/net/HttpChallenge.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/Thread.h"

namespace lt::net {
namespace {

constexpr int kMaxRedirects = 20;
constexpr std::size_t kPauseAbove = 4u << 20;  // stop taking bytes while this much is unread
// Well under kPauseAbove, so that a paused transfer is not stopped and restarted with each small
// read.
constexpr std::size_t kResumeBelow = 1u << 20;
constexpr int kWaitMs = 5;                    // longest wait in one turn before yielding
constexpr unsigned long kMaxIdleSleepMs = 8;  // longest sleep of a waiting worker

int g_TimeoutSeconds = 30;

// All transfers of the program run in one multi handle on the main OS thread:
// cooperative threads switch only between calls into it.
CURLM* Multi() {
  static CURLM* multi = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return curl_multi_init();
  }();
  return multi;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::optional<Url> ProxyFromEnv(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if ((!v || !*v) && upper) v = std::getenv(upper);
  if (!v || !*v) return std::nullopt;
  std::string text = v;
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto url = Url::Parse(text);
  // Url::Parse fills in 80 when no port is given, hence the test of explicitPort. Only the port
  // field changes here; text, which StartHop hands to curl, stays as parsed.
  if (url && !url->explicitPort) url->port = 1080;        // curl's default proxy port
  if (url && url->scheme != "http") return std::nullopt;  // only plain HTTP proxies
  return url;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct StreamCallbacks {
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpStream*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      s->m_Block = HttpResponseHeader{};
      std::size_t sp = line.find(' ');
      // For "HTTP/1.1 404 Not Found" the first space is at index 8, and atoi reads 404 from index
      // 9 and stops at the next space.
      s->m_Block.status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
    } else if (line == "\r\n" || line == "\n") {
      // Interim 1xx blocks are not kept. Of several complete blocks the last wins, so a server's
      // reply replaces the proxy's answer to CONNECT.
      if (s->m_Block.status >= 200) s->m_LastBlock = s->m_Block;
    } else {
      std::size_t colon = line.find(':');
      if (colon != std::string::npos)
        s->m_Block.fields.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    }
    // Any other count would make curl abort the transfer.
    return size * count;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpStream*>(user);
    size_t n = size * count;
    // The first body bytes prove that the header is complete. This also sets m_RedirectPending,
    // which the next test needs.
    if (!s->m_Header) s->FinalizeHeader();
    if (s->m_RedirectPending) return n;  // a redirect's own body is dropped
    if (s->m_Buffer.size() - s->m_ReadPos > kPauseAbove) {
      s->m_Paused = true;
      // Curl keeps this chunk and delivers it again after the pause ends, so none of it may be
      // appended here. The limit is tested before appending, so the buffer can exceed it by one
      // chunk.
      return CURL_WRITEFUNC_PAUSE;
    }
    s->m_Buffer.append(data, n);
    return n;
  }

  // Returning non-zero makes curl abandon the transfer.
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<HttpStream*>(user)->Stopped() ? 1 : 0;
  }
};

ProxySettings ProxySettings::FromEnvironment() {
  ProxySettings p;
  // The upper-case HTTP_PROXY is not read: a CGI environment lets a client set it.
  p.http = ProxyFromEnv("http_proxy", nullptr);
  p.https = ProxyFromEnv("https_proxy", "HTTPS_PROXY");
  const char* no = std::getenv("no_proxy");
  if (!no || !*no) no = std::getenv("NO_PROXY");
  if (no) p.noProxy = no;
  return p;
}

std::optional<Url> ProxySettings::ProxyFor(const Url& url) const {
  const std::optional<Url>& proxy = url.scheme == "https" ? https : http;
  if (!proxy) return std::nullopt;
  std::size_t pos = 0;
  while (pos <= noProxy.size()) {
    std::size_t comma = noProxy.find(',', pos);
    std::string entry = lt::ascii::ToLower(
        Trim(noProxy.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    // One past the end stops the loop, whose test still admits pos == size. That extra pass after
    // a trailing comma sees an empty entry and skips it.
    pos = comma == std::string::npos ? noProxy.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return std::nullopt;
    if (entry[0] == '.') entry.erase(0, 1);
    if (url.host == entry ||
        (url.host.size() > entry.size() &&
         url.host.compare(url.host.size() - entry.size(), entry.size(), entry) == 0 &&
         url.host[url.host.size() - entry.size() - 1] == '.'))
      return std::nullopt;
  }
  return proxy;
}

// Zero or less restores 30. The value is read when a hop starts, so a transfer already under way
// keeps its old limit.
void SetTransferTimeout(int seconds) { g_TimeoutSeconds = seconds > 0 ? seconds : 30; }
int TransferTimeout() { return g_TimeoutSeconds; }

HttpStream::HttpStream(const HttpRequest& request, ProxySettings proxies)
    : m_Request(request), m_Proxies(std::move(proxies)) {}

HttpStream::~HttpStream() { Close(); }

// Works once per stream: a later call returns false and leaves the status alone. Success means
// only that the transfer is queued; connection errors show up later through Read or GetStatus.
bool HttpStream::Open() {
  if (m_Status != Status::NotOpen) return false;
  if (!m_Request.GetUrl().IsHttp()) {
    m_Status = Status::Error;
    return false;
  }
  m_StartMs = g_get_monotonic_time() / 1000;
  m_HopUrl = m_Request.GetUrl();
  if (m_HopCheck && !m_HopCheck(m_HopUrl)) {
    g_message("download: %s refused", m_HopUrl.text.c_str());
    m_Status = Status::Error;
    return false;
  }
  m_HopMethod = m_Request.Method();
  m_HopBody = m_Request.Body();
  if (!StartHop()) {
    m_Status = Status::Error;
    return false;
  }
  m_Status = Status::Open;
  return true;
}

// Sets up a fresh easy handle for m_HopUrl, m_HopMethod and m_HopBody, which the caller must have
// filled in. The previous hop's header state is cleared, so ResponseHeader is empty again until
// the new reply arrives. On false no handle is left, and the caller records the failure.
bool HttpStream::StartHop() {
  DropEasy();
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  m_Easy = easy;
  m_Block = HttpResponseHeader{};
  m_LastBlock.reset();
  m_Header.reset();
  m_RedirectPending = false;
  m_HopProxy = m_Request.UsesProxy() ? m_Proxies.ProxyFor(m_HopUrl) : std::nullopt;

  curl_easy_setopt(easy, CURLOPT_URL, m_HopUrl.text.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // FinishHop follows redirects instead, so that the hop check, proxy choice and logins apply to
  // each new address.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(g_TimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With the limit of 1 byte per second, a transfer that stays silent for this many seconds is
  // aborted.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g_TimeoutSeconds));
  // Must come after CURLOPT_CONNECTTIMEOUT: curl uses whichever of the two was set last.
  if (m_ConnectMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_ConnectMs);
  if (m_TotalMs > 0) {
    // What is left of the whole request's time after the earlier hops.
    long left = m_TotalMs - static_cast<long>(g_get_monotonic_time() / 1000 - m_StartMs);
    // With a total of 10000 ms and 4000 spent, this hop gets 6000. Zero must not reach curl, which
    // would take it as no limit at all.
    if (left <= 0) {
      DropEasy();
      return false;
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, left);
  }
  if (m_Stop) {
    // Curl calls the progress function only when NOPROGRESS is off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &StreamCallbacks::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  }
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Pump gets the owning stream back from the handle through this pointer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &StreamCallbacks::Header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &StreamCallbacks::Write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_PROXY, m_HopProxy ? m_HopProxy->text.c_str() : "");

  curl_slist* headers = nullptr;
  curl_slist* proxyHeaders = nullptr;
  // Only what the request itself asks for goes out: no default content type or Expect.
  headers = curl_slist_append(headers, "Expect:");
  if (m_HopMethod == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (m_HopMethod == "POST") {
    // The size must be set before COPYPOSTFIELDS, which otherwise measures the body with strlen
    // and would cut it at a zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_HopBody.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_HopBody.c_str());
    headers = curl_slist_append(headers, "Content-Type:");
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_HopMethod.c_str());
  }
  // A server login goes only to the origin and folder its challenge covers.
  if (auto& login = m_Request.ServerLogin();
      login && login->challenge && login->challenge->AppliesTo(m_HopUrl, m_HopProxy)) {
    // The value is computed over the target on the request line: the whole URL for plain http
    // through a proxy, otherwise path and query, as https is tunnelled.
    std::string target =
        m_HopProxy && m_HopUrl.scheme == "http" ? m_HopUrl.text : m_HopUrl.RequestTarget();
    std::string field = "Authorization: " + login->challenge->AuthorizationValue(
                                                login->credentials, m_HopMethod, target);
    headers = curl_slist_append(headers, field.c_str());
  }
  // A proxy login goes only to the proxy that asked for it.
  if (auto& login = m_Request.ProxyLogin();
      login && login->challenge && login->challenge->AppliesTo(m_HopUrl, m_HopProxy)) {
    // For https the login belongs to the CONNECT request, whose target is host and port, such as
    // "h.example:443".
    std::string target = m_HopUrl.scheme == "https"
                             ? m_HopUrl.host + ":" + std::to_string(m_HopUrl.port)
                             : m_HopUrl.text;
    std::string method = m_HopUrl.scheme == "https" ? "CONNECT" : m_HopMethod;
    std::string field = "Proxy-Authorization: " +
                        login->challenge->AuthorizationValue(login->credentials, method, target);
    proxyHeaders = curl_slist_append(proxyHeaders, field.c_str());
    // Keeps the lists apart, so that a tunnelled server never receives the proxy login.
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxyHeaders);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // Curl does not copy the lists, so they must live as long as the handle. Storing them before the
  // add lets DropEasy free them if it fails.
  m_Headers = headers;
  m_ProxyHeaders = proxyHeaders;
  if (curl_multi_add_handle(Multi(), easy) != CURLM_OK) {
    DropEasy();
    return false;
  }
  return true;
}

// Safe to repeat, and leaves unread body bytes in place. It must not run inside a curl callback,
// where curl refuses to remove a handle. The lists are freed last because the handle refers to
// them.
void HttpStream::DropEasy() {
  if (m_Easy) {
    curl_multi_remove_handle(Multi(), static_cast<CURL*>(m_Easy));
    curl_easy_cleanup(static_cast<CURL*>(m_Easy));
    m_Easy = nullptr;
  }
  curl_slist_free_all(static_cast<curl_slist*>(m_Headers));
  curl_slist_free_all(static_cast<curl_slist*>(m_ProxyHeaders));
  m_Headers = m_ProxyHeaders = nullptr;
  m_Paused = false;
}

// Runs once per hop, from Write at the first body bytes or from FinishHop when the reply has no
// body. A redirect status without a Location field counts as an ordinary reply, body included.
void HttpStream::FinalizeHeader() {
  if (m_Header) return;
  HttpResponseHeader h = m_LastBlock ? *m_LastBlock : m_Block;
  h.url = m_HopUrl;
  h.viaProxy = m_HopProxy.has_value();
  m_Header = std::move(h);
  m_RedirectPending =
      m_Follow && IsRedirect(m_Header->status) && !m_Header->Values("Location").empty();
}

void HttpStream::FinishHop(int result) {
  CURL* easy = static_cast<CURL*>(m_Easy);
  long connectCode = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (result != CURLE_OK) {
    // A proxy that refuses the tunnel with 407 is a reply the caller must see.
    if (connectCode == 407 && m_LastBlock && m_LastBlock->status == 407) {
      m_Header.reset();
      FinalizeHeader();
      m_RedirectPending = false;
      m_Done = true;
      DropEasy();
      return;
    }
    m_Failed = true;
    DropEasy();
    return;
  }
  FinalizeHeader();
  if (m_RedirectPending) {
    std::optional<Url> next = m_HopUrl.Resolve(m_Header->Values("Location").front());
    // The count includes this redirect: the 20th is still followed, the 21st fails.
    if (!next || !next->IsHttp() || ++m_Hops > kMaxRedirects) {
      m_Failed = true;
      DropEasy();
      return;
    }
    if (m_HopCheck && !m_HopCheck(*next)) {
      g_message("download: redirect from %s to %s refused", m_HopUrl.text.c_str(),
                next->text.c_str());
      m_Failed = true;
      DropEasy();
      return;
    }
    int status = m_Header->status;
    // 303 always, and 301/302 after a POST, continue as GET without a body.
    if (status == 303 || ((status == 301 || status == 302) && m_HopMethod == "POST")) {
      // The change lasts for all later hops. A POST answered with 302 goes on as GET, while 307 or
      // 308 repeats the POST with its body.
      m_HopMethod = "GET";
      m_HopBody.clear();
    }
    m_HopUrl = *next;
    if (!StartHop()) {
      m_Failed = true;
      DropEasy();
    }
    return;
  }
  m_Done = true;
  DropEasy();
}

void HttpStream::Pump(bool wait) {
  CURLM* multi = Multi();
  int running = 0;
  curl_multi_perform(multi, &running);
  // Collected first because FinishHop removes handles, which invalidates curl's messages, and may
  // add new ones.
  std::vector<std::pair<HttpStream*, CURLcode>> finished;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpStream* owner = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&owner));
    if (owner) finished.push_back({owner, msg->data.result});
  }
  for (auto& [owner, result] : finished) owner->FinishHop(result);
  if (wait && m_ReadPos >= m_Buffer.size() && !m_Done && !m_Failed) {
    if (!lt::fiber::OnMainFiber()) {
      // A worker sleeps, longer while the server stays quiet, so that the
      // main loop can sleep too; the main thread waits on the sockets.
      if (LThread* self = LThread::GetCurrentThread()) {
        self->Sleep(m_IdleSleepMs);
        // Successive waits last 1, 2, 4, 8 and then 8 ms; Read goes back to 1 when it delivers
        // bytes.
        m_IdleSleepMs = std::min(m_IdleSleepMs * 2, kMaxIdleSleepMs);
        return;
      }
    }
    int fds = 0;
    // Does not block when another fiber is ready to run; otherwise socket activity ends the wait
    // early.
    curl_multi_poll(multi, nullptr, 0, lt::fiber::AnyReady() ? 0 : kWaitMs, &fds);
    lt::fiber::YieldNow();
  }
}

// Buffered bytes are handed out before a failure or the end is reported, so a broken transfer
// still yields what arrived. At the end, further calls keep returning 0.
long HttpStream::Read(char* buffer, std::size_t size) {
  if (m_Status != Status::Open && m_Status != Status::AtEnd) return -1;
  for (;;) {
    std::size_t unread = m_Buffer.size() - m_ReadPos;
    if (unread > 0) {
      m_IdleSleepMs = 1;
      std::size_t n = std::min(size, unread);
      std::copy_n(m_Buffer.data() + m_ReadPos, n, buffer);
      m_ReadPos += n;
      if (m_ReadPos == m_Buffer.size()) {
        m_Buffer.clear();
        m_ReadPos = 0;
      } else if (m_ReadPos > kResumeBelow) {
        // Erasing only after more than 1 MiB is consumed avoids shifting the buffer on each read:
        // with 64 KiB reads, the 17th triggers it.
        m_Buffer.erase(0, m_ReadPos);
        m_ReadPos = 0;
      }
      if (m_Paused && m_Easy && m_Buffer.size() - m_ReadPos < kResumeBelow) {
        // Cleared before the call, since curl may run Write from inside curl_easy_pause and pause
        // again.
        m_Paused = false;
        curl_easy_pause(static_cast<CURL*>(m_Easy), CURLPAUSE_CONT);
      }
      return static_cast<long>(n);
    }
    if (m_Failed) {
      m_Status = Status::Error;
      return -1;
    }
    if (m_Done) {
      m_Status = Status::AtEnd;
      return 0;
    }
    if (size == 0) return 0;
    if (Stopped()) {
      m_Failed = true;
      DropEasy();
      continue;
    }
    Pump(true);
  }
}

bool HttpStream::HasBytesAvailable() {
  if (m_Status != Status::Open) return false;
  if (m_ReadPos < m_Buffer.size()) return true;
  Pump(false);
  return m_ReadPos < m_Buffer.size();
}

// Stays Open while unread bytes remain, even if the transfer has ended or failed, so a caller that
// watches the status does not miss them.
HttpStream::Status HttpStream::GetStatus() {
  if (m_Status == Status::Open) {
    if (m_ReadPos >= m_Buffer.size()) Pump(false);
    if (m_ReadPos >= m_Buffer.size()) {
      if (m_Failed)
        m_Status = Status::Error;
      else if (m_Done)
        m_Status = Status::AtEnd;
    }
  }
  return m_Status;
}

void HttpStream::Close() {
  DropEasy();
  // A stream that was never opened stays NotOpen and can still be opened. After closing, Read
  // returns -1 even if bytes were left.
  if (m_Status != Status::NotOpen) m_Status = Status::Closed;
}

}  // namespace lt::net
