/*
 * Builds command events, sends or posts them, and wraps two callbacks as the handler for one
 * command. All commands share the same two event kinds and differ only in a parameter, so each
 * installed handler compares the code before it acts.
 */
#include "platform/events/Commands.h"

namespace PPx {

OSType GetCommandID(const SysCarbonEvent& event) {
  OSType command = 0;
  // The status can be ignored: a failed lookup leaves the preset 0 in place.
  event.GetParameter(kEventParamCommandID, typeCommandID, command);
  return command;
}

GtkWidget* GetCommandMenuItem(const SysCarbonEvent& event) {
  GtkWidget* item = nullptr;
  event.GetParameter(kEventParamMenuItem, typeMenuItem, item);
  return item;
}

namespace EventUtils {

void PostCommandID(OSType command, EventPriority priority, EventTarget* target) {
  SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
  event.SetParameter(kEventParamCommandID, typeCommandID, command);
  // The reference is weak, so if the target is destroyed while the event waits, the dispatcher
  // finds null and delivers it to nobody.
  if (target) event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(event, priority);
}

OSStatus SendCommandID(OSType command, EventTarget* target) {
  SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
  event.SetParameter(kEventParamCommandID, typeCommandID, command);
  return (target ? *target : GetApplicationEventTarget()).SendEvent(event);
}

}  // namespace EventUtils

EventTarget::HandlerId InstallCommandHandler(EventTarget& target, OSType command,
                                             std::function<void(SysCarbonEvent&)> doIt,
                                             std::function<bool()> enabled) {
  return target.InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [command, doIt = std::move(doIt), enabled = std::move(enabled)](EventHandlerCall&,
                                                                      SysCarbonEvent& event) {
        if (GetCommandID(event) != command) return eventNotHandledErr;
        if (event.GetKind() == kEventCommandProcess) {
          // doIt has no result to give, so a matching process event counts as handled and goes no
          // further.
          if (doIt) doIt(event);
          return noErr;
        }
        if (!enabled) return eventNotHandledErr;
        // A status request without a menu item is still reported handled, but enabled is not
        // called.
        if (GtkWidget* item = GetCommandMenuItem(event)) gtk_widget_set_sensitive(item, enabled());
        return noErr;
      });
}

}  // namespace PPx
