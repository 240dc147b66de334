// What the media streams keep alike of their GStreamer pipelines: the
// pipeline, owned with a watch on its bus that hands each message to the
// stream, and whether the stream plays, has ended or has failed. The
// pipeline stops (its streaming threads joined) when the stream goes.
#pragma once
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

class PipelineStream {
 public:
  PipelineStream(const PipelineStream&) = delete;
  PipelineStream& operator=(const PipelineStream&) = delete;

  bool IsPlaying() const { return m_playing; }
  // True once the end was reached or an error ended playing.
  bool IsDone() const { return m_done; }
  // True when an error ended it (a missing plugin, undecodable data).
  bool HasFailed() const { return m_failed; }
  // Playing position in seconds; -1 while unknown.
  double Position() const;

 protected:
  // Takes the pipeline, which plays uri.
  PipelineStream(GstElement* pipeline, std::string uri);
  virtual ~PipelineStream();
  // Each message of the pipeline's bus, on the main loop.
  virtual void OnBusMessage(GstMessage* message) = 0;
  // Marks the stream ended by a failure.
  void Fail();
  // The same, and stops the streaming threads at READY.
  void StopFailed();

  GstElement* const m_pipeline;
  const std::string m_uri;
  bool m_playing = false;
  bool m_done = false;
  bool m_failed = false;

 private:
  static int Dispatch(void* bus, void* message, void* self);
  unsigned m_watch = 0;
};
