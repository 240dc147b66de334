// Work that touches neither GTK nor the cooperative threads (decoding a
// picture, say), run on an OS thread of its own so that the main loop keeps
// answering. At most kMaxWorkers run at once; later work waits its turn.
// Work that was given up still runs to its end: it must own what it uses.
#pragma once
#include <functional>

namespace lt::threads {

constexpr int kMaxWorkers = 2;

// On a cooperative thread other than the main one: runs work on an OS
// thread while the caller sleeps (the others and the main loop go on), and
// returns once it has ended. On the main thread, or inside a critical
// section (where no other thread may run): runs work in place. False
// when timeoutMs passed first (or *cancel was set); work then goes on alone.
bool RunOffMainThread(std::function<void()> work, long timeoutMs, const bool* cancel = nullptr);

// Starts work on an OS thread and calls done on the main loop once it has
// ended; returns at once.
void StartOffMainThread(std::function<void()> work, std::function<void()> done);

// Workers running or waiting now (for tests).
int PendingWork();

}  // namespace lt::threads
