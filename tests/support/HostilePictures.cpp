/*
 * Makes pictures that are small to store but costly to decode, and pages and a book that use them
 * many times over. The cost comes from declared dimensions and repetition, while the files
 * themselves stay small. The JPEG writer works through a file on disk, so the book builder passes
 * its output through a scratch file before adding it to the archive.
 */
#include "tests/support/HostilePictures.h"

#include <jpeglib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/support/OpzWriter.h"

namespace lt::test {

// The text stays a couple of hundred bytes at any size, yet 10000 x 10000 drawn at 4 bytes a pixel
// takes 400 MB.
std::string HugeSvg(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) +
         "\"><rect width=\"100%\" height=\"100%\" fill=\"#0a0\"/></svg>";
}

// The file is 1080 bytes whatever the dimensions: 14 and 40 bytes of headers, 1024 of palette and
// 2 of picture data.
bool WriteRle8Bmp(const std::string& path, int width, int height) {
  std::vector<unsigned char> out;
  // BMP fields are little-endian; writing byte by byte gives that order on any host.
  auto u16 = [&](unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::uint32_t palette = 256 * 4, data = 2;
  const std::uint32_t offset = 14 + 40 + palette;
  out.push_back('B');
  out.push_back('M');
  u32(offset + data);
  u32(0);
  u32(offset);
  u32(40);
  u32(std::uint32_t(width));
  u32(std::uint32_t(height));
  u16(1);
  u16(8);
  u32(1);  // run-length coded, 8 bits
  u32(data);
  // Horizontal and vertical resolution in pixels per metre, about 72 dots per inch.
  u32(2835);
  u32(2835);
  u32(256);
  u32(0);
  // A grey ramp: entry 128 is 0x808080, with the fourth byte of each entry zero.
  for (int i = 0; i < 256; ++i) u32(std::uint32_t(i * 0x010101));
  // The escape pair 0, 1 ends the bitmap before any pixel is coded, though the header still
  // declares the full size.
  out.push_back(0);  // end of the picture
  out.push_back(1);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(file);
}

bool WriteLargeJpeg(const std::string& path, int width, int height, int grey) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The error handler must be in place before the compressor is created. The standard one exits
  // the process on a fatal error, so false is returned only for a failed open or close.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 1;
  // The colour space has to be set before jpeg_set_defaults, which chooses its settings from it.
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row is reused for each scanline, so a 10000 x 10000 picture needs 10000 bytes here instead
  // of 100 MB.
  std::vector<unsigned char> row(std::size_t(width), static_cast<unsigned char>(grey));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Closing flushes the last buffered bytes, so its result is part of whether the write succeeded.
  return std::fclose(file) == 0;
}

std::string WritePicturesPage(const std::string& folder, const std::string& picture, int count,
                              int itemSize) {
  std::string text =
      "<HTML>\n<HEAD>\n"
      "<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800 } </STYLE>\n"
      "</HEAD>\n<BODY>\n";
  // Ten pictures to a row, 50 pixels apart: number 23 lands at left 160, top 110. An itemSize
  // above 50 makes neighbours overlap.
  for (int i = 0; i < count; ++i)
    text += "<IMG SRC=\"" + picture +
            "\" STYLE=\"position:absolute; LEFT: " + std::to_string(10 + (i % 10) * 50) +
            "; TOP: " + std::to_string(10 + (i / 10) * 50) +
            "; WIDTH: " + std::to_string(itemSize) + "; HEIGHT: " + std::to_string(itemSize) +
            "\">\n";
  text += "</BODY>\n";
  const std::string path = folder + "/pictures.flp";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

namespace {

// The 55-pixel step leaves 15 between the 40-pixel boxes; number 19 sits at left 515, top 75.
std::string Items(const std::string& src, int count) {
  std::string text =
      "<HTML>\n<HEAD>\nBODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800; }\n</HEAD>\n<BODY>\n";
  for (int i = 0; i < count; ++i)
    text += "<IMG SRC=\"" + src +
            "\" STYLE=\"position:absolute; LEFT: " + std::to_string(20 + (i % 10) * 55) +
            "; TOP: " + std::to_string(20 + (i / 10) * 55) + "; WIDTH: 40; HEIGHT: 40\">\n";
  return text + "</BODY>\n";
}

}  // namespace

void WriteHostilePictureBook(const std::string& path, const std::string& folder) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  // Both JPEGs go through this one file beside the archive, so each must be read back before the
  // next overwrites it.
  const std::string scratch = path + ".jpg";
  WriteLargeJpeg(scratch, 60, 80, 0x40);
  writer.Add("images/cover.jpg", ReadFileBytes(scratch));
  WriteLargeJpeg(scratch, 10000, 10000, 0x80);
  writer.Add("images/large.jpg", ReadFileBytes(scratch));
  ::unlink(scratch.c_str());
  // The entry is SVG text under a .png name, so its type shows in the content and not in the
  // extension.
  writer.Add("images/huge.png", HugeSvg(10000, 10000));
  writer.Add("pages/three.flp", Items("../images/huge.png", 3));
  // Drawn at full size separately, twenty uses would take 8 GB, against 1.2 GB for the page of
  // three.
  writer.Add("pages/twenty.flp", Items("../images/huge.png", 20));
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>" + folder +
                 "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
                 "</x-metadata></metadata>\n<manifest>\n"
                 "<item id=\"c\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>\n"
                 "<item id=\"a\" href=\"pages/three.flp\" media-type=\"application/x-flp\"/>\n"
                 "<item id=\"j\" href=\"images/large.jpg\" media-type=\"image/jpeg\"/>\n"
                 "<item id=\"b\" href=\"pages/twenty.flp\" media-type=\"application/x-flp\"/>\n"
                 "</manifest>\n<spine>\n<itemref idref=\"c\"/>\n<itemref idref=\"a\"/>\n"
                 "<itemref idref=\"j\"/>\n<itemref idref=\"b\"/>\n</spine>\n</package>\n");
  writer.WriteFile(path);
}

}  // namespace lt::test
