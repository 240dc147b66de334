// The keyboard event class 'keyb': its kinds and parameters.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassKeyboard = FourCC("keyb");
constexpr std::uint32_t kEventRawKeyDown = 1;
constexpr std::uint32_t kEventRawKeyUp = 3;

// The key's character code (typeChar), key code and modifiers (typeUInt32).
constexpr OSType kEventParamKeyMacCharCodes = FourCC("kchr");
constexpr OSType kEventParamKeyCode = FourCC("kcod");
constexpr OSType kEventParamKeyModifiers = FourCC("kmod");
