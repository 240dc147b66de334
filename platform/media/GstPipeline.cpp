#include "platform/media/GstPipeline.h"

#include <cstring>

#include "platform/FileRead.h"

namespace lt::media {

namespace {

bool PlayableScheme(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  const bool file = !g_ascii_strcasecmp(scheme, "file");
  bool ok = file || !g_ascii_strcasecmp(scheme, "http") || !g_ascii_strcasecmp(scheme, "https");
  g_free(scheme);
  if (ok && file) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    ok = path && lt::io::IsRegularFile(path);
    g_free(path);
  }
  return ok;
}

bool KlassHas(GstElementFactory* factory, const char* word) {
  const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  return klass && strstr(klass, word);
}

bool IsNamed(GstElementFactory* factory, const char* name) {
  return factory && !g_strcmp0(GST_OBJECT_NAME(factory), name);
}

// Whether element would open something other than the pipeline's own URI.
bool ReachesFurther(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  // Playlists and manifests name segments at addresses of their own; a
  // session description names network streams.
  if (factory && (KlassHas(factory, "Adaptive") || KlassHas(factory, "Network"))) {
    // The pipeline's own web source is the one source it is meant to have.
    if (!KlassHas(factory, "Source")) return true;
  }
  // A bin that holds a source is flagged as one; its children are looked
  // at as they are added.
  if (GST_IS_BIN(element)) return false;
  const bool source = GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE) ||
                      (GST_IS_URI_HANDLER(element) &&
                       gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) == GST_URI_SRC);
  if (!source) return false;
  // The one source made for the pipeline's URI is a child of the URI
  // decoding bin; any other was made from what the media names.
  GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
  GstElementFactory* parentFactory =
      parent && GST_IS_ELEMENT(parent) ? gst_element_get_factory(GST_ELEMENT(parent)) : nullptr;
  const bool own = IsNamed(parentFactory, "uridecodebin") ||
                   IsNamed(parentFactory, "urisourcebin") ||
                   IsNamed(parentFactory, "uridecodebin3");
  if (parent) gst_object_unref(parent);
  return !own;
}

GstPadProbeReturn DropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

void OnElementAdded(GstBin* pipeline, GstBin*, GstElement* element, gpointer) {
  if (!ReachesFurther(element)) return;
  // Called on the thread that adds it, before it is linked or started: it
  // never gets the playlist it would follow, nor starts to read.
  gst_element_set_locked_state(element, TRUE);
  GstIterator* pads = gst_element_iterate_sink_pads(element);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
    gst_pad_add_probe(GST_PAD(g_value_get_object(&item)),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      DropData, nullptr, nullptr);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
  GError* error =
      g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ,
                          "the media refers to other files or addresses, which are not read");
  // Said by the pipeline itself: a decoding bin drops the errors of an
  // element it tries, and would try the next one.
  gst_element_post_message(GST_ELEMENT(pipeline),
                           gst_message_new_error(GST_OBJECT(pipeline), error, nullptr));
  g_error_free(error);
}

}  // namespace

void KeepToOwnSource(GstElement* pipeline) {
  g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
}

bool StartGst() {
  // A function's static is set once, other threads waiting until it is.
  static const bool started = gst_init_check(nullptr, nullptr, nullptr);
  return started;
}

bool CanPlay(const std::string& uri) { return PlayableScheme(uri) && StartGst(); }

GstElement* MakeSink(const char* factory) {
  GstElement* sink = gst_element_factory_make(factory, nullptr);
  if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
    g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

guint WatchBus(GstElement* pipeline, GstBusFunc func, gpointer data) {
  GstBus* bus = gst_element_get_bus(pipeline);
  const guint watch = gst_bus_add_watch(bus, func, data);
  gst_object_unref(bus);
  return watch;
}

void WarnPlayError(GstMessage* error, const std::string& uri) {
  GError* e = nullptr;
  gst_message_parse_error(error, &e, nullptr);
  g_warning("cannot play %s: %s", uri.c_str(), e ? e->message : "unknown error");
  if (e) g_error_free(e);
}

}  // namespace lt::media
