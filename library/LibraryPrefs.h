// The library manager's preference domain and the settings the model reads
// from it, with their registered defaults.
#pragma once
#include <string>

namespace lt::library {

inline constexpr const char* kLibraryDomain = "com.quillmark.macltlib";

// The temporary-files folder ("TempFilesPath"), ending in "/"; when none is
// stored, its default: the work folder the viewer unpacks books below
// (Documents/.tmp/QuillMark/), so that both programs share the book folders.
// "" when neither can be had.
std::string TempFilesPath();

}  // namespace lt::library
