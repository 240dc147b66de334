// CFileInfo: facts about one path or URL held as text (remote? relative?
// folder, file name, base name, extension) and a few operations on the local
// file system (exists, is a folder, delete, delete a folder tree, create
// missing folders). Both '/' and '\' separate components.
#pragma once
#include <cstdint>

#include "platform/FSRef.h"
#include "viewer/core/FAString.h"

class CFileInfo {
 public:
  CFileInfo() = default;
  explicit CFileInfo(const CFAString& path) : m_path(path) {}

  // Replaces the held path; an empty argument is ignored.
  void SetFile(const CFAString& path);
  const CFAString& GetPath() const { return m_path; }

  // Text questions (no file-system access).
  bool IsRemoteFile() const;  // trimmed path begins with http:// https:// ftp:// file:// (exactly)
  bool IsRelative() const;    // not empty, not remote, not starting with '/' or '\'
  CFAString GetDirPath() const;    // text before the last separator
  CFAString GetFileName() const;   // text after the last separator ("" without one)
  CFAString GetExtension() const;  // after the last '.' of GetFileName()
  CFAString GetBaseName() const;   // the file name up to its last '.'

  // File-system questions; an empty path or a path that names nothing gives
  // false (or 0).
  bool Exists() const;
  bool IsDir() const;
  bool IsFile() const;
  bool IsWritable() const;
  bool IsReadable() const;
  std::uint32_t GetFileSize() const;  // low 32 bits of the size of a file

  // Deletes the object at the held path (a folder only when empty); nothing
  // for an empty or missing path. Failure throws PPx::OSError.
  void DeleteFile() const;
  // Deletes the folder at path with everything in it, when the path ('\'
  // made '/', trimmed) is absolute, exists, is a real folder and writable;
  // otherwise nothing. Symbolic links inside are removed, never followed.
  // Failure throws PPx::OSError.
  static void RemoveDirectory(PPx::CFString path);
  // Creates every missing folder level of an absolute path. A level that
  // cannot be made throws PPx::OSError; levels made before it stay.
  static void ForceDirectories(PPx::CFString path);
  // Normalises the held path (trimmed, '\' made '/') and resolves it into
  // out; out is written only when every component resolves.
  void MakeFSRefFromUnicodePath(FSRef* out);

 private:
  CFAString m_path;
};
