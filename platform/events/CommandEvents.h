// The command event class 'cmds': its kinds and parameters. A command event
// (1 process or 2 update status) carries a four-character command code and,
// for status requests from a menu, the menu item to enable or disable.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassCommand = FourCC("cmds");
constexpr std::uint32_t kEventCommandProcess = 1;
constexpr std::uint32_t kEventCommandUpdateStatus = 2;

constexpr OSType kEventParamCommandID = FourCC("cmid");
constexpr OSType typeCommandID = FourCC("cmid");
// The menu item (a GtkWidget*) a status request or a command came from.
constexpr OSType kEventParamMenuItem = FourCC("mitm");
constexpr OSType typeMenuItem = FourCC("mitm");
// The item's position in its menu, from 1 ('OpRe' items and the like).
constexpr OSType kEventParamMenuItemIndex = FourCC("mitx");
constexpr OSType typeMenuItemIndex = FourCC("long");
