// The web process extension that keeps a book page's media inside its book.
// The engine's media player opens "file:" addresses with the media
// framework's own file source, which opens anything (a movie's redirect to
// any file, a named pipe); this file source, registered above it, takes
// every "file:" address of the process and opens only a regular file whose
// real path lies inside the book folder the viewer gave the process when it
// started (none for a page that is not of a local book). A movie's redirect
// to any other address (rtsp, rtmp, srt, udp, ...) would reach the network
// through the media framework's own sources, past every rule of the book's:
// a refusing source, registered above them all, takes every such address
// that no source of the process itself (the engine's, which loads through
// the book's rules) is first to serve.
// Built as a module of its own, loaded by the engine into each web process.
#include <fcntl.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <set>
#include <string>
#include <vector>

#include "viewer/core/BookScope.h"

namespace {

// The book folder of this process's pages; set once, before any page.
lt::BookScope g_Book;

// Whether path may be opened: a regular file inside the book's folder.
bool MayOpen(const std::string& path) {
  struct stat st {};
  return g_Book.HoldsFile(path) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the file open as fd still lies inside the book's folder: a folder
// on its path swapped for a link between the check and the open shows here.
bool OpenedInside(int fd) {
  char real[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), real, sizeof real - 1);
  if (n <= 0) return false;
  real[n] = '\0';
  return g_Book.HoldsFile(real);
}

struct BookFileSrc {
  GstBaseSrc parent;
  gchar* uri;
  gchar* path;
  int fd;
};
struct BookFileSrcClass {
  GstBaseSrcClass parent;
};

GType BookFileSrcType();
#define BOOK_FILE_SRC(o) (reinterpret_cast<BookFileSrc*>(o))

GstStaticPadTemplate g_SrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

gboolean Start(GstBaseSrc* base) {
  BookFileSrc* src = BOOK_FILE_SRC(base);
  const std::string path = src->path ? src->path : "";
  if (path.empty() || !MayOpen(path)) {
    g_debug("media guard: %s refused", path.c_str());
    GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ, ("This file is not part of the book."),
                      ("refused: %s", src->uri ? src->uri : "(none)"));
    return FALSE;
  }
  // Not waiting on a file that became something else meanwhile.
  src->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (src->fd < 0 || fstat(src->fd, &st) != 0 || !S_ISREG(st.st_mode) || !OpenedInside(src->fd)) {
    if (src->fd >= 0) close(src->fd);
    src->fd = -1;
    GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ, ("The file cannot be read."),
                      ("%s", src->uri ? src->uri : "(none)"));
    return FALSE;
  }
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  BookFileSrc* src = BOOK_FILE_SRC(base);
  if (src->fd >= 0) close(src->fd);
  src->fd = -1;
  return TRUE;
}

gboolean GetSize(GstBaseSrc* base, guint64* size) {
  struct stat st {};
  if (BOOK_FILE_SRC(base)->fd < 0 || fstat(BOOK_FILE_SRC(base)->fd, &st) != 0) return FALSE;
  *size = guint64(st.st_size);
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

GstFlowReturn Fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
  BookFileSrc* src = BOOK_FILE_SRC(base);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  ssize_t got;
  do {
    got = pread(src->fd, map.data, length, off_t(offset));
  } while (got < 0 && errno == EINTR);
  gst_buffer_unmap(buffer, &map);
  if (got < 0) {
    GST_ELEMENT_ERROR(src, RESOURCE, READ, (nullptr), ("read failed"));
    return GST_FLOW_ERROR;
  }
  if (got == 0) return GST_FLOW_EOS;
  gst_buffer_resize(buffer, 0, got);
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + guint64(got);
  return GST_FLOW_OK;
}

void Finalize(GObject* object) {
  BookFileSrc* src = BOOK_FILE_SRC(object);
  g_free(src->uri);
  g_free(src->path);
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GstURIType UriType(GType) { return GST_URI_SRC; }

const gchar* const* UriProtocols(GType) {
  static const gchar* const protocols[] = {"file", nullptr};
  return protocols;
}

gchar* GetUri(GstURIHandler* handler) { return g_strdup(BOOK_FILE_SRC(handler)->uri); }

// Every "file:" address is taken (a refused one fails when the source
// starts): turned down here, the media framework would try its own source.
gboolean SetUri(GstURIHandler* handler, const gchar* uri, GError**) {
  BookFileSrc* src = BOOK_FILE_SRC(handler);
  g_free(src->uri);
  g_free(src->path);
  src->uri = g_strdup(uri);
  src->path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  return TRUE;
}

void UriHandlerInit(gpointer iface, gpointer) {
  auto* i = static_cast<GstURIHandlerInterface*>(iface);
  i->get_type = UriType;
  i->get_protocols = UriProtocols;
  i->get_uri = GetUri;
  i->set_uri = SetUri;
}

void ClassInit(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &g_SrcTemplate);
  gst_element_class_set_static_metadata(element, "Book file source", "Source/File",
                                        "Reads regular files of the books shown", "Leafturner");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_size = GetSize;
  base->is_seekable = IsSeekable;
  base->fill = Fill;
}

void InstanceInit(GTypeInstance* instance, gpointer) {
  BOOK_FILE_SRC(instance)->fd = -1;
  gst_base_src_set_format(GST_BASE_SRC(instance), GST_FORMAT_BYTES);
}

GType BookFileSrcType() {
  static GType type = [] {
    const GTypeInfo info = {
        sizeof(BookFileSrcClass), nullptr, nullptr,      ClassInit, nullptr, nullptr,
        sizeof(BookFileSrc),      0,       InstanceInit, nullptr};
    GType t =
        g_type_register_static(GST_TYPE_BASE_SRC, "LeafturnerBookFileSrc", &info, GTypeFlags(0));
    const GInterfaceInfo handler = {UriHandlerInit, nullptr, nullptr};
    g_type_add_interface_static(t, GST_TYPE_URI_HANDLER, &handler);
    return t;
  }();
  return type;
}

// ------------------------------------------------------------------ refused

// The schemes of the media framework's own sources, as it listed them when
// the process started, for the refusing source to take.
std::vector<gchar*> g_RefusedSchemes;

GType RefusedSrcType();

struct RefusedSrc {
  GstBaseSrc parent;
  gchar* uri;
};
struct RefusedSrcClass {
  GstBaseSrcClass parent;
};
#define REFUSED_SRC(o) (reinterpret_cast<RefusedSrc*>(o))

bool Reads(GstElementFactory* factory, const gchar* scheme) {
  const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
  for (; protocols && *protocols; ++protocols)
    if (g_ascii_strcasecmp(*protocols, scheme) == 0) return true;
  return false;
}

// Whether the source the media framework ranks first for scheme, after the
// refusing one, belongs to the process itself (registered by no plugin): the
// engine's own, which loads through the book's rules, or the book file
// source.
bool ServedInProcess(const gchar* scheme) {
  GstPluginFeature* best = nullptr;
  GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SRC, GST_RANK_NONE);
  for (GList* l = all; l; l = l->next) {
    auto* factory = GST_ELEMENT_FACTORY(l->data);
    if (gst_element_factory_get_element_type(factory) == RefusedSrcType() ||
        gst_element_factory_get_uri_type(factory) != GST_URI_SRC || !Reads(factory, scheme))
      continue;
    auto* feature = GST_PLUGIN_FEATURE(factory);
    if (!best || gst_plugin_feature_get_rank(feature) > gst_plugin_feature_get_rank(best))
      best = feature;
  }
  const bool own = best && !gst_plugin_feature_get_plugin_name(best);
  gst_plugin_feature_list_free(all);
  return own;
}

gboolean RefusedStart(GstBaseSrc* base) {
  const gchar* uri = REFUSED_SRC(base)->uri;
  g_debug("media guard: %s refused", uri ? uri : "(none)");
  GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("This address is not part of the book."),
                    ("refused: %s", uri ? uri : "(none)"));
  return FALSE;
}

gboolean RefusedStop(GstBaseSrc*) { return TRUE; }

void RefusedFinalize(GObject* object) {
  g_free(REFUSED_SRC(object)->uri);
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

const gchar* const* RefusedProtocols(GType) { return g_RefusedSchemes.data(); }

gchar* RefusedGetUri(GstURIHandler* handler) { return g_strdup(REFUSED_SRC(handler)->uri); }

// Declined (the next source is tried) only where the process serves the
// address itself; taken otherwise, and refused when the source starts.
gboolean RefusedSetUri(GstURIHandler* handler, const gchar* uri, GError** error) {
  gchar* scheme = uri ? gst_uri_get_protocol(uri) : nullptr;
  const bool own = scheme && ServedInProcess(scheme);
  g_free(scheme);
  if (own) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL, "served elsewhere");
    return FALSE;
  }
  g_free(REFUSED_SRC(handler)->uri);
  REFUSED_SRC(handler)->uri = g_strdup(uri);
  return TRUE;
}

void RefusedUriHandlerInit(gpointer iface, gpointer) {
  auto* i = static_cast<GstURIHandlerInterface*>(iface);
  i->get_type = UriType;
  i->get_protocols = RefusedProtocols;
  i->get_uri = RefusedGetUri;
  i->set_uri = RefusedSetUri;
}

void RefusedClassInit(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->finalize = RefusedFinalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &g_SrcTemplate);
  gst_element_class_set_static_metadata(element, "Refused address source", "Source",
                                        "Opens no address a book page's media names outside it",
                                        "Leafturner");
  GST_BASE_SRC_CLASS(klass)->start = RefusedStart;
  GST_BASE_SRC_CLASS(klass)->stop = RefusedStop;
}

GType RefusedSrcType() {
  static GType type = [] {
    const GTypeInfo info = {
        sizeof(RefusedSrcClass), nullptr, nullptr, RefusedClassInit, nullptr, nullptr,
        sizeof(RefusedSrc),      0,       nullptr, nullptr};
    GType t =
        g_type_register_static(GST_TYPE_BASE_SRC, "LeafturnerRefusedSrc", &info, GTypeFlags(0));
    const GInterfaceInfo handler = {RefusedUriHandlerInit, nullptr, nullptr};
    g_type_add_interface_static(t, GST_TYPE_URI_HANDLER, &handler);
    return t;
  }();
  return type;
}

// Every scheme some source of the media framework reads, but "file" (the
// book file source's) and "appsrc" (data only the process itself pushes).
void ListRefusedSchemes() {
  std::set<std::string> schemes;
  GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SRC, GST_RANK_NONE);
  for (GList* l = all; l; l = l->next) {
    auto* factory = GST_ELEMENT_FACTORY(l->data);
    if (gst_element_factory_get_uri_type(factory) != GST_URI_SRC) continue;
    const gchar* const* protocols = gst_element_factory_get_uri_protocols(factory);
    for (; protocols && *protocols; ++protocols) {
      gchar* lower = g_ascii_strdown(*protocols, -1);
      if (g_strcmp0(lower, "file") != 0 && g_strcmp0(lower, "appsrc") != 0) schemes.insert(lower);
      g_free(lower);
    }
  }
  gst_plugin_feature_list_free(all);
  for (const std::string& scheme : schemes) g_RefusedSchemes.push_back(g_strdup(scheme.c_str()));
  g_RefusedSchemes.push_back(nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               GVariant* data) {
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
    g_Book.folder = g_variant_get_string(data, nullptr);
  g_debug("media guard: files of \"%s\" only", g_Book.folder.c_str());
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    g_warning("media guard: no media framework: %s", error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  // Above every other source of "file:" addresses.
  if (!gst_element_register(nullptr, "leafturnerbookfilesrc", GST_RANK_PRIMARY + 1000,
                            BookFileSrcType()))
    g_warning("media guard: the book file source is not in place");
  // Above every source the media framework has for other addresses.
  ListRefusedSchemes();
  if (g_RefusedSchemes.size() > 1 &&
      !gst_element_register(nullptr, "leafturnerrefusedsrc", GST_RANK_PRIMARY + 2000,
                            RefusedSrcType()))
    g_warning("media guard: the source refusing other addresses is not in place");
}
