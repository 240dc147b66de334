// The desktop's requests to the program, class 'aevt': open documents (the
// local paths in the direct object, a std::vector<std::string>, and the
// launch-parameter text in 'prdt') and quit; class 'GURL': a URL to open
// (its text in the direct object, a std::string, and the launch-parameter
// text in 'prdt').
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kCoreEventClass = FourCC("aevt");
constexpr std::uint32_t kAEOpenDocuments = FourCC("odoc");
constexpr std::uint32_t kAEQuitApplication = FourCC("quit");

constexpr OSType keyDirectObject = FourCC("----");
constexpr OSType typeFileList = FourCC("list");
constexpr OSType keyLaunchParameters = FourCC("prdt");
constexpr OSType typeLaunchText = FourCC("TEXT");

constexpr OSType kInternetEventClass = FourCC("GURL");
constexpr std::uint32_t kAEGetURL = FourCC("GURL");
constexpr std::uint32_t kAEFetchURL = FourCC("FURL");
