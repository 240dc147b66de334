#include "viewer/flip/CustomAnimator.h"

#include <algorithm>
#include <cmath>

#include "platform/WindowSupport.h"
#include "platform/events/CarbonEvent.h"
#include "viewer/core/Application.h"
#include "viewer/flip/AnimationThread.h"

double CCustomAnimator::Now() {
  static double last = 0;
  double now = lt::event::Now();
  // Readings of the microsecond clock repeat; step past the last one.
  last = std::max(now, std::nextafter(last, last + 1));
  return last;
}

CCustomAnimator::CCustomAnimator() = default;

CCustomAnimator::~CCustomAnimator() {
  // Whichever of stage and animator goes first, the other forgets it.
  if (m_Stage) m_Stage->ForgetAnimator(this);
  if (!m_Thread) return;
  m_Thread->Terminate();
  // The thread ends on its next pass (and deletes itself); it is resumed the
  // way workers are, so that its end balances the preemption count.
  if (m_Thread->Suspended()) m_Thread->_RESUME();
  m_Thread = nullptr;
  m_NewActors.Lock()->RemoveAll();
  m_NewActors.Unlock();
}

void CCustomAnimator::CreateThread() {
  if (!m_Thread) m_Thread = new CAnimationThread(this);
}

void CCustomAnimator::EnqueueNewActor(CObject* actor) {
  if (!actor) return;
  m_NewActors.Lock()->AddTail(actor);
  m_NewActors.Unlock();
}

void CCustomAnimator::Run(bool wait) {
  CreateThread();
  BeginNavigation(false);
  m_DoneEvent.Reset();
  if (m_Thread->Suspended()) m_Thread->_RESUME();
  if (wait) {
    // Other threads run during each slice; the calls they ask of the main
    // thread run between slices.
    while (m_DoneEvent.Wait(kModalWaitSliceMs) == LSemaphore::kSemaphoreTimedOut) {
      if (!m_Thread || m_Thread->IsDone()) break;
      CApplication::RunPendingCalls();
      // The frames drawn meanwhile reach the screen; no input is dispatched.
      lt::gfx::PaintQueuedNow();
    }
    // The turn may end within one slice (a starved processor): its last
    // frames still reach the window before the caller goes on.
    lt::gfx::PaintQueuedNow();
  }
  EndNavigation(false);
}

void CCustomAnimator::RunInteractive(unsigned char) {
  CreateThread();
  if (!m_Interactive) BeginNavigation(true);
  if (m_Thread->Suspended()) m_Thread->_RESUME();
}

void CCustomAnimator::PostInteractiveCommand(int command, long p1, long p2) {
  if (command < kFirstCommand || command > kLastCommand || !m_Thread) return;
  auto* msg = new CMsg;
  msg->m_id = command;
  msg->m_param1 = p1;
  msg->m_param2 = p2;
  msg->m_time = Now();
  m_Thread->PostThreadEvent(msg);
}

bool CCustomAnimator::Suspended() const { return !m_Thread || m_Thread->Suspended(); }

void CCustomAnimator::Resume() {
  if (m_Thread && m_Thread->Suspended()) m_Thread->_RESUME();
}

void CCustomAnimator::ActivateNewActorsIfAny() {
  CObList* list = m_NewActors.Lock();
  if (list->GetCount() > 0) ActivateNewActors(list);
  m_NewActors.Unlock();
}

void CCustomAnimator::BeginNavigation(unsigned char interactive) {
  if (interactive) {
    m_Interactive = true;
    if (m_Thread) m_Thread->ResetInteractiveTime();
    DiverToInteractiveHandlers();
  }
  if (m_Stage) m_Stage->OnBeforeNavigation(this);
}

void CCustomAnimator::EndNavigation(unsigned char interactive) {
  if (m_Stage) m_Stage->OnAfterNavigation(this);
  if (interactive) {
    m_Interactive = false;
    RestoreHandlers();
  }
  if (m_Stage) m_Stage->OnEndNavigation(this);
}

void CCustomAnimator::DiverToInteractiveHandlers() {
  if (!m_Stage) return;
  if (m_InteractiveClick) {
    m_SavedClick = m_Stage->getClickHandler();
    m_Stage->setClickHandler(m_InteractiveClick);
  }
  if (m_InteractiveMove) {
    m_SavedMove = m_Stage->getMoveHandler();
    m_Stage->setMoveHandler(m_InteractiveMove);
  }
}

void CCustomAnimator::RestoreHandlers() {
  if (!m_Stage) return;
  if (m_SavedClick) m_Stage->setClickHandler(m_SavedClick);
  if (m_SavedMove) m_Stage->setMoveHandler(m_SavedMove);
}
