// Semaphores of the cooperative thread package: LSemaphore counts, and
// LEventSemaphore, once signalled, lets every waiter through until Reset.
// A wait with a time-out sleeps on the package's timer heap; nothing polls.
#pragma once
#include <deque>

namespace lt::fiber {
struct ThreadCore;
}

class LSemaphore {
 public:
  enum : long { semaphore_NoWait = 0, semaphore_WaitForever = -1 };
  // Results of Wait.
  enum : long {
    kSemaphoreOK = 0,
    kSemaphoreTimedOut = -2,
    // The main thread asked to wait forever while no other thread can run
    // and no timer is pending: nothing could ever signal it.
    kSemaphoreDeadlock = -3,
    // The semaphore was deleted while the thread waited on it.
    kSemaphoreDeleted = -4,
  };

  explicit LSemaphore(long initialCount = 0);
  LSemaphore(const LSemaphore&) = delete;
  LSemaphore& operator=(const LSemaphore&) = delete;
  virtual ~LSemaphore();

  // Releases the first waiter, or adds one to the count when none waits.
  virtual void Signal();
  // Takes one from the count, waiting up to ms milliseconds for a Signal
  // (semaphore_WaitForever: no limit; semaphore_NoWait: none).
  virtual long Wait(long ms = semaphore_WaitForever);
  long GetCount() const { return m_count; }

 protected:
  friend struct lt::fiber::ThreadCore;
  long Block(long ms);  // waits in the waiter queue for a release
  void ReleaseOne(long result);
  void ReleaseAll(long result);
  void Forget(lt::fiber::ThreadCore* core);

  long m_count;
  std::deque<lt::fiber::ThreadCore*> m_waiters;
};

class LEventSemaphore : public LSemaphore {
 public:
  explicit LEventSemaphore(bool posted = false);

  // Posts the event: every waiter goes on, and later waits return at once
  // until Reset.
  void Signal() override;
  long Wait(long ms = semaphore_WaitForever) override;
  // Clears the posted state.
  void Reset();
  bool IsPosted() const { return m_count > 0; }
};

// While one exists, Yield does not switch threads. Waits and suspensions
// still switch, since they cannot go on without another thread.
class StCritical {
 public:
  StCritical();
  ~StCritical();
  StCritical(const StCritical&) = delete;
  StCritical& operator=(const StCritical&) = delete;
  static bool InCritical();
};
