// Writes OPZ archives of picture pages for program tests and benchmarks:
// each page a JPEG of one flat colour (ImageBookColour), optionally padded
// with an incompressible entry to reach a given archive size.
#pragma once
#include <cstddef>
#include <string>

namespace lt::test {

// An archive at path with book folder `folder` and package "<folder>.opf"
// listing `pages` JPEG pages of width x height pixels, page i in
// ImageBookColour(i). padBytes adds a file of random bytes to the book.
// With coverThumbnail, the header names page 0's picture as the cover thumbnail.
// settings holds further book settings as "<meta .../>" elements; sections
// further sections of the package after the spine (a publisher's one).
void WriteImageBookArchive(const std::string& path, const std::string& folder, int pages,
                           int width = 600, int height = 800, std::size_t padBytes = 0,
                           bool coverThumbnail = false, const std::string& settings = "",
                           const std::string& sections = "");

}  // namespace lt::test
