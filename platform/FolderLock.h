// The locked mark of a folder, shared by the viewer and the library manager:
// a user extended attribute on the folder itself (the stand-in for the old
// system's locked flag, which a normal user cannot set as the immutable
// attribute on Linux). Folders that carry it are never deleted by the
// library manager.
#pragma once
#include <string>

namespace lt::fs {

// The attribute's name.
inline constexpr const char* kLockedAttribute = "user.com.quillmark.locked";

// Sets or clears the mark on the folder at path (a symbolic link is not
// followed); false when the file system refuses.
bool SetFolderLocked(const std::string& path, bool locked);
// Whether the folder at path carries the mark (following a symbolic link).
bool IsFolderLocked(const std::string& path);

}  // namespace lt::fs
