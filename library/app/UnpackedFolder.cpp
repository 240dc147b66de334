/*
 * Empties or moves a folder of unpacked books while leaving alone what is in use. Clear and Move
 * list the entries first and ask InUse about them before touching them; the lock state itself
 * comes from lt::fs::IsFolderLocked. Move tries one rename of the whole folder and falls back to
 * single entries through MoveEntry. IsRealFolder and Exists use lstat on a path without its final
 * slash, so a link counts as a link and not as its target.
 */
#include "library/app/UnpackedFolder.h"

#include <dirent.h>
#include <glib.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/FolderLock.h"

namespace stdfs = std::filesystem;

namespace lt::library::unpacked {

namespace {

constexpr std::string_view kLockSuffix = ".lock";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Without its final "/": a trailing slash would make lstat follow a link.
std::string Bare(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return ::lstat(Bare(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a link whose target is missing as well, since the link itself occupies the name.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(Bare(path).c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

bool Remove(const std::string& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (ec) g_debug("cannot remove %s: %s", path.c_str(), ec.message().c_str());
  return !ec;
}

// The real path of path, or of its deepest existing parent with the rest
// appended; always ends with "/".
std::string RealFolder(std::string path) {
  path = WithSlash(path);
  std::string rest;
  // Each round that fails to resolve moves the last component from path to rest. With only /a
  // present, /a/b/c goes through rest "c/" and "b/c/" until /a/ resolves, giving /a/b/c/.
  while (!path.empty()) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return WithSlash(buf) + rest;
    std::string trimmed = path.substr(0, path.size() - 1);
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) break;
    rest = trimmed.substr(slash + 1) + "/" + rest;
    path = trimmed.substr(0, slash + 1);
  }
  return WithSlash(path) + rest;
}

// Moves one entry; across file systems a copy that is taken back when it
// fails, so that the original stays whole.
bool MoveEntry(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // EXDEV means the two paths lie on different file systems, where rename cannot work; after other
  // errors no copy is tried.
  if (errno != EXDEV) return false;
  std::error_code ec;
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
  if (ec) {
    Remove(to);
    return false;
  }
  return Remove(from);
}

}  // namespace

bool InUse(const std::string& folder, const std::string& name) {
  const std::string path = WithSlash(folder) + name;
  if (IsRealFolder(path)) return lt::fs::IsFolderLocked(path);
  if (name.size() > kLockSuffix.size() &&
      name.compare(name.size() - kLockSuffix.size(), kLockSuffix.size(), kLockSuffix) == 0) {
    // For "Book.lock" the folder asked about is "Book" beside it; once that folder is gone, the
    // lock file counts as free.
    const std::string book = path.substr(0, path.size() - kLockSuffix.size());
    return IsRealFolder(book) && lt::fs::IsFolderLocked(book);
  }
  return false;
}

std::size_t Clear(const std::string& folder) {
  if (!IsRealFolder(folder)) return 0;
  std::size_t left = 0;
  const std::string base = WithSlash(folder);
  for (const std::string& name : Names(base))
    if (InUse(base, name) || !Remove(base + name)) ++left;
  return left;
}

bool Overlap(const std::string& a, const std::string& b) {
  const std::string ra = RealFolder(a), rb = RealFolder(b);
  // The final slashes keep siblings apart: /a/OPZ/ is no prefix of /a/OPZ2/, though /a/OPZ would
  // be.
  return ra.rfind(rb, 0) == 0 || rb.rfind(ra, 0) == 0;
}

MoveReport Move(const std::string& from, const std::string& to) {
  MoveReport report;
  const std::string source = WithSlash(from), target = WithSlash(to);
  if (!IsRealFolder(source) || Overlap(source, target)) return report;
  const std::vector<std::string> names = Names(source);
  std::size_t busy = 0;
  for (const std::string& name : names)
    if (InUse(source, name)) ++busy;

  // Nothing in use and nothing to replace: the folder goes in one rename.
  if (busy == 0 && IsRealFolder(target) && Names(target).empty()) ::rmdir(target.c_str());
  if (busy == 0 && !Exists(target)) {
    // A failed rename, as to another file system, falls through to the entry loop, for which the
    // target is made again.
    if (::rename(Bare(source).c_str(), Bare(target).c_str()) == 0) {
      report.moved = names.size();
      report.sourceRemoved = true;
      return report;
    }
  }

  if (!Exists(target)) ::mkdir(target.c_str(), 0777);
  if (!IsRealFolder(target)) {
    report.failed = names.size() - busy;
    report.inUse = busy;
    return report;
  }
  for (const std::string& name : names) {
    // Asked again, as an entry may have been taken into use since the count above.
    if (InUse(source, name)) {
      ++report.inUse;
      continue;
    }
    const std::string there = target + name;
    if (Exists(there) && (InUse(target, name) || !Remove(there))) {
      ++report.failed;
      continue;
    }
    if (MoveEntry(source + name, there))
      ++report.moved;
    else
      ++report.failed;
  }
  // rmdir refuses a folder that still holds something, so entries left behind keep the source in
  // place.
  report.sourceRemoved = ::rmdir(source.c_str()) == 0;
  return report;
}

}  // namespace lt::library::unpacked
