// A movie played through its own GStreamer pipeline, its pictures handed to
// the program: a decoder feeds the first picture stream into an appsink as
// BGRx words, kept, the latest one, as a cairo surface to draw. The first
// sound stream goes to the default output (LT_AUDIO_SINK names another
// element), or to a silent sink that keeps time where there is no sound
// device; other streams are dropped. Making the stream starts reading the
// file at once, paused at its first picture.
#pragma once
#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/media/PipelineStream.h"

class VideoStream : public PipelineStream {
 public:
  // A paused stream for a file:// or http(s):// URI; null for any other
  // scheme or when GStreamer is missing.
  static std::unique_ptr<VideoStream> Create(const std::string& uri);
  ~VideoStream() override;

  // Waits at most seconds for the first picture; false when the movie
  // failed or showed none by then, or as soon as *cancel is set. A
  // cooperative thread other than the main one sleeps while it waits, so
  // the others go on.
  bool WaitForFirstFrame(double seconds, const bool* cancel = nullptr);
  // The latest picture (a new reference the caller destroys), null before
  // the first.
  cairo_surface_t* GetFrame() const;
  // Called on the main loop after each new picture and at the end.
  void SetListener(std::function<void()> listener);

  void Play();
  void Pause();
  // Paused at the beginning, showing the first picture again.
  void Rewind();
  void SeekTo(double seconds);
  // 0 to 1.
  void SetVolume(double volume);
  double GetVolume() const { return m_volume; }

  // Whether the decoder found a sound stream (known once paused).
  bool HasSound() const;
  // In seconds; -1 while unknown.
  double Duration() const;

  // Streams alive now (for tests).
  static int LiveCount();

  struct Shared;

 private:
  VideoStream(GstElement* pipeline, std::string uri);
  void OnBusMessage(GstMessage* message) override;
  bool SetState(int state);
  // On the main thread: handles the errors and the end waiting on the bus.
  void TakeBusNews();

  std::shared_ptr<Shared> m_shared;
  double m_volume = 1.0;
};
