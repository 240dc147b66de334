// The count that desktop docks show over a program's launcher icon: the
// "Update" signal of com.canonical.Unity.LauncherEntry on the session bus,
// which the docks of Linux desktops listen to.
#pragma once
#include <cstdint>
#include <string>

namespace lt::app {

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntryPath = "/com/canonical/unity/launcherentry/leafturner";

// Sends Update(appUri, {"count": count, "count-visible": visible}) on the
// session bus (lt::app::SessionBus); appUri names the desktop entry, as
// "application://leafturner.desktop". False when no bus is reachable.
bool SendLauncherCount(const std::string& appUri, std::int64_t count, bool visible);

}  // namespace lt::app
