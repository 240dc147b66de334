// The floor the PDF benchmarks measure against: poppler alone opening a
// file and rendering its first page, and the page of text they share.
#pragma once
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poppler.h>

#include <string>

#include "tests/support/PdfWriter.h"

namespace lt::bench {

// The size in points of the text page below.
inline constexpr double kTextPageW = 450, kTextPageH = 600;

// A page of 30 lines of text over a tinted fill; writes it to path and
// returns path.
inline std::string WriteTextPage(const std::string& path) {
  lt::test::PdfPageLook page;
  page.width = kTextPageW, page.height = kTextPageH, page.fill = 0xF0F0E0;
  for (int i = 0; i < 30; ++i)
    page.texts.push_back(
        {15, 580.0 - i * 18, 11,
         "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog."});
  lt::test::WritePdf(path, {page});
  return path;
}

// The file at path opened by poppler; null when it cannot be.
inline PopplerDocument* OpenWithPoppler(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  return doc;
}

// Each iteration renders the first page of the file at path onto a picture
// of width x height, scaled by scale and moved right by left.
inline void RenderFirstPage(benchmark::State& state, const std::string& path, int width, int height,
                            double scale, double left = 0) {
  PopplerDocument* doc = OpenWithPoppler(path);
  if (!doc) {
    state.SkipWithError("no document");
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    PopplerPage* page = poppler_document_get_page(doc, 0);
    cairo_save(cr);
    cairo_translate(cr, left, 0);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page, cr);
    cairo_restore(cr);
    cairo_surface_flush(surface);
    g_object_unref(page);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(doc);
}

}  // namespace lt::bench
