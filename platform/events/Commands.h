// Menu commands as events: a command event ('cmds', 1 process or 2 update
// status) carries a four-character command code and, for status requests
// from a menu, the menu item to enable or disable. Handlers for one command
// hang on an event target; commands nobody takes go on to the parent target.
#pragma once
#include <gtk/gtk.h>

#include <functional>

#include "platform/events/CommandEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"

namespace PPx {

// The command of a command event; 0 when it has none.
OSType GetCommandID(const SysCarbonEvent& event);
// The menu item of a command event; null when it did not come from a menu.
GtkWidget* GetCommandMenuItem(const SysCarbonEvent& event);

namespace EventUtils {
// Posts a command-process event to target (null: the application target).
void PostCommandID(OSType command, EventPriority priority = kEventPriorityStandard,
                   EventTarget* target = nullptr);
// Sends a command-process event to target at once; the handlers' result.
OSStatus SendCommandID(OSType command, EventTarget* target = nullptr);
}  // namespace EventUtils

// One command on one target: doIt runs for a process event; enabled, when
// given, answers status requests (the menu item is enabled or disabled and
// the request reported handled). Without enabled, status requests go on.
// Returns the id of the installed handler.
EventTarget::HandlerId InstallCommandHandler(EventTarget& target, OSType command,
                                             std::function<void(SysCarbonEvent&)> doIt,
                                             std::function<bool()> enabled = {});

}  // namespace PPx
