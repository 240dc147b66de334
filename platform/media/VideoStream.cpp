#include "platform/media/VideoStream.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/GstPipeline.h"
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
  // The cooperative thread waiting for the first picture, woken by news.
  LThread* waiter = nullptr;
  // Made by a decoding thread when the movie turns out to have sound.
  GstElement* volumeElement = nullptr;
  double volume = 1.0;
  bool hasVideo = false, hasAudio = false;

  ~Shared() {
    if (frame) cairo_surface_destroy(frame);
    if (volumeElement) gst_object_unref(volumeElement);
  }
};

namespace {

int g_live = 0;

// Larger pictures are not taken.
constexpr int kMaxSide = 8192;

using SharedPtr = std::shared_ptr<VideoStream::Shared>;
using lt::media::MakeSink;

// The sound's output: the element LT_AUDIO_SINK names, else the default
// output; a silent sink that keeps time when that cannot open.
GstElement* MakeAudioSink() {
  const char* name = std::getenv("LT_AUDIO_SINK");
  GstElement* sink = MakeSink(name && *name ? name : "autoaudiosink");
  if (sink && gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(g_object_ref_sink(sink));
    sink = nullptr;
  }
  return sink ? sink : MakeSink("fakesink");
}

// A sample whose mapped picture a surface shows, kept as long as the
// surface lives.
struct MappedSample {
  GstSample* sample;
  GstBuffer* buffer;
  GstMapInfo map;
};

const cairo_user_data_key_t kMappedSampleKey{};

void ReleaseMappedSample(void* data) {
  auto* mapped = static_cast<MappedSample*>(data);
  gst_buffer_unmap(mapped->buffer, &mapped->map);
  gst_sample_unref(mapped->sample);
  delete mapped;
}

// The sample's BGRx picture as an RGB24 surface (the same words on a
// little-endian machine): the mapped buffer itself when its rows lie as
// cairo wants them, else a copy; null for anything else.
cairo_surface_t* SurfaceOf(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int w = 0, h = 0;
  if (!buffer || !s || !gst_structure_get_int(s, "width", &w) ||
      !gst_structure_get_int(s, "height", &h) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
    return nullptr;
  // The sink takes no layout from upstream, so the rows come packed.
  const std::size_t stride = std::size_t(w) * 4;
  auto mapped = std::make_unique<MappedSample>(MappedSample{sample, buffer, {}});
  if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) return nullptr;
  const GstMapInfo& map = mapped->map;
  cairo_surface_t* surface = nullptr;
  if (map.size / stride >= std::size_t(h)) {
    if (int(stride) == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w) &&
        reinterpret_cast<std::uintptr_t>(map.data) % 4 == 0) {
      surface =
          cairo_image_surface_create_for_data(map.data, CAIRO_FORMAT_RGB24, w, h, int(stride));
      if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
          cairo_surface_set_user_data(surface, &kMappedSampleKey, mapped.get(),
                                      ReleaseMappedSample) == CAIRO_STATUS_SUCCESS) {
        gst_sample_ref(sample);
        mapped.release();
        return surface;
      }
      cairo_surface_destroy(surface);
    }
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
  gst_buffer_unmap(buffer, &mapped->map);
  return surface;
}

gboolean NotifyOnMainLoop(gpointer data) {
  SharedPtr& shared = *static_cast<SharedPtr*>(data);
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->notifyPending = false;
  }
  if (shared->waiter) shared->waiter->Wake();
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

// videoconvert ! appsink, the pictures as BGRx words.
std::vector<GstElement*> VideoBranch(const SharedPtr& shared) {
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!convert || !sink) return {convert, sink};
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
  g_object_set(sink, "caps", caps, "emit-signals", TRUE, "enable-last-sample", FALSE, nullptr);
  gst_caps_unref(caps);
  for (auto [signal, handler] : {std::pair{"new-preroll", G_CALLBACK(OnNewPreroll)},
                                 std::pair{"new-sample", G_CALLBACK(OnNewSample)}})
    g_signal_connect_data(sink, signal, handler, new SharedPtr(shared), DeleteSharedClosure,
                          GConnectFlags(0));
  return {convert, sink};
}

// audioconvert ! audioresample ! volume ! the sound's output.
std::vector<GstElement*> AudioBranch(const SharedPtr& shared) {
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  if (volume) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    g_object_set(volume, "volume", shared->volume, nullptr);
    shared->volumeElement = GST_ELEMENT(gst_object_ref(volume));
  }
  return {gst_element_factory_make("audioconvert", nullptr),
          gst_element_factory_make("audioresample", nullptr), volume, MakeAudioSink()};
}

// A stream nothing shows (a second picture, subtitles): taken and dropped,
// without holding up the pause at the first picture.
std::vector<GstElement*> DropBranch() {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  return {sink};
}

// On a decoding thread: the decoder found a stream; the first picture and
// the first sound stream get their branches, the others are dropped.
void OnPadAdded(GstElement* decoder, GstPad* pad, gpointer data) {
  const SharedPtr& shared = *static_cast<SharedPtr*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const char* kind = caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps)
                         ? gst_structure_get_name(gst_caps_get_structure(caps, 0))
                         : "";
  bool video = false, audio = false;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    video = g_str_equal(kind, "video/x-raw") && !shared->hasVideo;
    audio = g_str_equal(kind, "audio/x-raw") && !shared->hasAudio;
    shared->hasVideo |= video;
    shared->hasAudio |= audio;
  }
  std::vector<GstElement*> branch = video   ? VideoBranch(shared)
                                    : audio ? AudioBranch(shared)
                                            : DropBranch();
  if (std::find(branch.begin(), branch.end(), nullptr) != branch.end()) {
    for (GstElement* e : branch)
      if (e) gst_object_unref(g_object_ref_sink(e));
    g_warning("cannot play a stream of kind %s: elements missing", kind);
    branch = DropBranch();
  }
  GstBin* bin = GST_BIN(GST_ELEMENT_PARENT(decoder));
  for (GstElement* e : branch) gst_bin_add(bin, e);
  for (std::size_t i = 1; i < branch.size(); ++i) gst_element_link(branch[i - 1], branch[i]);
  // Downstream first, so that nothing flows into an element not yet ready.
  for (auto e = branch.rbegin(); e != branch.rend(); ++e) gst_element_sync_state_with_parent(*e);
  GstPad* sinkPad = gst_element_get_static_pad(branch.front(), "sink");
  if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
    g_warning("cannot link a stream of kind %s", kind);
  gst_object_unref(sinkPad);
  if (caps) gst_caps_unref(caps);
}

// Whether the element reads its input itself (its sink pad pulls, driven
// by the element's own task), has made no stream, and has stopped reading.
// Such a demuxer gave up on a damaged file: its error can be lost when it
// fails while the decoder is still starting it, and the pause at the first
// picture would then wait for good.
bool StoppedWithoutStreams(GstElement* element) {
  GST_OBJECT_LOCK(element);
  const bool noStreams = element->numsrcpads == 0;
  std::vector<GstPad*> pads;
  for (GList* l = noStreams ? element->sinkpads : nullptr; l; l = l->next)
    pads.push_back(GST_PAD(gst_object_ref(l->data)));
  GST_OBJECT_UNLOCK(element);
  bool stopped = false;
  for (GstPad* pad : pads) {
    GST_OBJECT_LOCK(pad);
    GstTask* task = GST_PAD_MODE(pad) == GST_PAD_MODE_PULL && GST_PAD_TASK(pad)
                        ? GST_TASK(gst_object_ref(GST_PAD_TASK(pad)))
                        : nullptr;
    GST_OBJECT_UNLOCK(pad);
    if (task) {
      stopped |= gst_task_get_state(task) == GST_TASK_PAUSED;
      gst_object_unref(task);
    }
    gst_object_unref(pad);
  }
  return stopped;
}

// Whether some element of the pipeline stopped reading without making any
// stream (see above).
bool SourceEndedWithoutStreams(GstElement* pipeline) {
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  bool found = false;
  for (bool more = true; more && !found;) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        found = StoppedWithoutStreams(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
        gst_iterator_resync(it);
        break;
      default:
        more = false;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

}  // namespace

std::unique_ptr<VideoStream> VideoStream::Create(const std::string& uri) {
  if (!lt::media::CanPlay(uri)) return nullptr;
  GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
  if (!source) return nullptr;
  GstElement* pipeline = gst_pipeline_new(nullptr);
  lt::media::KeepToOwnSource(pipeline);
  gst_bin_add(GST_BIN(pipeline), source);
  g_object_set(source, "uri", uri.c_str(), nullptr);
  std::unique_ptr<VideoStream> stream(new VideoStream(pipeline, uri));
  g_signal_connect_data(source, "pad-added", G_CALLBACK(OnPadAdded),
                        new SharedPtr(stream->m_shared), DeleteSharedClosure, GConnectFlags(0));
  if (!stream->SetState(GST_STATE_PAUSED)) return nullptr;
  return stream;
}

VideoStream::VideoStream(GstElement* pipeline, std::string uri)
    : PipelineStream(pipeline, std::move(uri)), m_shared(std::make_shared<Shared>()) {
  ++g_live;
}

VideoStream::~VideoStream() {
  --g_live;
  m_shared->alive = false;
  m_shared->waiter = nullptr;
  // The pipeline stops as the stream goes, which joins the decoding
  // threads: no picture comes after that.
}

int VideoStream::LiveCount() { return g_live; }

bool VideoStream::SetState(int state) {
  if (gst_element_set_state(m_pipeline, GstState(state)) != GST_STATE_CHANGE_FAILURE) return true;
  g_warning("cannot play %s", m_uri.c_str());
  Fail();
  return false;
}

void VideoStream::OnBusMessage(GstMessage* msg) {
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS && GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline)) {
    m_done = true;
    m_playing = false;
    // Paused at the end: moving through the movie then leaves it still
    // until it is played again.
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    Notify(m_shared);
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    lt::media::WarnPlayError(msg, m_uri);
    StopFailed();
    Notify(m_shared);
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE && m_shared->waiter) {
    // Paused: a movie with no pictures has nothing more to show.
    m_shared->waiter->Wake();
  }
}

void VideoStream::TakeBusNews() {
  // The bus watch needs the main loop, which does not turn while the main
  // thread waits here; and a decoder's error does not always fail the
  // pipeline's state change (a damaged file can leave it changing for
  // good). Only the end and errors matter before the first picture; the
  // other messages go with them.
  GstBus* bus = gst_element_get_bus(m_pipeline);
  while (GstMessage* msg = gst_bus_timed_pop_filtered(
             bus, 0, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
    OnBusMessage(msg);
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
}

bool VideoStream::WaitForFirstFrame(double seconds, const bool* cancel) {
  const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
  // A cooperative thread sleeps until the main loop hears of a picture, an
  // error or the pause; the main thread blocks on the pipeline's state.
  LThread* waiter = LThread::InMainThread() ? nullptr : LThread::GetCurrentThread();
  auto hasFrame = [this] {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->frame != nullptr;
  };
  // The main loop forgets the waiter however the wait ends: a thread that
  // is deleted while it sleeps leaves by unwinding.
  struct Forget {
    Shared& shared;
    ~Forget() { shared.waiter = nullptr; }
  } forget{*m_shared};
  for (;;) {
    if (hasFrame()) return true;
    if (!waiter) TakeBusNews();
    if (m_failed || (cancel && *cancel)) return false;
    GstState state = GST_STATE_NULL;
    const GstStateChangeReturn r =
        gst_element_get_state(m_pipeline, &state, nullptr, waiter ? 0 : 20 * GST_MSECOND);
    if (r == GST_STATE_CHANGE_FAILURE) {
      m_failed = m_done = true;
      return false;
    }
    // Paused and ready without a picture: a movie with no video.
    if (r == GST_STATE_CHANGE_SUCCESS && state >= GST_STATE_PAUSED) return hasFrame();
    if (r == GST_STATE_CHANGE_ASYNC && SourceEndedWithoutStreams(m_pipeline)) {
      g_warning("cannot play %s: no streams found", m_uri.c_str());
      StopFailed();
      return hasFrame();
    }
    if (g_get_monotonic_time() >= end) return hasFrame();
    if (waiter) {
      m_shared->waiter = waiter;
      // The main loop wakes it sooner on news; the slice bounds how late a
      // cancel is seen.
      waiter->Sleep(std::clamp<long>((end - g_get_monotonic_time()) / 1000, 1, 20));
    }
  }
}

cairo_surface_t* VideoStream::GetFrame() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->frame ? cairo_surface_reference(m_shared->frame) : nullptr;
}

bool VideoStream::HasSound() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->hasAudio;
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
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->volume = m_volume;
  if (m_shared->volumeElement) g_object_set(m_shared->volumeElement, "volume", m_volume, nullptr);
}

double VideoStream::Duration() const {
  gint64 duration = -1;
  if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)
    return -1;
  return double(duration) / GST_SECOND;
}
