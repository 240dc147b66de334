// The control event class 'cntl': its kinds and parameters. Clicks on
// buttons and boxes reach a control's event target as hits; views announce
// clicks and contextual-menu clicks with the same class.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassControl = FourCC("cntl");
constexpr std::uint32_t kEventControlHit = 1;
// A view is to draw itself into the drawing context of 'cntx'.
constexpr std::uint32_t kEventControlDraw = 4;
constexpr std::uint32_t kEventControlContextualMenuClick = 12;
constexpr std::uint32_t kEventControlClick = 13;

// The control (a GtkWidget*) hit, in the direct object, and the part hit.
constexpr OSType typeControlRef = FourCC("ctrl");
constexpr OSType kEventParamControlPart = FourCC("cprt");
constexpr OSType typeControlPartCode = FourCC("cprt");
// The view's control in a view's click events.
constexpr OSType kEventParamControlRef = FourCC("ctrl");
// The drawing context (a cairo_t*) of a draw event.
constexpr OSType kEventParamCGContextRef = FourCC("cntx");
constexpr OSType typeCGContextRef = FourCC("cntx");
