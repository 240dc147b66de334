// The PDF library, opened on first use (see platform/lazy/LazyLibrary.h): the
// functions of its GLib and C++ interfaces that the viewer calls. A book
// without PDF pages never opens a document, so the library and the many it
// pulls in (fonts, colour management, image codecs, cryptography) stay
// unloaded and cost the start nothing.
//
// The C++ interface's members are defined here and forward to the library's
// own, found by their mangled names; each is called as a plain function
// taking the object first, as the platform's C++ ABI passes it.
#include <poppler.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <string>

#include "platform/lazy/LazyLibrary.h"
#include "viewer/markup/PDF.h"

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

// Null without the library: the caller treats it as a file it cannot open.
document* document::load_from_file(const std::string& file_name, const std::string& owner_password,
                                   const std::string& user_password) {
  using Fn = document* (*)(const std::string&, const std::string&, const std::string&);
  static const Fn fn = Member<Fn>(
      "_ZN7poppler8document14load_from_fileERKNSt7__cxx1112basic_stringIcSt11char_"
      "traitsIcESaIcEEES8"
      "_S8_");
  return fn ? fn(file_name, owner_password, user_password) : nullptr;
}

// The members below are reached only through a document the library made,
// so the library is loaded by then.
bool document::is_locked() const {
  using Fn = bool (*)(const document*);
  static const Fn fn = Member<Fn>("_ZNK7poppler8document9is_lockedEv");
  return fn ? fn(this) : true;
}

int document::pages() const {
  using Fn = int (*)(const document*);
  static const Fn fn = Member<Fn>("_ZNK7poppler8document5pagesEv");
  return fn ? fn(this) : 0;
}

page* document::create_page(int index) const {
  using Fn = page* (*)(const document*, int);
  static const Fn fn = Member<Fn>("_ZNK7poppler8document11create_pageEi");
  return fn ? fn(this, index) : nullptr;
}

page::orientation_enum page::orientation() const {
  using Fn = orientation_enum (*)(const page*);
  static const Fn fn = Member<Fn>("_ZNK7poppler4page11orientationEv");
  return fn ? fn(this) : portrait;
}

rectf page::page_rect(page_box_enum box) const {
  using Fn = rectf (*)(const page*, page_box_enum);
  static const Fn fn = Member<Fn>("_ZNK7poppler4page9page_rectENS_13page_box_enumE");
  return fn ? fn(this, box) : rectf();
}

}  // namespace poppler

// The library's destructors run its own base-class steps, which a
// destructor defined here would repeat: objects are ended through these
// instead, then their memory freed as the library's new allocated it.
void lt::pdf::BoxDeleter::operator()(poppler::document* doc) const {
  using Fn = void (*)(poppler::document*);
  static const Fn fn = Member<Fn>("_ZN7poppler8documentD1Ev");
  if (!doc) return;
  if (fn) fn(doc);
  ::operator delete(doc);
}

void lt::pdf::BoxDeleter::operator()(poppler::page* page) const {
  using Fn = void (*)(poppler::page*);
  static const Fn fn = Member<Fn>("_ZN7poppler4pageD1Ev");
  if (!page) return;
  if (fn) fn(page);
  ::operator delete(page);
}
