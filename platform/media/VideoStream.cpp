#include "platform/media/VideoStream.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/threads/Thread.h"

// What the decoding threads and the main loop share: the latest picture and
// whether the main loop was told of it already.
struct VideoStream::Shared {
  std::mutex mutex;
  cairo_surface_t* frame = nullptr;
  bool notifyPending = false;
  // Main loop only.
  bool alive = true;
  std::function<void()> listener;

  ~Shared() {
    if (frame) cairo_surface_destroy(frame);
  }
};

namespace {

int g_live = 0;

// playbin's flags: video, audio and its own volume control; no subtitles.
constexpr guint kPlayVideo = 0x1;
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;
// Larger pictures are not taken.
constexpr int kMaxSide = 8192;

using SharedPtr = std::shared_ptr<VideoStream::Shared>;

GstElement* MakeSink(const char* factory) {
  GstElement* sink = gst_element_factory_make(factory, nullptr);
  if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
    g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

bool PlayableScheme(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (!scheme) return false;
  const bool ok = !g_ascii_strcasecmp(scheme, "file") || !g_ascii_strcasecmp(scheme, "http") ||
                  !g_ascii_strcasecmp(scheme, "https");
  g_free(scheme);
  return ok;
}

// The sample's BGRx picture copied into a new RGB24 surface (the same words
// on a little-endian machine); null for anything else.
cairo_surface_t* SurfaceOf(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int w = 0, h = 0;
  if (!buffer || !s || !gst_structure_get_int(s, "width", &w) ||
      !gst_structure_get_int(s, "height", &h) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
    return nullptr;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
  const std::size_t stride = std::size_t(w) * 4;
  cairo_surface_t* surface = nullptr;
  if (map.size >= stride * std::size_t(h)) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface);
      unsigned char* to = cairo_image_surface_get_data(surface);
      const int toStride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < h; ++y) std::memcpy(to + y * toStride, map.data + y * stride, stride);
      cairo_surface_mark_dirty(surface);
    } else {
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
  }
  gst_buffer_unmap(buffer, &map);
  return surface;
}

gboolean NotifyOnMainLoop(gpointer data) {
  SharedPtr& shared = *static_cast<SharedPtr*>(data);
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->notifyPending = false;
  }
  if (shared->alive && shared->listener) shared->listener();
  return G_SOURCE_REMOVE;
}

void DeleteShared(gpointer data) { delete static_cast<SharedPtr*>(data); }
void DeleteSharedClosure(gpointer data, GClosure*) { DeleteShared(data); }

// Tells the main loop once of what is new, however many pictures come
// before it looks.
void Notify(const SharedPtr& shared) {
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->notifyPending) return;
    shared->notifyPending = true;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, NotifyOnMainLoop, new SharedPtr(shared), DeleteShared);
}

// On a decoding thread: a picture is ready in the sink.
GstFlowReturn TakeSample(GstElement* sink, gpointer data, const char* action) {
  SharedPtr& shared = *static_cast<SharedPtr*>(data);
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, action, &sample);
  if (!sample) return GST_FLOW_OK;
  cairo_surface_t* surface = SurfaceOf(sample);
  gst_sample_unref(sample);
  if (!surface) return GST_FLOW_OK;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    std::swap(shared->frame, surface);
  }
  if (surface) cairo_surface_destroy(surface);
  Notify(shared);
  return GST_FLOW_OK;
}

GstFlowReturn OnNewPreroll(GstElement* sink, gpointer data) {
  return TakeSample(sink, data, "pull-preroll");
}
GstFlowReturn OnNewSample(GstElement* sink, gpointer data) {
  return TakeSample(sink, data, "pull-sample");
}

}  // namespace

std::unique_ptr<VideoStream> VideoStream::Create(const std::string& uri) {
  if (!PlayableScheme(uri)) return nullptr;
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (!pipeline) return nullptr;
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
  if (!sink || !caps) {
    if (caps) gst_caps_unref(caps);
    if (sink) gst_object_unref(g_object_ref_sink(sink));
    gst_object_unref(pipeline);
    return nullptr;
  }
  g_object_set(sink, "caps", caps, "emit-signals", TRUE, "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(caps);
  g_object_set(pipeline, "uri", uri.c_str(), "flags", kPlayVideo | kPlayAudio | kPlaySoftVolume,
               "video-sink", sink, nullptr);
  if (const char* name = std::getenv("LT_AUDIO_SINK"); name && *name) {
    if (GstElement* audio = MakeSink(name)) g_object_set(pipeline, "audio-sink", audio, nullptr);
  }
  std::unique_ptr<VideoStream> stream(new VideoStream(pipeline, uri));
  for (auto [signal, handler] : {std::pair{"new-preroll", G_CALLBACK(OnNewPreroll)},
                                 std::pair{"new-sample", G_CALLBACK(OnNewSample)}})
    g_signal_connect_data(sink, signal, handler, new SharedPtr(stream->m_shared),
                          DeleteSharedClosure, GConnectFlags(0));
  if (!stream->SetState(GST_STATE_PAUSED)) return nullptr;
  return stream;
}

VideoStream::VideoStream(GstElement* pipeline, std::string uri)
    : m_pipeline(pipeline), m_uri(std::move(uri)), m_shared(std::make_shared<Shared>()) {
  ++g_live;
  GstBus* bus = gst_element_get_bus(m_pipeline);
  m_watch = gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&VideoStream::OnBusMessage), this);
  gst_object_unref(bus);
}

VideoStream::~VideoStream() {
  --g_live;
  m_shared->alive = false;
  if (m_watch) g_source_remove(m_watch);
  // Joins the decoding threads: no picture comes after this.
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  gst_object_unref(m_pipeline);
}

int VideoStream::LiveCount() { return g_live; }

bool VideoStream::SetState(int state) {
  if (gst_element_set_state(m_pipeline, GstState(state)) != GST_STATE_CHANGE_FAILURE) return true;
  if (!m_silentSink) {
    // No usable sound device: play into a silent sink that keeps time.
    m_silentSink = true;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (GstElement* sink = MakeSink("fakesink")) {
      g_object_set(m_pipeline, "audio-sink", sink, nullptr);
      if (gst_element_set_state(m_pipeline, GstState(state)) != GST_STATE_CHANGE_FAILURE)
        return true;
    }
  }
  g_warning("cannot play %s", m_uri.c_str());
  m_failed = m_done = true;
  m_playing = false;
  return false;
}

int VideoStream::OnBusMessage(void*, void* message, void* data) {
  auto* self = static_cast<VideoStream*>(data);
  auto* msg = static_cast<GstMessage*>(message);
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS &&
      GST_MESSAGE_SRC(msg) == GST_OBJECT(self->m_pipeline)) {
    self->m_done = true;
    self->m_playing = false;
    Notify(self->m_shared);
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    g_warning("cannot play %s: %s", self->m_uri.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    self->m_failed = self->m_done = true;
    self->m_playing = false;
    gst_element_set_state(self->m_pipeline, GST_STATE_READY);
    Notify(self->m_shared);
  }
  return G_SOURCE_CONTINUE;
}

bool VideoStream::WaitForFirstFrame(double seconds) {
  const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
  const bool cooperative = !LThread::InMainThread();
  auto hasFrame = [this] {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->frame != nullptr;
  };
  for (;;) {
    if (hasFrame()) return true;
    if (m_failed) return false;
    GstState state = GST_STATE_NULL;
    const GstStateChangeReturn r =
        gst_element_get_state(m_pipeline, &state, nullptr, cooperative ? 0 : 20 * GST_MSECOND);
    if (r == GST_STATE_CHANGE_FAILURE) {
      m_failed = m_done = true;
      return false;
    }
    // Paused and ready without a picture: a movie with no video.
    if (r == GST_STATE_CHANGE_SUCCESS && state >= GST_STATE_PAUSED) return hasFrame();
    if (g_get_monotonic_time() >= end) return hasFrame();
    if (cooperative) LThread::GetCurrentThread()->Sleep(10);
  }
}

cairo_surface_t* VideoStream::GetFrame() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->frame ? cairo_surface_reference(m_shared->frame) : nullptr;
}

void VideoStream::SetListener(std::function<void()> listener) {
  m_shared->listener = std::move(listener);
}

void VideoStream::Play() {
  if (m_failed) return;
  if (m_done) Rewind();
  if (SetState(GST_STATE_PLAYING)) m_playing = true;
}

void VideoStream::Pause() {
  if (m_failed) return;
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
  m_playing = false;
}

void VideoStream::Rewind() {
  if (m_failed) return;
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
  m_playing = false;
  SeekTo(0);
}

void VideoStream::SeekTo(double seconds) {
  if (m_failed) return;
  const gint64 at = gint64(std::max(0.0, seconds) * GST_SECOND);
  gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), at);
  m_done = false;
}

void VideoStream::SetVolume(double volume) {
  m_volume = std::clamp(volume, 0.0, 1.0);
  g_object_set(m_pipeline, "volume", m_volume, nullptr);
}

double VideoStream::Position() const {
  gint64 position = -1;
  if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
    return -1;
  return double(position) / GST_SECOND;
}

double VideoStream::Duration() const {
  gint64 duration = -1;
  if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)
    return -1;
  return double(duration) / GST_SECOND;
}
