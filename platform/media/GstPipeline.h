// What the media players do alike with their GStreamer pipelines: the URIs
// they take, the sinks they make, the watch on the pipeline's bus and the
// warning an error message gives.
#pragma once
#include <gst/gst.h>

#include <string>

namespace lt::media {

// Starts GStreamer once for the process, other threads waiting until it has;
// false when it cannot start. Every use of GStreamer goes through it first:
// the framework says it has started while it still reads its plugin
// registry, and a player opened on another thread meanwhile finds no file
// source or no demuxer, and its media never plays.
bool StartGst();

// Whether a stream of uri can be made: uri is an http or https URI, or a
// file URI of a regular file (the only ones played: a named pipe would hold
// the player's thread forever), and GStreamer is there (initialised on the
// first call).
bool CanPlay(const std::string& uri);

// An element of factory that keeps time with the pipeline's clock (when it
// has the "sync" property); null when there is no such element.
GstElement* MakeSink(const char* factory);

// Calls func(bus, message, data) from the main loop for each message of the
// pipeline's bus; returns the watch's source id, for g_source_remove.
guint WatchBus(GstElement* pipeline, GstBusFunc func, gpointer data);

// Keeps the pipeline to the one file or address it was given: an element
// that would open others is refused as it is added (an adaptive demuxer
// fetching a playlist's segments, a network demuxer, a source other than
// the one made for the pipeline's own URI). The refused element gets no
// data and does not start, and an error on the bus fails the pipeline as a
// file that cannot play.
void KeepToOwnSource(GstElement* pipeline);

// Warns that uri cannot be played, with the text of the error message.
void WarnPlayError(GstMessage* error, const std::string& uri);

}  // namespace lt::media
