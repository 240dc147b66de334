// What the event loop needs of the cooperative thread scheduler: whether a
// thread is ready, when the next timed wait ends, and a GLib source that runs
// ready threads from the main context.
#pragma once
#include <glib.h>

namespace lt::fiber {
// True when the caller runs on the main thread's fiber (the program's stack).
bool OnMainFiber();
// True when a thread other than the caller is ready to run (a timed wait
// that has ended counts as ready).
bool AnyReady();
// Milliseconds until the earliest timed wait ends, -1 when none is pending.
int MsUntilNextTimer();
// Adds, once, the source that runs ready threads to the context (the default
// one when null), so that any loop over it (a modal GTK dialog too) keeps the
// workers running and wakes in time for timed waits. Threads call it when
// they are made.
void AttachToMainContext(GMainContext* context = nullptr);
// The number of fiber switches so far (for tests and benchmarks).
unsigned long long SwitchCount();
}  // namespace lt::fiber
