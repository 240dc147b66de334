#include "library/app/MessagePack.h"

#include <glib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "platform/app/ProgramPaths.h"

namespace lt::library {

namespace {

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

std::string LibraryResourceRoot() { return lt::app::ResourceRoot(); }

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
