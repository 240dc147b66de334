/*
 * Runs HTTP transfers that return to the caller only when they have ended. The two downloads get
 * their request and stream from CAuthentication, open the stream and read it in a loop; the first
 * read of each reply is checked, and a login round swaps in a new stream and starts the counting
 * afresh. A file download goes through a temporary file that is renamed at the end, while a
 * download to memory may move to a thread of its own. The POST builds its request and stream
 * itself and takes no part in logins.
 */
#include "viewer/core/HttpDownload.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/FiberHooks.h"
#include "platform/PPxException.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/events/HeldWindowCloses.h"

using lt::net::HttpStream;
using lt::net::Url;

namespace lt::http {
namespace {

// Login rounds one download may take before it gives up (each may ask the user).
constexpr int kMaxLoginRounds = 8;

// Read at the start of each POST, so a change made by SetPostTimeouts affects only the POSTs that
// begin after it.
long g_PostConnectMs = 10000;
long g_PostTotalMs = 30000;

// The temporary file a download writes; it replaces the target only when complete.
class PartFile {
 public:
  // The temporary file lies in the target's own directory because rename cannot cross file
  // systems. If it cannot be created, an earlier target is removed too, and errno is saved first
  // since unlink may change it.
  explicit PartFile(const std::string& target) : m_Target(target) {
    std::string tmpl = target + ".part-XXXXXX";
    m_Fd = mkstemp(tmpl.data());
    if (m_Fd < 0) {
      int err = errno;
      unlink(m_Target.c_str());
      throw PPx::OSError(err, "cannot create download file");
    }
    // mkstemp creates the file readable by its owner alone; this opens it for reading by others.
    fchmod(m_Fd, 0644);
    m_Temp = tmpl;
  }
  // This is what cleans up after every early return and exception in DownloadToFile. After a
  // successful Commit it finds neither a descriptor nor a temporary name and does nothing.
  ~PartFile() { Discard(); }

  void Write(const char* data, std::size_t size) {
    while (size > 0) {
      // write may take only part of the data, so the loop moves on by what was taken. An
      // interrupted call is repeated, and a result of 0 is reported as EIO, as errno says nothing
      // then.
      ssize_t n = ::write(m_Fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int err = n < 0 ? errno : EIO;
        Discard();
        throw PPx::OSError(err, "cannot write download file");
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  bool Commit() {
    if (m_Fd < 0) return false;
    // close comes before rename because it can still report a failed write; such a file must not
    // replace the target.
    bool ok = ::close(m_Fd) == 0;
    // Cleared even when close failed, so that Discard does not close the same number again.
    m_Fd = -1;
    if (ok && ::rename(m_Temp.c_str(), m_Target.c_str()) == 0) {
      // An empty m_Temp marks the file as delivered. Without this the destructor would delete the
      // target that was just put in place.
      m_Temp.clear();
      return true;
    }
    Discard();
    return false;
  }

  // Removes the partial file and whatever was at the target before.
  void Discard() {
    if (m_Fd >= 0) ::close(m_Fd);
    m_Fd = -1;
    if (!m_Temp.empty()) {
      unlink(m_Temp.c_str());
      unlink(m_Target.c_str());
      m_Temp.clear();
    }
  }

 private:
  std::string m_Target, m_Temp;
  int m_Fd = -1;
};

std::optional<Url> MakeUrl(const std::string& text) {
  auto url = Url::Parse(text);
  if (!url || !url->IsHttp()) return std::nullopt;  // only http and https are fetched
  return url;
}

// A limit of 0 for both times leaves the stream's own time-outs alone. The settings belong to one
// stream, so they have to be passed again for the new stream after a login.
bool OpenStream(std::unique_ptr<HttpStream>& stream, long connectMs = 0, long totalMs = 0,
                const HttpStream::HopCheck& mayGo = {}) {
  if (!stream) return false;
  stream->SetFollowRedirects(true);
  stream->SetHopCheck(mayGo);
  if (connectMs > 0 || totalMs > 0) stream->SetTimeouts(connectMs, totalMs);
  return stream->Open();
}

// Looks at the reply after its first read. Returns 1 to go on reading, 0 when
// a login was applied and the request went out again on a new stream, -1 on
// failure (the stream is then closed).
int CheckReply(CAuthentication* auth, std::unique_ptr<HttpStream>& stream,
               lt::net::HttpRequest& request, int& loginRounds, const std::function<void()>& mark,
               long connectMs = 0, long totalMs = 0, const HttpStream::HopCheck& mayGo = {}) {
  bool proxy = false;
  if (auth->IsAuthorizationFailure(stream.get(), proxy)) {
    if (mark) mark();
    // The count goes up before the test: the eighth refusal may still be answered with a login,
    // the ninth ends the download without asking.
    if (++loginRounds > kMaxLoginRounds ||
        !auth->RetryAfterAuthorizationFailure(stream.get(), request, proxy)) {
      CAuthentication::CancelLoad(stream);
      return -1;
    }
    CAuthentication::CancelLoad(stream);
    stream = auth->LoadRequest(request);
    return OpenStream(stream, connectMs, totalMs, mayGo) ? 0 : -1;
  }
  // Any status but 200 fails, other 2xx codes included. A reply without a header is let through.
  const auto& header = stream->ResponseHeader();
  if (header && header->status != 200) {
    stream->Close();
    return -1;
  }
  return 1;
}

}  // namespace

// Only spaces and tabs at the ends are trimmed; inside, spaces alone are replaced, and an existing
// "%20" stays as it is. " a b " gives "a%20b", and a blank text gives an empty one.
std::string ToInternetUrl(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = text.find_last_not_of(" \t");
  std::string out;
  for (char c : text.substr(b, e - b + 1)) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

bool DownloadToFile(CAuthentication* auth, const std::string& urlText, const std::string& path,
                    bool* cancel, long connectMs, long totalMs, long long maxBytes,
                    const HttpStream::HopCheck& mayGo) {
  // Created before the URL is looked at, so even a bad URL or a missing auth removes an earlier
  // file at path.
  PartFile file(path);
  std::optional<Url> url = MakeUrl(urlText);
  if (!url || !auth) return false;
  bool applied = false;
  std::unique_ptr<lt::net::HttpRequest> request = auth->LoadURL(*url, applied);
  if (!request) return false;
  std::unique_ptr<HttpStream> stream = auth->LoadRequest(*request);
  if (!OpenStream(stream, connectMs, totalMs, mayGo)) return false;

  char buffer[4096];
  long long total = 0;
  long count = 0;
  bool more = true;
  int chunks = 0, loginRounds = 0;
  while (more && count != -1) {
    count = stream->Read(buffer, sizeof buffer);
    if (count == -1) return false;
    if (count > 0)
      total += count;
    else
      more = false;
    // True only for the first read of a reply: 4096 equals 4096, but after the next block it is
    // 8192 against 4096. An empty body passes too, with 0 and 0, so its status is checked as well.
    if (total == count) {
      int next = CheckReply(auth, stream, *request, loginRounds, {}, connectMs, totalMs, mayGo);
      if (next < 0) return false;
      if (next == 0) {
        // The refused reply's bytes have not been written yet and are dropped. Zeroing total makes
        // the next read count as a first one, and more must be set again because an empty refusal
        // has cleared it.
        total = count = 0;
        more = true;
        continue;
      }
    }
    // Tested before the write, so no block that crosses the limit reaches the file; a body of
    // exactly maxBytes is accepted.
    if (maxBytes > 0 && total > maxBytes) return false;
    if (count > 0) file.Write(buffer, static_cast<std::size_t>(count));
    ++chunks;
    if (cancel) {
      if (*cancel) return false;
      if (chunks > 1) {
        lt::fiber::YieldNow();
        chunks = 0;
      }
    }
  }
  stream->Close();
  return file.Commit();
}

namespace {

bool Transfer(CAuthentication* auth, const std::string& urlText, std::string& out, bool& cancel,
              const std::function<void()>& markNeedsLogin, long long maxBytes, long totalMs,
              const unsigned char* stop = nullptr) {
  out.clear();
  std::optional<Url> url = MakeUrl(urlText);
  if (!url || !auth) return false;
  bool applied = false;
  std::unique_ptr<lt::net::HttpRequest> request = auth->LoadURL(*url, applied);
  if (!request) return false;
  if (applied && markNeedsLogin) markNeedsLogin();
  std::unique_ptr<HttpStream> stream = auth->LoadRequest(*request);
  // A stop ends also a wait for the server.
  if (stream && stop) stream->SetStopFlag(stop);
  if (!OpenStream(stream, 0, totalMs)) return false;

  char buffer[2048];
  long long total = 0;
  long count = 0;
  bool more = true;
  int loginRounds = 0;
  while (more && count != -1 && !cancel) {
    count = stream->Read(buffer, sizeof buffer);
    // After a read error or a cancel, out still holds what had arrived; only the return value
    // tells that it is incomplete.
    if (count == -1) break;
    total += count;
    if (count <= 0) more = false;
    if (total == count) {
      int next = CheckReply(auth, stream, *request, loginRounds, markNeedsLogin, 0, totalMs);
      if (next < 0) return false;
      if (next == 0) {
        total = count = 0;
        more = true;
        continue;
      }
    }
    // A body longer than the caller takes is not held: it fails at once.
    if (maxBytes > 0 && total > maxBytes) {
      out.clear();
      stream->Close();
      return false;
    }
    if (count > 0) out.append(buffer, static_cast<std::size_t>(count));
  }
  stream->Close();
  return count != -1 && !cancel;
}

// A transfer on a cooperative thread of its own.
class TransferThread : public LThread {
 public:
  explicit TransferThread(std::function<void()> work) : LThread(false), m_work(std::move(work)) {}
  std::atomic<bool> done{false};

 protected:
  void* Run() override {
    // An exception must not leave the thread's function. It is logged, and the caller's result
    // stays false because the work never got to set it.
    try {
      m_work();
    } catch (const std::exception& e) {
      g_warning("download failed: %s", e.what());
    }
    // Set after failures too, as the waiting loop ends only on this flag. The wakeup then cuts
    // short a turn of the main loop that is still waiting.
    done = true;
    g_main_context_wakeup(nullptr);
    return nullptr;
  }

 private:
  std::function<void()> m_work;
};

}  // namespace

bool DownloadToMemory(CAuthentication* auth, const std::string& urlText, std::string& out,
                      bool& cancel, const std::function<void()>& markNeedsLogin, long long maxBytes,
                      long totalMs) {
  LThread* self = LThread::GetCurrentThread();
  // Off the main thread, or with no main loop dispatch in progress, the transfer runs right here
  // in the caller.
  if (!self || !self->IsMainThread() || g_main_depth() == 0)
    return Transfer(auth, urlText, out, cancel, markNeedsLogin, maxBytes, totalMs);
  bool ok = false;
  // The worker watches these two flags, not the caller's cancel: stopped ends its read loop, and
  // stop reaches into the stream's wait.
  bool stopped = false;
  unsigned char stop = 0;
  // The work refers to this function's locals, so the function must not return before the thread
  // has finished; the wait on IsDone below sees to that.
  TransferThread thread([&] {
    ok = Transfer(auth, urlText, out, stopped, markNeedsLogin, maxBytes, totalMs, &stop);
  });
  {
    // Shared by the modal loop, the held window closes and the caller's cancel. It only raises the
    // flags; the loop below still runs until the worker reports that it is done.
    auto end = [&] {
      stopped = true;
      stop = 1;
    };
    lt::event::ModalLoop modal(end);
    HeldWindowCloses closes(end);
    thread.Resume();
    while (!thread.done) {
      if (cancel) end();
      // When some thread is ready the turn does not wait, so that the transfer is not held up;
      // otherwise it may wait for events.
      lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 50);
      if (LThread::AnyThreadReady()) LThread::Yield();
    }
  }
  while (!thread.IsDone()) LThread::Yield();
  // A stop wins even if the transfer completed at the same moment: the text is dropped and the
  // result is false.
  if (stopped) out.clear();
  return ok && !stopped;
}

void SetPostTimeouts(long connectMs, long totalMs) {
  g_PostConnectMs = connectMs;
  g_PostTotalMs = totalMs;
}

bool PostLines(const std::string& urlText, const std::vector<std::string>& lines, std::string* out,
               const unsigned char* stop) {
  std::string own;
  // The reply is collected even when the caller wants none, so the size limit works the same way
  // in both cases.
  std::string& body = out ? *out : own;
  body.clear();
  std::optional<Url> url = MakeUrl(urlText);
  if (!url) return false;
  lt::net::HttpRequest request("POST", *url);
  std::string text;
  for (const std::string& line : lines) {
    // The break goes between lines, not after the last: "a" and "b" give "a", CR LF, "b".
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  request.SetBody(std::move(text));
  request.SetUsesProxy(false);
  HttpStream stream(request, lt::net::ProxySettings{});
  stream.SetFollowRedirects(true);
  stream.SetTimeouts(g_PostConnectMs, g_PostTotalMs);
  stream.SetStopFlag(stop);
  if (!stream.Open()) return false;

  char buffer[1024];
  long long total = 0;
  long count = 0;
  bool more = true;
  while (more && count != -1) {
    // Other threads run before each read, and the stop flag is looked at right afterwards, so a
    // stop they set takes effect before more is read.
    lt::fiber::YieldNow();
    // A POST stopped by its caller did not complete: it reports failure.
    if (stop && *stop) {
      stream.Close();
      return false;
    }
    HttpStream::Status status = stream.GetStatus();
    if (status == HttpStream::Status::Error) {
      stream.Close();
      return false;
    }
    count = stream.Read(buffer, sizeof buffer);
    if (count == -1) break;
    total += count;
    if (count <= 0) more = false;
    if (total == count) {
      const auto& header = stream.ResponseHeader();
      if (header && header->status != 200) {
        stream.Close();
        return false;
      }
    }
    if (count > 0) {
      // A reply longer than any the server sends is not held in memory: it fails.
      if (body.size() + static_cast<std::size_t>(count) > kMaxPostReplyBytes) {
        body.clear();
        stream.Close();
        return false;
      }
      body.append(buffer, static_cast<std::size_t>(count));
    }
  }
  stream.Close();
  return count != -1;
}

}  // namespace lt::http
