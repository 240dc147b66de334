/*
 * Holds a pipeline for a derived stream, passes its bus messages from the main loop to the
 * stream's OnBusMessage, and stops it on destruction. The derived class sets the playing and ended
 * flags as messages come; failures go through Fail, or StopFailed when the pipeline must stop too.
 */
#include "platform/media/PipelineStream.h"

#include <gst/gst.h>

#include "platform/media/GstPipeline.h"

PipelineStream::PipelineStream(GstElement* pipeline, std::string uri)
    : m_pipeline(pipeline), m_uri(std::move(uri)) {
  // OnBusMessage is pure virtual here, so no message may be dispatched until the derived
  // constructor has finished.
  m_watch = lt::media::WatchBus(m_pipeline, reinterpret_cast<GstBusFunc>(&Dispatch), this);
}

PipelineStream::~PipelineStream() {
  // The derived part is already destroyed, so the watch must go before anything else can lead to a
  // call of OnBusMessage.
  if (m_watch) g_source_remove(m_watch);
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  gst_object_unref(m_pipeline);
}

int PipelineStream::Dispatch(void*, void* message, void* self) {
  static_cast<PipelineStream*>(self)->OnBusMessage(static_cast<GstMessage*>(message));
  return G_SOURCE_CONTINUE;
}

void PipelineStream::Fail() {
  // A failed stream also counts as done, so a caller that polls IsDone alone still sees it end.
  m_failed = m_done = true;
  m_playing = false;
}

void PipelineStream::StopFailed() {
  Fail();
  gst_element_set_state(m_pipeline, GST_STATE_READY);
}

double PipelineStream::Position() const {
  gint64 position = -1;
  // The query can fail while the pipeline has not prerolled yet; that and a negative answer both
  // give -1.
  if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
    return -1;
  // Nanoseconds to seconds, converted to double first to keep the fraction: 1500000000 gives 1.5.
  return double(position) / GST_SECOND;
}
