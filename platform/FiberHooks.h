// The two facts about cooperative threads that low-level code (locks, lists)
// needs without depending on the whole thread package.
#pragma once
#include <cstdint>

namespace lt::fiber {
// Identity of the running cooperative thread, the main thread included; never 0.
std::uintptr_t CurrentId();
// Lets the other ready threads run; returns at once when none is ready.
void YieldNow();
}  // namespace lt::fiber
