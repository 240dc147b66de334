// Which lock a cooperative thread waits for: a thread that would wait for
// another learns whether that one waits for a lock it holds itself, which
// would leave both waiting for good.
#pragma once
#include <cstdint>

namespace lt::fiber {

// The thread (lt::fiber::CurrentId) that holds the XMutex the thread waiter
// is waiting for, or 0 when waiter waits for none.
std::uintptr_t AwaitedOwner(std::uintptr_t waiter);

}  // namespace lt::fiber
