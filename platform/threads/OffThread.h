// Work that touches neither GTK nor the cooperative threads (decoding a
// picture, say), run on an OS thread of its own so that the main loop keeps
// answering. At most kMaxWorkers run at once; later work waits its turn.
// Work that is no longer wanted is cancelled through its token: waiting, it
// is dropped unrun; running, it stops where it looks at the token. Work that
// was given up must own what it uses.
#pragma once
#include <atomic>
#include <functional>
#include <memory>

namespace lt::threads {

constexpr int kMaxWorkers = 2;

// Says that a piece of work is no longer wanted. Copies share one flag;
// any thread may cancel it or look at it.
class CancelToken {
 public:
  CancelToken() : m_Flag(std::make_shared<std::atomic<bool>>(false)) {}
  void Cancel() const { m_Flag->store(true); }
  bool IsCancelled() const { return m_Flag->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> m_Flag;
};

// On a cooperative thread other than the main one: runs work on an OS
// thread while the caller sleeps (the others and the main loop go on), and
// returns once it has ended. On the main thread, or inside a critical
// section (where no other thread may run): runs work in place. False
// when timeoutMs passed first (or *cancel was set): token is then cancelled
// and the work goes on alone only until it looks at the token.
bool RunOffMainThread(std::function<void()> work, long timeoutMs, const bool* cancel = nullptr,
                      CancelToken token = CancelToken());

// Starts work on an OS thread and calls done on the main loop once it has
// ended, or once it was dropped unrun because token was cancelled while it
// waited its turn; returns at once.
void StartOffMainThread(std::function<void()> work, std::function<void()> done,
                        CancelToken token = CancelToken());

// Workers running or waiting now (for tests).
int PendingWork();
// Work dropped unrun so far because it was cancelled while it waited (for
// tests).
int DroppedWork();

}  // namespace lt::threads
