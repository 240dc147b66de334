/*
 * Makes PDF files for tests in two ways. Most writers assemble the text of the PDF objects in a
 * vector and hand it to WriteObjects, which numbers them by position and adds the cross-reference
 * table; WriteTextLinesPdf leaves the whole file to cairo and pango. Objects refer to each other
 * by number, so a writer works out the numbers before or while it fills the vector, and the order
 * of the entries must match them. The catalogue has to come first, because the trailer names
 * object 1 as the root.
 */
#include "tests/support/PdfWriter.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lt::test {

namespace {

// Three decimals serve both lengths and colour shares: 128 / 255 becomes 0.502.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Parentheses delimit a PDF string and the backslash escapes within it, so these three get a
    // backslash in front.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Writes objects numbered from 1, the first the catalogue, with their
// cross-reference table.
bool WriteObjects(const std::string& path, const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is added, so the offset points at its "N 0 obj" line; objects[i] has
    // the number i + 1.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // Entry 0 heads the list of free objects, so the table and /Size count one more than the vector
  // holds.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[24];
    // The format wants entries of exactly 20 bytes: 10 digits, 5 digits and the letter n, a space
    // after each, then the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // Binary mode keeps a newline at one byte, as the recorded offsets assume.
  std::ofstream file(path, std::ios::binary);
  file << out;
  return bool(file);
}

}  // namespace

bool WritePdf(const std::string& path, const std::vector<PdfPageLook>& pages) {
  // Objects: 1 catalogue, 2 page tree, 3 font, then per page: page,
  // content, and one per link.
  std::vector<std::string> objects(3);
  std::string kids;
  std::vector<int> pageIds;
  int next = 4;
  for (const PdfPageLook& p : pages) {
    pageIds.push_back(next);
    // A first page with two links takes 4, its content 5 and the links 6 and 7, so the second page
    // starts at 8.
    next += 2 + int(p.links.size());
  }
  // next is one past the last number given out. With all slots made here, the loop can fill them
  // out of order.
  objects.resize(size_t(next - 1));
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (size_t i = 0; i < pages.size(); ++i) {
    const PdfPageLook& p = pages[i];
    const int id = pageIds[i];
    kids += std::to_string(id) + " 0 R ";
    std::ostringstream content;
    // The fill is written before the texts so that they lie on top of it; 0xFF8000 becomes "1.000
    // 0.502 0.000 rg".
    if (p.fill >= 0)
      content << Num((p.fill >> 16 & 255) / 255.0) << ' ' << Num((p.fill >> 8 & 255) / 255.0) << ' '
              << Num((p.fill & 255) / 255.0) << " rg 0 0 " << Num(p.width) << ' ' << Num(p.height)
              << " re f\n";
    // Black is set for every run, as the page fill would otherwise colour the text too.
    for (const PdfTextRun& t : p.texts)
      content << "0 0 0 rg BT /F1 " << Num(t.size) << " Tf " << Num(t.x) << ' ' << Num(t.y)
              << " Td (" << Escaped(t.text) << ") Tj ET\n";
    const std::string stream = content.str();
    std::string annots;
    for (size_t k = 0; k < p.links.size(); ++k) {
      const PdfLinkArea& l = p.links[k];
      const int lid = id + 2 + int(k);
      annots += std::to_string(lid) + " 0 R ";
      std::string action = l.uri.empty() ? "/Dest [" + std::to_string(pageIds[0]) + " 0 R /Fit]"
                                         : "/A << /S /URI /URI (" + Escaped(l.uri) + ") >>";
      objects[size_t(lid - 1)] = "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" +
                                 Num(l.x1) + " " + Num(l.y1) + " " + Num(l.x2) + " " + Num(l.y2) +
                                 "] " + action + " >>";
    }
    std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(p.width) + " " + Num(p.height) + "]";
    // An inset of 20 on a 300 x 400 page gives the crop box 20 20 280 380.
    if (p.cropInset > 0)
      page += " /CropBox [" + Num(p.cropInset) + " " + Num(p.cropInset) + " " +
              Num(p.width - p.cropInset) + " " + Num(p.height - p.cropInset) + "]";
    if (p.rotate) page += " /Rotate " + std::to_string(p.rotate);
    page += " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(id + 1) + " 0 R";
    if (!annots.empty()) page += " /Annots [" + annots + "]";
    page += " >>";
    objects[size_t(id - 1)] = page;
    // The content is empty or ends in a newline that /Length counts, so endstream can follow
    // directly.
    objects[size_t(id)] =
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream";
  }
  // The page tree is object 2 but is filled last, since kids is complete only after the loop.
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return WriteObjects(path, objects);
}

bool WriteActionChainPdf(const std::string& path, int actions) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Link /Rect [10 10 100 100] /A 5 0 R >>"};
  // Action i becomes object 5 + i and its /Next names 6 + i: three actions run 5, 6, 7, and the
  // last has no /Next.
  for (int i = 0; i < actions; ++i) {
    std::string action = "<< /S /URI /URI (http://x/" + std::to_string(i) + ")";
    if (i + 1 < actions) action += " /Next " + std::to_string(6 + i) + " 0 R";
    objects.push_back(action + " >>");
  }
  return WriteObjects(path, objects);
}

bool WriteManyPagePdf(const std::string& path, int pages, int chain) {
  // Objects: 1 catalogue, 2 page tree, 3 font, then per page its page and
  // content, then the link and its chain.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // Pages and contents take two numbers each from 4 on: three pages use 4 to 9, so the link is 10
  // and its first action 11. The pushes below must keep to this order.
  const int link = 4 + 2 * pages;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    std::string annots;
    if (chain > 0 && i + 1 == pages) annots = " /Annots [" + std::to_string(link) + " 0 R]";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R" + annots + " >>");
    const std::string text = "BT /F1 24 Tf 40 300 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    // Here the newline before endstream is not part of the data, so /Length leaves it out.
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                      "\nendstream");
  }
  // Replaces the empty string that held the place of object 2.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  if (chain > 0) {
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [10 10 100 100] /A " +
                      std::to_string(link + 1) + " 0 R >>");
    for (int i = 0; i < chain; ++i) {
      std::string action = "<< /S /URI /URI (http://x/" + std::to_string(i) + ")";
      if (i + 1 < chain) action += " /Next " + std::to_string(link + 2 + i) + " 0 R";
      objects.push_back(action + " >>");
    }
  }
  return WriteObjects(path, objects);
}

bool WritePatternChainPdf(const std::string& path, int patterns) {
  auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  // The cells share this content: /P is looked up in the resources of the cell being drawn, so the
  // same name leads to a different pattern at each level.
  const std::string fill = "/Pattern cs /P scn 0 0 10 10 re f";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Pattern << /P 5 0 R "
      ">> >> /Contents 4 0 R >>",
      stream("", "/Pattern cs /P scn 0 0 300 400 re f")};
  const std::string cell =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10";
  for (int i = 0; i < patterns; ++i) {
    // Pattern i is object 5 + i and names 6 + i as its /P. The last one paints a blue 5 x 5 square
    // instead, which ends the chain.
    if (i + 1 < patterns)
      objects.push_back(stream(
          cell + " /Resources << /Pattern << /P " + std::to_string(6 + i) + " 0 R >> >>", fill));
    else
      objects.push_back(stream(cell + " /Resources << >>", "0 0 1 rg 0 0 5 5 re f"));
  }
  return WriteObjects(path, objects);
}

bool WriteTextLinesPdf(const std::string& path, const std::vector<std::string>& lines) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 450, 600);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 20px");
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description, so this one can go at once.
  pango_font_description_free(font);
  double y = 40;
  for (const std::string& line : lines) {
    pango_layout_set_text(layout, line.c_str(), -1);
    // y is the top of the line, not its baseline. Steps of 40 put the 14th line at 560, the last
    // to start on the 600-point page.
    cairo_move_to(cr, 30, y);
    pango_cairo_show_layout(cr, layout);
    y += 40;
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  // Finishing writes out the rest of the file, so the status is read only afterwards; before that
  // a failed write could go unnoticed.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace lt::test
