// Waits in tests end on a condition or on a deadline in time, never after a
// number of loop turns: a fast idle machine stops as soon as the condition
// holds, a loaded slow one still has the whole deadline.
#pragma once
#include <chrono>
#include <utility>

namespace lt::test {

// Long enough for anything a test waits for on a loaded two-core machine.
inline constexpr std::chrono::milliseconds kWaitDeadline{30000};

// One turn of the main loop that waits at most 10 ms for something to do.
void LoopTurn();
// One iteration of the default GLib main context without the event queue's
// turn; sleeps 2 ms when nothing was ready.
void ContextTurn();
// Lets the other cooperative threads run once, without the main loop; sleeps
// half a millisecond when none of them is ready (all wait or sleep).
void ThreadTurn();

// Calls turn() until done() holds or the deadline has passed; returns done().
template <typename Done, typename Turn>
bool WaitUntil(Done&& done, std::chrono::milliseconds deadline, Turn&& turn) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    turn();
  }
  return true;
}

// The same, turning the main loop.
template <typename Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil(std::forward<Done>(done), deadline, LoopTurn);
}

// Iterates the default main context until done() holds or the deadline has
// passed; returns done().
template <typename Done>
bool Pump(Done&& done, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil(std::forward<Done>(done), deadline, ContextTurn);
}

// Calls turn() for the given time whatever happens, for tests that check that
// something does not happen within it.
template <typename Turn>
void TurnFor(std::chrono::milliseconds span, Turn&& turn) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) turn();
}

// Iterates the default main context for the given time whatever happens.
inline void PumpFor(int ms) { TurnFor(std::chrono::milliseconds(ms), ContextTurn); }

}  // namespace lt::test
