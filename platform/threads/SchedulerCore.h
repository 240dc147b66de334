// Internal interface between the scheduler and the thread and semaphore
// classes; not for use outside platform/threads.
#pragma once
#include <boost/context/fiber.hpp>
#include <cstddef>

#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"

namespace lt::fiber {
// Thrown on a thread's own stack to end it (DeleteThread, or deleting the
// object of a thread that has not ended). Run must let it pass.
struct ThreadKill {
  void* result;
};

struct ThreadCore {
  LThread* owner = nullptr;
  boost::context::fiber context;  // the suspended continuation; empty while running or ended
  bool isMain = false;
  bool started = false;
  bool done = false;
  bool suspended = false;
  bool waiting = false;
  bool inQueue = false;
  unsigned long stackSize = 0;
  void** result = nullptr;
  LSemaphore* waitSem = nullptr;
  long waitResult = 0;
  unsigned long long timerGen = 0;
  bool timerArmed = false;
  const void* stackBottom = nullptr;
  std::size_t stackBytes = 0;
  void* fakeStack = nullptr;

  static boost::context::fiber Entry(ThreadCore* self, boost::context::fiber&& caller);
  static void* CallRun(LThread* t) { return t->Run(); }
  static void CallDied(LThread* t) { t->ThreadDied(); }
  static ThreadCore* Of(const LThread* t) { return t->m_core; }
  static void ForgetWaiter(LSemaphore* sem, ThreadCore* c) { sem->Forget(c); }
};

ThreadCore* Current();
ThreadCore* MainCore();
ThreadCore* NewCore(LThread* owner, unsigned long stackSize, void** result);
void CoreMakeReady(ThreadCore* c);
void CoreUnqueue(ThreadCore* c);
void CoreArmTimer(ThreadCore* c, long ms);
void CoreDisarmTimer(ThreadCore* c);
void CorePurgeTimers(ThreadCore* c);
bool CoreWait(ThreadCore* c);  // false: the main thread would wait forever
void CoreKill(ThreadCore* c, void* result);
int& CriticalDepth();
bool CoreOnMainOsThread();
}  // namespace lt::fiber
