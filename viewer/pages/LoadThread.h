// CLoadThread: the one page-loading thread. Each time the load scheduler
// resumes it with an item it runs one load step of that item, waits for an
// asynchronous step to complete, gives the end notice and suspends again.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/threads/Semaphore.h"
#include "viewer/core/AppThread.h"
#include "viewer/pages/ILoadAgent.h"

class CLoadScheduler;

class CLoadThread : public CAppThread, public ILoadThread {
 public:
  // Slice of the wait for an asynchronous completion, and the number of
  // slices after which a step that never completes counts as not loaded.
  static constexpr long kAsyncWaitSliceMs = 100;
  static constexpr long kAsyncWaitSlices = 300;

  // Made suspended; the scheduler resumes it.
  explicit CLoadThread(CLoadScheduler* scheduler);
  // Ends the thread's run (unwinding a step still under way).
  ~CLoadThread() override;

  // The longest StopLoading waits for the thread to suspend.
  static constexpr long kStopWaitMs = 20'000;

  // Main thread: when there is an item whose last status is not loaded, stops
  // its step and forgets it; then runs other threads (and the calls they ask
  // of the main thread) until this thread is suspended. It gives up, returning
  // false, at once when the thread waits for a lock the caller holds (it
  // could go on only once the caller lets go, further up its stack), and
  // after kStopWaitMs: the thread then ends its step later by itself.
  bool StopLoading();
  // Asks the thread to leave its loop the next time it runs.
  void CloseDown();
  // The thread was resumed during a step: tells the item.
  void ThreadAsynchronousResume(void*);
  bool AnyRequestWaiting(int) override { return true; }

  // For a step that completes asynchronously: set the status, then signal
  // the event.
  LEventSemaphore* getLoadCompletedEvent() { return &m_LoadCompleted; }
  void setLoadResult(ELoadStatus status) { m_Status = status; }
  // The step under way (0 while none is): a widget notes it when its load
  // starts, and its completion counts only for that same step, so a late
  // completion of an abandoned wait never ends the next page's wait.
  unsigned long getCurrentStep() const { return m_OpenStep; }
  // setLoadResult and the signal, when step is still under way; else false.
  bool CompleteStep(unsigned long step, ELoadStatus status);
  // Expires when the thread object goes: a widget whose completion comes
  // later (its page outlived the application's loader) finds no thread.
  std::weak_ptr<const void> getLifeToken() const { return m_LifeToken; }

  // The item of a step that ended partly loaded finished loading by itself:
  // it is handed over again soon rather than at the next idle tick (the
  // head of the queue when the step is unknown).
  void AskAgainSoon(unsigned long step);

  // The end notice of a step: NotifyLoadEnded, then, unless partly loaded,
  // out of the queue and forgotten.
  void BroadcastImageListeners();

  // The current item; set by the scheduler while the thread is suspended.
  ILoadAgent* getAgent() const { return m_Agent; }
  // The item whose step runs now, forgotten or not; null between steps.
  ILoadAgent* StepAgent() const { return m_StepAgent; }
  void setAgent(ILoadAgent* agent) { m_Agent = agent; }
  ELoadStatus getStatus() const { return m_Status; }
  bool getFailed() const { return m_Failed; }

  // How the thread waits one slice on the completion event; returns the
  // semaphore's result. Tests give a clock of their own.
  using CompletionWait = std::function<long(LEventSemaphore& event, long ms)>;
  void setCompletionWait(CompletionWait wait);
  void setAsyncWaitSlices(long slices) { m_AsyncWaitSlices = slices; }
  void setStopWaitMs(long ms) { m_StopWaitMs = ms; }

 protected:
  void* Run() override;

 private:
  void LoadStep(ILoadAgent* agent);
  void WaitForCompletion(ILoadAgent* agent);
  void NotePartialStep(unsigned long step, ILoadAgent* agent);
  void ForgetPartialSteps(ILoadAgent* agent);

  CLoadScheduler* m_Scheduler;
  ILoadAgent* m_Agent = nullptr;
  ILoadAgent* m_StepAgent = nullptr;
  LEventSemaphore m_LoadCompleted{true};
  ELoadStatus m_Status = eLoadNotLoaded;
  bool m_Failed = false;
  CompletionWait m_Wait;
  long m_AsyncWaitSlices = kAsyncWaitSlices;
  long m_StopWaitMs = kStopWaitMs;
  // The thread's identity as locks know it; 0 until it first runs.
  std::uintptr_t m_FiberId = 0;
  unsigned long m_StepSerial = 0;
  unsigned long m_OpenStep = 0;
  // Steps that ended partly loaded, with their items, newest last.
  std::vector<std::pair<unsigned long, ILoadAgent*>> m_PartialSteps;
  std::shared_ptr<const void> m_LifeToken = std::make_shared<int>(0);
};
