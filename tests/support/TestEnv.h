// Per-process test environment: a fresh temporary HOME with XDG folders.
#pragma once
#include <string>

namespace lt::test {
// Creates a temporary folder and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR and XDG_DOCUMENTS_DIR into it.
void UseFreshHome();
// Deletes the folder made by UseFreshHome (unless LT_KEEP_TEST_HOME is set).
void RemoveFreshHome();
// The temporary HOME of this process.
const std::string& FreshHome();
// A new empty folder below the fresh HOME.
std::string MakeTempDir(const std::string& prefix = "t");
}  // namespace lt::test
