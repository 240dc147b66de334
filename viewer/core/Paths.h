// Path and URL helpers: joining a base folder or URL with a relative name,
// naming a remote file's copy in the cache, splitting a path into folder, file
// name and extension, URL objects, folder listings and same-file tests.
#pragma once
#include "platform/CFString.h"
#include "platform/CFURL.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"

// relative resolved against a base folder or URL: "www." gains "http://";
// URLs and absolute paths come back unchanged; an empty base gives "".
PPx::CFString FormFullPath(PPx::CFString base, PPx::CFString relative);
// Cache folder + MD5 name of the URL + "." + the URL's extension (unless
// noExtension); the cache folder is created when missing, the file is not.
PPx::CFString GetCacheFilename(PPx::CFString url, bool noExtension);
// Folder part of an absolute path or URL, without the final "/"; "" otherwise.
PPx::CFString GetUrlPath(PPx::CFString path);
// Name after the last "/", without its extension unless keepExtension.
PPx::CFString GetFileName(PPx::CFString path, bool keepExtension);
// Extension with its dot, case unchanged; "" when the last dot belongs to a
// folder or host name or there is none.
PPx::CFString GetExtension(PPx::CFString path);
// URL object for a URL text (blanks escaped) or a local path; null when none
// can be made.
PPx::CFURL GetCFUrl(PPx::CFString& path);
// Appends the names of the files (not folders) in folder, sorted by name.
// 0 on success; a folder that cannot be read gives a negative status.
OSStatus ReadDir(PPx::CFString folder, CStringList& names);
// Whether two paths or URLs name the same file: they compare exactly, local
// paths too (letter case tells files apart).
bool IsSameFile(PPx::CFString a, PPx::CFString b);
// The user's Documents folder (no final "/"): $XDG_DOCUMENTS_DIR when set,
// else the XDG user directory, else $HOME/Documents. The environment comes
// first because GLib reads only user-dirs.dirs, once per process.
std::string DocumentsFolder();
