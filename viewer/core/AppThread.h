// CAppThread: base of every worker thread. A cooperative thread with a
// message queue of CMsg that other threads fill, a stop flag, and
// Synchonize, which runs a member function on the main thread.
#pragma once
#include <functional>
#include <memory>

#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "viewer/core/ObList.h"
#include "viewer/core/ThreadObList.h"

class SynObject;

class CMsg : public CObject {
 public:
  CMsg() = default;
  CMsg(const CMsg&) = default;
  CMsg& operator=(const CMsg&) = default;
  ~CMsg() override = default;

  long m_id = 0;
  long m_param1 = 0;
  long m_param2 = 0;  // a record's address when the message carries one
  double m_time = 0;  // seconds, set by posters that need it
};

class CAppThread : public LThread, public CObject {
 public:
  CAppThread(bool mainThread, unsigned long stackSize, LThread::EThreadOption options,
             void** result);
  // Messages still queued are not deleted; calls this thread still waits
  // for are taken off the pending list.
  ~CAppThread() override;

  // Appends a CMsg (the queue owns it from now on); anything else is
  // deleted. Does not wake the thread.
  void PostThreadEvent(CObject* message);
  // Looks at the head of the queue only: when its id lies in [first, last],
  // copies it into out (and removes and deletes it when remove) and returns
  // true. A head outside the range hides the messages behind it.
  bool PeekMessage(CMsg& out, long first, long last, bool remove);
  // Runs function on target on the main thread and returns when it has run.
  // Returns the result of the wait (0). Called on the main thread it runs
  // the function at once instead of waiting for itself.
  long Synchonize(CObject* target, void (CObject::*function)(void*));
  // The same with a target the call shares: it lives until the call has
  // run, even when this thread is deleted while it runs.
  long Synchonize(std::shared_ptr<CObject> target, void (CObject::*function)(void*));
  // Typed forms: the member is called through its own class, so a target
  // whose CObject base is not its first base is called soundly.
  template <class T>
  long Synchonize(T* target, void (T::*function)(void*)) {
    if (!target || !function) return SynchonizeCall({});
    return SynchonizeCall([target, function] { (target->*function)(nullptr); });
  }
  template <class T>
  long Synchonize(std::shared_ptr<T> target, void (T::*function)(void*)) {
    if (!target || !function) return SynchonizeCall({});
    return SynchonizeCall([target, function] { ((*target).*function)(nullptr); });
  }
  // Runs call on the main thread and returns when it has run; the call owns
  // what it captures until then. An empty call does nothing.
  long SynchonizeCall(std::function<void()> call);

  void Terminate() { m_Terminated = true; }
  bool Terminated() const { return m_Terminated; }
  bool Suspended() const { return IsSuspended(); }

  // Resume and Suspend that keep the application's preemption count: every
  // _RESUME is matched by one later _SUSPEND or _TERMINATED, which gives the
  // count back to the application that took it, if that is still the one.
  void _RESUME();
  void _SUSPEND();
  void _TERMINATED();

  // Wakes the thread waiting in Synchonize (the idle pass calls it).
  void SignalSynchonize() { m_Event->Signal(); }

 private:
  // Queues the call and waits until the main thread has run it.
  long Post(SynObject* call);
  void GivePreemptionBack();

  LEventSemaphore* m_Event;
  CThreadObList m_Queue;
  bool m_Terminated = false;
  // The application (its serial) this thread's _RESUMEs preempted, and how
  // many of them are not yet given back.
  unsigned long m_PreemptedApp = 0;
  int m_Preemptions = 0;
};
