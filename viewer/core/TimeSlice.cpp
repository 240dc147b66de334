#include "viewer/core/TimeSlice.h"

#include <glib.h>

#include <cstdint>

#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Application.h"

namespace {

// When the window last had its turn (g_get_monotonic_time).
std::int64_t g_sliceStart = 0;

}  // namespace

bool CTimeSlice::Due() {
  return CApplication::getApp() &&
         g_get_monotonic_time() - g_sliceStart >= std::int64_t(kSliceMs) * 1000;
}

void CTimeSlice::GiveWindowTurn() {
  if (!CApplication::getApp()) return;
  // Input and posted events run at default priority and drawing at redraw
  // priority; the cooperative threads share this one.
  bool served = false;
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(
      idle,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
      },
      &served, nullptr);
  g_source_attach(idle, g_main_context_default());
  const std::int64_t until = g_get_monotonic_time() + std::int64_t(kMaxTurnMs) * 1000;
  do {
    // The idle source is ready, so a turn never blocks.
    lt::event::RunLoopTurn(0);
    if (LThread::AnyThreadReady()) LThread::Yield();
  } while (!served && g_get_monotonic_time() < until);
  g_source_destroy(idle);
  g_source_unref(idle);
  g_sliceStart = g_get_monotonic_time();
}
