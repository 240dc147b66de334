#include "tests/support/OverviewBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/support/OpzWriter.h"

namespace lt::test {

std::uint32_t OverviewPageColour(int n) {
  return 0x400000u + std::uint32_t((n * 17) & 0xFF) * 0x100u + 0xA0u;
}

std::uint32_t OverviewPackColour(int n) {
  return 0xE00000u - std::uint32_t(n) * 0x100000u / 2 + std::uint32_t(n * 20) * 0x100u + 0x10u;
}

namespace {

// A BMP picture of one colour, as bytes.
bool SolidBmp(std::uint32_t rgb, int w, int h, std::string& out) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (!pixbuf) return false;
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "bmp", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (ok) out.assign(buffer, size);
  g_free(buffer);
  return ok;
}

}  // namespace

std::string OverviewPack() {
  std::string pack;
  for (int i = 1; i <= kOverviewBookPictures; ++i) {
    std::string bmp;
    if (!SolidBmp(OverviewPackColour(i), 72, 70, bmp)) return "";
    for (int b = 0; b < 4; ++b) pack += char((std::uint32_t(bmp.size()) >> (8 * b)) & 0xFF);
    pack += bmp;
  }
  return pack;
}

bool WriteOverviewBookArchive(const std::string& path, const std::string& folder) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  std::string cover;
  if (!SolidBmp(0xFFFFFF, 60, 80, cover)) return false;
  writer.Add("images/cover.bmp", cover);
  std::string manifest =
      "<item id=\"cover\" href=\"images/cover.bmp\" media-type=\"image/bmp\"/>\n"
      "<item id=\"ov\" href=\"thumbs.tmb\" media-type=\"application/x-tmb\"/>\n";
  std::string spine = "<itemref idref=\"cover\"/>\n<itemref idref=\"ov\"/>\n";
  for (int i = 1; i <= kOverviewBookPictures; ++i) {
    const std::string id = "p" + std::to_string(i);
    const std::string href = "pages/" + id + ".bmp";
    std::string picture;
    if (!SolidBmp(OverviewPageColour(i), 60, 80, picture)) return false;
    writer.Add(href, picture);
    manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"image/bmp\"/>\n";
    spine += "<itemref idref=\"" + id + "\" index=\"yes\"/>\n";
  }
  manifest += "<item id=\"back\" href=\"images/cover.bmp\" media-type=\"image/bmp\"/>\n";
  spine += "<itemref idref=\"back\"/>\n";
  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Overview</title>"
      "<x-metadata><meta name=\"page_content_size\" content=\"600 800\"/></x-metadata>"
      "</metadata>\n<manifest>\n" +
      manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";
  writer.Add(writer.packageName, opf);
  const std::string pack = OverviewPack();
  if (pack.empty()) return false;
  writer.Add("thumbs.tmb", pack);
  writer.WriteFile(path);
  return true;
}

}  // namespace lt::test
