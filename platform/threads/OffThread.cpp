#include "platform/threads/OffThread.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"

namespace lt::threads {

namespace {

struct Job {
  std::function<void()> work;
  // Called on the main loop after the work; may be empty.
  std::function<void()> done;
  std::atomic<bool> finished{false};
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

gboolean RunDone(gpointer data) {
  std::unique_ptr<std::shared_ptr<Job>> job(static_cast<std::shared_ptr<Job>*>(data));
  if ((*job)->done) (*job)->done();
  return G_SOURCE_REMOVE;
}

void Work(std::shared_ptr<Job> job) {
  while (job) {
    try {
      job->work();
    } catch (...) {
    }
    job->work = nullptr;
    job->finished.store(true);
    --g_pending;
    if (job->done) g_idle_add(&RunDone, new std::shared_ptr<Job>(job));
    std::lock_guard<std::mutex> hold(Lock());
    job.reset();
    if (Waiting().empty()) {
      --g_running;
    } else {
      job = std::move(Waiting().front());
      Waiting().pop_front();
    }
  }
}

void Queue(const std::shared_ptr<Job>& job) {
  ++g_pending;
  std::lock_guard<std::mutex> hold(Lock());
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
    job->work();
    job->finished.store(true);
    --g_pending;
    if (job->done) g_idle_add(&RunDone, new std::shared_ptr<Job>(job));
  }
}

}  // namespace

bool RunOffMainThread(std::function<void()> work, long timeoutMs, const bool* cancel) {
  // Inside a critical section no other thread may run, so the caller may
  // not sleep either: the work runs in place, as on the main thread.
  if (LThread::InMainThread() || StCritical::InCritical()) {
    work();
    return true;
  }
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  Queue(job);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  LThread* self = LThread::GetCurrentThread();
  // The worker cannot wake a cooperative thread (they belong to the main
  // thread): the caller looks every few milliseconds, sleeping between.
  while (!job->finished.load()) {
    if (std::chrono::steady_clock::now() >= deadline || (cancel && *cancel)) return false;
    self->Sleep(4);
  }
  return true;
}

void StartOffMainThread(std::function<void()> work, std::function<void()> done) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->done = std::move(done);
  Queue(job);
}

int PendingWork() { return g_pending.load(); }

}  // namespace lt::threads
