/*
 * Splits a stored path into its parts, asks the file system about it, and creates or deletes what
 * it names. The splitting methods work on a copy with '\' turned into '/', while the queries pass
 * the stored path on as UTF-8 bytes. Queries answer false or 0 on failure; deleting and creating
 * throw PPx::OSError through Fail. Existence and deletion look at a symbolic link itself, whereas
 * the type, size and access queries follow it.
 */
#include "viewer/core/FileInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PPxException.h"

namespace {

CFAString Slashed(const PPx::CFString& path) {
  CFAString s(path);
  s.Replace('\\', '/');
  return s;
}

// '\' made '/', then blanks and tabs trimmed.
CFAString Normalised(const PPx::CFString& path) { return Slashed(path).StripWhiteSpace(); }

std::string Bytes(const PPx::CFString& path) { return path.GetUtf8(); }

[[noreturn]] void Fail(const char* call, const std::string& path) {
  // errno is saved first because building the message may change it.
  int err = errno;
  throw PPx::OSError(err, std::string(call) + " failed for " + path + ": " + std::strerror(err));
}

bool Stat(const CFAString& path, struct stat* st) {
  if (path.IsEmpty()) return false;
  return ::stat(Bytes(path).c_str(), st) == 0;
}

// Deletes everything inside the open folder dirfd, never following a
// symbolic link: links are removed as links.
void EmptyFolder(int dirfd, const std::string& shown) {
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    ::close(dirfd);
    Fail("fdopendir", shown);
  }
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  while (true) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno) Fail("readdir", shown);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that has vanished since it was listed needs no deleting.
      if (errno == ENOENT) continue;
      Fail("fstatat", shown + "/" + e->d_name);
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if a link has replaced the folder since fstatat, so the
      // deletion cannot wander outside.
      int sub = ::openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) Fail("openat", shown + "/" + e->d_name);
      EmptyFolder(sub, shown + "/" + e->d_name);
      if (::unlinkat(dirfd, e->d_name, AT_REMOVEDIR) != 0) Fail("rmdir", shown + "/" + e->d_name);
    } else if (::unlinkat(dirfd, e->d_name, 0) != 0) {
      Fail("unlink", shown + "/" + e->d_name);
    }
  }
}

// An existing object named by bytes (the link itself for a symbolic link).
bool PathExists(const std::string& bytes) {
  struct stat st;
  return ::lstat(bytes.c_str(), &st) == 0;
}

}  // namespace

// An empty path is ignored and the previous one stays.
void CFileInfo::SetFile(const CFAString& path) {
  if (!path.IsEmpty()) m_path = path;
}

bool CFileInfo::IsRemoteFile() const {
  CFAString s = m_path.StripWhiteSpace();
  for (const char* prefix : {"http://", "https://", "ftp://", "file://"})
    if (s.Left(static_cast<unsigned>(std::strlen(prefix))) == prefix) return true;
  return false;
}

// An empty path and a URL count as not relative, so a false result does not prove an absolute
// path. Text of blanks only is relative, and must be caught before s[0], which would throw.
bool CFileInfo::IsRelative() const {
  if (m_path.IsEmpty() || IsRemoteFile()) return false;
  CFAString s = m_path.StripWhiteSpace();
  if (s.IsEmpty()) return true;
  return s[0] != '/' && s[0] != '\\';
}

// "/a/b.txt" gives "/a"; a file directly under the root and a name without a slash both give "".
CFAString CFileInfo::GetDirPath() const {
  CFAString s = Slashed(m_path);
  int p = s.FindRev('/');
  return p <= 0 ? CFAString() : s.Left(static_cast<unsigned>(p));
}

CFAString CFileInfo::GetFileName() const {
  CFAString s = Slashed(m_path);
  int p = s.FindRev('/');
  return p < 0 ? CFAString()
               : s.Mid(static_cast<unsigned>(p) + 1, static_cast<unsigned>(s.GetLength()));
}

// Looks only in the file name, so the point in "/a.b/c" is not taken for an extension. Without a
// slash GetFileName is empty, and so is this.
CFAString CFileInfo::GetExtension() const {
  CFAString name = GetFileName();
  int q = name.FindRev('.');
  return q < 0 ? CFAString()
               : name.Mid(static_cast<unsigned>(q) + 1, static_cast<unsigned>(name.GetLength()));
}

// Unlike GetFileName, accepts a path without a slash: "c.txt" gives "c". Only the last extension
// goes, so "b.tar.gz" gives "b.tar".
CFAString CFileInfo::GetBaseName() const {
  CFAString s = Slashed(m_path);
  int p = s.FindRev('/');
  CFAString name =
      p < 0 ? s : s.Mid(static_cast<unsigned>(p) + 1, static_cast<unsigned>(s.GetLength()));
  int q = name.FindRev('.');
  return q < 0 ? name : name.Left(static_cast<unsigned>(q));
}

bool CFileInfo::Exists() const {
  if (m_path.IsEmpty()) return false;
  return PathExists(Bytes(m_path));
}

bool CFileInfo::IsDir() const {
  struct stat st;
  return Stat(m_path, &st) && S_ISDIR(st.st_mode);
}

// Anything that is not a folder counts, devices and pipes included; a link whose target is missing
// is neither file nor folder, though Exists() is true for it.
bool CFileInfo::IsFile() const {
  struct stat st;
  return Stat(m_path, &st) && !S_ISDIR(st.st_mode);
}

bool CFileInfo::IsWritable() const {
  return Exists() && ::access(Bytes(m_path).c_str(), W_OK) == 0;
}

bool CFileInfo::IsReadable() const {
  struct stat st;
  if (!Stat(m_path, &st)) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  return ::access(Bytes(m_path).c_str(), R_OK) == 0;
}

std::uint32_t CFileInfo::GetFileSize() const {
  struct stat st;
  if (!Stat(m_path, &st) || !S_ISREG(st.st_mode)) return 0;
  // Keeps the low 32 bits: a file of 5368709120 bytes reports 1073741824.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

// A missing object is no error. A folder is removed only when empty, otherwise rmdir fails and
// this throws; a link to a folder is unlinked and its target kept.
void CFileInfo::DeleteFile() const {
  if (!Exists()) return;
  std::string bytes = Bytes(m_path);
  struct stat st;
  if (::lstat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (::rmdir(bytes.c_str()) != 0) Fail("rmdir", bytes);
  } else if (::unlink(bytes.c_str()) != 0) {
    Fail("unlink", bytes);
  }
}

void CFileInfo::RemoveDirectory(PPx::CFString path) {
  CFileInfo info(Normalised(path));
  // Empty and relative paths are refused, so nothing is deleted relative to the working directory.
  if (info.m_path.IsEmpty() || info.IsRelative()) return;
  std::string bytes = Bytes(info.m_path);
  struct stat st;
  // The folder itself must be a real folder, not a link to one.
  if (::lstat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!info.IsWritable()) return;
  int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail("open", bytes);
  EmptyFolder(fd, bytes);
  if (::rmdir(bytes.c_str()) != 0) Fail("rmdir", bytes);
}

void CFileInfo::ForceDirectories(PPx::CFString path) {
  CFAString p = Normalised(path);
  CFileInfo info(p);
  // The URL test is needed besides IsRelative, which is false for URLs; without it a folder named
  // "http:" would be created.
  if (p.IsEmpty() || info.IsRelative() || info.IsRemoteFile() || info.Exists()) return;
  if (p[p.GetLength() - 1] != '/') p.Append('/');
  // The added final slash makes the last name a level too, and starting at 1 skips the root:
  // "/a/b/" yields "/a" and then "/a/b".
  for (int at = p.Find('/', 1); at >= 1; at = p.Find('/', at + 1)) {
    std::string level = Bytes(p.Left(static_cast<unsigned>(at)));
    if (PathExists(level)) continue;
    // EEXIST means that something else created the level since the check, which is accepted.
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) Fail("mkdir", level);
  }
}

// Rewrites m_path itself, trimmed and with '/' separators, even when resolving fails. out may be
// null, and is set only on success.
void CFileInfo::MakeFSRefFromUnicodePath(FSRef* out) {
  if (m_path.IsEmpty()) return;
  m_path = m_path.StripWhiteSpace();
  m_path.Replace('\\', '/');
  const int u = m_path.GetUnicodeIndex();
  if (u == -1) return;
  const int len = static_cast<int>(m_path.GetLength());
  auto resolve = [](const std::string& bytes, std::string& resolved) {
    char* r = ::realpath(bytes.c_str(), nullptr);
    if (!r) return false;
    resolved = r;
    std::free(r);
    return true;
  };
  std::string current;
  if (u >= len) {
    // Every character is Latin-1: one byte path.
    if (!resolve(Bytes(m_path), current)) return;
    if (out) out->path = current;
    return;
  }
  // The part before the last '/' ahead of the first wide character is one
  // byte path; the rest is resolved name by name.
  int p = m_path.FindRev('/', u);
  int start;
  if (p > 0) {
    if (!resolve(Bytes(m_path.Left(static_cast<unsigned>(p))), current)) return;
    start = p + 1;
  } else {
    current = "/";
    start = (len > 0 && m_path[0] == '/') ? 1 : 0;
  }
  while (start <= len) {
    int slash = m_path.Find('/', start);
    int end = slash < 0 ? len : slash;
    if (end > start) {
      std::string name =
          Bytes(m_path.Mid(static_cast<unsigned>(start), static_cast<unsigned>(end - start)));
      std::string child = current == "/" ? "/" + name : current + "/" + name;
      // These names are only checked for existence and appended, so links among them stay
      // unresolved, unlike in the realpath part.
      if (!PathExists(child)) return;
      current = child;
    }
    if (slash < 0) break;
    start = slash + 1;
  }
  if (out) out->path = current;
}
