#include "platform/threads/OffThread.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TsanHandOver.h"

namespace lt::threads {

namespace {

struct Job {
  std::function<void()> work;
  // Called on the main loop after the work; may be empty.
  std::function<void()> done;
  CancelToken token;
  std::atomic<bool> finished{false};
  // Dropped unrun, cancelled while it waited.
  std::atomic<bool> dropped{false};
};

// Never destroyed: a worker may still take waiting work while the program
// ends and its statics go.
std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::deque<std::shared_ptr<Job>>& Waiting() {
  static auto* waiting = new std::deque<std::shared_ptr<Job>>;
  return *waiting;
}
int g_running = 0;
std::atomic<int> g_pending{0};
std::atomic<int> g_dropped{0};

gboolean RunDone(gpointer data) {
  LT_TSAN_ACQUIRE(data);
  std::unique_ptr<std::shared_ptr<Job>> job(static_cast<std::shared_ptr<Job>*>(data));
  if ((*job)->done) (*job)->done();
  return G_SOURCE_REMOVE;
}

// A job run or dropped: what its work holds goes now, done follows on the
// main loop.
void Finish(std::shared_ptr<Job> job, bool dropped = false) {
  if (dropped) {
    ++g_dropped;
    job->dropped.store(true);
  }
  job->work = nullptr;
  job->finished.store(true);
  --g_pending;
  if (job->done) {
    auto* box = new std::shared_ptr<Job>(std::move(job));
    LT_TSAN_RELEASE(box);
    g_idle_add(&RunDone, box);
  }
}

// The next waiting job still wanted, for a worker that has ended one; the
// cancelled ones before it are dropped. Null, and one worker fewer, when
// none is left.
std::shared_ptr<Job> Next() {
  std::vector<std::shared_ptr<Job>> dropped;
  std::shared_ptr<Job> next;
  {
    std::lock_guard<std::mutex> hold(Lock());
    while (!next && !Waiting().empty()) {
      std::shared_ptr<Job> job = std::move(Waiting().front());
      Waiting().pop_front();
      if (job->token.IsCancelled())
        dropped.push_back(std::move(job));
      else
        next = std::move(job);
    }
    if (!next) --g_running;
  }
  for (std::shared_ptr<Job>& job : dropped) Finish(std::move(job), true);
  return next;
}

void Work(std::shared_ptr<Job> job) {
  while (job) {
    try {
      job->work();
    } catch (...) {
    }
    Finish(std::move(job));
    job = Next();
  }
}

void Queue(const std::shared_ptr<Job>& job) {
  ++g_pending;
  if (job->token.IsCancelled()) {
    Finish(job, true);
    return;
  }
  std::unique_lock<std::mutex> hold(Lock());
  if (g_running >= kMaxWorkers) {
    Waiting().push_back(job);
    return;
  }
  ++g_running;
  try {
    std::thread(Work, job).detach();
  } catch (...) {
    // No thread to be had: the work runs on the next worker that ends, or
    // here when none runs.
    --g_running;
    if (g_running > 0) {
      Waiting().push_back(job);
      return;
    }
    hold.unlock();
    try {
      job->work();
    } catch (...) {
    }
    Finish(job);
  }
}

}  // namespace

bool RunOffMainThread(std::function<void()> work, long timeoutMs, const bool* cancel,
                      CancelToken token) {
  // Inside a critical section no other thread may run, so the caller may
  // not sleep either: the work runs in place, as on the main thread.
  if (LThread::InMainThread() || StCritical::InCritical()) {
    work();
    return true;
  }
  // A caller stopped already hands nothing off.
  if (cancel && *cancel) {
    token.Cancel();
    return false;
  }
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->token = token;
  Queue(job);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  LThread* self = LThread::GetCurrentThread();
  // The worker cannot wake a cooperative thread (they belong to the main
  // thread): the caller looks every few milliseconds, sleeping between.
  while (!job->finished.load()) {
    if (std::chrono::steady_clock::now() >= deadline || (cancel && *cancel)) {
      // Nobody takes the result now: waiting, the work is dropped; running,
      // it may stop early.
      token.Cancel();
      return false;
    }
    self->Sleep(4);
  }
  return !job->dropped.load();
}

void StartOffMainThread(std::function<void()> work, std::function<void()> done, CancelToken token) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->done = std::move(done);
  job->token = std::move(token);
  Queue(job);
}

int PendingWork() { return g_pending.load(); }

int DroppedWork() { return g_dropped.load(); }

}  // namespace lt::threads
