// Cooperative threads: each LThread runs on its own fiber on the main OS
// thread and gives up the processor only when it yields, waits, sleeps, is
// suspended or ends. UMainThread stands for the program's main thread.
#pragma once
#include <cstdint>

namespace lt::fiber {
struct ThreadCore;
}

class LThread {
 public:
  // Creation options are accepted for the callers' sake; every thread is a
  // fiber with a guard-paged stack whatever the option says.
  enum EThreadOption : unsigned long { threadOption_Default = 0 };

  // A worker thread is created suspended and starts with the first Resume.
  // stackSize 0 means the package's default (1 MiB, touched pages only).
  // When result is given, Run's return value is stored there as the thread
  // ends. isMainThread binds the object to the main thread instead.
  LThread(bool isMainThread, unsigned long stackSize = 0,
          EThreadOption options = threadOption_Default, void** result = nullptr);
  LThread(const LThread&) = delete;
  LThread& operator=(const LThread&) = delete;
  // Deleting a thread that has not ended unwinds its stack first (its
  // destructors run on its own fiber) and takes it off every queue. This
  // runs after the subclass's members are gone: a subclass whose Run uses
  // them calls DeleteThread in its own destructor.
  virtual ~LThread();

  // Ends the thread: on itself, unwinds Run at once; on another thread,
  // unwinds that thread's stack. The object stays; its owner deletes it.
  virtual void DeleteThread(void* result = nullptr);
  // Suspend on itself blocks until another thread resumes it; on another
  // thread it keeps that thread from running until Resume.
  virtual void Suspend();
  virtual void Resume();
  // Sleeps the calling thread for ms milliseconds (other threads run); Wake
  // ends a sleep early.
  virtual void Sleep(unsigned long ms);
  virtual void Wake();

  static LThread* GetCurrentThread();
  static LThread* GetMainThread();
  static bool InMainThread();
  // Lets the other ready threads run once, round robin; returns at once when
  // none is ready or inside a critical section.
  static void Yield();
  // True when some thread other than the caller is ready to run.
  static bool AnyThreadReady();

  bool IsSuspended() const;
  bool IsDone() const;
  bool IsMainThread() const { return m_isMain; }

 protected:
  // The thread's work; the thread ends when it returns.
  virtual void* Run() = 0;
  // Called on the thread when Run has returned or thrown.
  virtual void ThreadDied() {}

 private:
  friend struct lt::fiber::ThreadCore;
  lt::fiber::ThreadCore* m_core;
  bool m_isMain;
};

// The main thread's object. Makes no fiber: the main thread runs on the
// program's own stack. Create it before the first worker; it is never
// required, since the package knows the main thread without it.
class UMainThread : public LThread {
 public:
  UMainThread();

 protected:
  void* Run() override { return nullptr; }
};
