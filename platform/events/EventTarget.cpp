#include "platform/events/EventTarget.h"

#include <glib.h>

#include <algorithm>
#include <exception>

namespace PPx {

EventTarget* TargetRef::Get() const {
  auto c = m_core.lock();
  return c ? c->owner : nullptr;
}

OSStatus EventHandlerCall::CallNext(SysCarbonEvent& event) {
  m_called = true;
  return m_next ? m_next(event) : eventNotHandledErr;
}

EventTarget::EventTarget() : m_core(std::make_shared<TargetRef::Core>()) { m_core->owner = this; }

EventTarget::~EventTarget() {
  m_core->owner = nullptr;
  for (auto& h : m_core->handlers) h->removed = true;
}

EventTarget::HandlerId EventTarget::InstallHandler(std::vector<EventTypeSpec> types,
                                                   Handler handler) {
  auto rec = std::make_shared<HandlerRec>();
  rec->id = m_core->nextId++;
  rec->types = std::move(types);
  rec->fn = std::move(handler);
  m_core->handlers.push_back(rec);
  return rec->id;
}

void EventTarget::RemoveHandler(HandlerId id) {
  auto& hs = m_core->handlers;
  auto it = std::find_if(hs.begin(), hs.end(), [id](auto& h) { return h->id == id; });
  if (it == hs.end()) return;
  (*it)->removed = true;  // a chain being walked skips it from now on
  hs.erase(it);
}

void EventTarget::SetParent(EventTarget* parent) {
  m_core->parent = parent ? parent->GetRef() : TargetRef();
}

OSStatus EventTarget::DefaultHandling(SysCarbonEvent&) { return eventNotHandledErr; }

OSStatus EventTarget::SendEvent(SysCarbonEvent& event) {
  // Walk a snapshot, newest first, so handlers may install or remove
  // handlers (or delete the target) while the event is under way.
  auto chain = std::make_shared<std::vector<std::shared_ptr<HandlerRec>>>(m_core->handlers.rbegin(),
                                                                          m_core->handlers.rend());
  return Invoke(m_core, chain, 0, event);
}

OSStatus EventTarget::Invoke(std::shared_ptr<TargetRef::Core> core,
                             std::shared_ptr<std::vector<std::shared_ptr<HandlerRec>>> chain,
                             std::size_t index, SysCarbonEvent& event) {
  for (std::size_t i = index; i < chain->size(); ++i) {
    HandlerRec& h = *(*chain)[i];
    if (h.removed) continue;
    bool matches = std::any_of(h.types.begin(), h.types.end(), [&](const EventTypeSpec& t) {
      return t.eventClass == event.GetClass() && t.eventKind == event.GetKind();
    });
    if (!matches) continue;
    EventHandlerCall call;
    call.m_next = [core, chain, i](SysCarbonEvent& e) { return Invoke(core, chain, i + 1, e); };
    OSStatus result;
    try {
      Handler fn = h.fn;  // the handler may remove itself
      result = fn(call, event);
    } catch (const std::exception& ex) {
      g_warning("event handler threw: %s", ex.what());
      result = eventInternalErr;
    } catch (...) {
      g_warning("event handler threw");
      result = eventInternalErr;
    }
    if (result != eventNotHandledErr || call.m_called) return result;
  }
  if (!core->owner) return eventNotHandledErr;
  OSStatus result = core->owner->DefaultHandling(event);
  if (result != eventNotHandledErr) return result;
  if (EventTarget* parent = core->parent.Get()) return parent->SendEvent(event);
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
