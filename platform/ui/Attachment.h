// The class library's attachment bases: a target attachment that hangs its
// handlers on an event target, and the doers that turn control-hit and raw
// key-down events into virtual calls with the events' parameters.
#pragma once
#include "platform/ui/Window.h"

namespace PPx {

class TargetAttachment : public Attachment {
 public:
  ~TargetAttachment() override;
  EventTarget* GetEventTarget() const { return m_target.Get(); }
  void SetEventTarget(EventTarget* target) { m_target = target ? target->GetRef() : TargetRef(); }
  const char* ClassName() const override { return "PPx::TargetAttachment"; }

 protected:
  // Remembers a handler installed on the target, so that it goes with the attachment.
  void Remember(EventTarget::HandlerId id) { m_handlers.push_back(id); }

 private:
  TargetRef m_target;
  std::vector<EventTarget::HandlerId> m_handlers;
};

class ControlHitDoer {
 public:
  virtual ~ControlHitDoer() = default;
  // Installs the control-hit handler on target; the handler's id.
  EventTarget::HandlerId InstallControlHit(EventTarget* target);
  virtual OSStatus DoControlHit(SysCarbonEvent& event, ControlRef control, short part,
                                unsigned long modifiers) = 0;
};

class RawKeyDownDoer {
 public:
  virtual ~RawKeyDownDoer() = default;
  EventTarget::HandlerId InstallRawKeyDown(EventTarget* target);
  virtual OSStatus DoRawKeyDown(SysCarbonEvent& event, char character, unsigned long keyCode,
                                unsigned long modifiers, unsigned long keyboardType) = 0;
};

}  // namespace PPx
