/*
 * Locates programs and resources from the target of /proc/self/exe, with folders fixed at build
 * time as the last candidates; nothing is cached, so each call looks at the file system again.
 */
#include "platform/app/ProgramPaths.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

namespace lt::app {

namespace {

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating null, so the string is built from the returned length.
  return n <= 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
}

std::string ExecutableFolder() {
  std::string exe = ExecutablePath();
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::string FindSuiteProgram(const std::string& name) {
  std::string here = ExecutableFolder();
  if (!here.empty() && IsExecutable(here + "/" + name)) return here + "/" + name;
#ifdef LT_INSTALL_BINDIR
  std::string installed = std::string(LT_INSTALL_BINDIR) + "/" + name;
  if (IsExecutable(installed)) return installed;
#endif
  return "";
}

std::vector<std::string> ResourceRoots() {
  std::vector<std::string> roots;
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("LT_RESOURCE_DIR"); env && *env) roots.push_back(env);
  std::string exe = ExecutableFolder();
  if (!exe.empty()) {
    roots.push_back(exe + "/resources");
    roots.push_back(exe + "/../share/leafturner/resources");
  }
#ifdef LT_SOURCE_RESOURCES
  roots.push_back(LT_SOURCE_RESOURCES);
#endif
  // "/srv/res//" becomes "/srv/res", while the size check keeps a plain "/" from shrinking to an
  // empty string.
  for (auto& r : roots)
    while (r.size() > 1 && r.back() == '/') r.pop_back();
  return roots;
}

std::string ResourceRoot() {
  for (const auto& r : ResourceRoots())
    if (g_file_test(r.c_str(), G_FILE_TEST_IS_DIR)) return r;
  return "";
}

}  // namespace lt::app
