#include "platform/MainThread.h"

#include <glib.h>

#include <utility>

// GLib hands the task over under its own lock, which ThreadSanitizer cannot
// see (the library is not instrumented): tell it of that hand-over, or every
// task's captures read on the main thread would be reported as a race.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define LT_TSAN_RELEASE(p) __tsan_release(p)
#define LT_TSAN_ACQUIRE(p) __tsan_acquire(p)
#else
#define LT_TSAN_RELEASE(p) ((void)(p))
#define LT_TSAN_ACQUIRE(p) ((void)(p))
#endif

namespace lt {

void RunOnMain(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        LT_TSAN_ACQUIRE(data);
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task,
      [](gpointer data) {
        LT_TSAN_ACQUIRE(data);
        delete static_cast<std::function<void()>*>(data);
      });
  LT_TSAN_RELEASE(task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace lt
