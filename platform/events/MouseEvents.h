// The mouse event class 'mous': its kinds and parameters. Mouse parameters
// also travel in the control events of views and in the viewer's own events.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassMouse = FourCC("mous");
constexpr std::uint32_t kEventMouseDown = 1;

// The pointer in global (screen) coordinates, a CGPoint.
constexpr OSType kEventParamMouseLocation = FourCC("mloc");
constexpr OSType typeHIPoint = FourCC("hipt");
// The button pressed (1 primary, 2 secondary, 3 middle).
constexpr OSType kEventParamMouseButton = FourCC("mbtn");
constexpr OSType typeMouseButton = FourCC("mbtn");
