// A book with a generated table of contents and index for tests: a cover,
// the contents item (page 1, the left-hand page of the spread a book opens
// at), six picture pages of distinct solid colours listed in the index (pages
// 2 to 7), the index item and a back cover, packed as an OPZ archive.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

inline constexpr int kTocBookPictures = 6;
// The colour (0xRRGGBB) of picture page n, 1 to kTocBookPictures.
std::uint32_t TocBookColour(int n);

// Writes the archive at path with the book folder folder; false when a
// picture cannot be made.
bool WriteTocBookArchive(const std::string& path, const std::string& folder);

}  // namespace lt::test
