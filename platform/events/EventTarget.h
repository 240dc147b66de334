// Event targets with handler chains. The handler installed last is asked
// first; a handler that returns eventNotHandledErr passes the event on to the
// next one, then to the target's parent. Events are sent (synchronously) or
// posted to the main queue (EventQueue.h).
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/events/CarbonEvent.h"

struct EventTypeSpec {
  OSType eventClass;
  std::uint32_t eventKind;
};

namespace PPx {

class EventTarget;
struct DispatchState;

// A weak reference to a target, safe to keep in an event parameter: it
// resolves to null once the target is gone.
class TargetRef {
 public:
  TargetRef() = default;
  EventTarget* Get() const;
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const TargetRef& o) const {
    return !m_core.owner_before(o.m_core) && !o.m_core.owner_before(m_core);
  }

 private:
  friend class EventTarget;
  friend struct DispatchState;
  struct Core;
  explicit TargetRef(std::weak_ptr<Core> c) : m_core(std::move(c)) {}
  std::weak_ptr<Core> m_core;
};

// The rest of the chain, as a handler sees it. Valid only while the handler
// it was given to runs.
class EventHandlerCall {
 public:
  // Runs the handlers behind the current one (and the parent's); returns
  // their result.
  OSStatus CallNext(SysCarbonEvent& event);
  // Ends the walk with this handler: its result goes back to the sender as
  // it is, also eventNotHandledErr, and no further handler or parent sees
  // the event.
  void EndHere() { m_called = true; }

 private:
  friend class EventTarget;
  EventHandlerCall(const DispatchState& state, std::size_t next) : m_state(state), m_next(next) {}
  const DispatchState& m_state;
  std::size_t m_next;
  bool m_called = false;
};

class EventTarget {
 public:
  using Handler = std::function<OSStatus(EventHandlerCall&, SysCarbonEvent&)>;
  using HandlerId = unsigned long;
  // One installed handler (kept by the target's chain).
  struct HandlerRec {
    HandlerId id;
    std::vector<EventTypeSpec> types;
    Handler fn;
    bool removed = false;
  };
  using HandlerList = std::vector<std::shared_ptr<HandlerRec>>;

  EventTarget();
  virtual ~EventTarget();
  EventTarget(const EventTarget&) = delete;
  EventTarget& operator=(const EventTarget&) = delete;

  HandlerId InstallHandler(std::vector<EventTypeSpec> types, Handler handler);
  void RemoveHandler(HandlerId id);
  // Events no handler of this target takes go on to the parent.
  void SetParent(EventTarget* parent);
  TargetRef GetRef() const { return TargetRef(m_core); }

  // Sends the event through the chain; eventNotHandledErr when nothing took
  // it. A handler that throws counts as eventInternalErr.
  OSStatus SendEvent(SysCarbonEvent& event);

 protected:
  // Last step of the chain when no handler took the event.
  virtual OSStatus DefaultHandling(SysCarbonEvent& event);

 private:
  friend class TargetRef;
  friend class EventHandlerCall;
  // Runs the chain from its index-th newest handler on.
  static OSStatus Invoke(const DispatchState& state, std::size_t index, SysCarbonEvent& event);
  std::shared_ptr<TargetRef::Core> m_core;
};

struct TargetRef::Core {
  EventTarget* owner = nullptr;
  // Oldest first. Installing or removing a handler replaces the list, so an
  // event under way walks the list it started with and sending one copies
  // nothing.
  std::shared_ptr<const EventTarget::HandlerList> handlers =
      std::make_shared<const EventTarget::HandlerList>();
  TargetRef parent;
  EventTarget::HandlerId nextId = 1;
};

// The application's target, and the dispatcher target that posted events are
// sent to: the dispatcher hands an event on to the target in its
// kEventParamPostTarget parameter, else to the application target.
EventTarget& GetApplicationEventTarget();
EventTarget& GetEventDispatcherTarget();

}  // namespace PPx
