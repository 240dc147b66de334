// The desktop's requests to the program, class 'aevt': open documents (the
// local paths in the direct object, a std::vector<std::string>, and the
// launch-parameter text in 'prdt') and quit.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kCoreEventClass = FourCC("aevt");
constexpr std::uint32_t kAEOpenDocuments = FourCC("odoc");
constexpr std::uint32_t kAEQuitApplication = FourCC("quit");

constexpr OSType keyDirectObject = FourCC("----");
constexpr OSType typeFileList = FourCC("list");
constexpr OSType keyLaunchParameters = FourCC("prdt");
constexpr OSType typeLaunchText = FourCC("TEXT");
