// Writes an OPZ book of markup pages for program tests: a ".JPG" cover, a
// markup page of pictures (a plain one, one with a colour key, one whose
// file is missing), an "EMPTY" page and a second markup page.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

// Colours of the book's pictures (0xRRGGBB).
constexpr std::uint32_t kFlpBookPlain = 0x00C000;   // the plain picture
constexpr std::uint32_t kFlpBookKeyed = 0xFF8000;   // the keyed picture's visible half
constexpr std::uint32_t kFlpBookKey = 0xFF00FF;     // its key colour, never shown
constexpr std::uint32_t kFlpBookSecond = 0x0000C0;  // the picture of the second markup page

// The book at path, with book folder `folder`; pages 600 x 800.
void WriteFlpBookArchive(const std::string& path, const std::string& folder);

// A book of the cover, the markup fixture page (FlpFixture.h) with its
// pictures, and an "EMPTY" page: the fixture on the first spread's left.
void WriteFlpFixtureBookArchive(const std::string& path, const std::string& folder);

}  // namespace lt::test
