/*
 * Keeps one event-target reference for each of the two find dialogs. The reference is resolved
 * anew at every post, so a dialog that has cleared its own, or whose target no longer resolves, is
 * skipped silently.
 */
#include "viewer/core/events/FindDialogEvents.h"

#include "platform/events/EventQueue.h"

namespace lt::find {

namespace {
PPx::TargetRef& Target(Dialog dialog) {
  static PPx::TargetRef targets[2];
  return targets[dialog == Dialog::Find ? 0 : 1];
}
}  // namespace

void SetDialogTarget(Dialog dialog, PPx::TargetRef target) { Target(dialog) = target; }

PPx::TargetRef GetDialogTarget(Dialog dialog) { return Target(dialog); }

void PostPageShown(Dialog dialog) {
  PPx::EventTarget* target = Target(dialog).Get();
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassFindDialog, kFindDialogPageShown);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(event, kEventPriorityStandard);
}

}  // namespace lt::find
