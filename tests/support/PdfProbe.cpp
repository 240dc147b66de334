/*
 * Opens a PDF with poppler and measures its pages from cairo images. The constructor opens the
 * document once and the queries share that handle; those for colour and ink draw the page afresh
 * on each call and free the image before returning. A missing document or page reads as white or
 * as bounds of -1, just as a blank page does, so IsOpen and PageCount are what tell them apart.
 */
#include "tests/support/PdfProbe.h"

#include <cairo.h>
#include <poppler.h>

namespace lt::test {

namespace {

PopplerDocument* Doc(void* d) { return static_cast<PopplerDocument*>(d); }

// Page index rendered onto white at one pixel per point; the caller frees it.
cairo_surface_t* Render(PopplerDocument* doc, int index) {
  PopplerPage* page = doc ? poppler_document_get_page(doc, index) : nullptr;
  if (!page) return nullptr;
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  // Adding 0.5 rounds to the nearest pixel: 595.28 points give 595 and 841.89 give 842.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(w + 0.5), int(h + 0.5));
  cairo_t* cr = cairo_create(surface);
  // A new image starts out black, so white is painted before the page.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  poppler_page_render_for_printing(page, cr);
  cairo_destroy(cr);
  g_object_unref(page);
  cairo_surface_flush(surface);
  return surface;
}

std::uint32_t At(cairo_surface_t* s, int x, int y) {
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) ||
      y >= cairo_image_surface_get_height(s))
    return 0xFFFFFF;
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // RGB24 keeps a pixel in a native 32-bit word whose top byte is undefined, hence the mask.
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
}

}  // namespace

PdfProbe::PdfProbe(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // g_filename_to_uri needs an absolute path; a relative one gives no URI and the probe stays
  // closed.
  if (uri) m_Document = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
}

PdfProbe::~PdfProbe() {
  if (m_Document) g_object_unref(Doc(m_Document));
}

int PdfProbe::PageCount() const {
  return m_Document ? poppler_document_get_n_pages(Doc(m_Document)) : 0;
}

void PdfProbe::PageSize(int index, double& width, double& height) const {
  width = height = 0;
  PopplerPage* page = m_Document ? poppler_document_get_page(Doc(m_Document), index) : nullptr;
  if (!page) return;
  poppler_page_get_size(page, &width, &height);
  g_object_unref(page);
}

std::uint32_t PdfProbe::Colour(int index, double x, double y) const {
  cairo_surface_t* s = Render(Doc(m_Document), index);
  if (!s) return 0xFFFFFF;
  const std::uint32_t c = At(s, int(x), int(y));
  cairo_surface_destroy(s);
  return c;
}

std::uint32_t PdfProbe::CentreColour(int index) const {
  double w = 0, h = 0;
  PageSize(index, w, h);
  return Colour(index, w / 2, h / 2);
}

void PdfProbe::InkBounds(int index, int& left, int& top, int& right, int& bottom) const {
  left = top = right = bottom = -1;
  cairo_surface_t* s = Render(Doc(m_Document), index);
  if (!s) return;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!NearColour(At(s, x, y), 0xFFFFFF, 8)) {
        // Right and bottom lie one past the last ink: a single dark pixel at (10, 20) gives 10,
        // 20, 11, 21.
        if (left < 0 || x < left) left = x;
        if (top < 0) top = y;
        if (x + 1 > right) right = x + 1;
        bottom = y + 1;
      }
  cairo_surface_destroy(s);
}

}  // namespace lt::test
