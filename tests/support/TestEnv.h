// Per-process test environment: a fresh temporary HOME with XDG folders.
#pragma once
#include <string>

namespace lt::test {
// Creates a temporary folder and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR and XDG_DOCUMENTS_DIR into it, and sets
// LT_LIBRARY_PROGRAM empty: no library manager program for the viewer.
void UseFreshHome();
// Deletes the folder made by UseFreshHome (unless LT_KEEP_TEST_HOME is set).
void RemoveFreshHome();
// The temporary HOME of this process.
const std::string& FreshHome();
// A new empty folder below the fresh HOME.
std::string MakeTempDir(const std::string& prefix = "t");
// Links (or, across file systems, copies) file into folder under its own
// name; the new path. Tests run a program from a folder of their own this
// way, so that only what they put beside it is found next to it.
std::string LinkInto(const std::string& file, const std::string& folder);
// The bytes of the file at path; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Writes bytes to the file at path, replacing what it held.
void WriteAll(const std::string& path, const std::string& bytes);
// The file: URI of an absolute path; empty when it has none.
std::string FileUri(const std::string& path);
}  // namespace lt::test
