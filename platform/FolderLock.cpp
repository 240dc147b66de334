/*
 * Keeps a folder's mark as an extended attribute whose presence alone counts, not its value.
 */
#include "platform/FolderLock.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

namespace lt::fs {

bool SetFolderLocked(const std::string& path, bool locked) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (locked) return ::lsetxattr(path.c_str(), kLockedAttribute, "1", 1, 0) == 0;
  // ENODATA means there was no mark to remove, so clearing an unmarked folder succeeds.
  return ::lremovexattr(path.c_str(), kLockedAttribute) == 0 || errno == ENODATA;
}

bool IsFolderLocked(const std::string& path) {
  char value[4];
  return ::getxattr(path.c_str(), kLockedAttribute, value, sizeof value) >= 0;
}

}  // namespace lt::fs
