// The library manager's settings: the keys of its preference domain
// ("com.quillmark.macltlib"), the defaults registered for them at start
// (answered while the user has stored nothing; never written), and typed
// reads and writes.
#pragma once
#include <optional>
#include <string>

namespace lt::library {

inline constexpr const char* MLVStartAuto = "ApplicationStartAutoOnLogin";
inline constexpr const char* MLVHideWindow = "ApplicationHideWindowOnLogin";
inline constexpr const char* MLVHideChkProgress = "HideCheckProgressOption";
inline constexpr const char* MLVDownloadAuto = "DownloadAutoOption";
inline constexpr const char* MLVDownloadNotify = "DownloadNotifyOption";
inline constexpr const char* MLVUseDefaultDownloadPath = "UseDefaultDownloadPathOption";
inline constexpr const char* MLVDownloadPath = "DownloadPath";
inline constexpr const char* MLVTempFilesPath = "TempFilesPath";
inline constexpr const char* MLVMaxDownload = "MaxDownload";
inline constexpr const char* MLVChkInterval = "CheckBookInterval";
inline constexpr const char* MLVCloseBookOption = "CloseBookOption";
inline constexpr const char* MLVCloseLibOption = "CloseLibOption";
inline constexpr const char* MLVWallpaperPath = "CurrentWallpaperPath";
inline constexpr const char* MLVSortType = "SortType";
inline constexpr const char* MLVSortMode = "SortMode";
inline constexpr const char* MLVViewMode = "ViewMode";
inline constexpr const char* MLVLastShelf = "LastShelf";
inline constexpr const char* MLVZoomValue = "ZoomValue";
inline constexpr const char* MLVMaxTemp = "MaxTempFolderBook";
// The toolbar's items (identifiers separated by ","; none stored: the
// default set) and how they show (0 icons and labels, 1 icons, 2 labels).
inline constexpr const char* MLVToolbarItems = "ToolbarItems";
inline constexpr const char* MLVToolbarDisplay = "ToolbarDisplayMode";

// The user's Documents folder, without a final "/".
std::string DocumentsFolder();

class LibrarySettings {
 public:
  // A stored value of the key's type, else the registered default (false, ""
  // or 0 for a key without one).
  static bool Bool(const char* key);
  static std::string Text(const char* key);
  // Integers: a stored number, or the integer value of a stored or default text.
  static long long Integer(const char* key);
  static double Real(const char* key);

  // The registered default of a key, as text ("YES"/"NO" for flags); none
  // when the key has no default.
  static std::optional<std::string> Default(const char* key);

  static bool SetBool(const char* key, bool value);
  static bool SetText(const char* key, const std::string& value);
  static bool SetInteger(const char* key, long long value);
  static bool SetReal(const char* key, double value);
};

}  // namespace lt::library
