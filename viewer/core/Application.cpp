/*
 * Runs the main thread's side of the program: the event pumps, the idle pass and the calls that
 * workers hand over through SynObList. A worker appends its call and CallPosted attaches a
 * one-shot glib source; RunPendingCalls then runs the call from the main loop and signals the
 * worker, which sleeps until then. The idle pass drains the same list. Each pump turn dispatches
 * events and then yields to cooperative threads that are ready, so workers advance only between
 * turns or when a handler yields itself.
 */
#include "viewer/core/Application.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <functional>
#include <vector>

#include "platform/Menus.h"
#include "platform/PPxException.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Thread.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/events/EndModalInterceptor.h"

CApplication* CApplication::m_Application = nullptr;
bool CApplication::m_InPendingCalls = false;
SynObject* CApplication::m_RunningCall = nullptr;
// Incremented before use, so the first application gets serial 1 and the 0 a new CAppThread starts
// with matches none.
unsigned long CApplication::m_LastSerial = 0;
gint64 CApplication::m_LastWake = 0;
CThreadObList CApplication::SynObList;

namespace {

// Creates the folder when it does not exist; an existing one is left as it is.
void MakeFolder(const PPx::CFString& path) {
  std::string p = path.GetUtf8();
  if (mkdir(p.c_str(), 0755) != 0 && errno != EEXIST)
    throw PPx::OSError(errno, "cannot create folder " + p);
  // mkdir reports EEXIST for a plain file of that name too, so only this check proves that the
  // path is a folder.
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw PPx::OSError(ENOTDIR, "not a folder: " + p);
}

// Wait of one pump turn: none while a worker is ready.
int TurnWait(int idleMs) { return LThread::AnyThreadReady() ? 0 : idleMs; }

void YieldIfReady() {
  if (LThread::AnyThreadReady()) LThread::Yield();
}

// The current time in whole ticks of 1/60 s: 2.51 s is 150.6 ticks and gives 150.
long Tick() { return long(std::floor(lt::event::Now() * 60.0)); }

constexpr double kIdleInterval = 0.1;
// How long the idle timer goes on after a wake-up with nothing to do: the
// state an event changed (a window activated or moved) is seen by the
// passes in that while.
constexpr gint64 kIdleLingerUs = G_USEC_PER_SEC;

// True from the moment a source is attached until it starts to run; atomic because CallPosted may
// come from another OS thread.
std::atomic<bool> g_callsSourcePending{false};

gboolean RunPostedCalls(gpointer) {
  // Cleared before the list is drained: a call posted during the drain attaches a new source.
  // Cleared afterwards, a call added just after the last emptiness test could be left without one.
  g_callsSourcePending.store(false);
  CApplication::RunPendingCalls();
  return G_SOURCE_REMOVE;
}

}  // namespace

CApplication::CApplication()
    : m_Serial(++m_LastSerial), m_IdleTimer(this, &CApplication::SpendIdleTime) {
  // Set before WakeIdle, which reaches the timer through this pointer.
  m_Application = this;
  WakeIdle();
  // Whatever reaches the program (input, focus, a window moved or mapped)
  // may change what the idle pass watches.
  m_EventObserver = lt::event::AddEventObserver([](GdkEvent*) { WakeIdle(); });

  // Documents/.tmp/QuillMark/overview/, each made when missing.
  PPx::CFString data = StringFunc::GetApplicationDataDir();
  // mkdir makes one level only, so the data folder has to come before the overview folder in it.
  MakeFolder(data);
  m_OverviewPath = FormFullPath(data, PPx::CFString("overview/"));
  MakeFolder(m_OverviewPath);

  FSRef self;
  CurrentProcessLocation(self);
  m_AppPath = AppFolderFromProgramPath(self.path);
}

CApplication::~CApplication() {
  // The observer goes first, since an event it saw after the timer's removal would install the
  // timer again.
  lt::event::RemoveEventObserver(m_EventObserver);
  m_IdleTimer.Remove();
  // The pointer is cleared rather than left dangling.
  if (m_Application == this) m_Application = nullptr;
}

// "/opt/Q.app/bin/q" gives "/opt/" and "/usr/bin/q" gives "/usr/bin/". A path without a slash,
// such as the empty one left by a failed readlink, gives an empty string.
PPx::CFString CApplication::AppFolderFromProgramPath(const std::string& programPath) {
  std::string p = programPath;
  size_t app = p.rfind(".app");
  size_t slash = app == std::string::npos ? p.rfind('/') : p.rfind('/', app);
  if (slash == std::string::npos) return PPx::CFString();
  return PPx::CFString::FromUtf8(p.substr(0, slash) + "/");
}

void CApplication::RunPendingCalls() {
  if (m_InPendingCalls) return;
  m_InPendingCalls = true;
  CObList* list = SynObList.Lock();
  while (!list->IsEmpty()) {
    auto* call = static_cast<SynObject*>(list->RemoveHead());
    // The list is unlocked while the call runs, so that other threads can post and a thread
    // deleted by the call can take its own entries off.
    SynObList.Unlock();
    m_RunningCall = call;
    bool failed = false;
    try {
      if (call->m_call) call->m_call();
    } catch (const std::exception& e) {
      g_warning("main-thread call threw: %s", e.what());
      failed = true;
    } catch (...) {
      failed = true;
    }
    if (failed) g_warning("main-thread call dropped; its thread goes on");
    m_RunningCall = nullptr;
    CAppThread* thread = call->m_thread;  // null when the poster was deleted meanwhile
    delete call;
    // Signalled after a failed call as well, because the poster waits without a time limit.
    if (thread) thread->SignalSynchonize();
    list = SynObList.Lock();
  }
  SynObList.Unlock();
  m_InPendingCalls = false;
}

// Covers the call that has already left the list; ~CAppThread itself removes those still queued.
void CApplication::ForgetPoster(CAppThread* thread) {
  if (m_RunningCall && m_RunningCall->m_thread == thread) m_RunningCall->m_thread = nullptr;
}

void CApplication::SpendIdleTime() {
  RunPendingCalls();
  OnIdle();
  // With no work and the last wake at 5.0 s, the first pass at or after 6.0 s removes the timer,
  // unless a call was posted since the drain above.
  if (!HasIdleWork() && g_get_monotonic_time() - m_LastWake >= kIdleLingerUs) {
    CObList* list = SynObList.Lock();
    const bool calls = !list->IsEmpty();
    SynObList.Unlock();
    if (!calls) m_IdleTimer.Remove();
  }
}

void CApplication::WakeIdle() {
  m_LastWake = g_get_monotonic_time();
  CApplication* app = m_Application;
  if (app && !app->m_IdleTimer.IsInstalled())
    app->m_IdleTimer.Install(kIdleInterval, kIdleInterval);
}

void CApplication::CallPosted() {
  // The call must be in the list before this test. When a source is already pending, it will drain
  // the whole list, this call included.
  if (g_callsSourcePending.exchange(true)) return;
  GSource* source = g_idle_source_new();
  // An idle source starts at a lower priority, where a steady flow of events could hold back the
  // waiting worker.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_name(source, "posted main-thread calls");
  g_source_set_callback(source, &RunPostedCalls, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// At least one turn runs even when *done is already true, and done may be null. The 100 ms limit
// bounds how long a change of *done that wakes no source goes unseen.
void CApplication::ProcessDialogEvents(bool* done) {
  EndModalInterceptor loop;
  bool ended = false;
  lt::event::ModalLoop modal([&ended] { ended = true; });
  do {
    lt::event::RunLoopTurn(TurnWait(100));
    YieldIfReady();
  } while (!loop.closed && !ended && !(done && *done));
}

void CApplication::ProcessEvents() {
  long start = Tick();
  do {
    // 17 ms is just over one tick (16.7 ms), so a single quiet turn is enough to reach the next
    // one.
    lt::event::RunLoopTurn(TurnWait(17));
    YieldIfReady();
  } while (Tick() == start);
}

void CApplication::Run() {
  bool finished = false;
  PPx::EventTarget& app = SysEventTarget();
  auto id = app.InstallHandler({{kEventClassApplication, kEventAppQuit}},
                               [&finished](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& e) {
                                 // The other handlers decide first: a result other than noErr or
                                 // eventNotHandledErr refuses the quit, and the loop goes on.
                                 OSStatus r = next.CallNext(e);
                                 if (r == noErr || r == eventNotHandledErr) {
                                   finished = true;
                                   return noErr;
                                 }
                                 return r;
                               });
  // Each turn sleeps until a source is due: timers, input, posted events and
  // calls, and ready cooperative threads each wake the loop.
  while (!finished) {
    lt::event::RunLoopTurn(TurnWait(-1));
    YieldIfReady();
  }
  // The handler refers to the local variable finished, so it must not outlive this function.
  app.RemoveHandler(id);
}

OSStatus CApplication::Quit() {
  PPx::SysCarbonEvent quit(kEventClassApplication, kEventAppQuit);
  return SysEventTarget().SendEvent(quit);
}

OSErr CurrentProcessLocation(FSRef& out) {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink writes no terminating zero, so the length comes from n; a failure leaves the path
  // empty.
  out.path = n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
  return 0;
}

int InterlockedIncrement(int& counter) { return ++counter; }
int InterlockedDecrement(int& counter) { return --counter; }

int CApplication::IsMenuOpen() { return lt::gfx::OpenMenuCount(); }
