// The book view's links to the parts built beside it: the flip animator the
// main window hands it and the prestreamer it owns. The view works without
// either: no page turns, no read-ahead.
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/CustomFlipview.h"

#if __has_include("viewer/flip/FlipAnimator.h")
#include "viewer/flip/FlipAnimator.h"
#define LT_HAVE_FLIP_ANIMATOR 1
#endif
#if __has_include("viewer/flip/Prestreamer.h")
#include "viewer/flip/Prestreamer.h"
#define LT_HAVE_PRESTREAMER 1
#endif

CFlipAnimator* CCustomFlipview::GetAnimator() const {
#ifdef LT_HAVE_FLIP_ANIMATOR
  return dynamic_cast<CFlipAnimator*>(CStageCtrl::GetAnimator());
#else
  return nullptr;
#endif
}

bool CCustomFlipview::AnimatorHoldsFlip() const {
#ifdef LT_HAVE_FLIP_ANIMATOR
  CFlipAnimator* animator = GetAnimator();
  return animator && animator->IsHoldingFlip();
#else
  return false;
#endif
}

bool CCustomFlipview::AnimatorRunning() const {
  CCustomAnimator* animator = CStageCtrl::GetAnimator();
  return animator && !animator->Suspended();
}

void CCustomFlipview::ResizeAnimator() {
#ifdef LT_HAVE_FLIP_ANIMATOR
  if (CFlipAnimator* animator = GetAnimator()) animator->ReSize();
#endif
}

void CCustomFlipview::MakePrestreamer() {
#ifdef LT_HAVE_PRESTREAMER
  if (!m_Prestreamer) m_Prestreamer = new CPrestreamer(this);
#endif
}

void CCustomFlipview::DeletePrestreamer() {
#ifdef LT_HAVE_PRESTREAMER
  delete m_Prestreamer;
#endif
  m_Prestreamer = nullptr;
}

void CCustomFlipview::ClearPrestreamer() {
#ifdef LT_HAVE_PRESTREAMER
  if (m_Prestreamer) m_Prestreamer->ClearAllCache();
#endif
}

bool CCustomFlipview::PrestreamerEnabled() const {
#ifdef LT_HAVE_PRESTREAMER
  return m_Prestreamer && m_Prestreamer->Enabled();
#else
  return false;
#endif
}

void CCustomFlipview::ActivatePrestreamer() {
#ifdef LT_HAVE_PRESTREAMER
  if (m_Prestreamer && m_Prestreamer->Enabled()) m_Prestreamer->ActivateIdleLoad(true);
#endif
}
