#include "tests/support/TocBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/support/OpzWriter.h"

namespace lt::test {

std::uint32_t TocBookColour(int n) {
  static constexpr std::uint32_t kColours[] = {0xC03030, 0x30A040, 0xE08000,
                                               0xC0A020, 0x9030A0, 0x20A0A0};
  return kColours[((n - 1) % kTocBookPictures + kTocBookPictures) % kTocBookPictures];
}

namespace {

// A BMP picture of one colour, as bytes.
bool SolidBmp(std::uint32_t rgb, std::string& out) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 60, 80);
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

bool WriteTocBookArchive(const std::string& path, const std::string& folder) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  std::string cover;
  if (!SolidBmp(0xFFFFFF, cover)) return false;
  writer.Add("images/cover.bmp", cover);
  std::string manifest =
      "<item id=\"cover\" href=\"images/cover.bmp\" media-type=\"image/bmp\"/>\n"
      "<item id=\"toc\" href=\"contents.toc\" media-type=\"application/x-toc\"/>\n";
  std::string spine = "<itemref idref=\"cover\"/>\n<itemref idref=\"toc\"/>\n";
  for (int i = 1; i <= kTocBookPictures; ++i) {
    const std::string id = "p" + std::to_string(i);
    const std::string href = "pages/" + id + ".bmp";
    std::string picture;
    if (!SolidBmp(TocBookColour(i), picture)) return false;
    writer.Add(href, picture);
    manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"image/bmp\"/>\n";
    spine += "<itemref idref=\"" + id + "\" index=\"yes\"/>\n";
  }
  manifest += "<item id=\"idx\" href=\"index.idx\" media-type=\"application/x-idx\"/>\n";
  spine += "<itemref idref=\"idx\"/>\n";
  std::string back;
  if (!SolidBmp(0xFFFFFF, back)) return false;
  writer.Add("images/back.bmp", back);
  manifest += "<item id=\"back\" href=\"images/back.bmp\" media-type=\"image/bmp\"/>\n";
  spine += "<itemref idref=\"back\"/>\n";
  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Contents</title>"
      "<x-metadata><meta name=\"page_content_size\" content=\"600 800\"/></x-metadata>"
      "</metadata>\n<manifest>\n" +
      manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";
  writer.Add(writer.packageName, opf);
  writer.Add("contents.toc", "");
  writer.Add("index.idx", "");
  writer.WriteFile(path);
  return true;
}

}  // namespace lt::test
