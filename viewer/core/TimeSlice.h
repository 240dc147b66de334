// CTimeSlice: long work on the main thread (the book-wide search) shares the
// thread with the window by time. Between its steps it calls YieldWhenDue:
// once the work has held the thread for kSliceMs since the window's last
// turn, the window gets its turn, and the work goes on as soon as the window
// has nothing left to do.
#pragma once

class CTimeSlice {
 public:
  static constexpr int kSliceMs = 8;
  // A turn ends after this even while higher work keeps coming.
  static constexpr int kMaxTurnMs = 100;

  // Gives the window its turn when the slice is used up; nothing without a
  // running application.
  static void YieldWhenDue() {
    if (Due()) GiveWindowTurn();
  }
  static bool Due();
  // Runs the loop until input, drawing, the timers that are due and the
  // cooperative threads have been served and nothing of theirs is ready (an
  // idle source below input and drawing fires), then starts a new slice.
  // Never waits for a tick.
  static void GiveWindowTurn();
};
