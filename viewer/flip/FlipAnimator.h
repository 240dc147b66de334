// CFlipAnimator: the book view's animator. Moves any number of flips at once
// on the animation thread, keeps them in a left and a right list by the side
// their corner is on, merges flips that cross, lands finished ones, lets the
// reader drag the held flip, and composes each frame with the renderer.
#pragma once
#include <cstdint>
#include <memory>

#include "viewer/core/ThreadObList.h"
#include "viewer/flip/CustomAnimator.h"
#include "viewer/flip/Flip.h"
#include "viewer/flip/FlipGL.h"

class CFlipAnimator : public CCustomAnimator, public IFlipExtent {
 public:
  // Interactive commands.
  enum : int { kCmdRepaint = 1, kCmdMouseMoved = 2, kCmdSplit = 4, kCmdSeparate = 6 };
  // Frames in which nothing moved after which a held flip's thread sleeps
  // until the view resumes it with the next command: an idle held page costs
  // no processor time.
  static constexpr int kMaxIdleFrames = 1;
  // The frame clock counts in 1/600 s.
  static constexpr int kTicksPerSecond = 600;

  CFlipAnimator();
  // Deletes the flips still queued or in flight (their holds go back through
  // their host, which must still exist: see ReleaseAllFlips).
  ~CFlipAnimator() override;

  // The host of the flips. Without one set, the book view that is the stage
  // serves as host.
  void SetHost(IFlipHost* host) { m_Host = host; }
  IFlipHost* GetHost();
  // Deletes every flip, queued or in flight, and clears the holding flag; for
  // a book view that goes away before its animator.
  void ReleaseAllFlips();

  // Main thread. A new flip for the host, at position 11 for direction 1,
  // else range - 12; not queued yet. A held flip sets the holding flag.
  CFlip* NewFlip(unsigned char held, EFlipDir direction, int pagesCarried, int speed);
  bool IsHoldingFlip() const { return m_Holding; }
  bool getHoldingFlip() const { return m_Holding; }
  // Range = twice the host's page width, gap = range / 16.
  void ReSize();
  // The common direction of all flips, or 2 when they differ or none runs.
  EFlipDir DetermineAllFlipDir();
  // Paints the current frame once more.
  void paintFrameChanged();
  // Main thread: every held flip, queued or in flight, is let go whole with
  // the given speed, towards the side it is on now (a queued one keeps its
  // direction); the holding flag is cleared. Resume the animator after.
  void LetGoOfHeldFlips(int speed);

  // The animator base's operations (animation thread). A modal run lets go
  // of a held flip: nothing could move it while the caller waits.
  void BeginNavigation(unsigned char interactive) override;
  void ActivateNewActors(CObList* newActors) override;
  bool FrameAdvanced() override;
  void PaintFrameChanged() override;
  bool SuspendAnimation() override;
  void PaintEnd(CObject* animator) override;
  void InteractiveListener(int command, long p1, long p2) override;

  // The renderer's question: the extent of all flips and the position nearest
  // mid-turn.
  void GetThreePosition(int* out) override;

  // Steps of the frame, public for the view and for tests. Those taking a
  // flip list expect both side lists locked and the list pointed at them.
  void MouseMove(Point point);
  // Puts the held flip at x (book coordinates); true when no flip remains.
  bool MoveFlipsTo(int x);
  // Also called on the main thread, so that a request that follows sees the
  // directions it gave.
  void SplitFlips(int x);
  void SeparateFlip(int direction, int speed);
  void CheckForCrossedFlips(CFlipList* flipList);
  void CombineFlips(CFlip* a, CFlip* b, int position, EFlipDir direction);
  bool DeleteLandedFlips(CFlipList* flipList);
  void CheckForVerticalCrossover(CFlipList* flipList);

  int getRange() const { return m_Range; }
  int getGap() const { return m_Gap; }
  int getIdleFrames() const { return m_IdleFrames; }
  int getElapsed() const { return m_Elapsed; }
  CThreadObList& getLeftList() { return m_LeftList; }
  CThreadObList& getRightList() { return m_RightList; }
  // Milliseconds between two frames: the display's refresh interval.
  double getFrameInterval() const { return m_FrameIntervalMs; }

  // The frame clock in 1/600 s; never 0.
  static std::int64_t Ticks();

  // Locks the left list, then the right one, and points the flip list at
  // them; UnlockLists undoes it in reverse order.
  CFlipList* LockLists();
  void UnlockLists();

 protected:
  // The frame clock the frames read (Ticks()).
  virtual std::int64_t FrameClock() { return Ticks(); }

 private:
  // Clears the holding flag when no flip, queued or in flight, is held.
  void UpdateHolding();
  // Draws the frame into back buffer 1 and shows it.
  void ComposeFrame();
  void DrawSideFlips(bool left);
  void DrawFlip(PageParameters* record, int position, int pagesCarried, Rect band1, Rect band2);
  // Sleeps the animation thread until the next display frame is due.
  void PaceFrame();
  // The display's refresh interval for the stage's window (60 Hz without one).
  double DisplayFrameInterval();

  IFlipHost* m_Host = nullptr;
  // The host over the book view that is the stage, and that stage.
  std::unique_ptr<IFlipHost> m_OwnHost;
  CStageCtrl* m_OwnHostStage = nullptr;
  bool m_Holding = false;
  int m_IdleFrames = 0;
  int m_Range = 0;
  int m_Gap = 0;
  std::int64_t m_LastTick = 0;
  int m_Elapsed = 0;
  CFlipList* m_FlipList;
  CThreadObList m_LeftList;
  CThreadObList m_RightList;
  // When the current run was started (0: no run waiting for its first frame).
  std::int64_t m_RunStartTick = 0;
  // The picture changed since the last frame was composed.
  bool m_Dirty = true;
  double m_FrameIntervalMs = 1000.0 / 60.0;
  // Monotonic microseconds at which the next frame is due (0: none yet).
  std::int64_t m_NextFrameDue = 0;
};
