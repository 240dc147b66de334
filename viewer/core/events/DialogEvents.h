// The viewer's modal-dialog event class 'QLDB': kind 1, posted by a dialog,
// ends the innermost modal loop.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassQLDB = FourCC("QLDB");
constexpr std::uint32_t kEventQLDBEndModal = 1;
