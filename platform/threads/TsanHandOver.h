// Hand-overs between threads through GLib's own locks, which the thread
// sanitizer cannot see (the library is not instrumented): the side that
// hands data over releases its address, the side that takes it acquires
// it, or what one wrote and the other reads is reported as a race.
// Nothing outside a thread-sanitizer build.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define LT_TSAN_RELEASE(p) __tsan_release(p)
#define LT_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define LT_TSAN_RELEASE(p) ((void)(p))
#define LT_TSAN_ACQUIRE(p) ((void)(p))
#endif
