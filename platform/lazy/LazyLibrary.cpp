#include "platform/lazy/LazyLibrary.h"

#include <map>
#include <mutex>
#include <string>

namespace lt::lazy {
namespace {

std::mutex g_Mutex;

}  // namespace

void* Open(const char* soname) {
  std::lock_guard lock(g_Mutex);
  // Null handles are kept too, so that a missing library is tried and warned
  // about once.
  static std::map<std::string, void*> opened;
  auto [it, added] = opened.try_emplace(soname, nullptr);
  if (added) {
    it->second = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!it->second) g_warning("Cannot load %s: %s", soname, dlerror());
  }
  return it->second;
}

void* Find(const char* soname, const char* symbol) {
  void* library = Open(soname);
  if (!library) return nullptr;
  std::lock_guard lock(g_Mutex);
  void* found = dlsym(library, symbol);
  if (!found) g_warning("%s has no %s", soname, symbol);
  return found;
}

}  // namespace lt::lazy
