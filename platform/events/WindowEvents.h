// The window event class 'wind': its kinds and parameters.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassWindow = FourCC("wind");
constexpr std::uint32_t kEventWindowShowing = 22;
constexpr std::uint32_t kEventWindowShown = 24;
constexpr std::uint32_t kEventWindowHidden = 25;
// The request to close the window in the direct object.
constexpr std::uint32_t kEventWindowClose = 72;

constexpr OSType typeWindowRef = FourCC("wind");
