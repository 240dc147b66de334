/*
 * Moves the function to the heap and hands it to an idle source on the default main context, whose
 * destroy notify deletes it whether or not it ran.
 */
#include "platform/MainThread.h"

#include <glib.h>

#include <utility>

#include "platform/threads/TsanHandOver.h"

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
  // The context holds its own reference once the source is attached.
  g_source_unref(source);
}

}  // namespace lt
