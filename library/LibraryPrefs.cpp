/*
 * Resolves the temporary-files folder: a non-empty stored preference wins, otherwise the
 * application data folder.
 */
#include "library/LibraryPrefs.h"

#include <exception>
#include <optional>

#include "platform/Preferences.h"
#include "viewer/core/StringFunc.h"

namespace lt::library {

std::string TempFilesPath() {
  std::optional<std::string> stored = lt::prefs::GetString(kLibraryDomain, "TempFilesPath");
  std::string path;
  if (stored && !stored->empty()) {
    path = *stored;
  } else {
    try {
      path = StringFunc::GetApplicationDataDir().GetUtf8();
    } catch (const std::exception&) {
      return "";
    }
  }
  // A stored "/tmp/x" becomes "/tmp/x/", while "" stays "" and never turns into the root folder.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace lt::library
