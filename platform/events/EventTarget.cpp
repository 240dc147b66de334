#include "platform/events/EventTarget.h"

#include <glib.h>

#include <algorithm>
#include <exception>

namespace PPx {

EventTarget* TargetRef::Get() const {
  auto c = m_core.lock();
  return c ? c->owner : nullptr;
}

// One event's walk: the target (which may go while its handlers run) and
// the handler list it started with.
struct DispatchState {
  std::shared_ptr<TargetRef::Core> core;
  std::shared_ptr<const EventTarget::HandlerList> chain;
};

OSStatus EventHandlerCall::CallNext(SysCarbonEvent& event) {
  m_called = true;
  return EventTarget::Invoke(m_state, m_next, event);
}

EventTarget::EventTarget() : m_core(std::make_shared<TargetRef::Core>()) { m_core->owner = this; }

EventTarget::~EventTarget() {
  m_core->owner = nullptr;
  for (auto& h : *m_core->handlers) h->removed = true;
}

EventTarget::HandlerId EventTarget::InstallHandler(std::vector<EventTypeSpec> types,
                                                   Handler handler) {
  auto rec = std::make_shared<HandlerRec>();
  rec->id = m_core->nextId++;
  rec->types = std::move(types);
  rec->fn = std::move(handler);
  auto list = std::make_shared<HandlerList>(*m_core->handlers);
  list->push_back(std::move(rec));
  const HandlerId id = list->back()->id;
  m_core->handlers = std::move(list);
  return id;
}

void EventTarget::RemoveHandler(HandlerId id) {
  const HandlerList& hs = *m_core->handlers;
  auto it = std::find_if(hs.begin(), hs.end(), [id](auto& h) { return h->id == id; });
  if (it == hs.end()) return;
  (*it)->removed = true;  // a chain being walked skips it from now on
  auto list = std::make_shared<HandlerList>();
  list->reserve(hs.size() - 1);
  for (const auto& h : hs)
    if (h->id != id) list->push_back(h);
  m_core->handlers = std::move(list);
}

void EventTarget::SetParent(EventTarget* parent) {
  m_core->parent = parent ? parent->GetRef() : TargetRef();
}

OSStatus EventTarget::DefaultHandling(SysCarbonEvent&) { return eventNotHandledErr; }

OSStatus EventTarget::SendEvent(SysCarbonEvent& event) {
  // The state holds the target's core and its current list, so handlers may
  // install or remove handlers (or delete the target) while the event is
  // under way; each handler's record lives as long as the list.
  const DispatchState state{m_core, m_core->handlers};
  return Invoke(state, 0, event);
}

OSStatus EventTarget::Invoke(const DispatchState& state, std::size_t index, SysCarbonEvent& event) {
  const HandlerList& chain = *state.chain;
  const OSType eventClass = event.GetClass();
  const std::uint32_t eventKind = event.GetKind();
  // Newest first: the index-th newest is chain[size - 1 - index].
  for (std::size_t i = index; i < chain.size(); ++i) {
    HandlerRec& h = *chain[chain.size() - 1 - i];
    if (h.removed) continue;
    bool matches = std::any_of(h.types.begin(), h.types.end(), [&](const EventTypeSpec& t) {
      return t.eventClass == eventClass && t.eventKind == eventKind;
    });
    if (!matches) continue;
    EventHandlerCall call(state, i + 1);
    OSStatus result;
    try {
      result = h.fn(call, event);
    } catch (const std::exception& ex) {
      g_warning("event handler threw: %s", ex.what());
      result = eventInternalErr;
    } catch (...) {
      g_warning("event handler threw");
      result = eventInternalErr;
    }
    if (result != eventNotHandledErr || call.m_called) return result;
  }
  EventTarget* owner = state.core->owner;
  if (!owner) return eventNotHandledErr;
  OSStatus result = owner->DefaultHandling(event);
  if (result != eventNotHandledErr) return result;
  if (EventTarget* parent = state.core->parent.Get()) return parent->SendEvent(event);
  return eventNotHandledErr;
}

namespace {
class DispatcherTarget : public EventTarget {
 protected:
  OSStatus DefaultHandling(SysCarbonEvent& event) override {
    TargetRef to;
    if (event.GetParameter(kEventParamPostTarget, typeEventTargetRef, to) == noErr) {
      EventTarget* t = to.Get();
      return t ? t->SendEvent(event) : eventNotHandledErr;  // its target is gone
    }
    return GetApplicationEventTarget().SendEvent(event);
  }
};
}  // namespace

EventTarget& GetApplicationEventTarget() {
  static EventTarget* t = new EventTarget;
  return *t;
}

EventTarget& GetEventDispatcherTarget() {
  static EventTarget* t = new DispatcherTarget;
  return *t;
}

}  // namespace PPx
