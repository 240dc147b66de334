// Writes the seed documents of the PDF window's fuzz entry into the folder
// named by the argument: 12 pages (page 12 is drawn), 11 pages, and one
// page with text and a path.
#include <cairo-pdf.h>

#include <string>

namespace {

void Write(const std::string& path, int pages, bool text) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 200, 300);
  cairo_t* cr = cairo_create(s);
  for (int n = 1; n <= pages; ++n) {
    cairo_set_source_rgb(cr, n / 12.0, 0.5, 1 - n / 12.0);
    cairo_paint(cr);
    if (text) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, 20, 40);
      cairo_show_text(cr, "Page text");
      cairo_arc(cr, 100, 150, 40, 0, 6.28);
      cairo_stroke(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = argv[1];
  Write(folder + "/twelve.pdf", 12, false);
  Write(folder + "/eleven.pdf", 11, false);
  Write(folder + "/text.pdf", 1, true);
  return 0;
}
