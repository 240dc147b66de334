// The book view's 'QLLT' handler and its navigation ends while page turning is
// not built: the deferred reset after a geometry pass (kind 16) and the redraw
// (kind 20); a run of flips only moves the spread. The navigation file takes
// these over (and this file goes) when page turning lands.
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"

OSStatus CCustomFlipview::HandleEvent(PPx::SysCarbonEvent& event) {
  if (event.GetClass() != kEventClassFlipview) return eventNotHandledErr;
  if (!AnimatorRunning()) {
    switch (event.GetKind()) {
      case kFlipviewResetToContent:
        if (IContent* content = ContentFromEvent(event)) ResetToContent("", content, 0);
        return noErr;
      case kFlipviewRedraw:
        Update();
        return noErr;
      default:
        break;
    }
  }
  return eventNotHandledErr;
}

void CCustomFlipview::HandleBeforeNavigation() {
  m_bFlipping = true;
  RemoveTimer();
  OnBeforeFlip(this);
  if (m_Observer && m_Observer->OnBeforeUnPresenting(eCausedByBeforeNavigation, m_bActivatable)) Update();
}

void CCustomFlipview::HandleAfterNavigation() {
  m_bFlipping = false;
  InstallTimer();
  SetCurrentPage(m_bStandardDirection ? m_RShownPageNo : m_LShownPageNo);
  if (m_Observer) m_Observer->OnBeforePresenting(eCausedByNavigation, m_bActivatable);
  SentContentIndexToWin(m_LShownPageNo, m_RShownPageNo);
  DisplayBook();
  OnAfterFlip(this);
  Update();
}
