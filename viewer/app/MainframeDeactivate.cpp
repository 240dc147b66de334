// CMainframe: what happens when the book window loses the focus, and when
// the viewer becomes active again while a page is held.
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/Mainframe.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipGL.h"

void CMainframe::DoWindowDeactivated() {
  OnAutoFlipStop();
  if (!m_FlipView) return;
  if (CFlipForm* form = m_FlipView->GetFlipForm(); form && form->IsVisible()) form->Hide();
}

void CMainframe::NotifyApplicationActiveStatus(bool active) {
  if (!m_FlipView || !m_Animator || !m_Animator->IsHoldingFlip()) return;
  // In the background nothing is selected: that would pull the focus away
  // from the program in front on every idle pass.
  if (!active) return;
  WindowRef window = GetSysWindow();
  const bool windowActive = window && gtk_window_is_active(window);
  // The flip window is in use while the held page draws into it.
  CFlipGL* gl = m_FlipView->getFlipGL();
  CFlipForm* form = gl && gl->FlipCanvasEnabled() ? m_FlipView->GetFlipForm() : nullptr;
  const bool formHidden = form && !form->IsVisible();
  if (windowActive && !formHidden) return;
  // The held page comes back over the window: flip window, current frame.
  if (formHidden) form->Show();
  m_Animator->paintFrameChanged();
  if (m_FloatingToolbar) {
    m_FloatingToolbar->Show();
    m_FloatingToolbar->Select();
  }
  if (!windowActive) Select();
}
