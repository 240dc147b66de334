/*
 * Finds the folder with the media guard module and registers it with WebKit's default context.
 */
#include "viewer/flip/WebExtensions.h"

#include <webkit2/webkit2.h>

#include <vector>

#include "platform/app/ProgramPaths.h"

namespace lt::web {

std::string WebExtensionFolder() {
  std::vector<std::string> folders;
  const std::string exe = lt::app::ExecutableFolder();
  if (!exe.empty()) folders.push_back(exe + "/../lib/leafturner/web-extensions");
#ifdef LT_INSTALL_WEB_EXTENSIONS
  folders.push_back(LT_INSTALL_WEB_EXTENSIONS);
#endif
#ifdef LT_BUILD_WEB_EXTENSIONS
  folders.push_back(LT_BUILD_WEB_EXTENSIONS);
#endif
  // The first folder that really contains the module wins, so one beside the program comes before
  // the compiled-in paths.
  for (const std::string& folder : folders)
    if (g_file_test((folder + "/" + kMediaGuardModule).c_str(), G_FILE_TEST_IS_REGULAR))
      return folder;
  return {};
}

bool UseWebExtensions() {
  // The static initialiser runs once: search, warning and registration are not repeated, and later
  // calls return the first result.
  static const bool found = [] {
    const std::string folder = WebExtensionFolder();
    if (folder.empty()) {
      g_warning("web pages: no media guard (%s) found: book pages play no media",
                kMediaGuardModule);
      return false;
    }
    webkit_web_context_set_web_extensions_directory(webkit_web_context_get_default(),
                                                    folder.c_str());
    return true;
  }();
  return found;
}

}  // namespace lt::web
