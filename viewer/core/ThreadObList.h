// CThreadObList and CThreadPtrList: object and pointer lists that several
// cooperative threads share. Every access goes between Lock() and Unlock();
// the lock is recursive and never held across a yield.
#pragma once
#include "viewer/core/ObList.h"
#include "viewer/core/XMutex.h"

class CThreadObList : public CObList {
 public:
  CThreadObList() : CObList(10) {}
  ~CThreadObList() override = default;

  // Locks the list and returns it for use until Unlock().
  CObList* Lock() {
    m_mutex.lock();
    return this;
  }
  void Unlock() { m_mutex.unlock(); }

 private:
  XMutex m_mutex;
};

class CThreadPtrList : public CPtrList {
 public:
  CThreadPtrList() : CPtrList(10) {}
  virtual ~CThreadPtrList() = default;

  CPtrList* Lock() {
    m_mutex.lock();
    return this;
  }
  void Unlock() { m_mutex.unlock(); }

 private:
  XMutex m_mutex;
};
