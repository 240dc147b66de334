// The toolbar's event class 'QLTB', sent to a window's event target: kind 1
// disables and kind 2 enables the toolbar item whose identifier is in 'tbii'
// (typeCFStringRef).
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassToolbar = FourCC("QLTB");
constexpr std::uint32_t kToolbarDisable = 1;
constexpr std::uint32_t kToolbarEnable = 2;

constexpr OSType kEventParamToolbarItem = FourCC("tbii");
