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
#include <cstring>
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

// A file as its verdicts know it: path, size, modification time (ns).
using FileKey = std::tuple<std::string, long long, long long>;

// One verdict. result: -1 until it is known, then 1 (usable) or 0.
struct Job {
  std::atomic<int> result{-1};
  std::mutex lock;  // guards done, and result's change from -1
  std::vector<std::function<void()>> done;
};

// The verdicts on one version of a file: whether it opens, settled by the
// first check that runs on it whatever its page, and each page's own (read
// and drawn). A file that does not open fails every page without another
// check.
struct FileVerdicts {
  std::shared_ptr<Job> opens = std::make_shared<Job>();
  bool settling = false;  // a check under way settles opens; under g_lock
  std::map<int, std::shared_ptr<Job>> pages;
};

std::mutex g_lock;
std::map<FileKey, std::shared_ptr<FileVerdicts>>& Files() {
  static auto* files = new std::map<FileKey, std::shared_ptr<FileVerdicts>>;
  return *files;
}
std::atomic<int> g_spawns{0};
std::atomic<long long> g_limitMs{0};

milliseconds TimeLimit() {
  const long long ms = g_limitMs.load();
  return ms > 0 ? milliseconds(ms) : kCheckTimeLimit;
}

bool KeyOf(const std::string& path, FileKey& key) {
  GStatBuf facts;
  if (path.empty() || g_stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
  key = FileKey(path, facts.st_size,
                static_cast<long long>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec);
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

// What one run of the helper found: whether the file opened, and whether
// all it was asked to do passed.
struct Outcome {
  bool opened = false;
  bool usable = false;
};

// Runs the helper on path (reading and drawing page when it is 1 or more)
// and waits for it, killing it at the time limit. Any OS thread may call
// it; it never touches the GUI.
Outcome RunChecker(const std::string& path, int page) {
  const std::string checker = CheckerPath();
  if (checker.empty() || access(checker.c_str(), X_OK) != 0) {
    g_warning("the PDF file %s is not opened: no checking program at '%s'", path.c_str(),
              checker.c_str());
    return {};
  }
  const std::string pageText = std::to_string(page);
  std::vector<gchar*> argv{const_cast<gchar*>(checker.c_str()), const_cast<gchar*>(path.c_str())};
  if (page > 0) argv.push_back(const_cast<gchar*>(pageText.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  int output = -1, errors = -1;
  GError* error = nullptr;
  // An argument vector, no search of PATH, no shell; the helper inherits no
  // descriptor but the three standard ones.
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL),
          &DieWithParent, GINT_TO_POINTER(int(getpid())), &pid, nullptr, &output, &errors,
          &error)) {
    g_warning("the PDF file %s is not opened: %s", path.c_str(), error->message);
    g_error_free(error);
    return {};
  }
  ++g_spawns;
  ErrorLog log(path);
  Outcome outcome;
  // The helper says "opened" once the file is open; what it writes besides
  // is read and dropped, so that it never blocks on a full pipe.
  auto readOutput = [&]() {
    char buffer[256];
    const ssize_t n = read(output, buffer, sizeof buffer);
    if (n > 0 && memchr(buffer, 'o', std::size_t(n))) outcome.opened = true;
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
  };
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
    pollfd p[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    if (output < 0 && errors < 0) {
      g_usleep(gulong(slice) * 1000);
      continue;
    }
    if (poll(p, 2, slice) <= 0) continue;
    if (output >= 0 && p[0].revents && !readOutput()) {
      close(output);
      output = -1;
    }
    if (errors >= 0 && p[1].revents && !ReadErrors(errors, log)) {
      close(errors);
      errors = -1;
    }
  }
  // The helper has ended: what is left in the pipes is read to their end.
  const auto drainEnd = Clock::now() + milliseconds(200);
  while ((output >= 0 || errors >= 0) && Clock::now() < drainEnd) {
    pollfd p[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    if (poll(p, 2, 20) <= 0) break;
    if (output >= 0 && p[0].revents && !readOutput()) {
      close(output);
      output = -1;
    }
    if (errors >= 0 && p[1].revents && !ReadErrors(errors, log)) {
      close(errors);
      errors = -1;
    }
  }
  if (output >= 0) close(output);
  if (errors >= 0) close(errors);
  g_spawn_close_pid(pid);
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.opened = outcome.usable = true;
    return outcome;
  }
  // Once the file opened, only the page is at fault.
  const std::string what = outcome.opened ? "page " + std::to_string(page) + " of" : "file";
  if (late)
    g_warning("the PDF %s %s is not used: its check took longer than %lld ms", what.c_str(),
              path.c_str(), static_cast<long long>(TimeLimit().count()));
  else if (ended && WIFSIGNALED(status))
    g_warning("the PDF %s %s is not used: its check ended with signal %d", what.c_str(),
              path.c_str(), WTERMSIG(status));
  else if (ended)
    g_warning("the PDF %s %s is not used: its check failed (status %d)", what.c_str(), path.c_str(),
              WEXITSTATUS(status));
  else
    g_warning("the PDF %s %s is not used: its check was lost", what.c_str(), path.c_str());
  return outcome;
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
    if (job->result.load() >= 0) return;
    job->result = usable ? 1 : 0;
    done.swap(job->done);
  }
  if (!done.empty()) g_idle_add(&RunDone, new std::vector<std::function<void()>>(std::move(done)));
}

// Waits, blocking the calling OS thread, until the job has a verdict or the
// deadline passes; true when it is usable.
bool Await(const Job& job, Clock::time_point deadline) {
  while (job.result.load() < 0) {
    if (Clock::now() >= deadline) return false;
    g_usleep(2000);
  }
  return job.result.load() == 1;
}

// The deadline of a wait for a check that has started: it ends by the time
// limit; the margin covers a loaded machine.
Clock::time_point WaitDeadline() { return Clock::now() + TimeLimit() + milliseconds(10000); }

// What a caller asked for, and what it has to do about it.
struct Request {
  std::shared_ptr<FileVerdicts> file;
  std::shared_ptr<Job> job;  // the verdict asked for
  bool start = false;        // no check gives it yet: the caller runs one
  bool settle = false;       // that check also settles whether the file opens
};

// The verdict of page (0: the file opens) of the file at key, with what the
// caller has to start. Takes g_lock.
Request Ask(const FileKey& key, int page) {
  std::lock_guard<std::mutex> hold(g_lock);
  Request r;
  std::shared_ptr<FileVerdicts>& file = Files()[key];
  if (!file) file = std::make_shared<FileVerdicts>();
  r.file = file;
  if (page < 1 || file->opens->result.load() == 0) {
    r.job = file->opens;
  } else {
    std::shared_ptr<Job>& slot = file->pages[page];
    r.start = !slot;
    if (!slot) slot = std::make_shared<Job>();
    r.job = slot;
  }
  if (r.job == file->opens) r.start = file->opens->result.load() < 0 && !file->settling;
  r.settle = r.start && file->opens->result.load() < 0 && !file->settling;
  if (r.settle) file->settling = true;
  return r;
}

// Runs the check a request needs, on the calling OS thread: one helper run
// that settles whether the file opens and checks the page; else, once
// another check found that the file opens, one for the page alone.
void Run(const Request& r, const std::string& path, int page) {
  if (r.settle) {
    const Outcome outcome = RunChecker(path, page);
    Finish(r.file->opens, outcome.opened);
    Finish(r.job, page < 1 ? outcome.opened : outcome.usable);
    return;
  }
  if (!Await(*r.file->opens, WaitDeadline())) {
    Finish(r.job, false);
    return;
  }
  Finish(r.job, RunChecker(path, page).usable);
}

void RunInBackground(const Request& r, const std::string& path, int page) {
  std::thread([r, path, page] { Run(r, path, page); }).detach();
}

}  // namespace

bool IsUsable(const std::string& path, int page) {
  FileKey key;
  if (page < 0 || !KeyOf(path, key)) return false;
  const Request r = Ask(key, page);
  const bool onFiber = !LThread::InMainThread();
  if (r.start) {
    // A cooperative thread lets the others run while an OS thread waits for
    // the helper; the main thread waits for it itself.
    if (onFiber)
      RunInBackground(r, path, page);
    else
      Run(r, path, page);
  }
  const auto deadline = WaitDeadline();
  while (r.job->result.load() < 0) {
    if (Clock::now() >= deadline) {
      g_warning("the PDF file %s is not opened: its check never ended", path.c_str());
      return false;
    }
    if (onFiber)
      LThread::GetCurrentThread()->Sleep(10);
    else
      g_usleep(2000);
  }
  return r.job->result.load() == 1;
}

Verdict VerdictNow(const std::string& path, std::function<void()> done, int page) {
  FileKey key;
  if (page < 0 || !KeyOf(path, key)) return Verdict::Unusable;
  const Request r = Ask(key, page);
  {
    std::lock_guard<std::mutex> hold(r.job->lock);
    if (const int result = r.job->result.load(); result >= 0)
      return result == 1 ? Verdict::Usable : Verdict::Unusable;
    if (done) r.job->done.push_back(std::move(done));
  }
  if (r.start) RunInBackground(r, path, page);
  return Verdict::Pending;
}

int CheckSpawnCount() { return g_spawns.load(); }

void ForgetCheckVerdicts() {
  std::lock_guard<std::mutex> hold(g_lock);
  Files().clear();
}

void SetCheckTimeLimit(std::chrono::milliseconds limit) { g_limitMs = limit.count(); }

}  // namespace lt::pdf
