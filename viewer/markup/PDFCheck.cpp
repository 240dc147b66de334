#include "viewer/markup/PDFCheck.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/threads/Thread.h"

namespace lt::pdf {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file as its verdict knows it, and the page drawn (0: none).
using Key = std::tuple<std::string, long long, long long, int>;  // path, size, mtime (ns), page

// One file's check. result: -1 while the helper runs, then 1 (usable) or 0.
struct Job {
  std::atomic<int> result{-1};
  std::mutex lock;  // guards done, and result's change from -1
  std::vector<std::function<void()>> done;
};

std::mutex g_lock;
std::map<Key, std::shared_ptr<Job>>& Jobs() {
  static auto* jobs = new std::map<Key, std::shared_ptr<Job>>;
  return *jobs;
}
std::atomic<int> g_spawns{0};
std::atomic<long long> g_limitMs{0};

milliseconds TimeLimit() {
  const long long ms = g_limitMs.load();
  return ms > 0 ? milliseconds(ms) : kCheckTimeLimit;
}

bool KeyOf(const std::string& path, int page, Key& key) {
  GStatBuf facts;
  if (path.empty() || page < 0 || g_stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
    return false;
  key =
      Key(path, facts.st_size,
          static_cast<long long>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec, page);
  return true;
}

std::string CheckerPath() {
  if (const char* named = g_getenv(kCheckerVariable); named && *named) return named;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  if (!self) return {};
  gchar* folder = g_path_get_dirname(self);
  gchar* path = g_build_filename(folder, kCheckerName, nullptr);
  std::string result = path;
  g_free(path);
  g_free(folder);
  g_free(self);
  return result;
}

// The helper dies with the thread that started it, should this process end
// while it runs. Only async-signal-safe calls: it runs between fork and exec.
void DieWithParent(gpointer parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != pid_t(GPOINTER_TO_INT(parent)))
    _exit(127);
}

// The helper's error output goes to the log, line by line, up to a bound;
// the rest is read and dropped so that the helper never blocks on it.
class ErrorLog {
 public:
  explicit ErrorLog(const std::string& path) : m_Path(path) {}
  ~ErrorLog() {
    Flush();
    if (m_Dropped) g_debug("PDF check of %s: %d more lines", m_Path.c_str(), m_Dropped);
  }
  void Add(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\n') {
        Flush();
      } else if (m_Line.size() < kLineBytes) {
        m_Line += bytes[i];
      }
    }
  }

 private:
  static constexpr std::size_t kLineBytes = 300;
  static constexpr int kLines = 40;
  void Flush() {
    if (m_Line.empty()) return;
    if (m_Lines < kLines) {
      g_debug("PDF check of %s: %s", m_Path.c_str(), m_Line.c_str());
      ++m_Lines;
    } else {
      ++m_Dropped;
    }
    m_Line.clear();
  }
  std::string m_Path, m_Line;
  int m_Lines = 0, m_Dropped = 0;
};

// Reads what the pipe has now; false at its end or on an error.
bool ReadErrors(int fd, ErrorLog& log) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) log.Add(buffer, std::size_t(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Runs the helper on path (drawing page when it is 1 or more; nothing else
// with pageOnly) and waits for it, killing it at the time limit. Any OS
// thread may call it; it never touches the GUI.
bool RunChecker(const std::string& path, int page, bool pageOnly) {
  const std::string checker = CheckerPath();
  if (checker.empty() || access(checker.c_str(), X_OK) != 0) {
    g_warning("the PDF file %s is not opened: no checking program at '%s'", path.c_str(),
              checker.c_str());
    return false;
  }
  const std::string pageText = std::to_string(page);
  std::vector<gchar*> argv{const_cast<gchar*>(checker.c_str())};
  if (pageOnly) argv.push_back(const_cast<gchar*>("--page-only"));
  argv.push_back(const_cast<gchar*>(path.c_str()));
  if (page > 0) argv.push_back(const_cast<gchar*>(pageText.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  int errors = -1;
  GError* error = nullptr;
  // An argument vector, no search of PATH, no shell; the helper inherits no
  // descriptor but the three standard ones.
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDIN_FROM_DEV_NULL),
          &DieWithParent, GINT_TO_POINTER(int(getpid())), &pid, nullptr, nullptr, &errors,
          &error)) {
    g_warning("the PDF file %s is not opened: %s", path.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  ++g_spawns;
  ErrorLog log(path);
  const auto deadline = Clock::now() + TimeLimit();
  int status = 0;
  bool ended = false, late = false;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      ended = true;
      break;
    }
    if (got < 0 && errno != EINTR) break;  // not ours to wait for: no verdict
    const auto now = Clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      late = true;
      break;
    }
    const int slice = int(std::min<long long>(
        20, std::chrono::duration_cast<milliseconds>(deadline - now).count() + 1));
    if (errors >= 0) {
      pollfd p{errors, POLLIN, 0};
      if (poll(&p, 1, slice) > 0 && !ReadErrors(errors, log)) {
        close(errors);
        errors = -1;
      }
    } else {
      g_usleep(gulong(slice) * 1000);
    }
  }
  // The helper has ended: what is left in the pipe is read to its end.
  if (errors >= 0) {
    const auto drainEnd = Clock::now() + milliseconds(200);
    while (Clock::now() < drainEnd) {
      pollfd p{errors, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !ReadErrors(errors, log)) break;
    }
    close(errors);
  }
  g_spawn_close_pid(pid);
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (late)
    g_warning("the PDF file %s is not opened: its check took longer than %lld ms", path.c_str(),
              static_cast<long long>(TimeLimit().count()));
  else if (ended && WIFSIGNALED(status))
    g_warning("the PDF file %s is not opened: its check ended with signal %d", path.c_str(),
              WTERMSIG(status));
  else if (ended)
    g_warning("the PDF file %s is not opened: its check failed (status %d)", path.c_str(),
              WEXITSTATUS(status));
  else
    g_warning("the PDF file %s is not opened: its check was lost", path.c_str());
  return false;
}

gboolean RunDone(gpointer data) {
  std::unique_ptr<std::vector<std::function<void()>>> done(
      static_cast<std::vector<std::function<void()>>*>(data));
  for (auto& call : *done) call();
  return G_SOURCE_REMOVE;
}

void Finish(const std::shared_ptr<Job>& job, bool usable) {
  std::vector<std::function<void()>> done;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    job->result = usable ? 1 : 0;
    done.swap(job->done);
  }
  if (!done.empty()) g_idle_add(&RunDone, new std::vector<std::function<void()>>(std::move(done)));
}

// The file's verdict without a page drawn, when it is known to be usable.
bool KnownUsable(const Key& whole) {
  std::lock_guard<std::mutex> hold(g_lock);
  const auto found = Jobs().find(whole);
  return found != Jobs().end() && found->second->result.load() == 1;
}

// Checks the file of key. Once the file's pages have been read without
// fault, a page is only drawn; a first check that reads and draws also
// settles the file's verdict without a page.
bool Check(const Key& key) {
  const std::string& path = std::get<0>(key);
  const int page = std::get<3>(key);
  if (page < 1) return RunChecker(path, 0, false);
  Key whole = key;
  std::get<3>(whole) = 0;
  const bool pageOnly = KnownUsable(whole);
  const bool usable = RunChecker(path, page, pageOnly);
  if (usable && !pageOnly) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::shared_ptr<Job>& slot = Jobs()[whole];
    if (!slot) {
      slot = std::make_shared<Job>();
      slot->result = 1;
    }
  }
  return usable;
}

void StartInBackground(const std::shared_ptr<Job>& job, const Key& key) {
  std::thread([job, key] { Finish(job, Check(key)); }).detach();
}

// The file's job, made when there is none; started tells whether it was.
std::shared_ptr<Job> JobOf(const Key& key, bool& started) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::shared_ptr<Job>& slot = Jobs()[key];
  started = !slot;
  if (!slot) slot = std::make_shared<Job>();
  return slot;
}

}  // namespace

bool IsUsable(const std::string& path, int page) {
  Key key;
  if (!KeyOf(path, page, key)) return false;
  bool started = false;
  const std::shared_ptr<Job> job = JobOf(key, started);
  const bool onFiber = !LThread::InMainThread();
  if (started) {
    // A cooperative thread lets the others run while an OS thread waits for
    // the helper; the main thread waits for it itself.
    if (onFiber)
      StartInBackground(job, key);
    else
      Finish(job, Check(key));
  }
  // The job ends by the time limit; the margin covers a loaded machine.
  const auto deadline = Clock::now() + TimeLimit() + milliseconds(10000);
  while (job->result.load() < 0) {
    if (Clock::now() >= deadline) {
      g_warning("the PDF file %s is not opened: its check never ended", path.c_str());
      return false;
    }
    if (onFiber)
      LThread::GetCurrentThread()->Sleep(10);
    else
      g_usleep(2000);
  }
  return job->result.load() == 1;
}

Verdict VerdictNow(const std::string& path, std::function<void()> done, int page) {
  Key key;
  if (!KeyOf(path, page, key)) return Verdict::Unusable;
  bool started = false;
  const std::shared_ptr<Job> job = JobOf(key, started);
  {
    std::lock_guard<std::mutex> hold(job->lock);
    if (const int result = job->result.load(); result >= 0)
      return result == 1 ? Verdict::Usable : Verdict::Unusable;
    if (done) job->done.push_back(std::move(done));
  }
  if (started) StartInBackground(job, key);
  return Verdict::Pending;
}

int CheckSpawnCount() { return g_spawns.load(); }

void ForgetCheckVerdicts() {
  std::lock_guard<std::mutex> hold(g_lock);
  Jobs().clear();
}

void SetCheckTimeLimit(std::chrono::milliseconds limit) { g_limitMs = limit.count(); }

}  // namespace lt::pdf
