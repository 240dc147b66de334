#include "library/app/MessagePack.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace lt::library {

namespace {

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// The language folder of the user's first language that has one, English last.
std::vector<std::string> LanguageFolders() {
  std::vector<std::string> out;
  for (const gchar* const* names = g_get_language_names(); names && *names; ++names) {
    std::string lang = *names;
    if (lang.rfind("de", 0) == 0) out.push_back("German.lproj");
    if (lang.rfind("ja", 0) == 0) out.push_back("Japanese.lproj");
  }
  out.push_back("English.lproj");
  return out;
}

// "English text = translation" lines; "#" starts a comment line, "\n" is a
// line feed.
std::map<std::string, std::string> LoadTable(const std::vector<std::string>& folders) {
  std::map<std::string, std::string> table;
  std::string root = LibraryResourceRoot();
  if (root.empty()) return table;
  for (const std::string& folder : folders) {
    std::ifstream in(root + "/strings/" + folder + "/MessagePack.strings");
    if (!in) continue;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t eq = line.find(" = ");
      if (eq == std::string::npos) continue;
      std::string value;
      for (std::size_t i = eq + 3; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
          value += '\n';
          ++i;
        } else {
          value += line[i];
        }
      }
      table.emplace(line.substr(0, eq), value);
    }
    break;
  }
  return table;
}

}  // namespace

std::string LibraryResourceRoot() {
  std::vector<std::string> roots;
  if (const char* env = std::getenv("LT_RESOURCE_DIR"); env && *env) roots.push_back(env);
  std::string exe = ExecutableFolder();
  if (!exe.empty()) {
    roots.push_back(exe + "/resources");
    roots.push_back(exe + "/../share/leafturner/resources");
  }
#ifdef LT_SOURCE_RESOURCES
  roots.push_back(LT_SOURCE_RESOURCES);
#endif
  for (const auto& r : roots)
    if (g_file_test(r.c_str(), G_FILE_TEST_IS_DIR)) return r;
  return "";
}

std::string Localized(const std::string& english) {
  // One table per list of languages: the user's languages may change while
  // the program runs.
  static std::mutex mutex;
  static std::map<std::vector<std::string>, std::map<std::string, std::string>> tables;
  const std::vector<std::string> folders = LanguageFolders();
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables.find(folders);
  if (found == tables.end()) found = tables.emplace(folders, LoadTable(folders)).first;
  auto it = found->second.find(english);
  return it == found->second.end() ? english : it->second;
}

}  // namespace lt::library
