// The book view's links to the flip animator the main window hands it (which
// may be null: no page turns then) and to the prestreamer it owns.
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/Prestreamer.h"

CFlipAnimator* CCustomFlipview::GetAnimator() const {
  return dynamic_cast<CFlipAnimator*>(CStageCtrl::GetAnimator());
}

bool CCustomFlipview::AnimatorHoldsFlip() const {
  CFlipAnimator* animator = GetAnimator();
  return animator && animator->IsHoldingFlip();
}

bool CCustomFlipview::AnimatorRunning() const {
  CCustomAnimator* animator = CStageCtrl::GetAnimator();
  return animator && !animator->Suspended();
}

void CCustomFlipview::ResizeAnimator() {
  if (CFlipAnimator* animator = GetAnimator()) animator->ReSize();
}

void CCustomFlipview::MakePrestreamer() {
  if (!m_Prestreamer) m_Prestreamer = new CPrestreamer(this);
}

void CCustomFlipview::DeletePrestreamer() {
  delete m_Prestreamer;
  m_Prestreamer = nullptr;
}

void CCustomFlipview::ClearPrestreamer() {
  if (m_Prestreamer) m_Prestreamer->ClearAllCache();
}

bool CCustomFlipview::PrestreamerEnabled() const {
  return m_Prestreamer && m_Prestreamer->Enabled();
}

void CCustomFlipview::ActivatePrestreamer() {
  if (PrestreamerEnabled()) m_Prestreamer->ActivateIdleLoad(true);
}
