/*
 * Assembles a small book in memory, with its page files first and then the package file that lists
 * them, and writes it as one archive. The manifest and the spine come from the same loop over the
 * page ids, so they cannot disagree. The html and cover choices are tested twice, once to add a
 * page file and once to refer to it, and both places must change together.
 */
#include "tests/support/SearchableBook.h"

#include <cstdio>

#include "tests/support/OpzWriter.h"

namespace lt::test {
namespace {

// Eight bytes hold "#", six digits and the closing null. The mask keeps it to six digits: 0xFFFF00
// becomes "#FFFF00".
std::string Hex(std::uint32_t rgb) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06X", unsigned(rgb & 0xFFFFFF));
  return hex;
}

// A markup page with one large text box.
std::string BoxPage(const std::string& text) {
  // The text goes into the RTF unescaped, so a brace or backslash in it would act as RTF markup.
  // \fs counts half points, which makes the letters 36 points high.
  return "<HTML>\n<HEAD>\n<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; "
         "HEIGHT: 800 } </STYLE>\n</HEAD>\n<BODY>\n<DIV BACKGROUND-COLOR=\"" +
         Hex(kSearchBookBox) +
         "\" STYLE=\"LEFT: 60; TOP: 150; WIDTH: 480; HEIGHT: 300\">\n<RTF>{\\rtf1\\ansi\\fs72 " +
         text + "}</RTF>\n</DIV>\n</BODY>\n";
}

}  // namespace

void WriteSearchableBookArchive(const std::string& path, const std::string& word, bool html,
                                const std::string& cover) {
  OpzWriter writer;
  writer.bookFolder = "FindBook";
  writer.packageName = "FindBook.opf";
  const std::string first = "one " + word + " here";
  if (html)
    writer.Add("pages/p1.html",
               "<!DOCTYPE html><html><body style='margin:0;background:" + Hex(kSearchBookHtml) +
                   "'><p style='font-size:60px;margin:150px 60px'>" + first + "</p></body></html>");
  else
    writer.Add("pages/p1.flp", BoxPage(first));
  writer.Add("pages/p4.flp", BoxPage(word + " again"));
  if (!cover.empty())
    writer.Add("pages/c.html", "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>" +
                                   cover + "</body></html>");
  std::string manifest, spine;
  // The order of the ids is the page order: "c" is page 0 and "p4" page 4.
  for (const char* id : {"c", "p1", "p2", "p3", "p4", "p5"}) {
    const std::string name = id;
    // These defaults remain for pages without a file: p2, p3, p5 and a cover without text. With
    // html set, p1 gets the HTML file and type, while p4 stays a markup page.
    std::string href = "EMPTY", type = "application/x-flp";
    if (name == "c" && !cover.empty())
      href = "pages/c.html", type = "text/html";
    else if (name == "p1" && html)
      href = "pages/p1.html", type = "text/html";
    else if (name == "p1" || name == "p4")
      href = "pages/" + name + ".flp";
    manifest += "<item id=\"" + name + "\" href=\"" + href + "\" media-type=\"" + type + "\"/>\n";
    spine += "<itemref idref=\"" + name + "\"/>\n";
  }
  // The page size given here matches the 600 x 800 body of the markup pages.
  writer.Add(writer.packageName,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>FindBook"
             "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
             "</x-metadata></metadata>\n<manifest>\n" +
                 manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n");
  writer.WriteFile(path);
}

}  // namespace lt::test
