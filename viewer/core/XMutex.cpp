#include "viewer/core/XMutex.h"

#include "platform/FiberHooks.h"

void XMutex::lock() {
  const std::uintptr_t me = lt::fiber::CurrentId();
  if (m_owner.load(std::memory_order_acquire) == me) {
    ++m_depth;
    return;
  }
  std::uintptr_t expected = 0;
  while (!m_owner.compare_exchange_weak(expected, me, std::memory_order_acquire)) {
    expected = 0;
    lt::fiber::YieldNow();
  }
  m_depth = 1;
}

void XMutex::unlock() {
  if (m_owner.load(std::memory_order_relaxed) != lt::fiber::CurrentId() || m_depth <= 0) return;
  if (--m_depth == 0) m_owner.store(0, std::memory_order_release);
}

bool XMutex::locked() {
  std::uintptr_t owner = m_owner.load(std::memory_order_acquire);
  return owner != 0 && owner != lt::fiber::CurrentId();
}
