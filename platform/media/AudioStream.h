// One song played through its own GStreamer playbin without waiting: making,
// starting and pausing return at once and the pipeline follows in its own
// threads, so a slow file or a remote stream never holds up the main loop.
// Each stream watches its own bus for the end or an error.
#pragma once
#include <memory>
#include <string>

#include "platform/media/PipelineStream.h"

class AudioStream : public PipelineStream {
 public:
  // A stream for a file:// or http(s):// URI; null for any other scheme or
  // when GStreamer is missing. Whether the URI can be played shows later,
  // as an error that ends the stream.
  static std::unique_ptr<AudioStream> Create(const std::string& uri);
  ~AudioStream() override;

  // Plays from the beginning.
  void Start();
  // Halts where it is, and goes on from there.
  void Pause();
  void Resume();
  // Halts for good: the stream counts as ended.
  void Stop();
  // 0 to 1.
  void SetVolume(double volume);

  const std::string& Uri() const { return m_uri; }

  // Streams alive now (for tests).
  static int LiveCount();

 private:
  AudioStream(GstElement* pipeline, std::string uri);
  void OnBusMessage(GstMessage* message) override;
  void SetPlaying();

  bool m_started = false;
  bool m_silentSink = false;
};
