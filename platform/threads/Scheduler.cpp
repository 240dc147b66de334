// The cooperative scheduler: fibers on the main OS thread, a round-robin
// ready queue, a timer heap for timed waits, and a GLib source that runs
// ready fibers from the main context. The main thread runs on the program's
// own stack; when it must wait it runs the other fibers itself and sleeps
// until the next timed wait ends when none can run.
#include "platform/threads/Scheduler.h"

#include <glib.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <exception>
#include <queue>
#include <thread>
#include <vector>

#include "platform/FiberHooks.h"
#include "platform/threads/SchedulerCore.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"

#if defined(__SANITIZE_ADDRESS__)
#define LT_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's spelling
#define LT_FIBER_ASAN 1
#endif
#endif
#ifdef LT_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace bctx = boost::context;
using Clock = std::chrono::steady_clock;

namespace lt::fiber {

namespace {

struct TimerEntry {
  Clock::time_point at;
  ThreadCore* core;
  unsigned long long gen;
  bool operator>(const TimerEntry& o) const { return at > o.at; }
};

// Tells the sanitizer the main stack's real extent. Left to itself it learns
// the main stack's bounds only from the first switch back, and those can span
// from a fiber's stack to the top of the main one; every exception thrown on
// the main stack then skips unpoisoning and leaves false reports behind.
void NoteMainStack([[maybe_unused]] ThreadCore& main) {
#ifdef LT_FIBER_ASAN
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    main.stackBottom = addr;
    main.stackBytes = size;
  }
  pthread_attr_destroy(&attr);
#endif
}

struct Sched {
  ThreadCore main;
  ThreadCore* current = &main;
  ThreadCore* from = nullptr;  // the fiber that switched to the running one
  std::deque<ThreadCore*> ready;
  std::priority_queue<TimerEntry, std::vector<TimerEntry>, std::greater<>> timers;
  int critical = 0;
  unsigned long long switches = 0;
  std::vector<ThreadCore*> graveyard;  // ended fibers whose object is gone
  bool sourceAttached = false;
  Sched() {
    main.isMain = true;
    main.started = true;
    NoteMainStack(main);
  }
};

Sched& S() {
  static Sched* s = new Sched;  // never destroyed: fibers may outlive static destruction
  return *s;
}

bool OnMainOsThread() {
  static thread_local int state = 0;  // 0 unknown, 1 main, 2 other
  if (state == 0) state = (syscall(SYS_gettid) == getpid()) ? 1 : 2;
  return state == 1;
}

[[noreturn]] void Fatal(const char* what) {
  g_critical("cooperative threads: %s", what);
  std::abort();
}

// Stack allocator that notes where the fiber's stack lies (for ASan).
struct NotingStack {
  bctx::protected_fixedsize_stack inner;
  ThreadCore* core;
  bctx::stack_context allocate() {
    bctx::stack_context sc = inner.allocate();
    core->stackBottom = static_cast<char*>(sc.sp) - sc.size;
    core->stackBytes = sc.size;
    return sc;
  }
  void deallocate(bctx::stack_context& sc) noexcept {
#ifdef LT_FIBER_ASAN
    // A fiber's last frames never return, so their red zones stay marked in
    // the sanitizer's shadow after the stack is unmapped; a library loaded
    // at that address later would read as a stack overflow.
    __asan_unpoison_memory_region(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
    inner.deallocate(sc);
  }
};

inline void StartSwitch([[maybe_unused]] ThreadCore* from, [[maybe_unused]] ThreadCore* to) {
#ifdef LT_FIBER_ASAN
  __sanitizer_start_switch_fiber(from ? &from->fakeStack : nullptr, to->stackBottom,
                                 to->stackBytes);
#endif
}

inline void FinishSwitch([[maybe_unused]] ThreadCore* self) {
#ifdef LT_FIBER_ASAN
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(self->fakeStack, &bottom, &size);
  ThreadCore* prev = S().from;
  if (prev && bottom && !prev->stackBottom) {
    prev->stackBottom = bottom;
    prev->stackBytes = size;
  }
#endif
}

void ReapGraveyard() {
  auto& s = S();
  if (s.graveyard.empty()) return;
  for (ThreadCore* c : s.graveyard)
    if (c != s.current) delete c;
  std::erase_if(s.graveyard, [&](ThreadCore* c) { return c != s.current; });
}

void CheckNoExceptionInFlight() {
  if (std::current_exception() || std::uncaught_exceptions() > 0)
    Fatal("a thread switch was asked for while an exception is in flight");
}

void SwitchTo(ThreadCore* to) {
  auto& s = S();
  ThreadCore* from = s.current;
  if (to == from) return;
  CheckNoExceptionInFlight();
  s.current = to;
  s.from = from;
  ++s.switches;
  StartSwitch(from, to);
  bctx::fiber back = std::move(to->context).resume();
  FinishSwitch(from);
  s.from->context = std::move(back);
  ReapGraveyard();
}

// Switches to `to` and throws ThreadKill on its stack.
void SwitchToAndKill(ThreadCore* to, void* result) {
  auto& s = S();
  ThreadCore* from = s.current;
  CheckNoExceptionInFlight();
  s.current = to;
  s.from = from;
  ++s.switches;
  StartSwitch(from, to);
  bctx::fiber back = std::move(to->context).resume_with([result](bctx::fiber&& f) -> bctx::fiber {
    auto& st = S();
    FinishSwitch(st.current);
    st.from->context = std::move(f);
    throw ThreadKill{result};
  });
  FinishSwitch(from);
  s.from->context = std::move(back);
  ReapGraveyard();
}

bool Runnable(const ThreadCore* c) { return !c->done && !c->waiting && !c->suspended; }

void MakeReady(ThreadCore* c) {
  auto& s = S();
  if (c->inQueue || !Runnable(c) || c == s.current) return;
  c->inQueue = true;
  s.ready.push_back(c);
}

void Unqueue(ThreadCore* c) {
  if (!c->inQueue) return;
  auto& q = S().ready;
  q.erase(std::find(q.begin(), q.end(), c));
  c->inQueue = false;
}

ThreadCore* PopReady() {
  auto& q = S().ready;
  ThreadCore* c = q.front();
  q.pop_front();
  c->inQueue = false;
  return c;
}

void ArmTimer(ThreadCore* c, long ms) {
  c->timerArmed = true;
  ++c->timerGen;
  S().timers.push({Clock::now() + std::chrono::milliseconds(ms), c, c->timerGen});
}

void DisarmTimer(ThreadCore* c) { c->timerArmed = false; }

void DropStaleTimers() {
  auto& t = S().timers;
  while (!t.empty() && !(t.top().core->timerArmed && t.top().core->timerGen == t.top().gen))
    t.pop();
}

void PurgeTimers(ThreadCore* c) {
  auto& t = S().timers;
  std::vector<TimerEntry> keep;
  while (!t.empty()) {
    if (t.top().core != c) keep.push_back(t.top());
    t.pop();
  }
  for (auto& e : keep) t.push(e);
}

// The end of a timed wait: the thread stops waiting with a time-out result.
void Expire(ThreadCore* c) {
  if (c->waitSem) {
    LSemaphore* sem = c->waitSem;
    c->waitSem = nullptr;
    ThreadCore::ForgetWaiter(sem, c);
  }
  c->waitResult = LSemaphore::kSemaphoreTimedOut;
  c->waiting = false;
  MakeReady(c);
}

void PollTimers() {
  auto& s = S();
  DropStaleTimers();
  if (s.timers.empty()) return;
  Clock::time_point now = Clock::now();
  while (!s.timers.empty() && s.timers.top().at <= now) {
    TimerEntry e = s.timers.top();
    s.timers.pop();
    if (e.core->timerArmed && e.core->timerGen == e.gen) {
      e.core->timerArmed = false;
      Expire(e.core);
    }
    DropStaleTimers();
  }
}

// Runs other fibers until `self` may go on. The main thread sleeps until the
// next timed wait ends when no fiber can run; false means that nothing could
// ever wake it.
bool WaitWhileBlocked(ThreadCore* self) {
  auto& s = S();
  while (self->waiting || self->suspended) {
    PollTimers();
    if (!self->waiting && !self->suspended) break;
    if (!s.ready.empty()) {
      SwitchTo(PopReady());
      continue;
    }
    if (!self->isMain) {
      SwitchTo(&s.main);
      continue;
    }
    DropStaleTimers();
    if (s.timers.empty()) return false;
    std::this_thread::sleep_until(s.timers.top().at);
  }
  return true;
}

// Dropping a fiber that never ran makes the context library enter it once to
// unwind it: an exception is thrown and caught on the fiber's own stack. The
// sanitizer must be told of that round trip, or it takes the throw for one on
// the caller's stack, skips unpoisoning and reports false errors later.
void DropUnstarted(ThreadCore* c) {
#ifdef LT_FIBER_ASAN
  ThreadCore* self = S().current;
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_start_switch_fiber(&self->fakeStack, c->stackBottom, c->stackBytes);
#endif
  { bctx::fiber gone = std::move(c->context); }
#ifdef LT_FIBER_ASAN
  // Back on our own stack: end the switch the sanitizer still thinks is on
  // the dropped fiber, then switch it back to this stack.
  __sanitizer_finish_switch_fiber(self->fakeStack, &bottom, &size);
  __sanitizer_start_switch_fiber(&self->fakeStack, self->stackBottom, self->stackBytes);
  __sanitizer_finish_switch_fiber(self->fakeStack, &bottom, &size);
#endif
}

void KillOther(ThreadCore* c, void* result) {
  auto& s = S();
  Unqueue(c);
  if (c->waitSem) {
    LSemaphore* sem = c->waitSem;
    c->waitSem = nullptr;
    ThreadCore::ForgetWaiter(sem, c);
  }
  DisarmTimer(c);
  c->waiting = false;
  c->suspended = false;
  if (!c->started) {
    // Never entered: dropping the fiber frees its stack; Run never runs.
    c->done = true;
    DropUnstarted(c);
    return;
  }
  // The killer waits at the head of the queue and runs again as soon as the
  // victim's stack has unwound.
  ThreadCore* self = s.current;
  self->inQueue = true;
  s.ready.push_front(self);
  SwitchToAndKill(c, result);
}

}  // namespace

bctx::fiber ThreadCore::Entry(ThreadCore* self, bctx::fiber&& caller) {
  auto& s = S();
  FinishSwitch(self);
  s.from->context = std::move(caller);
  ReapGraveyard();
  self->started = true;
  void* result = nullptr;
  try {
    if (self->owner) result = CallRun(self->owner);
  } catch (const ThreadKill& k) {
    result = k.result;
  } catch (const std::exception& e) {
    g_warning("cooperative thread ended by an exception: %s", e.what());
  } catch (...) {
    g_warning("cooperative thread ended by an unknown exception");
  }
  if (self->owner) {
    try {
      CallDied(self->owner);
    } catch (...) {
      g_warning("cooperative thread: ThreadDied threw; ignored");
    }
  }
  if (self->result) *self->result = result;
  self->done = true;
  self->waiting = false;
  DisarmTimer(self);
  if (!self->owner) s.graveyard.push_back(self);
  ThreadCore* next = s.ready.empty() ? &s.main : PopReady();
  s.current = next;
  s.from = self;
  ++s.switches;
  StartSwitch(nullptr, next);
  return std::move(next->context);
}

// ---- public scheduler queries ------------------------------------------

bool OnMainFiber() { return !OnMainOsThread() ? false : S().current == &S().main; }

bool AnyReady() {
  if (!OnMainOsThread()) return false;
  PollTimers();
  return !S().ready.empty();
}

int MsUntilNextTimer() {
  if (!OnMainOsThread()) return -1;
  DropStaleTimers();
  auto& t = S().timers;
  if (t.empty()) return -1;
  auto left = t.top().at - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

unsigned long long SwitchCount() { return S().switches; }

namespace {
gboolean SourcePrepare(GSource*, gint* timeout) {
  PollTimers();
  if (!S().ready.empty()) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = MsUntilNextTimer();
  return FALSE;
}
gboolean SourceCheck(GSource*) {
  PollTimers();
  return !S().ready.empty();
}
gboolean SourceDispatch(GSource*, GSourceFunc, gpointer) {
  if (OnMainFiber()) LThread::Yield();
  return G_SOURCE_CONTINUE;
}
GSourceFuncs g_sourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch,
                              nullptr,       nullptr,     nullptr};
}  // namespace

void AttachToMainContext(GMainContext* context) {
  auto& s = S();
  if (s.sourceAttached || !OnMainOsThread()) return;
  s.sourceAttached = true;
  GSource* src = g_source_new(&g_sourceFuncs, sizeof(GSource));
  g_source_set_name(src, "cooperative threads");
  // Below redraws, so a thread that keeps yielding cannot starve painting.
  g_source_set_priority(src, G_PRIORITY_DEFAULT_IDLE);
  g_source_attach(src, context ? context : g_main_context_default());
  g_source_unref(src);
}

// ---- the low-level hooks of FiberHooks.h ---------------------------------

std::uintptr_t CurrentId() {
  if (!OnMainOsThread()) {
    static thread_local char marker;
    return reinterpret_cast<std::uintptr_t>(&marker);
  }
  return reinterpret_cast<std::uintptr_t>(S().current);
}

void YieldNow() {
  if (!OnMainOsThread()) {
    std::this_thread::yield();
    return;
  }
  auto& s = S();
  PollTimers();
  if (s.ready.empty()) return;
  ThreadCore* self = s.current;
  ThreadCore* next = PopReady();
  self->inQueue = true;
  s.ready.push_back(self);
  SwitchTo(next);
}

// ---- helpers the thread and semaphore classes use ------------------------

ThreadCore* Current() { return S().current; }
ThreadCore* MainCore() { return &S().main; }
void CoreMakeReady(ThreadCore* c) { MakeReady(c); }
void CoreUnqueue(ThreadCore* c) { Unqueue(c); }
void CoreArmTimer(ThreadCore* c, long ms) { ArmTimer(c, ms); }
void CoreDisarmTimer(ThreadCore* c) { DisarmTimer(c); }
void CorePurgeTimers(ThreadCore* c) { PurgeTimers(c); }
bool CoreWait(ThreadCore* c) { return WaitWhileBlocked(c); }
void CoreKill(ThreadCore* c, void* result) { KillOther(c, result); }
int& CriticalDepth() { return S().critical; }
bool CoreOnMainOsThread() { return OnMainOsThread(); }

ThreadCore* NewCore(LThread* owner, unsigned long stackSize, void** result) {
  auto* c = new ThreadCore;
  c->owner = owner;
  c->suspended = true;  // created suspended: the first Resume starts it
  c->result = result;
  c->stackSize = stackSize ? stackSize : 1024 * 1024;
  c->context =
      bctx::fiber(std::allocator_arg, NotingStack{bctx::protected_fixedsize_stack(c->stackSize), c},
                  [c](bctx::fiber&& caller) { return ThreadCore::Entry(c, std::move(caller)); });
  return c;
}

}  // namespace lt::fiber
