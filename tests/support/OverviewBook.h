// A book with a thumbnail overview for tests: a cover, the overview item
// (page 1, the left-hand page of the spread a book opens at) with its
// thumbnail pack, twelve picture pages of solid colours listed in the
// overview (pages 2 to 13) and a back cover, packed as an OPZ archive. The
// pack's pictures have colours of their own, so that a screen tells them from
// pictures made from the pages.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

inline constexpr int kOverviewBookPictures = 12;
// The colour (0xRRGGBB) of picture page n, 1 to kOverviewBookPictures.
std::uint32_t OverviewPageColour(int n);
// The colour of entry n's picture in the pack (72 x 70, solid).
std::uint32_t OverviewPackColour(int n);

// The thumbnail pack of the book: one record per picture page.
std::string OverviewPack();
// Writes the archive at path with the book folder folder; false when a
// picture cannot be made.
bool WriteOverviewBookArchive(const std::string& path, const std::string& folder);

}  // namespace lt::test
