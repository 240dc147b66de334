// Writes small PDF files for tests, object by object: pages of any size
// with a rotation, a crop box, a coloured fill, lines of text in a standard
// font, and link annotations with or without a web address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lt::test {

struct PdfLinkArea {
  double x1, y1, x2, y2;  // points, y upward
  std::string uri;        // empty: a link to page 1 of the file, no address
};

struct PdfTextRun {
  double x, y, size;  // baseline start in points, y upward
  std::string text;   // ASCII
};

struct PdfPageLook {
  double width = 300, height = 400;
  int rotate = 0;
  // Crop box inset on every side, in points; 0 for none.
  double cropInset = 0;
  // Fill of the whole page, 0xRRGGBB; negative for none.
  long fill = -1;
  std::vector<PdfTextRun> texts;
  std::vector<PdfLinkArea> links;
};

bool WritePdf(const std::string& path, const std::vector<PdfPageLook>& pages);
// A one-page file whose single link starts a chain of the given number of
// web address actions joined by /Next, each an object of its own: about
// 90 bytes per action. The PDF library reads such a chain by recursion, one
// level per action.
bool WriteActionChainPdf(const std::string& path, int actions);
// A one-page file filled with a tiling pattern whose cell is filled with
// the next pattern, and so on for the given number of patterns, each an
// object of its own: about 250 bytes per pattern. The PDF library draws
// such a chain by recursion, one level per pattern, and reads its text
// without it.
bool WritePatternChainPdf(const std::string& path, int patterns);
// A file of many pages, each with one line of text ("Page N") in a shared
// font and a content stream of its own: about 200 bytes per page. When
// chain is above 0, the last page's one link starts a chain of that many
// actions, as WriteActionChainPdf's does.
bool WriteManyPagePdf(const std::string& path, int pages, int chain = 0);
// A one-page file of 450 x 600 points with lines of any text (UTF-8) drawn
// by cairo and pango in the system's sans font, 20 points high, one below
// the other from the top-left corner; the PDF library reads them back as
// the page's lines.
bool WriteTextLinesPdf(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lt::test
