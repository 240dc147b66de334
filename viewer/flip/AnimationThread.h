// CAnimationThread: the animator's thread. Each pass activates new actors,
// takes the interactive commands, advances and paints a frame, and at the
// end of the animation hands the end back: to the main thread for an
// interactive run, through the done event for a modal one.
#pragma once
#include "viewer/core/AppThread.h"

class CCustomAnimator;

class CAnimationThread : public CAppThread {
 public:
  // Made suspended. It deletes itself when its run loop ends.
  explicit CAnimationThread(CCustomAnimator* animator);
  ~CAnimationThread() override;

  void ResetInteractiveTime();
  double getInteractiveTime() const { return m_InteractiveTime; }
  // The animator's EndNavigation(true), run on the main thread; nothing
  // when new actors wait (the run goes on with them).
  void EndInteractiveAnimation(void*);
  // Passes the queued commands (0 to 300) posted after the current
  // interactive run began to the animator, in order; drops older ones.
  void ProcessInteractiveCommands();
  // True when the animator has new actors waiting.
  bool MoreNewActors();

 protected:
  void* Run() override;

 private:
  CCustomAnimator* m_Animator;
  double m_InteractiveTime = 0;
};
