// The PDF library, opened on first use (see platform/lazy/LazyLibrary.h): the
// functions of its GLib and C++ interfaces that the viewer calls. A book
// without PDF pages never opens a document, so the library and the many it
// pulls in (fonts, colour management, image codecs, cryptography) stay
// unloaded and cost the start nothing.
//
// Of the C++ interface only the function that routes the library's messages
// is used; it is found by its mangled name.
#include <poppler.h>
#include <poppler/cpp/poppler-global.h>

#include <string>

#include "platform/lazy/LazyLibrary.h"

namespace {

constexpr const char* kPopplerGlib = "libpoppler-glib.so.8";
constexpr const char* kPopplerCpp = "libpoppler-cpp.so.0";

template <class Fn>
Fn Member(const char* mangled) {
  return reinterpret_cast<Fn>(lt::lazy::Find(kPopplerCpp, mangled));
}

}  // namespace

// Opening is where every use of a document starts: without the library it
// fails with a message that says why.
extern "C" PopplerDocument* poppler_document_new_from_file(const char* uri, const char* password,
                                                           GError** error) {
  using Fn = decltype(&::poppler_document_new_from_file);
  static const Fn fn =
      reinterpret_cast<Fn>(lt::lazy::Find(kPopplerGlib, "poppler_document_new_from_file"));
  if (!fn) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOENT,
                "PDF documents cannot be opened: %s cannot be loaded", kPopplerGlib);
    return nullptr;
  }
  return fn(uri, password, error);
}

#define LT_POPPLER(ret, name, params, args) LT_LAZY_FUNCTION(kPopplerGlib, ret, name, params, args)

// clang-format off
LT_POPPLER(int, poppler_document_get_n_pages, (PopplerDocument* doc), (doc))
LT_POPPLER(PopplerPage*, poppler_document_get_page, (PopplerDocument* doc, int index), (doc, index))
LT_POPPLER(void, poppler_page_get_size, (PopplerPage* page, double* width, double* height),
           (page, width, height))
LT_POPPLER(void, poppler_page_render, (PopplerPage* page, cairo_t* cr), (page, cr))
LT_POPPLER(void, poppler_page_render_for_printing, (PopplerPage* page, cairo_t* cr), (page, cr))
LT_POPPLER(char*, poppler_page_get_text, (PopplerPage* page), (page))
LT_POPPLER(gboolean, poppler_page_get_text_layout,
           (PopplerPage* page, PopplerRectangle** rectangles, guint* count), (page, rectangles, count))
LT_POPPLER(GList*, poppler_page_find_text_with_options,
           (PopplerPage* page, const char* text, PopplerFindFlags options), (page, text, options))
LT_POPPLER(void, poppler_rectangle_free, (PopplerRectangle* rectangle), (rectangle))
LT_POPPLER(GList*, poppler_page_get_link_mapping, (PopplerPage* page), (page))
LT_POPPLER(void, poppler_page_free_link_mapping, (GList* list), (list))
LT_POPPLER(GList*, poppler_page_get_annot_mapping, (PopplerPage* page), (page))
LT_POPPLER(void, poppler_page_free_annot_mapping, (GList* list), (list))
// clang-format on

namespace poppler {

void set_debug_error_function(debug_func debug_function, void* closure) {
  using Fn = void (*)(debug_func, void*);
  static const Fn fn = Member<Fn>(
      "_ZN7poppler24set_debug_error_functionEPFvRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIc"
      "EEEPvES8_");
  if (fn) fn(debug_function, closure);
}

}  // namespace poppler
