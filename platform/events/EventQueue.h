// The main event queue and the main loop's turn. Posted events wait in the
// queue (high priority ahead of standard) and are dispatched one per turn of
// the GLib main context to the dispatcher target. A modal loop may install
// an interceptor that sees each posted event before it is dispatched.
#pragma once
#include <cstdint>
#include <functional>
#include <set>

#include "platform/events/CarbonEvent.h"

typedef union _GdkEvent GdkEvent;

namespace lt::event {

// Appends the event to the main queue. Callable from any OS thread.
void PostEvent(const PPx::SysCarbonEvent& event, EventPriority priority = kEventPriorityStandard);
// Number of events waiting in the main queue.
std::size_t PendingEvents();
// Drops every queued event of this class and kind; returns how many.
std::size_t FlushEvents(OSType eventClass, std::uint32_t kind);

// Sees posted events before the dispatcher does, innermost first.
class Interceptor {
 public:
  Interceptor();
  virtual ~Interceptor();
  Interceptor(const Interceptor&) = delete;
  Interceptor& operator=(const Interceptor&) = delete;
  // True takes the event: it is released without being dispatched.
  virtual bool Intercept(const PPx::SysCarbonEvent& event) = 0;
  // While true, the queue dispatches nothing more (the loop is ending).
  virtual bool Holding() const { return false; }
};

// One turn of the main loop, on the main thread's fiber: waits at most
// maxWaitMs (a negative value: as long as no source is due) for a source of the default main
// context to become ready (posted events, input, timers, ready cooperative threads), then
// dispatches what is ready. Returns true when something was dispatched.
// On another fiber it only yields.
bool RunLoopTurn(int maxWaitMs);

// User activity, for the idle timer: input events note it (the GDK event
// handler installed by InstallActivityMonitor), tests may note it directly.
void NoteUserActivity();
double SecondsSinceUserActivity();
// Installs, once, a GDK event handler that notes key, button, motion and
// scroll events before GTK handles them. Needs an opened display; the loop
// turns call it, so it takes effect as soon as GTK is initialised.
void InstallActivityMonitor();

// Calls observer on the main thread with every event GDK delivers, before GTK
// handles it (once a display is open); returns an id for RemoveEventObserver.
unsigned AddEventObserver(std::function<void(GdkEvent*)> observer);
void RemoveEventObserver(unsigned id);

// The hardware codes of the keys whose press GDK delivered to this program
// and whose release it has not delivered yet. A key released while another
// program had the keyboard is forgotten once none of this program's windows
// has the keyboard.
std::set<std::uint16_t> KeysDown();

}  // namespace lt::event
