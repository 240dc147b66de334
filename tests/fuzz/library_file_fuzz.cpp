// Fuzz entry for the library file reader: any bytes either fail to load or
// give a library whose own save loads again. The property-list reader under
// it is also fed the bytes directly, without the nesting check that the
// load makes first, with a low depth bound of its own, whole and in small
// pieces (as a file is read), which must give the same answer and tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "library/LTLibraryDataManager.h"
#include "library/PlistTree.h"

namespace {

bool Same(const lt::library::PlistNode& a, const lt::library::PlistNode& b) {
  if (a.type != b.type || a.text != b.text || a.integer != b.integer || a.boolean != b.boolean ||
      a.keys != b.keys || a.items.size() != b.items.size())
    return false;
  // Reals compared by their bits: a NaN read both ways is the same.
  if (std::memcmp(&a.real, &b.real, sizeof a.real) != 0) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!Same(a.items[i], b.items[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lt::library::PlistNode tree;
  std::size_t streamed = 0;
  const bool whole = lt::library::ReadPlistXml(
      bytes, tree, "Book", [&](const lt::library::PlistNode&) { ++streamed; }, 16);

  lt::library::PlistNode pieceTree;
  std::size_t pieceStreamed = 0;
  bool pieces = true;
  {
    lt::library::PlistXmlReader reader(
        pieceTree, "Book", [&](const lt::library::PlistNode&) { ++pieceStreamed; }, 16);
    const std::size_t step = 1 + size % 13;
    for (std::size_t at = 0; at < size && pieces; at += step)
      pieces = reader.Feed(bytes.substr(at, step));
    pieces = pieces && reader.End();
  }
  if (whole != pieces || (whole && (streamed != pieceStreamed || !Same(tree, pieceTree))))
    std::abort();

  std::optional<LibraryData> library = LTLibraryDataManager::ParseLibrary(bytes);
  if (!library || library->empty()) return 0;
  std::optional<std::string> saved = LTLibraryDataManager::SerializeLibrary(*library);
  if (!saved || !LTLibraryDataManager::ParseLibrary(*saved)) std::abort();
  return 0;
}
