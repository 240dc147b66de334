// CAtFpInterface: automatic flipping as the main window drives it. Reads the
// book's automatic-flipping settings and owns at most one running
// CAutoFlipProc; the main window starts it, re-arms its timer after each
// landed turn, and stops it on any click.
#pragma once
#include <memory>

#include "platform/CFString.h"
#include "viewer/flip/AutoFlipProc.h"

class CCustomFlipview;
class CFlipdoc;

class CAtFpInterface {
 public:
  CAtFpInterface();
  // Stops and deletes a process that still runs: no timer fires after.
  virtual ~CAtFpInterface();
  CAtFpInterface(const CAtFpInterface&) = delete;
  CAtFpInterface& operator=(const CAtFpInterface&) = delete;

  // Starts automatic flipping over pages firstPage..lastPage from
  // currentPage (an odd page counts as the next even one): reads the book's
  // options, replaces a running process and makes the first turn at once.
  void ExecAutoFlip(CCustomFlipview* view, CFlipdoc* doc, int firstPage, int lastPage,
                    int currentPage);
  // The book's direction, end action and interval; nothing changes without a
  // document or without an automatic-flipping setting.
  void GetAutoFlipOpts(CFlipdoc* doc, TDirectionMode& direction, TActionMode& action,
                       int& interval);
  // The interval text in milliseconds: blanks around it and a trailing "ms"
  // (any case) dropped, then its leading digits (0 without any; held at the
  // int limit).
  static int ParseInterval(const PPx::CFString& text);

  // Stops the timer and deletes the process.
  void StopAutoFlip();
  // The next turn now.
  void Trigger();
  // Installs the process's timer (with the interval last set).
  void Play();
  // Removes the timer and keeps the process.
  void Stop();
  // The interval for the interface and, when one runs, its process.
  void SetInterval(int ms);

  CAutoFlipProc* GetProcess() const { return m_Process.get(); }
  int GetInterval() const { return m_Interval; }

 private:
  std::unique_ptr<CAutoFlipProc> m_Process;
  TDirectionMode m_Direction = kAutoFlipForward;
  TActionMode m_Action = kAutoFlipRepeat;
  int m_Interval = -1;
};
