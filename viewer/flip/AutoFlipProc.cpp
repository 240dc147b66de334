#include "viewer/flip/AutoFlipProc.h"

#include "viewer/flip/CustomFlipview.h"

CAutoFlipProc::CAutoFlipProc(CCustomFlipview* view, int interval, TAutoFlipRecord record)
    : m_Record(record), m_Interval(interval), m_View(view) {}

int CAutoFlipProc::DelaySeconds(int ms) { return ms > 0 ? ms / 1000 : 0; }

void CAutoFlipProc::StartTimer() {
  if (!IsInstalled()) Install(DelaySeconds(m_Interval), 0);
}

int CAutoFlipProc::NextPage(bool towardsRight) {
  int& p = m_Record.currentPage;
  const int first = m_Record.firstPage, last = m_Record.lastPage;
  switch (m_Record.direction) {
    case kAutoFlipBackward:
      p -= 2;
      if (p >= first) return p;
      switch (m_Record.action) {
        case kAutoFlipStop:
          return -1;
        case kAutoFlipReverse:
          p = 2;
          m_Record.direction = kAutoFlipForward;
          return 2;
        default:
          p = last + 1;
          return last;
      }
    case kAutoFlipManual:
      // The counter stays where it is at either end.
      if (towardsRight) {
        if (p + 1 <= last) {
          p += 2;
          return p - 1;
        }
      } else if (p - 2 >= first) {
        p -= 2;
        return p;
      }
      return m_Record.action == kAutoFlipStop ? -1 : 0;
    default:
      p += 2;
      if (p - 1 <= last) return p - 1;
      switch (m_Record.action) {
        case kAutoFlipStop:
          return -1;
        case kAutoFlipReverse:
          p -= 4;
          m_Record.direction = kAutoFlipBackward;
          return p - 1;
        default:
          p = first;
          return p;
      }
  }
}

void CAutoFlipProc::DoTimer() {
  // The last mouse-down x is in the view's coordinates: it is compared with
  // the spine there, wherever the window sits on the screen. A click on the
  // spine counts as right, as clicks do.
  const bool towardsRight = m_View && m_View->getMouseDownX() >= m_View->GetSpineX();
  const int target = NextPage(towardsRight);
  if (target < 0) return;
  // Removed before the turn starts, so that a pause posted by the landing
  // turn always finds the timer free to be installed again.
  StopTimer();
  if (m_View) m_View->FlipToPage(target, -1, false, false);
}
