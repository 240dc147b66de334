/*
 * Runs timers as sources on GLib's default main context. Timer uses a bare source driven by its
 * ready time, while IdleTimer polls with a timeout source and turns the time since the last input
 * into started, idling and stopped notices. Both hand GLib a raw pointer to themselves, so Install
 * first removes the old source and the destructors remove the last one.
 */
#include "platform/events/Timer.h"

#include <glib.h>

#include <exception>

#include "platform/events/EventQueue.h"

namespace PPx {
namespace {
// With no prepare or check function, the ready time alone decides when the source fires. Install
// sets dispatch, as the private Timer::Dispatch is out of reach here.
GSourceFuncs g_timerFuncs = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void DestroySource(GSource*& s) {
  if (!s) return;
  g_source_destroy(s);
  g_source_unref(s);
  s = nullptr;
}

template <class F>
void Guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    g_warning("%s threw: %s", what, e.what());
  } catch (...) {
    g_warning("%s threw", what);
  }
}
}  // namespace

Timer::~Timer() { Remove(); }

void Timer::Install(double delay, double interval) {
  Remove();
  m_intervalUs = interval > 0 ? (long long)(interval * 1e6) : 0;
  if (!g_timerFuncs.dispatch)
    g_timerFuncs.dispatch = reinterpret_cast<decltype(g_timerFuncs.dispatch)>(&Timer::Dispatch);
  m_source = g_source_new(&g_timerFuncs, sizeof(GSource));
  g_source_set_name(m_source, "event-loop timer");
  g_source_set_callback(m_source, nullptr, this, nullptr);
  g_source_set_ready_time(m_source, g_get_monotonic_time() + (gint64)(delay > 0 ? delay * 1e6 : 0));
  g_source_attach(m_source, g_main_context_default());
}

void Timer::Remove() { DestroySource(m_source); }

void Timer::SetNextFireTime(double delay) {
  if (m_source)
    g_source_set_ready_time(m_source,
                            g_get_monotonic_time() + (gint64)(delay > 0 ? delay * 1e6 : 0));
}

int Timer::Dispatch(GSource* source, int (*)(void*), void* data) {
  auto* self = static_cast<Timer*>(data);
  // Arm the next firing before the handler runs: the handler may reinstall,
  // remove or delete the timer.
  if (self->m_intervalUs > 0)
    g_source_set_ready_time(source, g_source_get_time(source) + self->m_intervalUs);
  else
    g_source_set_ready_time(source, -1);
  // The handler may have deleted the timer, so self is not used after this call.
  Guarded("timer", [&] { self->DoTimer(); });
  // A one-shot timer stays attached too, with ready time -1, so IsInstalled remains true and
  // SetNextFireTime can arm it again.
  return G_SOURCE_CONTINUE;
}

IdleTimer::~IdleTimer() { Remove(); }

void IdleTimer::Install(double delay, double interval) {
  Remove();
  m_delay = delay;
  m_idling = false;
  // An interval of 0.5 gives 500 ms; 0 or less gives 100 ms.
  guint ms = guint(interval > 0 ? interval * 1000 : 100);
  m_source = g_timeout_source_new(ms);
  g_source_set_name(m_source, "idle timer");
  g_source_set_callback(m_source, &IdleTimer::Tick, this, nullptr);
  g_source_attach(m_source, g_main_context_default());
}

void IdleTimer::Remove() {
  DestroySource(m_source);
  m_idling = false;
}

int IdleTimer::Tick(void* data) {
  auto* self = static_cast<IdleTimer*>(data);
  lt::event::InstallActivityMonitor();  // in case GTK came up after the timer
  // Ticks while the user is active are skipped; the first one after the
  // user becomes active again says so.
  bool idle = lt::event::SecondsSinceUserActivity() + 1e-3 >= self->m_delay;
  // With a delay of 25 and a tick every 10 seconds, input last seen at install gives nothing at 10
  // and 20, started at 30 and idling at 40.
  IdleMessage msg;
  if (idle) {
    msg = self->m_idling ? kIdleIdling : kIdleStarted;
    self->m_idling = true;
  } else if (self->m_idling) {
    msg = kIdleStopped;
    self->m_idling = false;
  } else {
    return G_SOURCE_CONTINUE;
  }
  Guarded("idle timer", [&] { self->DoIdle(msg); });
  return G_SOURCE_CONTINUE;
}

}  // namespace PPx
