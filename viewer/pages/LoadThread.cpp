#include "viewer/pages/LoadThread.h"

#include <glib.h>

#include "platform/FiberHooks.h"
#include "viewer/core/Application.h"
#include "viewer/core/LockWaits.h"
#include "viewer/pages/LoadScheduler.h"

CLoadThread::CLoadThread(CLoadScheduler* scheduler)
    : CAppThread(false, 0, LThread::threadOption_Default, nullptr), m_Scheduler(scheduler) {
  m_Wait = [](LEventSemaphore& event, long ms) { return event.Wait(ms); };
}

CLoadThread::~CLoadThread() {
  // Unwind a run still under way while this object is whole; the flag lets
  // the unwinding pass through the step's exception handler.
  Terminate();
  if (!IsDone()) DeleteThread();
}

void CLoadThread::setCompletionWait(CompletionWait wait) {
  if (wait)
    m_Wait = std::move(wait);
  else
    m_Wait = [](LEventSemaphore& event, long ms) { return event.Wait(ms); };
}

void* CLoadThread::Run() {
  m_FiberId = lt::fiber::CurrentId();
  while (!Terminated()) {
    ILoadAgent* agent = m_Agent;
    if (!agent) {
      Suspend();
      continue;
    }
    m_StepAgent = agent;
    LoadStep(agent);
    m_StepAgent = nullptr;
    if (Terminated()) break;
    {
      // No other thread runs while the end notice is given.
      StCritical critical;
      if (m_Status != eLoadNotLoaded && m_Agent) BroadcastImageListeners();
    }
    if (m_Scheduler) m_Scheduler->StepEnded();
    Suspend();
  }
  return nullptr;
}

bool CLoadThread::CompleteStep(unsigned long step, ELoadStatus status) {
  if (step == 0 || step != m_OpenStep) return false;
  setLoadResult(status);
  m_LoadCompleted.Signal();
  return true;
}

void CLoadThread::LoadStep(ILoadAgent* agent) {
  struct OpenStep {
    unsigned long& open;
    OpenStep(unsigned long& o, unsigned long serial) : open(o) { open = serial; }
    ~OpenStep() { open = 0; }
  } openStep(m_OpenStep, ++m_StepSerial);
  ForgetPartialSteps(agent);
  m_LoadCompleted.Reset();
  m_Status = eLoadNotLoaded;
  m_Failed = false;
  try {
    m_Status = agent->ThreadedLoad(this);
  } catch (...) {
    if (Terminated()) throw;  // the thread is being ended
    m_Failed = true;
  }
  if (m_Failed) {
    // Outside the handler: the notice may take the page lock and so switch.
    m_Status = eLoadNotLoaded;
    agent->NotifyUnloadable();
    return;
  }
  if (m_Status == eLoadAsync) WaitForCompletion(agent);
  if (m_Status == eLoadPartial && m_Agent == agent) NotePartialStep(m_StepSerial, agent);
}

void CLoadThread::WaitForCompletion(ILoadAgent* agent) {
  long slices = 0;
  for (;;) {
    long result = m_Wait(m_LoadCompleted, kAsyncWaitSliceMs);
    if (result != LSemaphore::kSemaphoreTimedOut) break;
    if (Terminated() || m_Agent != agent) break;
    if (++slices >= m_AsyncWaitSlices) {
      // The page type never reported: cancel its step; the item counts as not
      // loaded and is handed over again while it is still needed.
      m_OpenStep = 0;
      agent->StopLoading();
      m_Status = eLoadNotLoaded;
      return;
    }
    m_LoadCompleted.Reset();
  }
  // Stopped while waiting: no notice for an item that was forgotten.
  if (m_Agent != agent) m_Status = eLoadNotLoaded;
}

void CLoadThread::BroadcastImageListeners() {
  ILoadAgent* agent = m_Agent;
  if (!agent) return;
  agent->NotifyLoadEnded(!m_Failed, m_Status);
  if (m_Status != eLoadPartial) {
    if (m_Scheduler) m_Scheduler->Dequeue(agent);
    if (m_Agent == agent) m_Agent = nullptr;
  }
}

bool CLoadThread::StopLoading() {
  if (m_Agent && m_Status != eLoadLoaded) {
    ILoadAgent* agent = m_Agent;
    m_Agent = nullptr;
    m_OpenStep = 0;  // a completion that comes after this is too late
    agent->StopLoading();
    // A step waiting for an asynchronous completion stops waiting now.
    m_LoadCompleted.Signal();
  }
  if (LThread::GetCurrentThread() == this) return true;
  const std::uintptr_t me = lt::fiber::CurrentId();
  const gint64 deadline = g_get_monotonic_time() + gint64(m_StopWaitMs) * 1000;
  LEventSemaphore never;
  while (!Suspended() && !IsDone()) {
    if (m_FiberId && lt::fiber::AwaitedOwner(m_FiberId) == me) {
      g_warning("loading not stopped: the loading thread waits for a lock held by its stopper");
      return false;
    }
    if (g_get_monotonic_time() >= deadline) {
      g_warning("loading not stopped within %ld ms", m_StopWaitMs);
      return false;
    }
    // The thread may wait for a call it asked of the main thread.
    if (LThread::InMainThread()) CApplication::RunPendingCalls();
    if (LThread::AnyThreadReady())
      LThread::Yield();
    else
      never.Wait(1);  // sleeps until the next timed wait ends, running other threads
  }
  return true;
}

void CLoadThread::CloseDown() { Terminate(); }

void CLoadThread::AskAgainSoon(unsigned long step) {
  ILoadAgent* agent = nullptr;
  for (auto it = m_PartialSteps.begin(); it != m_PartialSteps.end(); ++it)
    if (it->first == step) {
      agent = it->second;
      m_PartialSteps.erase(it);
      break;
    }
  if (m_Scheduler) m_Scheduler->WakeupSoon(agent);
}

void CLoadThread::NotePartialStep(unsigned long step, ILoadAgent* agent) {
  ForgetPartialSteps(agent);
  // A few items at most wait partly loaded; an old entry only costs a later
  // hand-over from the tick.
  if (m_PartialSteps.size() >= 16) m_PartialSteps.erase(m_PartialSteps.begin());
  m_PartialSteps.emplace_back(step, agent);
}

void CLoadThread::ForgetPartialSteps(ILoadAgent* agent) {
  std::erase_if(m_PartialSteps, [agent](const auto& e) { return e.second == agent; });
}

void CLoadThread::ThreadAsynchronousResume(void*) {
  if (m_Agent) m_Agent->LoadingInProgress(nullptr);
}
