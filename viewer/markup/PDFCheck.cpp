#include "viewer/markup/PDFCheck.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
  // A usable page's geometry, as its check read it; set before result.
  std::optional<PageGeometry> geometry;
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
std::atomic<int> g_coldStarts{0};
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

// A started helper waiting for its request ("leafturner-pdfcheck -"): the
// request goes in through a socket, which a helper that is gone turns into
// an error instead of a signal; its output and errors come back on pipes.
struct Helper {
  std::string program;
  GPid pid = 0;
  int request = -1, output = -1, errors = -1;
  bool ready = false;  // it said "ready" (read by the keeper)
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Ends a helper that will not be used: killed, reaped, its ends closed.
void Discard(Helper& helper) {
  if (helper.pid > 0) {
    kill(helper.pid, SIGKILL);
    while (waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(helper.pid);
  }
  helper.pid = 0;
  CloseFd(helper.request);
  CloseFd(helper.output);
  CloseFd(helper.errors);
}

// Starts program in its waiting mode: an argument vector, no search of
// PATH, no shell; it inherits no descriptor but the three standard ones.
// The path to check is never part of its command: it is sent as data.
bool Spawn(const std::string& program, Helper& helper) {
  int request[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0) return false;
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    for (int fd : {request[0], request[1], output[0], output[1], errors[0], errors[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  std::vector<gchar*> argv{const_cast<gchar*>(program.c_str()), const_cast<gchar*>("-"), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  const bool started = g_spawn_async_with_fds(
      nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, &DieWithParent,
      GINT_TO_POINTER(int(getpid())), &pid, request[1], output[1], errors[1], &error);
  close(request[1]);
  close(output[1]);
  close(errors[1]);
  if (!started) {
    g_warning("the PDF checking program %s cannot be started: %s", program.c_str(),
              error ? error->message : "");
    if (error) g_error_free(error);
    close(request[0]);
    close(output[0]);
    close(errors[0]);
    return false;
  }
  helper.program = program;
  helper.pid = pid;
  helper.request = request[0];
  helper.output = output[0];
  helper.errors = errors[0];
  helper.ready = false;
  return true;
}

// One helper is kept started and waiting, so that a check does not wait for
// one to start: a keeper thread starts it once a PDF file is in sight and
// again after each check that used it. The keeper lives as long as the
// process, so the waiting helper dies with it (see DieWithParent); a helper
// also ends by itself when its request socket closes. At most one waits.
struct Keeper {
  std::mutex lock;
  std::condition_variable wake;
  std::optional<Helper> idle;  // ready
  bool wanted = false;
  bool started = false;
};

Keeper& TheKeeper() {
  static auto* keeper = new Keeper;
  return *keeper;
}

// How long the keeper waits for a new helper's "ready"; one that is not
// ready by then is ended.
constexpr milliseconds kReadyWait{10000};

void WaitUntilReady(Helper& helper) {
  const auto deadline = Clock::now() + kReadyWait;
  std::string said;
  while (!helper.ready && Clock::now() < deadline) {
    pollfd p{helper.output, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, int(std::max<long long>(1, left))) <= 0) continue;
    char c = 0;
    const ssize_t n = read(helper.output, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    if (n == 1 && c == '\n') helper.ready = said == "ready";
    if (n == 1 && c == '\n') return;
    if (n == 1 && said.size() < 16) said += c;
  }
}

void KeepOneReady() {
  Keeper& k = TheKeeper();
  std::unique_lock<std::mutex> hold(k.lock);
  for (;;) {
    k.wake.wait(hold, [&] { return k.wanted && !k.idle; });
    k.wanted = false;
    hold.unlock();
    Helper helper;
    const std::string program = CheckerPath();
    const bool started = !program.empty() && Spawn(program, helper);
    if (started) WaitUntilReady(helper);
    // One that is not ready in time, or no longer of the program named, is
    // not kept.
    const bool keep = started && helper.ready && helper.program == CheckerPath();
    hold.lock();
    if (keep && !k.idle)
      k.idle = helper;
    else if (started)
      Discard(helper);
  }
}

// Asks for a waiting helper; the keeper starts one unless one of the
// program now named waits.
void WantIdle() {
  Keeper& k = TheKeeper();
  const std::string program = CheckerPath();
  std::lock_guard<std::mutex> hold(k.lock);
  if (k.idle && k.idle->program != program) {
    Discard(*k.idle);
    k.idle.reset();
  }
  k.wanted = true;
  if (!k.started) {
    k.started = true;
    std::thread(&KeepOneReady).detach();
  }
  k.wake.notify_one();
}

// The waiting helper of program when there is one, else none.
std::optional<Helper> TakeIdle(const std::string& program) {
  Keeper& k = TheKeeper();
  std::optional<Helper> taken;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    taken.swap(k.idle);
  }
  if (!taken) return taken;
  // Another program than the one now named, or one that has ended, is not used.
  const pid_t gone = waitpid(taken->pid, nullptr, WNOHANG);
  if (taken->program != program || gone != 0) {
    if (gone != 0) {
      if (gone == taken->pid) g_spawn_close_pid(taken->pid);
      taken->pid = 0;
    }
    Discard(*taken);
    taken.reset();
  }
  return taken;
}

// Sends a helper its request: the page, then the path and a zero byte.
bool SendRequest(const Helper& helper, const std::string& path, int page) {
  const std::string request = std::to_string(page) + "\n" + path + std::string(1, '\0');
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n =
        send(helper.request, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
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
  std::optional<PageGeometry> geometry;
};

// The largest box side taken from the helper, in points: far beyond any
// page the library draws.
constexpr double kMaxBoxPoints = 1e7;

// Reads the helper's "page MX MY MW MH CX CY CW CH TURN" line.
std::optional<PageGeometry> GeometryOf(const std::string& line) {
  const std::string head = "page ";
  if (line.compare(0, head.size(), head) != 0) return std::nullopt;
  double v[8] = {};
  const char* at = line.c_str() + head.size();
  for (double& value : v) {
    char* end = nullptr;
    value = g_ascii_strtod(at, &end);
    if (end == at || *end != ' ' || !std::isfinite(value) || std::fabs(value) > kMaxBoxPoints)
      return std::nullopt;
    at = end + 1;
  }
  char* end = nullptr;
  const long turn = std::strtol(at, &end, 10);
  if (end == at || *end || (turn != 0 && turn != 90 && turn != 180 && turn != 270))
    return std::nullopt;
  PageGeometry g;
  g.media = CGRect{{v[0], v[1]}, {v[2], v[3]}};
  g.crop = CGRect{{v[4], v[5]}, {v[6], v[7]}};
  g.rotation = int(turn);
  return g;
}

// Has a helper check path (reading and drawing page when it is 1 or more)
// and waits for it, killing it at the time limit: the waiting helper when
// there is one, else one started now. Any OS thread may call it; it never
// touches the GUI.
Outcome RunChecker(const std::string& path, int page) {
  const std::string checker = CheckerPath();
  if (checker.empty() || access(checker.c_str(), X_OK) != 0) {
    g_warning("the PDF file %s is not opened: no checking program at '%s'", path.c_str(),
              checker.c_str());
    return {};
  }
  Helper helper;
  if (std::optional<Helper> idle = TakeIdle(checker)) helper = *idle;
  if (helper.pid > 0 && !SendRequest(helper, path, page)) Discard(helper);
  if (helper.pid <= 0) {
    ++g_coldStarts;
    if (!Spawn(checker, helper)) return {};
    if (!SendRequest(helper, path, page)) {
      Discard(helper);
      g_warning("the PDF file %s is not opened: its checking program took no request",
                path.c_str());
      return {};
    }
  }
  const GPid pid = helper.pid;
  int output = helper.output, errors = helper.errors;
  CloseFd(helper.request);
  ++g_spawns;
  ErrorLog log(path);
  Outcome outcome;
  // The helper says "opened" on a line of its own once the file is open;
  // what it writes besides is read and dropped, so that it never blocks on
  // a full pipe.
  std::string line;
  auto readOutput = [&]() {
    char buffer[256];
    const ssize_t n = read(output, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < 512) line += buffer[i];
        continue;
      }
      if (line == "opened") outcome.opened = true;
      if (!outcome.geometry) outcome.geometry = GeometryOf(line);
      line.clear();
    }
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
  };
  const auto deadline = Clock::now() + TimeLimit();
  // Readable once the helper has ended, so that its end is seen at once.
  int ending = int(syscall(SYS_pidfd_open, pid, 0));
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
    // Without a descriptor for its end, the helper is looked at every few
    // milliseconds once its pipes have closed.
    const long long left = std::chrono::duration_cast<milliseconds>(deadline - now).count() + 1;
    const long long slice = ending >= 0 ? left : output < 0 && errors < 0 ? 2 : 20;
    pollfd p[3] = {{output, POLLIN, 0}, {errors, POLLIN, 0}, {ending, POLLIN, 0}};
    if (poll(p, 3, int(std::min(left, slice))) <= 0) continue;
    if (output >= 0 && p[0].revents && !readOutput()) CloseFd(output);
    if (errors >= 0 && p[1].revents && !ReadErrors(errors, log)) CloseFd(errors);
  }
  CloseFd(ending);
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
  // The next check finds a helper waiting, started once this one no longer
  // needs the processor.
  WantIdle();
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

void Finish(const std::shared_ptr<Job>& job, bool usable,
            const std::optional<PageGeometry>& geometry = std::nullopt) {
  std::vector<std::function<void()>> done;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    if (job->result.load() >= 0) return;
    if (usable) job->geometry = geometry;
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
    Finish(r.job, page < 1 ? outcome.opened : outcome.usable, outcome.geometry);
    return;
  }
  if (!Await(*r.file->opens, WaitDeadline())) {
    Finish(r.job, false);
    return;
  }
  const Outcome outcome = RunChecker(path, page);
  Finish(r.job, outcome.usable, outcome.geometry);
}

void RunInBackground(const Request& r, const std::string& path, int page) {
  std::thread([r, path, page] { Run(r, path, page); }).detach();
}

}  // namespace

bool IsUsable(const std::string& path, int page, const bool* stop) {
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
    if (onFiber && stop && *stop) return false;
    if (onFiber)
      LThread::GetCurrentThread()->Sleep(2);
    else
      g_usleep(2000);
  }
  return r.job->result.load() == 1;
}

bool CheckedPageBoxes(const std::string& path, int page, PageGeometry& geometry) {
  if (page < 1 || !IsUsable(path, page)) return false;
  FileKey key;
  if (!KeyOf(path, key)) return false;
  std::shared_ptr<Job> job;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    const auto file = Files().find(key);
    if (file == Files().end()) return false;
    const auto found = file->second->pages.find(page);
    if (found == file->second->pages.end()) return false;
    job = found->second;
  }
  std::lock_guard<std::mutex> hold(job->lock);
  if (job->result.load() != 1 || !job->geometry) return false;
  geometry = *job->geometry;
  return true;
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

void PrepareChecker() { WantIdle(); }

int CheckSpawnCount() { return g_spawns.load(); }

int ColdStartCount() { return g_coldStarts.load(); }

int IdleCheckerPid() {
  Keeper& k = TheKeeper();
  std::lock_guard<std::mutex> hold(k.lock);
  return k.idle ? int(k.idle->pid) : 0;
}

void ForgetCheckVerdicts() {
  std::lock_guard<std::mutex> hold(g_lock);
  Files().clear();
}

void SetCheckTimeLimit(std::chrono::milliseconds limit) { g_limitMs = limit.count(); }

}  // namespace lt::pdf
