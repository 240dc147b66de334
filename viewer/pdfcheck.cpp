// leafturner-pdfcheck FILE [PAGE], or leafturner-pdfcheck - (the request
// then comes on standard input): opens a PDF file with the PDF library on a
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
// longer to draw than the viewer allows (in processor time). Beside that
// check, the page's media box, crop box and turn are read through the
// library's C++ interface and, when the check passed, written as one line,
// "page MX MY MW MH CX CY CW CH TURN", so that the viewer needs no second
// handle on the file to know them.
//
// With "-" the program starts ahead of need: it readies the library, writes
// "ready", then waits for one request, "PAGE\n" followed by the path and a
// zero byte, checks it as above and ends. The end of its input before a
// whole request ends it quietly (status 2): the viewer that started it is
// gone.
#include "viewer/markup/PDFCheck.h"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct Job {
  const char* path = nullptr;
  int page = 0;  // 0: the file is only opened
};

// The boxes and turn of the page asked for, read through the library's
// other interface, which gives them: media box and crop box (x, y, width,
// height in points, as the file gives them) and the turn in degrees.
struct Geometry {
  const Job* job = nullptr;
  bool found = false;
  double media[4] = {}, crop[4] = {};
  int rotation = 0;
};

void* ReadGeometry(void* data) {
  auto& g = *static_cast<Geometry*>(data);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(g.job->path));
  if (!doc || doc->is_locked() || g.job->page > doc->pages()) return nullptr;
  std::unique_ptr<poppler::page> page(doc->create_page(g.job->page - 1));
  if (!page) return nullptr;
  const poppler::rectf m = page->page_rect(poppler::media_box);
  const poppler::rectf c = page->page_rect(poppler::crop_box);
  const double media[4] = {m.x(), m.y(), m.width(), m.height()};
  const double crop[4] = {c.x(), c.y(), c.width(), c.height()};
  std::copy(std::begin(media), std::end(media), g.media);
  std::copy(std::begin(crop), std::end(crop), g.crop);
  switch (page->orientation()) {
    case poppler::page::landscape:
      g.rotation = 90;
      break;
    case poppler::page::upside_down:
      g.rotation = 180;
      break;
    case poppler::page::seascape:
      g.rotation = 270;
      break;
    default:
      g.rotation = 0;
  }
  g.found = true;
  return nullptr;
}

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
  g_printerr("usage: %s FILE [PAGE] | %s -\n", self, self);
  return 2;
}

// The most a request's path may hold: the longest path the system opens.
constexpr std::size_t kMaxPathBytes = 4096;
constexpr long kMaxPage = 1000000;

// Reads "PAGE\n", then the path up to a zero byte, from standard input.
// False at its end or on anything else.
bool ReadRequest(std::string& path, int& page) {
  std::string head;
  int c = 0;
  while ((c = std::getchar()) != EOF && c != '\n') {
    if (head.size() > 8) return false;
    head += char(c);
  }
  if (c != '\n') return false;
  char* end = nullptr;
  const long number = std::strtol(head.c_str(), &end, 10);
  if (head.empty() || !end || *end || number < 0 || number > kMaxPage) return false;
  while ((c = std::getchar()) != EOF && c != '\0') {
    if (path.size() >= kMaxPathBytes) return false;
    path += char(c);
  }
  if (c != '\0' || path.empty()) return false;
  page = int(number);
  return true;
}

// Readies the library before a request comes: a page of text, made here,
// is opened and drawn once, which loads the font set-up a first drawing
// would otherwise pay for.
void* Prime(void*) {
  const std::string text = "BT /F1 12 Tf 10 10 Td (Aa) Tj ET";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::string table;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
    table += line;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t at = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n" + table + "trailer\n<< /Size 6 /Root 1 0 R >>\n" +
         "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
  if (PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr)) {
    DrawPage(doc, 1);
    g_object_unref(doc);
  }
  g_bytes_unref(bytes);
  std::unique_ptr<poppler::document> boxes(
      poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
  return nullptr;
}

// Starts fn on a thread with the check's small stack.
bool Start(void* (*fn)(void*), void* data, pthread_t& thread) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, lt::pdf::kCheckStackBytes);
  const bool started = pthread_create(&thread, &attributes, fn, data) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

// Runs fn on a thread with the check's small stack and waits for it.
bool OnSmallStack(void* (*fn)(void*), void* data, void*& result) {
  pthread_t thread{};
  return Start(fn, data, thread) && pthread_join(thread, &result) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A crash here is expected of hostile files: it leaves no core file.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  Job job;
  std::string requested;
  void* result = nullptr;
  if (argc == 2 && std::strcmp(argv[1], "-") == 0) {
    OnSmallStack(&Prime, nullptr, result);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (!ReadRequest(requested, job.page)) return 2;
    job.path = requested.c_str();
  } else {
    int next = 1;
    if (next >= argc) return Usage(argv[0]);
    job.path = argv[next++];
    if (next < argc) {
      char* end = nullptr;
      const long page = std::strtol(argv[next++], &end, 10);
      if (!end || *end || page < 1 || page > kMaxPage) return Usage(argv[0]);
      job.page = int(page);
    }
    if (next != argc) return Usage(argv[0]);
  }
  // The page's boxes are read beside the check, on a small stack too.
  Geometry geometry;
  geometry.job = &job;
  pthread_t reader{};
  const bool reading = job.page >= 1 && Start(&ReadGeometry, &geometry, reader);
  if (!OnSmallStack(&Check, &job, result)) return 2;
  void* ignored = nullptr;
  if (reading && pthread_join(reader, &ignored) == 0 && geometry.found && result == nullptr) {
    const double* m = geometry.media;
    const double* c = geometry.crop;
    std::printf("page %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d\n", m[0], m[1], m[2], m[3],
                c[0], c[1], c[2], c[3], geometry.rotation);
  }
  std::fflush(stdout);
  // Nothing is left to tidy: the process ends at once.
  _exit(int(reinterpret_cast<std::intptr_t>(result)));
}
