// The application event class 'appl': its kinds.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassApplication = FourCC("appl");
// Ends the application's main event loop.
constexpr std::uint32_t kEventAppQuit = 3;
