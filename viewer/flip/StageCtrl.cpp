/*
 * Forwards mouse input to whichever handler is currently set, and paints only while no animation
 * thread is active.
 */
#include "viewer/flip/StageCtrl.h"

#include "viewer/flip/AnimationThread.h"
#include "viewer/flip/CustomAnimator.h"

CStageCtrl::CStageCtrl() = default;
CStageCtrl::~CStageCtrl() {
  if (m_Animator && m_Animator->getView() == this) m_Animator->SetStageCtrl(nullptr);
}

void CStageCtrl::MouseMove(CGPoint& point) {
  if (m_MoveHandler) (this->*m_MoveHandler)(point);
}

void CStageCtrl::MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  if (m_ClickHandler) (this->*m_ClickHandler)(event, point);
}

void CStageCtrl::DrawSelf(CGContextRef, Rect&) {
  // A suspended thread doesn't block painting, nor does an animator without one.
  if (m_Animator && m_Animator->getThread() && !m_Animator->getThread()->Suspended()) return;
  Paint();
}

bool CStageCtrl::CreateCtrl(CCustomAnimator* animator, CGRect frame) {
  // The animator is only remembered; its own link back is not set here.
  SetFrame(frame);
  m_Animator = animator;
  return true;
}
