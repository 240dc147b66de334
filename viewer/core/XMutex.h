// XMutex: a recursive lock owned by a cooperative thread. A thread that finds
// it taken by another yields until it is free; the owner may lock it again
// and must unlock as often. Hold it only over data operations, never across
// a yield.
#pragma once
#include <atomic>
#include <cstdint>

class XMutex {
 public:
  XMutex() = default;
  XMutex(const XMutex&) = delete;
  XMutex& operator=(const XMutex&) = delete;
  virtual ~XMutex() = default;

  // Returns when the calling thread holds the lock.
  virtual void lock();
  // Releases one level; a thread that does not hold the lock changes nothing.
  virtual void unlock();
  // True when another thread holds the lock; the holder itself gets false.
  virtual bool locked();

 private:
  std::atomic<std::uintptr_t> m_owner{0};
  int m_depth = 0;
};
