// Fuzz entry for the library file reader: any bytes either fail to load or
// give a library whose own save loads again. The property-list reader under
// it is also fed the bytes directly, without the nesting check that the
// load makes first, with a low depth bound of its own.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/LTLibraryDataManager.h"
#include "library/PlistTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lt::library::PlistNode tree;
  std::size_t streamed = 0;
  lt::library::ReadPlistXml(
      bytes, tree, "Book", [&](const lt::library::PlistNode&) { ++streamed; }, 16);
  std::optional<LibraryData> library = LTLibraryDataManager::ParseLibrary(bytes);
  if (!library || library->empty()) return 0;
  std::optional<std::string> saved = LTLibraryDataManager::SerializeLibrary(*library);
  if (!saved || !LTLibraryDataManager::ParseLibrary(*saved)) std::abort();
  return 0;
}
