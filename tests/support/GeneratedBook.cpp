/*
 * Writes a book of any length from a page count, growing the manifest and the spine together so
 * that their ids match and the reading order is front cover, pages, back cover. The package
 * document is added once both lists are complete.
 */
#include "tests/support/GeneratedBook.h"

#include "tests/support/OpzWriter.h"

namespace lt::test {

void WriteGeneratedBook(const std::string& path, const std::string& folder, int pages) {
  OpzWriter writer;
  writer.bookFolder = folder;
  writer.packageName = folder + ".opf";

  std::string manifest =
      "<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>\n";
  std::string spine = "<itemref idref=\"cover\"/>\n";
  // Page 3 gets id "p3" and entry "pages/p3.flp". A count of zero leaves just the two covers.
  for (int i = 1; i <= pages; ++i) {
    const std::string id = "p" + std::to_string(i);
    const std::string href = "pages/" + id + ".flp";
    manifest +=
        "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"application/x-flp\"/>\n";
    spine += "<itemref idref=\"" + id + "\" index=\"yes\"/>\n";
    writer.Add(href, "<flp>\n<text x=10 y=10>Page " + std::to_string(i) +
                         " of the generated book.</text>\n");
  }
  manifest += "<item id=\"back\" href=\"images/back.jpg\" media-type=\"image/jpeg\"/>\n";
  spine += "<itemref idref=\"back\"/>\n";

  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Generated</title>"
      "<x-metadata><meta name=\"page_content_size\" content=\"600 800\"/></x-metadata>"
      "</metadata>\n<manifest>\n" +
      manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";
  writer.Add(writer.packageName, opf);
  // The covers are 512 repeated letters, not JPEG data, so they serve tests that need the entries
  // but not decoded pictures.
  writer.Add("images/cover.jpg", std::string(512, 'c'));
  writer.Add("images/back.jpg", std::string(512, 'b'));
  writer.WriteFile(path);
}

}  // namespace lt::test
