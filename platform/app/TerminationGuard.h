// Makes a termination request end the program in every state. The program
// hears SIGTERM, SIGINT and SIGHUP on its main loop and quits in order; a
// main thread that does not turn its loop (stuck in a wait) would never hear
// them. From the first such signal on, a thread of its own counts: when the
// program has not ended after a grace period, or a second signal comes, the
// process is ended by SIGTERM's default action.
#pragma once

namespace lt::app {

// Grace after the first termination request (20 s).
inline constexpr long kTerminationGraceMs = 20'000;

// Starts the guard once for the process's life; later calls change nothing.
// The program's own handlers of the signals (g_unix_signal_add on the main
// context) keep working beside it.
void GuardTermination(long graceMs = kTerminationGraceMs);

}  // namespace lt::app
