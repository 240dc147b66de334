// CCustomAnimator: the abstract animator. Keeps the new actors, runs them on
// its own animation thread, modally (the caller waits for the end) or
// interactively (the reader's mouse moves and clicks arrive as queued
// commands), and diverts the stage's mouse handlers while interactive.
#pragma once
#include "platform/threads/Semaphore.h"
#include "viewer/core/ThreadObList.h"
#include "viewer/flip/StageCtrl.h"

class CAnimationThread;

class CCustomAnimator : public CObject {
 public:
  // Interactive command ids lie in this range.
  static constexpr int kFirstCommand = 0;
  static constexpr int kLastCommand = 300;
  // Slice of the main thread's wait in a modal run.
  static constexpr long kModalWaitSliceMs = 5;

  CCustomAnimator();
  // Asks the thread to end and wakes it when it sleeps; the stage forgets the
  // animator. Destroy the animator only while it is idle (Suspended()).
  ~CCustomAnimator() override;
  CCustomAnimator(const CCustomAnimator&) = delete;
  CCustomAnimator& operator=(const CCustomAnimator&) = delete;

  void SetStageCtrl(CStageCtrl* stage) { m_Stage = stage; }
  CStageCtrl* getView() const { return m_Stage; }

  // Appends a non-null actor to the new actors; the subclass takes it over.
  void EnqueueNewActor(CObject* actor);
  // Modal run; with wait, returns when every actor has finished.
  void Run(bool wait);
  // Interactive run; returns at once. The argument has no effect.
  void RunInteractive(unsigned char);
  // Queues a command (0 to 300) for the running interactive animation.
  void PostInteractiveCommand(int command, long p1, long p2);
  // True with no thread or a suspended one.
  bool Suspended() const;
  void Resume();
  // ActivateNewActors(list) under the list's lock, when it holds any.
  void ActivateNewActorsIfAny();

  virtual void BeginNavigation(unsigned char interactive);
  virtual void EndNavigation(unsigned char interactive);
  virtual void DiverToInteractiveHandlers();
  virtual void RestoreHandlers();

  // What a subclass supplies.
  virtual void ActivateNewActors(CObList* newActors) = 0;
  // True while there is something to paint.
  virtual bool FrameAdvanced() = 0;
  virtual void PaintFrameChanged() = 0;
  // True when the thread should sleep until resumed.
  virtual bool SuspendAnimation() = 0;
  virtual void PaintEnd(CObject* animator) = 0;
  virtual void InteractiveListener(int command, long p1, long p2) = 0;

  bool IsInteractive() const { return m_Interactive; }
  CAnimationThread* getThread() const { return m_Thread; }
  LEventSemaphore& getDoneEvent() { return m_DoneEvent; }
  CThreadObList& getNewActors() { return m_NewActors; }

  // Seconds on a clock that never gives the same reading twice, so that a
  // command and the start of a run are always ordered.
  static double Now();

 protected:
  CStageCtrl* m_Stage = nullptr;
  CAnimationThread* m_Thread = nullptr;
  LEventSemaphore m_DoneEvent;
  CThreadObList m_NewActors;
  bool m_Interactive = false;
  CStageCtrl::ClickHandler m_SavedClick = nullptr;
  CStageCtrl::MoveHandler m_SavedMove = nullptr;
  CStageCtrl::ClickHandler m_InteractiveClick = &CStageCtrl::InactivateClick;
  CStageCtrl::MoveHandler m_InteractiveMove = &CStageCtrl::InactivateMouseMove;

 private:
  void CreateThread();
};
