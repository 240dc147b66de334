#include "platform/events/EventQueue.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/events/EventTarget.h"
#include "platform/threads/Scheduler.h"
#include "platform/threads/Thread.h"

namespace lt::event {
namespace {

struct Queue {
  std::mutex lock;
  std::deque<PPx::SysCarbonEvent> high, standard;
  std::vector<Interceptor*> interceptors;  // innermost last
};

Queue& Q() {
  static Queue* q = new Queue;
  return *q;
}

bool HoldingNow() {
  auto& v = Q().interceptors;
  return !v.empty() && v.back()->Holding();
}

gboolean QueuePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  auto& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  return (!q.high.empty() || !q.standard.empty()) && !HoldingNow();
}
gboolean QueueCheck(GSource* s) {
  gint t;
  return QueuePrepare(s, &t);
}

gboolean QueueDispatch(GSource*, GSourceFunc, gpointer) {
  auto& q = Q();
  if (HoldingNow()) return G_SOURCE_CONTINUE;
  std::optional<PPx::SysCarbonEvent> ev;
  {
    std::lock_guard<std::mutex> g(q.lock);
    auto& from = !q.high.empty() ? q.high : q.standard;
    if (from.empty()) return G_SOURCE_CONTINUE;
    ev.emplace(from.front());
    from.pop_front();
  }
  if (!q.interceptors.empty() && q.interceptors.back()->Intercept(*ev)) return G_SOURCE_CONTINUE;
  PPx::GetEventDispatcherTarget().SendEvent(*ev);  // handler exceptions are caught there
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_queueFuncs = {QueuePrepare, QueueCheck, QueueDispatch, nullptr, nullptr, nullptr};

void AttachQueue() {
  static std::once_flag once;
  std::call_once(once, [] {
    GSource* src = g_source_new(&g_queueFuncs, sizeof(GSource));
    g_source_set_name(src, "posted events");
    g_source_set_priority(src, G_PRIORITY_DEFAULT);
    // A handler may run a modal loop (a login asked while a book opens);
    // the nested turns must go on delivering posted events, or nothing
    // could ever end that loop.
    g_source_set_can_recurse(src, TRUE);
    g_source_attach(src, g_main_context_default());
    g_source_unref(src);
  });
}

std::atomic<gint64> g_lastActivity{0};

struct Observer {
  unsigned id;
  std::function<void(GdkEvent*)> fn;
};
// Main thread only, as GDK's event handler is.
std::vector<Observer>& Observers() {
  static auto* v = new std::vector<Observer>;
  return *v;
}

// Main thread only, as GDK's event handler is.
std::set<std::uint16_t>& HeldKeys() {
  static auto* held = new std::set<std::uint16_t>;
  return *held;
}

// A key let go while another program has the keyboard never comes up here.
// Once a window of the program loses the keyboard and, when the events
// waiting then are done, none of them has it, no key counts as down; a key
// still held is down again at its next repeat.
void ForgetKeysOnceUnfocused() {
  static bool queued = false;
  if (queued) return;
  queued = true;
  g_idle_add(
      [](gpointer) -> gboolean {
        queued = false;
        bool focused = false;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w && !focused; w = w->next)
          focused = gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
                    gtk_window_has_toplevel_focus(GTK_WINDOW(w->data));
        g_list_free(windows);
        if (!focused) HeldKeys().clear();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void ActivityHandler(GdkEvent* event, gpointer) {
  if (!Observers().empty()) {
    // A copy: an observer may add or remove observers.
    const std::vector<Observer> now = Observers();
    for (const Observer& o : now) {
      const auto& v = Observers();
      if (std::any_of(v.begin(), v.end(), [&](const Observer& x) { return x.id == o.id; }))
        o.fn(event);
    }
  }
  if (event->type == GDK_KEY_PRESS) HeldKeys().insert(event->key.hardware_keycode);
  if (event->type == GDK_KEY_RELEASE) HeldKeys().erase(event->key.hardware_keycode);
  if (event->type == GDK_FOCUS_CHANGE && !event->focus_change.in) ForgetKeysOnceUnfocused();
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
      NoteUserActivity();
      break;
    default:
      break;
  }
  gtk_main_do_event(event);
}

}  // namespace

void PostEvent(const PPx::SysCarbonEvent& event, EventPriority priority) {
  auto& q = Q();
  {
    std::lock_guard<std::mutex> g(q.lock);
    (priority == kEventPriorityHigh ? q.high : q.standard).push_back(event);
  }
  AttachQueue();
  g_main_context_wakeup(g_main_context_default());
}

std::size_t PendingEvents() {
  auto& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  return q.high.size() + q.standard.size();
}

std::size_t FlushEvents(OSType eventClass, std::uint32_t kind) {
  auto& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  auto match = [&](const PPx::SysCarbonEvent& e) {
    return e.GetClass() == eventClass && e.GetKind() == kind;
  };
  return std::erase_if(q.high, match) + std::erase_if(q.standard, match);
}

Interceptor::Interceptor() { Q().interceptors.push_back(this); }
Interceptor::~Interceptor() {
  auto& v = Q().interceptors;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool RunLoopTurn(int maxWaitMs) {
  if (!lt::fiber::OnMainFiber()) {
    LThread::Yield();
    return false;
  }
  AttachQueue();
  lt::fiber::AttachToMainContext();
  InstallActivityMonitor();  // once a display is open
  GMainContext* ctx = g_main_context_default();
  if (!g_main_context_acquire(ctx)) return false;
  gint maxPriority = 0;
  g_main_context_prepare(ctx, &maxPriority);
  std::vector<GPollFD> fds(16);
  gint timeout = 0;
  gint n;
  while ((n = g_main_context_query(ctx, maxPriority, &timeout, fds.data(), gint(fds.size()))) >
         gint(fds.size()))
    fds.resize(std::size_t(n));
  if (maxWaitMs >= 0 && (timeout < 0 || timeout > maxWaitMs)) timeout = maxWaitMs;
  g_main_context_get_poll_func(ctx)(fds.data(), guint(n), timeout);
  gboolean any = g_main_context_check(ctx, maxPriority, fds.data(), n);
  g_main_context_dispatch(ctx);
  g_main_context_release(ctx);
  return any;
}

unsigned AddEventObserver(std::function<void(GdkEvent*)> observer) {
  static unsigned last = 0;
  InstallActivityMonitor();
  Observers().push_back({++last, std::move(observer)});
  return last;
}

void RemoveEventObserver(unsigned id) {
  std::erase_if(Observers(), [id](const Observer& o) { return o.id == id; });
}

std::set<std::uint16_t> KeysDown() { return HeldKeys(); }

void NoteUserActivity() { g_lastActivity.store(g_get_monotonic_time()); }

double SecondsSinceUserActivity() {
  gint64 last = g_lastActivity.load();
  if (last == 0) {
    // Nothing noted yet: count from the first question.
    g_lastActivity.compare_exchange_strong(last, g_get_monotonic_time());
    last = g_lastActivity.load();
  }
  return double(g_get_monotonic_time() - last) / 1e6;
}

void InstallActivityMonitor() {
  static bool done = false;
  if (done || !gdk_display_get_default()) return;
  done = true;
  gdk_event_handler_set(ActivityHandler, nullptr, nullptr);
}

}  // namespace lt::event
