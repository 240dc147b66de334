/*
 * Connects event targets to objects: the install functions register a lambda that unpacks an
 * event's parameters and passes them to a virtual method, whose status becomes the handler's
 * result. The lambdas hold a plain this, so a handler must be removed before its doer is
 * destroyed.
 */
#include "platform/ui/Attachment.h"

namespace PPx {

TargetAttachment::~TargetAttachment() {
  // Ids are removed from the target set at this moment, so they must have come from it.
  if (EventTarget* target = m_target.Get())
    for (auto id : m_handlers) target->RemoveHandler(id);
}

EventTarget::HandlerId ControlHitDoer::InstallControlHit(EventTarget* target) {
  return target->InstallHandler(
      {{kEventClassControl, kEventControlHit}}, [this](EventHandlerCall&, SysCarbonEvent& event) {
        ControlRef control = nullptr;
        short part = 0;
        std::uint32_t modifiers = 0;
        event.GetParameter(kEventParamDirectObject, typeControlRef, control);
        event.GetParameter(kEventParamControlPart, typeControlPartCode, part);
        event.GetParameter(kEventParamKeyModifiers, typeUInt32, modifiers);
        return DoControlHit(event, control, part, modifiers);
      });
}

EventTarget::HandlerId RawKeyDownDoer::InstallRawKeyDown(EventTarget* target) {
  return target->InstallHandler(
      {{kEventClassKeyboard, kEventRawKeyDown}}, [this](EventHandlerCall&, SysCarbonEvent& event) {
        char character = 0;
        std::uint32_t keyCode = 0, modifiers = 0;
        // Only the character is required; a missing key code or modifier is passed on as 0.
        if (event.GetParameter(kEventParamKeyMacCharCodes, typeChar, character) != noErr)
          return eventNotHandledErr;
        event.GetParameter(kEventParamKeyCode, typeUInt32, keyCode);
        event.GetParameter(kEventParamKeyModifiers, typeUInt32, modifiers);
        return DoRawKeyDown(event, character, keyCode, modifiers, 0);
      });
}

}  // namespace PPx
