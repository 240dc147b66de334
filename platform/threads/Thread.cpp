// LThread, UMainThread, semaphores and critical sections over the scheduler.
#include <algorithm>

#include "platform/FiberHooks.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/SchedulerCore.h"

using namespace lt::fiber;

// ---- LThread ---------------------------------------------------------------

LThread::LThread(bool isMainThread, unsigned long stackSize, EThreadOption, void** result)
    : m_core(nullptr), m_isMain(isMainThread) {
  // The object only borrows the scheduler's own record for the main thread, so the destructor
  // never frees it.
  if (isMainThread) {
    m_core = MainCore();
    m_core->owner = this;
    return;
  }
  m_core = NewCore(this, stackSize, result);
  AttachToMainContext();
}

LThread::~LThread() {
  ThreadCore* c = m_core;
  if (m_isMain) {
    if (c->owner == this) c->owner = nullptr;
    return;
  }
  if (c == Current()) {
    // Deleted from its own Run: the fiber ends when Run returns; the
    // scheduler frees the record then.
    c->owner = nullptr;
    return;
  }
  if (!c->done) CoreKill(c, nullptr);
  if (!c->done) {
    // Run swallowed the unwind and went on: leave the record to the
    // scheduler, which frees it when the fiber ends.
    c->owner = nullptr;
    return;
  }
  // The scheduler's queue and timers may still refer to the record, so both must let go of it
  // before the delete.
  CoreUnqueue(c);
  CorePurgeTimers(c);
  delete c;
}

void LThread::DeleteThread(void* result) {
  ThreadCore* c = m_core;
  if (m_isMain || c->done) return;
  if (c == Current()) throw ThreadKill{result};
  CoreKill(c, result);
}

void LThread::Suspend() {
  ThreadCore* c = m_core;
  if (c->done) return;
  c->suspended = true;
  if (c == Current()) {
    if (!CoreWait(c)) c->suspended = false;  // the main thread alone: nobody could resume it
  } else {
    CoreUnqueue(c);
  }
}

void LThread::Resume() {
  ThreadCore* c = m_core;
  // A new worker counts as suspended, so its first Resume gets past this check; a repeated one
  // stops here.
  if (!c->suspended) return;
  c->suspended = false;
  CoreMakeReady(c);
}

void LThread::Sleep(unsigned long ms) {
  ThreadCore* c = m_core;
  if (c->done) return;
  if (ms == 0) {
    if (c == Current()) Yield();
    return;
  }
  if (c->waiting) return;  // already sleeping or waiting on a semaphore
  c->waiting = true;
  c->waitResult = LSemaphore::kSemaphoreOK;
  // Capped to stay positive where long has 32 bits: 3000000000 becomes 2147483647.
  CoreArmTimer(c, long(std::min<unsigned long>(ms, 0x7fffffffUL)));
  if (c == Current()) {
    CoreWait(c);
    CoreDisarmTimer(c);
  } else {
    CoreUnqueue(c);
  }
}

void LThread::Wake() {
  ThreadCore* c = m_core;
  // A semaphore wait sets waiting too, but must end through the semaphore; woken here, the record
  // would stay in m_waiters.
  if (!c->waiting || c->waitSem) return;  // not sleeping
  c->waiting = false;
  CoreDisarmTimer(c);
  CoreMakeReady(c);
}

// Null when the running thread's record has no owner, as after its object was deleted from its own
// Run.
LThread* LThread::GetCurrentThread() { return Current()->owner; }
LThread* LThread::GetMainThread() { return MainCore()->owner; }
bool LThread::InMainThread() { return OnMainFiber(); }

void LThread::Yield() {
  if (CriticalDepth() > 0) return;
  lt::fiber::YieldNow();
}

bool LThread::AnyThreadReady() { return AnyReady(); }
bool LThread::IsSuspended() const { return m_core->suspended; }
bool LThread::IsDone() const { return m_core->done; }

UMainThread::UMainThread() : LThread(true) {}

// ---- semaphores ------------------------------------------------------------

LSemaphore::LSemaphore(long initialCount) : m_count(initialCount) {}

LSemaphore::~LSemaphore() { ReleaseAll(kSemaphoreDeleted); }

void LSemaphore::Signal() {
  // The unit goes straight to the first waiter and the count stays 0, so a thread calling Wait
  // later cannot take it first.
  if (!m_waiters.empty())
    ReleaseOne(kSemaphoreOK);
  else
    ++m_count;
}

long LSemaphore::Wait(long ms) {
  if (m_count > 0) {
    --m_count;
    return kSemaphoreOK;
  }
  return Block(ms);
}

long LSemaphore::Block(long ms) {
  if (ms == semaphore_NoWait || !CoreOnMainOsThread()) return kSemaphoreTimedOut;
  ThreadCore* self = Current();
  self->waiting = true;
  self->waitSem = this;
  self->waitResult = kSemaphoreOK;
  m_waiters.push_back(self);
  // semaphore_WaitForever is -1 and so arms no timer; 0 has already returned above.
  if (ms > 0) CoreArmTimer(self, ms);
  bool woken = CoreWait(self);
  CoreDisarmTimer(self);
  if (!woken) {
    // No Signal took this record off m_waiters; left there, it would use up a later Signal meant
    // for a real waiter.
    Forget(self);
    self->waiting = false;
    self->waitSem = nullptr;
    return kSemaphoreDeadlock;
  }
  // Reads only the thread's own record, because after kSemaphoreDeleted the semaphore and its
  // queue may be gone.
  return self->waitResult;
}

void LSemaphore::ReleaseOne(long result) {
  ThreadCore* w = m_waiters.front();
  m_waiters.pop_front();
  w->waitSem = nullptr;
  w->waitResult = result;
  w->waiting = false;
  CoreDisarmTimer(w);
  CoreMakeReady(w);
}

void LSemaphore::ReleaseAll(long result) {
  while (!m_waiters.empty()) ReleaseOne(result);
}

void LSemaphore::Forget(ThreadCore* core) {
  auto it = std::find(m_waiters.begin(), m_waiters.end(), core);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

LEventSemaphore::LEventSemaphore(bool posted) : LSemaphore(posted ? 1 : 0) {}

void LEventSemaphore::Signal() {
  // Set rather than incremented: two Signals still leave 1. Wait does not take it, so it lasts
  // until Reset.
  m_count = 1;
  ReleaseAll(kSemaphoreOK);
}

long LEventSemaphore::Wait(long ms) {
  if (m_count > 0) return kSemaphoreOK;
  return Block(ms);
}

void LEventSemaphore::Reset() { m_count = 0; }

// A depth, not a flag, so sections nest: with two alive, ending one leaves 1 and Yield still
// returns at once.
StCritical::StCritical() { ++CriticalDepth(); }
StCritical::~StCritical() { --CriticalDepth(); }
bool StCritical::InCritical() { return CriticalDepth() > 0; }
