// A markup (".flp") page for tests: a head giving the page size 600 x 800,
// five picture tags, one text box (yellow, at 40, 700, 520 x 80: "Hello"
// and a bold "world" in 16 points, then "Second" on the next line) and one
// link around a picture, and one line after the last tag; each picture a solid-colour BMP beside
// it.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

// The page's text, line by line as written.
std::string FlpFixtureText();

// Writes "fixture.flp" and its pictures p1.bmp ... p6.bmp into folder and
// returns the page's path. Picture n is FlpFixtureColour(n).
std::string WriteFlpFixturePage(const std::string& folder);

// The colour (0xRRGGBB) of the fixture's picture n (1 to 6).
std::uint32_t FlpFixtureColour(int n);

// Where the fixture puts picture n in page pixels (top, left, bottom, right).
struct FlpFixtureRect {
  int top, left, bottom, right;
};
FlpFixtureRect FlpFixturePictureRect(int n);

}  // namespace lt::test
