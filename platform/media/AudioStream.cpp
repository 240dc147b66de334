#include "platform/media/AudioStream.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/media/GstPipeline.h"

namespace {

int g_live = 0;

// playbin's flags: audio with its own volume control; no video or subtitles.
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;

}  // namespace

using lt::media::MakeSink;

std::unique_ptr<AudioStream> AudioStream::Create(const std::string& uri) {
  if (!lt::media::CanPlay(uri)) return nullptr;
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (!pipeline) return nullptr;
  lt::media::KeepToOwnSource(pipeline);
  g_object_set(pipeline, "uri", uri.c_str(), "flags", kPlayAudio | kPlaySoftVolume, nullptr);
  // LT_AUDIO_SINK names the element the sound goes to instead of the
  // machine's default output (tests and benchmarks use "fakesink").
  if (const char* name = std::getenv("LT_AUDIO_SINK"); name && *name) {
    if (GstElement* sink = MakeSink(name)) g_object_set(pipeline, "audio-sink", sink, nullptr);
  }
  return std::unique_ptr<AudioStream>(new AudioStream(pipeline, uri));
}

AudioStream::AudioStream(GstElement* pipeline, std::string uri)
    : PipelineStream(pipeline, std::move(uri)) {
  ++g_live;
}

AudioStream::~AudioStream() { --g_live; }

int AudioStream::LiveCount() { return g_live; }

void AudioStream::OnBusMessage(GstMessage* msg) {
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS && GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline)) {
    m_done = true;
    m_playing = false;
  } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    // One failure is said once: the other elements' errors that follow it
    // on the bus add nothing.
    if (m_failed) return;
    lt::media::WarnPlayError(msg, m_uri);
    // Stop the streaming threads; the stream stays ended until Start.
    StopFailed();
  }
}

void AudioStream::SetPlaying() {
  if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE &&
      !m_silentSink) {
    // No usable sound device: play into a silent sink that keeps time.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_silentSink = true;
    if (GstElement* sink = MakeSink("fakesink")) {
      g_object_set(m_pipeline, "audio-sink", sink, nullptr);
      if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        m_playing = true;
        return;
      }
    }
    g_warning("cannot play %s", m_uri.c_str());
    Fail();
    return;
  }
  m_playing = true;
}

void AudioStream::Start() {
  // Back to READY rewinds a stream that has played before.
  if (m_started) gst_element_set_state(m_pipeline, GST_STATE_READY);
  m_started = true;
  m_done = false;
  m_failed = false;
  SetPlaying();
}

void AudioStream::Pause() {
  if (m_done || !m_started) return;
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
  m_playing = false;
}

void AudioStream::Resume() {
  if (m_done || !m_started || m_playing) return;
  SetPlaying();
}

void AudioStream::Stop() {
  gst_element_set_state(m_pipeline, GST_STATE_READY);
  m_done = true;
  m_playing = false;
}

void AudioStream::SetVolume(double volume) {
  g_object_set(m_pipeline, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}
