// leafturner-pdfcheck FILE: opens a PDF file with the PDF library and reads
// every page's links, annotations and text layout, as the viewer will, on a
// thread with a small stack. The viewer runs it before it opens a PDF file
// itself and refuses the file unless this ends with status 0: a file that
// overflows the stack or hangs the library ends this process, not the
// viewer. Status 1: the file does not open; 2: wrong use.
#include "viewer/markup/PDFCheck.h"

#include <glib.h>
#include <poppler.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstdint>

namespace {

void* Check(void* data) {
  const char* path = static_cast<const char*>(data);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path, nullptr, &error);
  PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, "", &error) : nullptr;
  g_free(uri);
  if (!doc) {
    g_printerr("%s\n", error ? error->message : "not opened");
    if (error) g_error_free(error);
    return reinterpret_cast<void*>(std::intptr_t(1));
  }
  const int pages = poppler_document_get_n_pages(doc);
  for (int i = 0; i < pages; ++i) {
    PopplerPage* page = poppler_document_get_page(doc, i);
    if (!page) continue;
    poppler_page_free_link_mapping(poppler_page_get_link_mapping(page));
    poppler_page_free_annot_mapping(poppler_page_get_annot_mapping(page));
    PopplerRectangle* boxes = nullptr;
    guint count = 0;
    if (poppler_page_get_text_layout(page, &boxes, &count)) g_free(boxes);
    g_object_unref(page);
  }
  g_object_unref(doc);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s FILE\n", argv[0]);
    return 2;
  }
  // A crash here is expected of hostile files: it leaves no core file.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, lt::pdf::kCheckStackBytes);
  pthread_t thread;
  void* result = nullptr;
  if (pthread_create(&thread, &attributes, &Check, argv[1]) != 0 ||
      pthread_join(thread, &result) != 0)
    return 2;
  return result ? 1 : 0;
}
