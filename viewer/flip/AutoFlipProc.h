// CAutoFlipProc: one run of automatic flipping. A one-shot event-loop timer
// that, when it fires, works out the next spread from its record and asks the
// book view to turn to it; the main window re-arms it after every landed turn
// with the pause the book view reports.
#pragma once
#include "platform/events/Timer.h"

class CCustomFlipview;

// Which way the book turns: onward, back, or towards the side of the last
// mouse-down.
enum TDirectionMode : int { kAutoFlipForward = 0, kAutoFlipBackward = 1, kAutoFlipManual = 2 };
// What happens at an end of the book.
enum TActionMode : int { kAutoFlipStop = 0, kAutoFlipRepeat = 1, kAutoFlipReverse = 2 };

struct TAutoFlipRecord {
  int firstPage = 0;
  int lastPage = 0;
  // The position counter the next spread is computed from (even).
  int currentPage = 0;
  TDirectionMode direction = kAutoFlipForward;
  TActionMode action = kAutoFlipRepeat;
};

class CAutoFlipProc : public PPx::Timer {
 public:
  // No timer is installed yet; view may be null (no turns are made then).
  CAutoFlipProc(CCustomFlipview* view, int interval, TAutoFlipRecord record);

  // Makes the step at once.
  void DoFirstTime() { DoTimer(); }
  // Installs the one-shot timer unless one is installed (also one that has
  // fired and was kept): it fires after DelaySeconds(interval).
  void StartTimer();
  void StopTimer() { Remove(); }
  void SetInterval(int ms) { m_Interval = ms; }
  int GetInterval() const { return m_Interval; }
  const TAutoFlipRecord& GetRecord() const { return m_Record; }

  // The timer's delay for an interval: whole seconds, the rest dropped
  // (2500 -> 2, 999 -> 0, negative -> 0).
  static int DelaySeconds(int ms);
  // Advances the record by one step and answers the page to turn to, or -1
  // when the book stops at an end. towardsRight only matters in manual mode:
  // the last mouse-down was on the right-hand side.
  int NextPage(bool towardsRight);

 protected:
  // The flip step: the next page, the timer removed, the turn started (the
  // flips then run while events are processed). At a stopping end nothing
  // happens and the fired timer stays installed, so later Play requests do
  // nothing until automatic flipping is stopped or started anew.
  void DoTimer() override;

 private:
  TAutoFlipRecord m_Record;
  int m_Interval;
  CCustomFlipview* m_View;  // not owned
};
