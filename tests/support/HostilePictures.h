// Small picture files that declare huge pictures, for the tests of the
// picture limits: an SVG of a declared size (saved under any name), a 1 KB
// RLE8 BMP whose header claims any size, a grey JPEG of any size written a
// row at a time, a markup page of picture items that use one file, and a
// book of such pages.
#pragma once
#include <string>

namespace lt::test {

// An SVG of width x height filled with one colour (about 130 bytes).
std::string HugeSvg(int width, int height);
// A BMP of width x height, 8 bits, run-length coded: its data is a single
// end-of-picture mark, so the file stays near 1 KB whatever it declares.
bool WriteRle8Bmp(const std::string& path, int width, int height);
// A grey baseline JPEG of width x height in one shade; no more than one
// row is held in memory while it is written.
bool WriteLargeJpeg(const std::string& path, int width, int height, int grey);
// An OPZ book titled folder: a small JPEG cover; a markup page of three
// 40 x 40 picture items of a 10000 x 10000 SVG saved as "huge.png"; a page
// that is a 10000 x 10000 grey (0x80) JPEG; a markup page of twenty more
// items of the SVG. Each file is a few bytes to a few hundred kilobytes.
void WriteHostilePictureBook(const std::string& path, const std::string& folder);
// A markup page of a 600 x 800 page with count picture items of
// itemSize x itemSize, all showing picture (a name in folder); its path.
std::string WritePicturesPage(const std::string& folder, const std::string& picture, int count,
                              int itemSize);

}  // namespace lt::test
