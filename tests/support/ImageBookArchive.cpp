/*
 * Builds a picture book in memory and writes it as one archive through OpzWriter. Each page is
 * encoded to JPEG and added, while its manifest and spine lines are gathered for the package file,
 * which is added after the pages.
 */
#include "tests/support/ImageBookArchive.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <random>
#include <stdexcept>

#include "tests/support/ImageBook.h"
#include "tests/support/OpzWriter.h"

namespace lt::test {

namespace {
std::string Jpeg(std::uint32_t rgb, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) throw std::runtime_error("cannot make a picture");
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  bool ok =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95", nullptr);
  // Released before the check, so the throw below leaks no picture.
  g_object_unref(pixbuf);
  if (!ok) throw std::runtime_error("cannot encode a picture");
  // The bytes are copied out because the buffer belongs to GLib and must go back through g_free.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}
}  // namespace

void WriteImageBookArchive(const std::string& path, const std::string& folder, int pages, int width,
                           int height, std::size_t padBytes, bool coverThumbnail,
                           const std::string& settings, const std::string& sections) {
  OpzWriter writer;
  writer.bookFolder = folder;
  if (coverThumbnail) writer.thumbnailName = "p0.jpg";
  writer.packageName = folder + ".opf";
  std::string manifest, spine;
  for (int i = 0; i < pages; ++i) {
    std::string id = "p" + std::to_string(i), href = "images/" + id + ".jpg";
    writer.Add(href, Jpeg(ImageBookColour(i), width, height));
    manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"image/jpeg\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  if (padBytes) {
    // The fixed seed gives the same padding on every run, and random bytes hardly shrink when
    // compressed, so padBytes carries over to the archive's size.
    std::mt19937 random(7);
    std::string pad(padBytes, '\0');
    for (auto& c : pad) c = static_cast<char>(random());
    writer.Add("extra/pad.bin", pad);
  }
  // The folder name, settings and sections go in as they stand, so callers must pass text that is
  // already valid XML.
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>" + folder +
                 "</title><x-metadata><meta name=\"page_content_size\" content=\"" +
                 std::to_string(width) + " " + std::to_string(height) + "\"/>" + settings +
                 "</x-metadata></metadata>\n<manifest>\n" + manifest + "</manifest>\n<spine>\n" +
                 spine + "</spine>\n" + sections + "</package>\n");
  writer.WriteFile(path);
}

}  // namespace lt::test
