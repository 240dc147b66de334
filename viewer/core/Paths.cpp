#include "viewer/core/Paths.h"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Encoding.h"
#include "platform/PPxException.h"
#include "platform/Preferences.h"
#include "platform/app/ProgramPaths.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FolderNotice.h"
#include "viewer/core/MD5.h"
#include "viewer/core/OpzWorkDir.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"

namespace {

using U16 = std::u16string;

PPx::CFString Str(U16 units) { return PPx::CFString(std::move(units)); }

bool BeginsWith(const U16& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one folder level when it is missing; a failure raises PPx::OSError.
void MakeFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (IsFolder(p)) return;
  if (mkdir(p.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(p)))
    throw PPx::OSError(errno, "mkdir " + p + ": " + std::strerror(errno));
}

// Creates every missing level of an absolute path.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') MakeFolder(path.substr(0, i));
  }
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  return g_get_home_dir();
}

// Joins name to folder with FormFullPath and creates it when missing.
PPx::CFString SubFolder(const PPx::CFString& folder, const char* name) {
  PPx::CFString path = FormFullPath(folder, PPx::CFString(name));
  MakeFolder(path.GetUtf8());
  return path;
}

// Language folders in the order of the user's language preferences, English last.
std::vector<std::string> LanguageFolders() {
  static const struct {
    const char* prefix;
    const char* folder;
  } kMap[] = {{"ja", "Japanese.lproj"}, {"de", "German.lproj"},   {"ko", "ko.lproj"},
              {"zh_CN", "zh_CN.lproj"}, {"zh_SG", "zh_CN.lproj"}, {"zh_TW", "zh_TW.lproj"},
              {"zh_HK", "zh_TW.lproj"}, {"fr", "French.lproj"},   {"es", "Spanish.lproj"},
              {"it", "Italian.lproj"},  {"nl", "Dutch.lproj"},    {"en", "English.lproj"}};
  std::vector<std::string> out;
  for (const gchar* const* names = g_get_language_names(); names && *names; ++names) {
    std::string lang = *names;
    for (const auto& m : kMap) {
      size_t n = std::strlen(m.prefix);
      if (lang.compare(0, n, m.prefix) == 0 &&
          (lang.size() == n || lang[n] == '_' || lang[n] == '.' || lang[n] == '@')) {
        if (std::find(out.begin(), out.end(), m.folder) == out.end()) out.push_back(m.folder);
        break;
      }
    }
  }
  if (std::find(out.begin(), out.end(), "English.lproj") == out.end())
    out.push_back("English.lproj");
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The folder (ending in "/") that holds name.type: the root's common folder
// first, then the language folders in order of preference; "" when none.
std::string FindResourceFolder(const std::string& file, bool languageOnly) {
  std::string root = lt::app::ResourceRoot();
  if (root.empty()) return "";
  if (!languageOnly && FileExists(root + "/" + file)) return root + "/";
  for (const auto& lang : LanguageFolders()) {
    std::string folder = root + "/" + lang;
    if (FileExists(folder + "/" + file)) return folder + "/";
  }
  return "";
}

// The folder the viewer keeps its data in when the documents folder cannot
// hold it: its own folder in the user's cache folder.
std::string FallbackDataFolder() {
  std::string cache;
  if (const char* env = std::getenv("XDG_CACHE_HOME"); env && *env == '/')
    cache = env;
  else
    cache = HomeFolder() + "/.cache";
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  return cache + "/com.quillmark.macleafturner/";
}

lt::core::FolderNotice& Notice() {
  static lt::core::FolderNotice notice;
  return notice;
}

// Tells the reader, once per folder and run, that one of the viewer's own
// folders cannot be made or used, why, and what to do; `instead` is the
// folder used in its place (empty when there is none). The log hears of it
// at once, the reader through the program's teller once there is one.
void TellFolderUnusable(const std::string& folder, const std::string& why,
                        const std::string& instead) {
  static std::mutex guard;
  static std::set<std::string> logged, told;
  {
    std::lock_guard<std::mutex> hold(guard);
    if (logged.insert(folder).second)
      g_warning("the folder %s cannot be used (%s)%s%s", folder.c_str(), why.c_str(),
                instead.empty() ? "" : "; using ", instead.c_str());
    if (!Notice() || !told.insert(folder).second) return;
  }
  // 2343/80: the folder cannot be used; 81: what the viewer does instead and
  // what the reader can do; 82: the same when no folder could take its place.
  std::string detail = (instead.empty() ? GetStringFromResource(2343, 82, false)
                                        : GetStringFromResource(2343, 81, false))
                           .GetUtf8();
  if (std::size_t at = detail.find("%@"); at != std::string::npos && !instead.empty())
    detail.replace(at, 2, instead);
  Notice()(GetStringFromResource(2343, 80, true),
           PPx::CFString::FromUtf8(folder + "\n" + why + "\n\n" + detail));
}

// Why making a folder failed, without where in the program it failed: a
// file in the folder's place reads "Not a directory".
std::string Why(const PPx::OSError& e) {
  const int code = e.GetCode() == EEXIST ? ENOTDIR : e.GetCode();
  return code ? std::strerror(code) : std::string(e.what());
}

// The data folder's subfolder name, made when missing. A subfolder that
// cannot be made or used (a file in its place) is told and its namesake in
// the fallback data folder taken; only when that fails too is the failure
// raised.
PPx::CFString OwnFolder(const PPx::CFString& data, const char* name) {
  PPx::CFString path = FormFullPath(data, PPx::CFString(name));
  try {
    MakeFolder(path.GetUtf8());
    return path;
  } catch (const PPx::OSError& e) {
    std::string shown = path.GetUtf8();
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    std::string fallback = FallbackDataFolder() + name;
    if (path.GetUtf8() == fallback) {
      TellFolderUnusable(shown, Why(e), "");
      throw;
    }
    try {
      MakeFolders(fallback.substr(0, fallback.size() - 1));
    } catch (const PPx::OSError& f) {
      TellFolderUnusable(shown, Why(e), "");
      throw;
    }
    TellFolderUnusable(shown, Why(e), fallback);
    return PPx::CFString::FromUtf8(fallback);
  }
}

}  // namespace

void lt::core::SetFolderNotice(FolderNotice notice) { Notice() = std::move(notice); }

std::string DocumentsFolder() {
  std::string dir;
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) {
    dir = env;
    if (dir.rfind("$HOME", 0) == 0) dir = HomeFolder() + dir.substr(5);
  } else if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
    dir = xdg;
  } else {
    dir = HomeFolder() + "/Documents";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// ---- the data folder tree ----

PPx::CFString StringFunc::GetApplicationDataDir() {
  std::string docs = DocumentsFolder();
  try {
    MakeFolders(docs);
    PPx::CFString tmp = SubFolder(PPx::CFString::FromUtf8(docs), ".tmp/");
    return SubFolder(tmp, "QuillMark/");
  } catch (const PPx::OSError& e) {
    // A documents folder that is a file, or lies on a share not mounted:
    // the viewer's data go to its cache folder.
    const std::string fallback = FallbackDataFolder();
    try {
      MakeFolders(fallback.substr(0, fallback.size() - 1));
    } catch (const PPx::OSError&) {
      TellFolderUnusable(docs, Why(e), "");
      throw;
    }
    TellFolderUnusable(docs, Why(e), fallback);
    return PPx::CFString::FromUtf8(fallback);
  }
}

PPx::CFString GetOpzWorkDir() {
  // The library manager's setting, read from its own domain.
  std::optional<std::string> temp = lt::prefs::GetString("com.quillmark.macltlib", "TempFilesPath");
  if (temp && !temp->empty() && (*temp)[0] == '/') {
    std::string folder = *temp;
    if (folder.back() != '/') folder += '/';
    folder += "OPZ/";
    try {
      MakeFolders(folder.substr(0, folder.size() - 1));
      return PPx::CFString::FromUtf8(folder);
    } catch (const PPx::OSError&) {
      // unusable: the data folder's instead
    }
  }
  return OwnFolder(StringFunc::GetApplicationDataDir(), "OPZ/");
}

PPx::CFString StringFunc::GetCacheDir() { return OwnFolder(GetApplicationDataDir(), "Cache/"); }

PPx::CFString StringFunc::GetBookmarkDir() {
  return OwnFolder(GetApplicationDataDir(), "bookmark/");
}

// ---- the program's own folders ----

PPx::CFString StringFunc::GetCurrentBundlePath() {
  std::string root = lt::app::ResourceRoot();
  if (root.empty()) return PPx::CFString();
  return PPx::CFString::FromUtf8(root + "/");
}

PPx::CFString StringFunc::GetCurrentBundleResourcePath() {
  return PPx::CFString::FromUtf8(FindResourceFolder("AlbumBackground.jpg", false));
}

// The string tables of each language lie in strings/<language>.lproj/: the
// first language of the user's preferences that has a folder there.
PPx::CFString StringFunc::GetCurrentLocalizationResourcePath() {
  std::string root = lt::app::ResourceRoot();
  if (root.empty()) return PPx::CFString();
  for (const auto& lang : LanguageFolders()) {
    std::string folder = root + "/strings/" + lang;
    if (IsFolder(folder)) return PPx::CFString::FromUtf8(folder + "/");
  }
  return PPx::CFString();
}

// ---- paths and URLs ----

PPx::CFString FormFullPath(PPx::CFString base, PPx::CFString relative) {
  const U16& rel = relative.GetUnits();
  if (!rel.empty()) {
    if (BeginsWith(rel, u"www.")) return Str(u"http://" + rel);
    if (BeginsWith(rel, u"http://") || BeginsWith(rel, u"file://") ||
        BeginsWith(rel, u"https://") || BeginsWith(rel, u"/"))
      return relative;
  }
  U16 b = base.GetUnits();
  if (b.empty()) return PPx::CFString();
  if (BeginsWith(b, u"www.")) b = u"http://" + b;
  if (!BeginsWith(b, u"http://") && !BeginsWith(b, u"file://") && !BeginsWith(b, u"https://") &&
      !BeginsWith(b, u"/"))
    b = u"/" + b;
  if (b.back() != u'/' && b.back() != u'\\') b += u'/';
  return Str(b + rel);
}

PPx::CFString GetCacheFilename(PPx::CFString url, bool noExtension) {
  CMD5 md5;
  PPx::CFString name = md5.getMD5Value(url);
  PPx::CFString folder = StringFunc::GetCacheDir();
  CFileInfo info{CFAString(folder)};
  if (!info.Exists()) info.ForceDirectories(folder);
  PPx::CFString path = FormFullPath(folder, name);
  if (!noExtension) {
    CFileInfo target{CFAString(url)};
    path.AppendString(PPx::CFString("."));
    path.AppendString(target.GetExtension());
  }
  return path;
}

PPx::CFString GetUrlPath(PPx::CFString path) {
  const U16& p = path.GetUnits();
  if (p.empty()) return PPx::CFString();
  if (!BeginsWith(p, u"/") && !BeginsWith(p, u"http://") && !BeginsWith(p, u"https://") &&
      !BeginsWith(p, u"file://"))
    return PPx::CFString();
  size_t slash = p.rfind(u'/');
  if (slash == U16::npos || slash < 1) return PPx::CFString();
  return Str(p.substr(0, slash));
}

PPx::CFString GetFileName(PPx::CFString path, bool keepExtension) {
  const U16& p = path.GetUnits();
  if (p.empty()) return PPx::CFString();
  size_t slash = p.rfind(u'/');
  size_t start = slash == U16::npos ? 0 : slash + 1;
  size_t dot = p.rfind(u'.');
  long length = (dot != U16::npos && dot >= start) ? static_cast<long>(dot - start)
                                                   : static_cast<long>(p.size() - start);
  if (length <= 0) return PPx::CFString();
  if (keepExtension) length = static_cast<long>(p.size() - start);
  return Str(p.substr(start, static_cast<size_t>(length)));
}

PPx::CFString GetExtension(PPx::CFString path) {
  const U16& p = path.GetUnits();
  if (p.empty()) return PPx::CFString();
  size_t dot = p.rfind(u'.');
  if (dot == U16::npos) return PPx::CFString();
  U16 ext = p.substr(dot);
  if (ext.find_first_of(u"\\/:") != U16::npos) return PPx::CFString();
  PPx::CFString result = Str(ext);
  return Lower(result);
}

PPx::CFURL GetCFUrl(PPx::CFString& path) {
  CFileInfo info{CFAString(path)};
  if (info.IsRemoteFile()) {
    CFAString text = CFAString(path).ConvertToInternetUrl();
    PPx::CFURL url = PPx::CFURL::FromString(text);
    if (url) return url;
    return PPx::CFURL::FromBytes(lt::text::EncodeSystem(text.View()));
  }
  return PPx::CFURL::FromFileSystemPath(path, false);
}

OSStatus ReadDir(PPx::CFString folder, CStringList& names) {
  std::string dir = folder.GetUtf8();
  DIR* d = opendir(dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR ? -120 : -36;  // no such folder / I/O error
  std::vector<std::string> files;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (IsFolder(dir + "/" + name)) continue;
    files.push_back(name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  for (const auto& f : files) names.AddTail(PPx::CFString(lt::text::DecodeSystem(f)));
  return 0;
}

// Linux file systems tell letter case apart: "Red.opz" and "red.opz" are two
// books, and taking one for the other would show the wrong book's pages.
bool IsSameFile(PPx::CFString a, PPx::CFString b) { return a == b; }
