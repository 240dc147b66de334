// The parts of the online update check that need no window: the version
// rule, the reader of the update file, the update file's address from the
// viewer's preferences, and the download of that file off the main thread.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lt::update {

// The viewer's preference domain, which holds "CheckForUpdates" and the
// update host "UpdateBaseURL".
inline constexpr const char* kDomain = "com.quillmark.macleafturner";
inline constexpr const char* kUpdatePath = "/onlineupdate/maclt/macltupd.xml";
// Larger update files are refused as damaged.
inline constexpr std::size_t kMaxUpdateFileBytes = 256 * 1024;
// Elements nested deeper than this make the file damaged.
inline constexpr int kMaxDepth = 64;
// Time-outs of the download, in seconds.
inline constexpr long kConnectTimeout = 10;
inline constexpr long kTransferTimeout = 30;

// Compares two version texts by their dot-separated parts: a part's leading
// digits as a number, the rest of it as text; missing parts count as 0.
// Negative, 0 or positive as a is older than, as new as or newer than b.
int CompareVersions(std::string_view a, std::string_view b);
// True when candidate is not empty and newer than current.
bool IsNewer(std::string_view candidate, std::string_view current);

// The element name of a language index (0 "english" ... 9 "dutch"); null
// for any other index.
const char* LanguageElementName(int language);

// Reads an update file. In the first "macleafturner" child of the root, the
// children named after the language hold "version" elements (attribute
// "id"), each holding "download_location" elements (attribute "url"): the
// first location with a url ends the search with its version; without one,
// version is the id of the last version seen and url is left as it is.
// False, with version emptied, when the bytes are not a well-formed document
// of at most kMaxUpdateFileBytes and kMaxDepth levels, or declare entities.
bool ReadUpdateFile(std::string_view bytes, int language, std::string& version, std::string& url);

// The update file's address: the setting "UpdateBaseURL" of kDomain, when it
// is an http or https address, followed by kUpdatePath; "" otherwise.
std::string UpdateFileUrl();

// True for an absolute http or https address with a host.
bool IsWebAddress(std::string_view url);

// Downloads url on a thread of its own (http and https only, redirects
// followed, kConnectTimeout and kTransferTimeout, at most
// kMaxUpdateFileBytes) and calls done on the main context with whether a
// 200 reply arrived whole, and its body.
void FetchAsync(const std::string& url, std::function<void(bool ok, std::string body)> done);

}  // namespace lt::update
