#include "viewer/flip/AnimationThread.h"

#include "viewer/flip/CustomAnimator.h"

CAnimationThread::CAnimationThread(CCustomAnimator* animator)
    : CAppThread(false, 0, LThread::threadOption_Default, nullptr), m_Animator(animator) {}

CAnimationThread::~CAnimationThread() = default;

void CAnimationThread::ResetInteractiveTime() { m_InteractiveTime = CCustomAnimator::Now(); }

void CAnimationThread::EndInteractiveAnimation(void*) {
  // The window, and the animator with it, closed since the call was posted.
  if (Terminated()) return;
  // A turn asked since the thread finished goes on in this same run.
  if (MoreNewActors()) return;
  m_Animator->EndNavigation(true);
}

bool CAnimationThread::MoreNewActors() {
  CThreadObList& list = m_Animator->getNewActors();
  bool more = list.Lock()->GetCount() > 0;
  list.Unlock();
  return more;
}

void CAnimationThread::ProcessInteractiveCommands() {
  CMsg msg;
  while (PeekMessage(msg, CCustomAnimator::kFirstCommand, CCustomAnimator::kLastCommand, true)) {
    if (msg.m_time <= m_InteractiveTime) continue;  // posted before this run began
    m_Animator->InteractiveListener(int(msg.m_id), msg.m_param1, msg.m_param2);
  }
}

void* CAnimationThread::Run() {
  for (;;) {
    if (Terminated()) {
      // The animator may be gone: touch none of its state.
      _TERMINATED();
      delete this;
      return nullptr;
    }
    if (m_Animator->IsInteractive()) LThread::Yield();
    if (Terminated()) continue;
    m_Animator->ActivateNewActorsIfAny();
    if (m_Animator->IsInteractive()) ProcessInteractiveCommands();
    if (m_Animator->SuspendAnimation()) {
      _SUSPEND();
      continue;
    }
    if (m_Animator->FrameAdvanced()) {
      m_Animator->PaintFrameChanged();
      continue;
    }
    if (MoreNewActors()) continue;

    m_Animator->PaintEnd(m_Animator);
    if (m_Animator->IsInteractive()) {
      Synchonize(this, &CAnimationThread::EndInteractiveAnimation);
      // The main thread may have closed the window, and the animator with
      // it, while this thread waited.
      if (Terminated()) continue;
    }
    // The main thread ran while this thread waited for it, and found the
    // thread awake: a turn asked meanwhile did not resume it and is played
    // now, before the thread sleeps.
    if (MoreNewActors()) continue;
    // Also after an interactive run: a modal run that was started meanwhile
    // waits for this event.
    if (!Terminated()) m_Animator->getDoneEvent().Signal();
    _SUSPEND();
  }
}
