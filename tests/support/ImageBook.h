// A book of image pages for book-view tests and benchmarks: one picture file
// of a solid colour per page in a folder, listed by a fixed content provider,
// announced to the book the way the main window opens a package.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/BookStandins.h"

class CCustomOpf;

namespace lt::test {

// Distinct page colours (0xRRGGBB), page n takes ImageBookColour(n).
std::uint32_t ImageBookColour(int page);

// Writes a BMP picture of one colour; false when it cannot be written.
bool WriteSolidPicture(const std::string& path, int width, int height, std::uint32_t rgb);

class ImageBook {
 public:
  // pages pictures "<tag>_<n>.bmp" in folder; the book holds one reference.
  ImageBook(const std::string& folder, const std::string& tag, int pages, int width = 300,
            int height = 400);
  ~ImageBook();
  ImageBook(const ImageBook&) = delete;
  ImageBook& operator=(const ImageBook&) = delete;

  // Tells the book that its contents are released and read anew.
  void Announce();

  FakeProvider provider;
  CCustomOpf* book;
};

}  // namespace lt::test
