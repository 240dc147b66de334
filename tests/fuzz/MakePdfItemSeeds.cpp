// Writes the seed documents of the PDF item entry into the folder named by
// the argument: a written file with a turned page, a crop box and links,
// a cairo page with text and a web link, and a link whose chain of 30,000
// actions overflows an 8 MiB stack in the PDF library.
#include <cairo-pdf.h>

#include <string>

#include "tests/support/PdfWriter.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = argv[1];
  lt::test::PdfPageLook first, second;
  first.cropInset = 10, first.fill = 0x3060C0;
  first.texts = {{20, 300, 14, "Page text"}};
  first.links = {{20, 20, 80, 60, "http://example.com/"}, {100, 100, 140, 140, ""}};
  second.rotate = 90;
  if (!lt::test::WritePdf(folder + "/written.pdf", {first, second})) return 1;
  if (!lt::test::WriteActionChainPdf(folder + "/action-chain.pdf", 30000)) return 1;

  cairo_surface_t* s = cairo_pdf_surface_create((folder + "/drawn.pdf").c_str(), 120, 160);
  cairo_t* cr = cairo_create(s);
  cairo_tag_begin(cr, CAIRO_TAG_LINK, "uri='http://example.com/b'");
  cairo_move_to(cr, 10, 40);
  cairo_show_text(cr, "linked words");
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return 0;
}
