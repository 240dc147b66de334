#include "library/app/MessagePack.h"

#include <glib.h>

#include <algorithm>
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

// "\n" in a table line is a line feed.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "English text = translation" lines; "#" starts a comment line, "\n" is a
// line feed on either side.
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
      table.emplace(Unescaped(line.substr(0, eq)), Unescaped(line.substr(eq + 3)));
    }
    break;
  }
  return table;
}

}  // namespace

std::string LibraryResourceRoot() { return lt::app::ResourceRoot(); }

namespace {

std::mutex g_untranslatedMutex;
std::vector<std::string> g_untranslated;

void NoteUntranslated(const std::string& english) {
  std::lock_guard<std::mutex> lock(g_untranslatedMutex);
  if (std::find(g_untranslated.begin(), g_untranslated.end(), english) != g_untranslated.end())
    return;
  g_untranslated.push_back(english);
  g_debug("no translation of \"%s\"", english.c_str());
}

}  // namespace

std::vector<std::string> UntranslatedTexts() {
  std::lock_guard<std::mutex> lock(g_untranslatedMutex);
  return g_untranslated;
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
  if (it != found->second.end()) return it->second;
  if (folders.front() != "English.lproj" && !english.empty()) NoteUntranslated(english);
  return english;
}

}  // namespace lt::library
