// CMainframe: what happens when the book window loses the focus.
#include "viewer/app/Mainframe.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"

void CMainframe::DoWindowDeactivated() {
  OnAutoFlipStop();
  if (!m_FlipView) return;
  if (CFlipForm* form = m_FlipView->GetFlipForm(); form && form->IsVisible()) form->Hide();
}
