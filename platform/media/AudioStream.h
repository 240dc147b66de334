// One song played through its own GStreamer playbin without waiting: making,
// starting and pausing return at once and the pipeline follows in its own
// threads, so a slow file or a remote stream never holds up the main loop.
// Each stream watches its own bus for the end or an error.
#pragma once
#include <memory>
#include <string>

typedef struct _GstElement GstElement;

class AudioStream {
 public:
  // A stream for a file:// or http(s):// URI; null for any other scheme or
  // when GStreamer is missing. Whether the URI can be played shows later,
  // as an error that ends the stream.
  static std::unique_ptr<AudioStream> Create(const std::string& uri);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Plays from the beginning.
  void Start();
  // Halts where it is, and goes on from there.
  void Pause();
  void Resume();
  // Halts for good: the stream counts as ended.
  void Stop();
  // 0 to 1.
  void SetVolume(double volume);

  // True once the end was reached, an error ended playing, or after Stop.
  bool IsDone() const { return m_done; }
  bool IsPlaying() const { return m_playing; }
  // True when an error ended it (a missing plugin, undecodable data).
  bool HasFailed() const { return m_failed; }
  const std::string& Uri() const { return m_uri; }
  // Playing position in seconds; -1 while unknown.
  double Position() const;

  // Streams alive now (for tests).
  static int LiveCount();

 private:
  AudioStream(GstElement* pipeline, std::string uri);
  static int OnBusMessage(void* bus, void* message, void* self);
  void SetPlaying();

  GstElement* m_pipeline;
  std::string m_uri;
  unsigned m_watch = 0;
  bool m_started = false;
  bool m_playing = false;
  bool m_done = false;
  bool m_failed = false;
  bool m_silentSink = false;
};
