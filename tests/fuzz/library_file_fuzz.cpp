// Fuzz entry for the library file reader: any bytes either fail to load or
// give a library whose own save loads again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/LTLibraryDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<LibraryData> library = LTLibraryDataManager::ParseLibrary(bytes);
  if (!library || library->empty()) return 0;
  std::optional<std::string> saved = LTLibraryDataManager::SerializeLibrary(*library);
  if (!saved || !LTLibraryDataManager::ParseLibrary(*saved)) std::abort();
  return 0;
}
