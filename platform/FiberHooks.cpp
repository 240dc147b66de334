// Placeholder until the cooperative thread package lands: one thread only.
#include "platform/FiberHooks.h"

namespace lt::fiber {
std::uintptr_t CurrentId() { return 1; }
void YieldNow() {}
}  // namespace lt::fiber
