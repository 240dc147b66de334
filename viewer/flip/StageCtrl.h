// CStageCtrl: a view that hosts an animator. It routes its mouse clicks and
// moves through two replaceable handlers (diverted while an interactive
// animation runs) and does not draw itself while the animator's thread runs.
#pragma once
#include "viewer/core/View.h"

class CCustomAnimator;

class CStageCtrl : public CView {
 public:
  // Handlers are pointers to virtual members: a call reaches the most
  // derived override.
  using ClickHandler = void (CStageCtrl::*)(PPx::SysCarbonEvent&, CGPoint&);
  using MoveHandler = void (CStageCtrl::*)(CGPoint&);

  CStageCtrl();
  // The animator (when it still names this stage) forgets it.
  ~CStageCtrl() override;

  void MouseMove(CGPoint& point) override;
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  // Paint(), unless the animator's thread is running (it owns the drawing).
  void DrawSelf(CGContextRef context, Rect& rect) override;

  // Sets the frame and keeps the animator (not owned); true.
  virtual bool CreateCtrl(CCustomAnimator* animator, CGRect frame);
  virtual CView* GetTargetView() { return this; }
  virtual void OnBeforeNavigation(CObject* animator) { (void)animator; }
  virtual void OnEndNavigation(CObject* animator) { (void)animator; }
  virtual void OnAfterNavigation(CObject* animator) { (void)animator; }
  virtual void Paint() {}
  // The handlers while an interactive animation runs (Inactivate...) and
  // while none runs (Activate...).
  virtual void InactivateClick(PPx::SysCarbonEvent&, CGPoint&) {}
  virtual void ActivateClick(PPx::SysCarbonEvent&, CGPoint&) {}
  virtual void InactivateMouseMove(CGPoint&) {}
  virtual void ActivateMouseMove(CGPoint&) {}

  CCustomAnimator* GetAnimator() const { return m_Animator; }
  // The animator goes away: the stage no longer names it.
  void ForgetAnimator(CCustomAnimator* animator) {
    if (m_Animator == animator) m_Animator = nullptr;
  }
  ClickHandler getClickHandler() const { return m_ClickHandler; }
  void setClickHandler(ClickHandler handler) { m_ClickHandler = handler; }
  MoveHandler getMoveHandler() const { return m_MoveHandler; }
  void setMoveHandler(MoveHandler handler) { m_MoveHandler = handler; }

 private:
  ClickHandler m_ClickHandler = &CStageCtrl::ActivateClick;
  MoveHandler m_MoveHandler = &CStageCtrl::ActivateMouseMove;
  CCustomAnimator* m_Animator = nullptr;
};
