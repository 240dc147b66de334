// leafturner-pdfcheck FILE [PAGE]: opens a PDF file with the PDF library on a
// thread with a small stack and, once it is open, writes "opened" on its
// standard output. With PAGE (from 1) it then reads that page's links,
// annotations and text layout, as the viewer will, and draws it at 96 dpi on
// the same stack. Drawing reaches what reading does not (a tiling pattern's
// cells are drawn by recursion, one level per pattern). Only the page asked
// for is worked on: the other pages of a large file cost nothing here. The
// viewer runs it before it opens a PDF file or shows a page of it and
// refuses the file or the page unless this ends with status 0: a file that
// overflows the stack or hangs the library ends this process, not the
// viewer, and whether "opened" came first tells the file's fault from the
// page's. Status 1: the file does not open; 2: wrong use; 3: the page took
// longer to draw than the viewer allows (in processor time).
#include "viewer/markup/PDFCheck.h"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Job {
  const char* path = nullptr;
  int page = 0;  // 0: the file is only opened
};

// Reads what the viewer reads of a page it shows: its links, annotations
// and text layout.
void ReadPage(PopplerDocument* doc, int number) {
  if (number < 1 || number > poppler_document_get_n_pages(doc)) return;
  PopplerPage* page = poppler_document_get_page(doc, number - 1);
  if (!page) return;
  poppler_page_free_link_mapping(poppler_page_get_link_mapping(page));
  poppler_page_free_annot_mapping(poppler_page_get_annot_mapping(page));
  PopplerRectangle* boxes = nullptr;
  guint count = 0;
  if (poppler_page_get_text_layout(page, &boxes, &count)) g_free(boxes);
  g_object_unref(page);
}

std::chrono::nanoseconds ThreadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Draws the page at 96 dpi, at most kCheckDrawSide pixels on a side. False
// when it took longer than the viewer allows a page.
bool DrawPage(PopplerDocument* doc, int number) {
  if (number < 1 || number > poppler_document_get_n_pages(doc)) return true;
  PopplerPage* page = poppler_document_get_page(doc, number - 1);
  if (!page) return true;
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  bool inTime = true;
  if (w > 0 && h > 0) {
    const double scale = std::min(96.0 / 72, lt::pdf::kCheckDrawSide / std::max(w, h));
    const int pw = std::max(1, int(w * scale)), ph = std::max(1, int(h * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    // Processor time, which a busy machine does not stretch as it does the
    // time on the clock.
    const std::chrono::nanoseconds start = ThreadTime();
    poppler_page_render(page, cr);
    inTime = ThreadTime() - start <= lt::pdf::kPageDrawLimit;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  g_object_unref(page);
  return inTime;
}

void* Check(void* data) {
  const Job& job = *static_cast<const Job*>(data);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(job.path, nullptr, &error);
  PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, "", &error) : nullptr;
  g_free(uri);
  if (!doc) {
    g_printerr("%s\n", error ? error->message : "not opened");
    if (error) g_error_free(error);
    return reinterpret_cast<void*>(std::intptr_t(1));
  }
  std::fputs("opened\n", stdout);
  std::fflush(stdout);
  if (job.page >= 1) ReadPage(doc, job.page);
  const bool inTime = job.page < 1 || DrawPage(doc, job.page);
  g_object_unref(doc);
  if (!inTime) {
    g_printerr("page %d takes longer than %lld ms to draw\n", job.page,
               static_cast<long long>(lt::pdf::kPageDrawLimit.count()));
    return reinterpret_cast<void*>(std::intptr_t(3));
  }
  return nullptr;
}

int Usage(const char* self) {
  g_printerr("usage: %s FILE [PAGE]\n", self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Job job;
  int next = 1;
  if (next >= argc) return Usage(argv[0]);
  job.path = argv[next++];
  if (next < argc) {
    char* end = nullptr;
    const long page = std::strtol(argv[next++], &end, 10);
    if (!end || *end || page < 1 || page > 1000000) return Usage(argv[0]);
    job.page = int(page);
  }
  if (next != argc) return Usage(argv[0]);
  // A crash here is expected of hostile files: it leaves no core file.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, lt::pdf::kCheckStackBytes);
  pthread_t thread;
  void* result = nullptr;
  if (pthread_create(&thread, &attributes, &Check, &job) != 0 || pthread_join(thread, &result) != 0)
    return 2;
  return int(reinterpret_cast<std::intptr_t>(result));
}
