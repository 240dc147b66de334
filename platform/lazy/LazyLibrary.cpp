#include "platform/lazy/LazyLibrary.h"

#include <gmodule.h>
#include <sys/auxv.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lt::lazy {
namespace {

// Where a library was opened from: GModule for libraries found by full path,
// the dynamic loader alone otherwise.
struct Opened {
  GModule* module = nullptr;
  void* handle = nullptr;
  bool Found() const { return module || handle; }
};

std::mutex g_Mutex;
std::map<std::string, Opened>& Libraries() {
  static std::map<std::string, Opened> libraries;
  return libraries;
}

// The loader's library path as the program started with it (the loader
// reads it once, at start). Ignored for a program run with raised rights, as
// the loader ignores it then.
const std::string g_StartLibraryPath = [] {
  const char* path = std::getenv("LD_LIBRARY_PATH");
  return path && !getauxval(AT_SECURE) ? std::string(path) : std::string();
}();

// The full path of `soname` where the loader would find it first: in a
// folder of the start's library path, else in the folder GLib itself was
// loaded from, where the system keeps its libraries. Empty when it is in
// neither. A name holding a '/' is a path already.
std::string FullPath(const char* soname) {
  if (std::strchr(soname, '/')) return soname;
  std::vector<std::string> folders;
  for (std::size_t from = 0; from <= g_StartLibraryPath.size();) {
    std::size_t to = g_StartLibraryPath.find(':', from);
    if (to == std::string::npos) to = g_StartLibraryPath.size();
    std::string folder = g_StartLibraryPath.substr(from, to - from);
    if (g_path_is_absolute(folder.c_str())) folders.push_back(std::move(folder));
    from = to + 1;
  }
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&g_main_context_default), &info) && info.dli_fname) {
    std::string folder(info.dli_fname);
    folders.push_back(folder.erase(folder.find_last_of('/')));
  }
  for (const std::string& folder : folders) {
    std::string path = folder + "/" + soname;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path;
  }
  return {};
}

// Opens the library without holding this file's lock: a library's
// constructors run inside the open and may take other locks.
//
// GModule takes its own lock before the dynamic loader's, and GStreamer loads
// its plugins through it on its own threads. A library whose constructor
// takes GModule's lock (the HTTP library under the web engine does), opened
// straight with dlopen while a plugin loads, deadlocks both threads: this one
// holds the loader's lock and waits for GModule's, the plugin's the reverse.
// Opening through GModule takes the two in the same order. GModule is given
// a full path only: with a bare name it looks in the working folder first.
Opened OpenNow(const char* soname) {
  Opened opened;
  const std::string path = FullPath(soname);
  if (!path.empty()) {
    opened.module =
        g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!opened.module) g_warning("Cannot load %s: %s", soname, g_module_error());
  } else {
    opened.handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!opened.handle) g_warning("Cannot load %s: %s", soname, dlerror());
  }
  return opened;
}

Opened Get(const char* soname) {
  {
    std::lock_guard lock(g_Mutex);
    auto it = Libraries().find(soname);
    if (it != Libraries().end()) return it->second;
  }
  Opened opened = OpenNow(soname);
  std::lock_guard lock(g_Mutex);
  // Two threads may open it at once: the first result is kept (opening the
  // same library twice gives the same library). Failures are kept too, so
  // a missing library is tried and warned about once (twice when two threads
  // race).
  return Libraries().try_emplace(soname, opened).first->second;
}

}  // namespace

void* Open(const char* soname) {
  Opened opened = Get(soname);
  return opened.module ? static_cast<void*>(opened.module) : opened.handle;
}

void* Find(const char* soname, const char* symbol) {
  Opened library = Get(soname);
  if (!library.Found()) return nullptr;
  void* found = nullptr;
  if (library.module) {
    if (!g_module_symbol(library.module, symbol, &found)) found = nullptr;
  } else {
    found = dlsym(library.handle, symbol);
  }
  if (!found) g_warning("%s has no %s", soname, symbol);
  return found;
}

}  // namespace lt::lazy
