/*
 * Implements the lock as one atomic word holding the owner's thread id, 0 when free, beside a
 * shared list of waiting threads. lock enters the caller in that list only while it has to wait,
 * and AwaitedOwner searches it to tell who holds the lock a given thread waits for. The depth
 * needs no atomic, as only the owner touches it.
 */
#include "viewer/core/XMutex.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/FiberHooks.h"
#include "viewer/core/LockWaits.h"

namespace {

// The threads waiting for a lock, and the lock each waits for; only
// contended locks are listed.
struct Waiters {
  std::mutex guard;
  std::vector<std::pair<std::uintptr_t, const std::atomic<std::uintptr_t>*>> list;
};

Waiters& Waiting() {
  // Never deleted, so the list stays usable while static objects are destroyed at exit.
  static auto* waiting = new Waiters;
  return *waiting;
}

// Lists a thread as waiting for as long as it lives (a thread unwound while
// it waits is taken off too).
class WaitEntry {
 public:
  WaitEntry(std::uintptr_t thread, const std::atomic<std::uintptr_t>* owner)
      : m_Entry(thread, owner) {
    std::lock_guard<std::mutex> hold(Waiting().guard);
    Waiting().list.push_back(m_Entry);
  }
  ~WaitEntry() {
    std::lock_guard<std::mutex> hold(Waiting().guard);
    auto& list = Waiting().list;
    list.erase(std::find(list.begin(), list.end(), m_Entry));
  }
  WaitEntry(const WaitEntry&) = delete;
  WaitEntry& operator=(const WaitEntry&) = delete;

 private:
  std::pair<std::uintptr_t, const std::atomic<std::uintptr_t>*> m_Entry;
};

}  // namespace

void XMutex::lock() {
  const std::uintptr_t me = lt::fiber::CurrentId();
  if (m_owner.load(std::memory_order_acquire) == me) {
    ++m_depth;
    return;
  }
  std::uintptr_t expected = 0;
  if (!m_owner.compare_exchange_strong(expected, me, std::memory_order_acquire)) {
    WaitEntry waiting(me, &m_owner);
    do {
      // A failed exchange stores the owner it found in expected; without this reset the next try
      // would match that owner and take over a lock still held.
      expected = 0;
      lt::fiber::YieldNow();
    } while (!m_owner.compare_exchange_weak(expected, me, std::memory_order_acquire));
  }
  m_depth = 1;
}

void XMutex::unlock() {
  if (m_owner.load(std::memory_order_relaxed) != lt::fiber::CurrentId() || m_depth <= 0) return;
  // After two locks the first unlock only lowers the depth to 1; the second frees the word.
  if (--m_depth == 0) m_owner.store(0, std::memory_order_release);
}

bool XMutex::locked() {
  std::uintptr_t owner = m_owner.load(std::memory_order_acquire);
  return owner != 0 && owner != lt::fiber::CurrentId();
}

std::uintptr_t lt::fiber::AwaitedOwner(std::uintptr_t waiter) {
  std::lock_guard<std::mutex> hold(Waiting().guard);
  for (const auto& [thread, owner] : Waiting().list)
    if (thread == waiter) return owner->load(std::memory_order_acquire);
  return 0;
}
