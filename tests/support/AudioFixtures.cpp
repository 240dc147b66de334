/*
 * Makes media files by running GStreamer pipelines, described as text, to their end, and builds a
 * MIDI file byte by byte without GStreamer. The two writers initialise GStreamer if needed, turn
 * seconds into a number of buffers or frames, and pass the description to one shared runner, which
 * needs a file sink named "out" in it.
 */
#include "tests/support/AudioFixtures.h"

#include <glib.h>
#include <gst/gst.h>

#include <algorithm>

namespace lt::test {

namespace {

// Runs a pipeline whose file sink is named "out" into path, to its end.
bool RunToFile(const gchar* description, const std::string& path) {
  GstElement* pipeline = gst_parse_launch(description, nullptr);
  if (!pipeline) return false;
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits at most 30 seconds. No message means the time ran out, which counts as failure just as
  // an error does. Waiting for the end of the stream matters because the WAV and AVI writers
  // complete their headers only then.
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  // GStreamer requires a pipeline to be back in the NULL state before its last reference goes;
  // this also closes the file.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

}  // namespace

bool WriteTone(const std::string& path, double seconds, double frequency) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return false;
  // Buffers of 10 ms.
  const int buffers = std::max(1, int(seconds * 100 + 0.5));
  // 441 samples at 44100 a second last 10 ms, so 0.25 seconds gives int(25.5) = 25 buffers. A
  // length that rounds to nothing still gives one buffer.
  gchar* description = g_strdup_printf(
      "audiotestsrc num-buffers=%d samplesperbuffer=441 freq=%g ! "
      "audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink name=out",
      buffers, frequency);
  const bool ok = RunToFile(description, path);
  g_free(description);
  return ok;
}

bool WriteMovie(const std::string& path, double seconds, unsigned background, bool withSound) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return false;
  const int frames = std::max(1, int(seconds * 25 + 0.5));
  gchar* sound = g_strdup_printf(
      "audiotestsrc num-buffers=%d samplesperbuffer=441 ! "
      "audio/x-raw,format=S16LE,rate=44100,channels=1 ! mux.",
      std::max(1, int(seconds * 100 + 0.5)));
  // The sound branch ends in "mux.", which links it to the muxer named in this description;
  // without sound an empty string takes its place. The OR sets the top byte to make the colour
  // opaque: 0x2060C0 becomes 0xff2060c0.
  gchar* description = g_strdup_printf(
      "videotestsrc num-buffers=%d pattern=ball background-color=0x%08x ! "
      "video/x-raw,width=160,height=120,framerate=25/1 ! jpegenc quality=95 ! avimux name=mux ! "
      "filesink name=out %s",
      frames, 0xFF000000u | background, withSound ? sound : "");
  const bool ok = RunToFile(description, path);
  g_free(description);
  g_free(sound);
  return ok;
}

std::string MidiNote(double seconds) {
  // 480 ticks per quarter note at the default 120 beats a minute: 960 a second.
  const unsigned ticks = unsigned(seconds * 960);
  std::string track;
  // Appends a MIDI variable-length number: seven bits a byte, highest first, with the top bit set
  // on all but the last. Half a second is 480 ticks, written 83 60: 480 & 0x7F is 0x60, and 480 >>
  // 7 is 3.
  auto variable = [&track](unsigned value) {
    std::string bytes(1, char(value & 0x7F));
    while (value >>= 7) bytes.insert(bytes.begin(), char(0x80 | (value & 0x7F)));
    track += bytes;
  };
  variable(0);
  track += std::string("\x90\x3C\x64", 3);  // note on, middle C
  variable(ticks);
  // The explicit length keeps the final zero byte, at which a plain C string would end.
  track += std::string("\x80\x3C\x00", 3);  // note off
  variable(0);
  track += std::string("\xFF\x2F\x00", 3);  // end of track
  auto be = [](unsigned value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
  };
  // The track chunk states its length in bytes, so the header can be put together only after the
  // events.
  return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" +
         be(unsigned(track.size()), 4) + track;
}

bool HasGstElement(const char* name) {
  if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstElementFactory* factory = gst_element_factory_find(name);
  // The lookup returns a reference that is given back here; afterwards the pointer is only
  // compared with null.
  if (factory) gst_object_unref(factory);
  return factory != nullptr;
}

void UseSilentAudio() { g_setenv("LT_AUDIO_SINK", "fakesink", TRUE); }

}  // namespace lt::test
