#include "platform/media/GstPipeline.h"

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

}  // namespace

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
