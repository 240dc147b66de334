// CApplication: base of the viewer's application object. Registers the one
// instance, makes the data folders, runs the main thread's idle work and the
// calls worker threads hand to the main thread, and offers the event pumps.
#pragma once
#include <glib.h>

#include <functional>
#include <memory>

#include "platform/CFString.h"
#include "platform/FSRef.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/ApplicationEvents.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "viewer/core/ObList.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ThreadObList.h"
#include "viewer/core/events/DialogEvents.h"

class CAppThread;
class CAuthentication;
class IReadingTracker;

// One pending main-thread call, posted by CAppThread::Synchonize. The
// thread is cleared when the poster is deleted while its call runs; the call
// owns what it captured (a shared target stays alive until it has run).
class SynObject : public CObject {
 public:
  SynObject(std::function<void()> call, CAppThread* thread)
      : m_call(std::move(call)), m_thread(thread) {}
  ~SynObject() override = default;

  std::function<void()> m_call;
  CAppThread* m_thread;
};

class CApplication {
 public:
  virtual ~CApplication();
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  static CApplication* getApp() { return m_Application; }
  // Tells this application object from any before or after it in the
  // process, even one that comes to live at the same address.
  unsigned long getSerial() const { return m_Serial; }
  PPx::CFString getAppPath() const { return m_AppPath; }
  PPx::CFString getOverviewPath() const { return m_OverviewPath; }

  // One idle pass: the pending main-thread calls in posting order, then
  // OnIdle. Run by the idle timer, which stops once HasIdleWork says there
  // is nothing to do and nothing woke it for a second.
  void SpendIdleTime();
  // Restarts the idle timer (when stopped) and counts the next second as
  // busy. Main thread; does nothing without an application object.
  static void WakeIdle();
  bool IsIdleTimerRunning() const { return m_IdleTimer.IsInstalled(); }
  // A call was posted to SynObList: it runs from the main loop's next turn.
  // Callable from any OS thread.
  static void CallPosted();
  // Modal loop: returns when *done is true at the end of a turn or a posted
  // 'QLDB' kind-1 event arrives (that event is not dispatched).
  void ProcessDialogEvents(bool* done);
  // Dispatches events for about one tick (1/60 s).
  void ProcessEvents();
  // The main event loop; returns when a quit event has been handled.
  void Run();
  // Sends the quit event to the application target.
  OSStatus Quit();

  PPx::EventTarget& SysEventTarget() { return PPx::GetApplicationEventTarget(); }

  virtual void OnIdle() = 0;
  // True while the idle pass has something to do or watch; false lets the
  // idle timer stop until WakeIdle. By default always true.
  virtual bool HasIdleWork() const { return true; }
  virtual int Preempt() = 0;
  virtual int UnPreempt() = 0;

  // What the lower layers ask of the running program. The viewer's
  // application object answers; these defaults suit a program without book
  // windows. The user-interface language (by default the system's).
  virtual CurrentOSLanguage GetCurrentLanguage() const { return GetCurrentOSLanguage(); }
  // The program's HTTP login service; null when it has none.
  virtual CAuthentication* GetAuthentication() { return nullptr; }
  // The reading reporter of the book window window, which the book view in
  // that window reports its turns to; null when it has none.
  virtual IReadingTracker* GetReadingTracker(WindowRef /*window*/) { return nullptr; }
  // While set, the idle pass does nothing (a modal dialog is up).
  virtual void SetSkipOnIdle(bool /*skip*/) {}
  virtual bool GetSkipOnIdle() const { return false; }
  // While set, application commands are ignored and menu items disabled.
  virtual void DisableMenuCmds(bool /*lock*/) {}
  // Menus the reader holds open now (the menu bar's and the contextual
  // menus); page widgets show the arrow meanwhile.
  virtual int IsMenuOpen();

  // Runs the pending main-thread calls, one at a time in posting order, each
  // with the list unlocked and its poster woken after it ran. A call that
  // throws is reported and dropped. Does nothing when called again from
  // inside a call (a modal dialog in a call runs the next one only after it).
  static void RunPendingCalls();
  // A thread being deleted: the call of its that is running now, if any,
  // wakes nobody when it ends.
  static void ForgetPoster(CAppThread* thread);

  // The folder that holds the program: the folder before the last ".app"
  // bundle name in the path, else the executable's folder; ends in "/".
  static PPx::CFString AppFolderFromProgramPath(const std::string& programPath);

  static CThreadObList SynObList;

 protected:
  // Called once, by the constructor of CApp. Throws PPx::OSError when a data
  // folder cannot be made.
  CApplication();

 private:
  static CApplication* m_Application;
  static bool m_InPendingCalls;
  static SynObject* m_RunningCall;
  static unsigned long m_LastSerial;
  static gint64 m_LastWake;

  unsigned long m_Serial;
  PPx::CFString m_AppPath;
  PPx::CFString m_OverviewPath;
  PPx::IdleTimerCallback<CApplication> m_IdleTimer;
  unsigned m_EventObserver = 0;
};

// The running program's file; always 0.
OSErr CurrentProcessLocation(FSRef& out);

// Plain (not atomic) counters: the threads are cooperative.
int InterlockedIncrement(int& counter);
int InterlockedDecrement(int& counter);
