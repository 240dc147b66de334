/*
 * Builds two OPZ test books: pictures are encoded through GdkPixbuf, page markup is assembled from
 * strings, and WriteBook adds the package document and has the archive written. The public writers
 * must set the folder and package name on the OpzWriter first, because WriteBook takes the package
 * entry's name from it. Manifest ids and spine idrefs are paired by hand, so a page added to one
 * list needs its entry in the other.
 */
#include "tests/support/FlpBook.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdexcept>

#include "tests/support/FlpFixture.h"
#include "tests/support/OpzWriter.h"

namespace lt::test {

namespace {

// A picture of width x height in colour left, its right half in right.
std::string Encode(const char* type, int width, int height, std::uint32_t left,
                   std::uint32_t right) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) throw std::runtime_error("cannot make a picture");
  // The fill takes 0xRRGGBBAA, so the colour moves up a byte and gets an opaque alpha: 0x00C000
  // becomes 0x00C000FF.
  gdk_pixbuf_fill(pixbuf, (left << 8) | 0xFF);
  // A subpixbuf shares its parent's pixels, so filling it repaints the right half in place. Taking
  // width - width / 2 columns leaves no gap at an odd width: 41 gives 20 left and 21 right.
  GdkPixbuf* half = gdk_pixbuf_new_subpixbuf(pixbuf, width / 2, 0, width - width / 2, height);
  gdk_pixbuf_fill(half, (right << 8) | 0xFF);
  g_object_unref(half);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!ok) throw std::runtime_error("cannot encode a picture");
  // The length is passed because encoded pictures contain zero bytes, which would cut short a copy
  // made from a C string.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// The extra text follows the height directly, so it must bring its own leading "; " to stay a
// separate style entry.
std::string Img(const std::string& src, int left, int top, int width, int height,
                const std::string& extra = "") {
  return "<IMG SRC=\"" + src + "\" STYLE=\"position:absolute; LEFT: " + std::to_string(left) +
         "; TOP: " + std::to_string(top) + "; WIDTH: " + std::to_string(width) +
         "; HEIGHT: " + std::to_string(height) + extra + "\">\n";
}

}  // namespace

namespace {

// Call this after the other entries are added, since it ends by writing the archive. The folder,
// manifest and spine go into the XML unescaped.
void WriteBook(OpzWriter& writer, const std::string& path, const std::string& folder,
               const std::string& manifest, const std::string& spine) {
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>" + folder +
                 "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
                 "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
}

}  // namespace

void WriteFlpFixtureBookArchive(const std::string& path, const std::string& folder) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  writer.Add("pages/fixture.flp", FlpFixtureText());
  for (int n = 1; n <= 6; ++n) {
    const std::uint32_t c = FlpFixtureColour(n);
    writer.Add("pages/p" + std::to_string(n) + ".bmp", Encode("bmp", 50, 40, c, c));
  }
  writer.Add("images/cover.JPG", Encode("jpeg", 60, 80, 0x808080, 0x808080));
  WriteBook(writer, path, folder,
            "<item id=\"cover\" href=\"images/cover.JPG\" media-type=\"image/jpeg\"/>\n"
            "<item id=\"f\" href=\"pages/fixture.flp\" media-type=\"application/x-flp\"/>\n"
            "<item id=\"e\" href=\"EMPTY\" media-type=\"application/x-flp\"/>\n",
            "<itemref idref=\"cover\"/>\n<itemref idref=\"f\"/>\n<itemref idref=\"e\"/>\n");
}

void WriteFlpBookArchive(const std::string& path, const std::string& folder) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";
  const std::string head =
      "<HTML>\n<HEAD>\nBODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800; }\n</HEAD>\n";
  // Picture paths are relative to pages/, hence the "../". No entry is added for missing.bmp,
  // which gives the page its picture without a file.
  writer.Add("pages/p1.flp",
             head + Img("../images/plain.bmp", 50, 50, 500, 300) +
                 Img("../images/keyed.bmp", 50, 400, 500, 150, "; TRANSPARENT-COLOR: #FF00FF") +
                 Img("../images/missing.bmp", 200, 600, 200, 150) + "</BODY>\n");
  writer.Add("pages/p3.flp", head + Img("../images/second.bmp", 100, 100, 400, 600) + "</BODY>\n");
  writer.Add("images/plain.bmp", Encode("bmp", 40, 30, kFlpBookPlain, kFlpBookPlain));
  // The right 20 of 40 columns hold the key colour, which must equal the #FF00FF written in the
  // page. BMP keeps it exact, where JPEG could shift it.
  writer.Add("images/keyed.bmp", Encode("bmp", 40, 30, kFlpBookKeyed, kFlpBookKey));
  writer.Add("images/second.bmp", Encode("bmp", 40, 30, kFlpBookSecond, kFlpBookSecond));
  writer.Add("images/cover.JPG", Encode("jpeg", 60, 80, 0x808080, 0x808080));
  const std::string manifest =
      "<item id=\"cover\" href=\"images/cover.JPG\" media-type=\"image/jpeg\"/>\n"
      "<item id=\"p1\" href=\"pages/p1.flp\" media-type=\"application/x-flp\"/>\n"
      "<item id=\"p2\" href=\"EMPTY\" media-type=\"application/x-flp\"/>\n"
      "<item id=\"p3\" href=\"pages/p3.flp\" media-type=\"application/x-flp\"/>\n";
  const std::string spine =
      "<itemref idref=\"cover\"/>\n<itemref idref=\"p1\"/>\n<itemref idref=\"p2\"/>\n"
      "<itemref idref=\"p3\"/>\n";
  WriteBook(writer, path, folder, manifest, spine);
}

}  // namespace lt::test
