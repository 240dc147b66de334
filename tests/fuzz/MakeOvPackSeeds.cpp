// Writes the seed packs of the thumbnail-pack fuzz entry point into the folder
// named on the command line: packs of small BMP thumbnails (with key-colour
// borders) for the first and the second overview page, with empty records,
// a truncated last record and a length near 2^31.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Bmp(std::uint32_t rgb, int w, int h) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0x666600FF);
  GdkPixbuf* inner = gdk_pixbuf_new_subpixbuf(pixbuf, 2, 2, w - 4, h - 4);
  gdk_pixbuf_fill(inner, (rgb << 8) | 0xFF);
  g_object_unref(inner);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

std::string Length(std::int32_t n) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((std::uint32_t(n) >> (8 * i)) & 0xFF);
  return s;
}

std::string Record(const std::string& bytes) { return Length(std::int32_t(bytes.size())) + bytes; }

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::string page0("\x00", 1), page1("\x01", 1);
  for (int i = 0; i < 8; ++i) {
    const std::string record = i == 2 ? Length(0) : Record(Bmp(0x102030u * (i + 1), 12, 10));
    page0 += record;
    page1 += record;
  }
  Write(folder + "/page0.tmb", page0);
  Write(folder + "/page1.tmb", page1);
  Write(folder + "/truncated.tmb", page0 + Length(900) + std::string(40, 'x'));
  Write(folder + "/huge_length.tmb", page0.substr(0, 60) + Length(0x7FFFFFFF) + "abc");
  Write(folder + "/full_size.tmb", std::string("\x00", 1) + Record(Bmp(0xC02020, 72, 70)));
  return 0;
}
