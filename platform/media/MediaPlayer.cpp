/*
 * Turns a file, or bytes first written to a temporary file, into a paused playbin and then drives
 * it through state changes and seeks. Open prerolls the pipeline before the constructor sets a
 * watch on its bus, because the preroll takes messages from that same bus itself. From then on the
 * end and errors arrive through the main loop, which must be running for IsDone to change or for a
 * player to delete itself. The player owns the pipeline and the temporary file, and lets go of
 * both in its destructor.
 */
#include "platform/media/MediaPlayer.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/media/GstPipeline.h"

namespace {
// Players may be opened on a worker thread.
std::atomic<int> g_live{0};

// Prerolls the pipeline; true when it is ready to play.
bool Preroll(GstElement* pipeline) {
  // Pausing normally finishes on other threads, so anything but an immediate failure has to be
  // confirmed by a message on the bus.
  if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks the calling thread for up to 10 seconds. Messages of other types that come first are
  // dropped, and a timeout gives null, which counts as failure below.
  GstMessage* msg = gst_bus_timed_pop_filtered(
      bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  // Back to NULL so that a second attempt starts afresh, with another sink and without the first
  // attempt's messages on the bus.
  if (!ok) gst_element_set_state(pipeline, GST_STATE_NULL);
  return ok;
}

// Without "sync" a fakesink swallows data as fast as it is decoded, and a sound would reach its
// end almost at once; with it the end comes after the real playing time.
GstElement* SilentSink() {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (sink) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}
}  // namespace

MediaPlayer* MediaPlayer::Open(const std::string& path) {
  if (!lt::io::IsRegularFile(path)) return nullptr;
  if (!lt::media::StartGst()) return nullptr;
  gchar* abs = g_canonicalize_filename(path.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(abs, nullptr, nullptr);
  g_free(abs);
  if (!uri) return nullptr;
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (!pipeline) {
    g_free(uri);
    return nullptr;
  }
  // Connected before the preroll, which is when playbin adds its source and decoders; elements
  // added before the handler is there would go unchecked.
  lt::media::KeepToOwnSource(pipeline);
  g_object_set(pipeline, "uri", uri, nullptr);
  g_free(uri);
  if (GstElement* video = SilentSink()) g_object_set(pipeline, "video-sink", video, nullptr);
  bool ok = Preroll(pipeline);
  // The cause of the failure is not looked at, so a file that cannot be decoded is tried twice as
  // well, and one that never settles holds the caller for two waits of 10 seconds.
  if (!ok) {
    // No usable sound device: play into a silent sink that keeps time.
    if (GstElement* audio = SilentSink()) {
      g_object_set(pipeline, "audio-sink", audio, nullptr);
      ok = Preroll(pipeline);
    }
  }
  if (!ok) {
    // Preroll's early return leaves the state as it was, and an element must be in NULL before its
    // last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return nullptr;
  }
  return new MediaPlayer(pipeline);
}

// The data is copied to the file before this returns, so the caller may free it afterwards.
MediaPlayer* MediaPlayer::OpenBytes(const void* data, long size, const std::string& extension) {
  if (!data || size <= 0) return nullptr;
  // Only letters and digits go into the file name.
  std::string ext;
  // Keeps path separators out of the name and its length bounded: "../m4a" gives "m4a", and an
  // extension with no letters or digits gives a name without a dot.
  for (char c : extension)
    if (g_ascii_isalnum(c) && ext.size() < 16) ext += c;
  const std::string name = "lt-movie-XXXXXX" + (ext.empty() ? std::string() : "." + ext);
  // The user's private runtime folder, else the temporary folder.
  std::string file = std::string(g_get_user_runtime_dir()) + "/" + name;
  // Replaces the XXXXXX inside file itself, which then holds the real path. Mode 0600 leaves the
  // file to this user alone.
  int fd = g_mkstemp_full(file.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    gchar* path = nullptr;
    fd = g_file_open_tmp(name.c_str(), &path, nullptr);
    if (fd < 0) return nullptr;
    file = path;
    g_free(path);
  }
  bool written = lt::io::WriteAll(fd, static_cast<const char*>(data), size_t(size));
  // close comes first in the condition so that the descriptor is closed even after a failed write;
  // it can also report a write error that came late.
  written = close(fd) == 0 && written;
  MediaPlayer* player = written ? Open(file) : nullptr;
  if (!player) {
    unlink(file.c_str());
    return nullptr;
  }
  // Set only on success: until here the failure path above removes the file, afterwards the
  // destructor does.
  player->m_ownedFile = file;
  return player;
}

MediaPlayer::MediaPlayer(GstElement* pipeline) : m_pipeline(pipeline) {
  ++g_live;
  m_watch = lt::media::WatchBus(m_pipeline,
                                reinterpret_cast<GstBusFunc>(&MediaPlayer::OnBusMessage), this);
}

// The watch goes first, so no message can reach a player that is half gone. The file is removed
// last, once the pipeline has stopped reading it.
MediaPlayer::~MediaPlayer() {
  --g_live;
  if (m_watch) g_source_remove(m_watch);
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  gst_object_unref(m_pipeline);
  if (!m_ownedFile.empty()) unlink(m_ownedFile.c_str());
}

int MediaPlayer::LiveCount() { return g_live; }

// Runs on the main loop. With m_deleteWhenDone set, an error deletes the player just as the end
// does, so a pointer kept elsewhere is invalid from then on. Otherwise the watch stays for the
// next playing.
int MediaPlayer::OnBusMessage(void*, void* message, void* data) {
  auto* self = static_cast<MediaPlayer*>(data);
  auto* msg = static_cast<GstMessage*>(message);
  if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    self->m_done = true;
    self->m_playing = false;
    if (self->m_deleteWhenDone) {
      self->m_watch = 0;  // this watch ends with the return below
      delete self;
      return G_SOURCE_REMOVE;
    }
  }
  return G_SOURCE_CONTINUE;
}

void MediaPlayer::Start() {
  if (m_done) GoToBeginning();
  gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
  m_playing = true;
}

// PAUSED keeps the position, so a later Start goes on from here.
void MediaPlayer::Stop() {
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
  m_playing = false;
}

void MediaPlayer::GoToBeginning() {
  // The flush throws away data already queued, so the jump takes effect at once and also brings a
  // pipeline out of its ended state.
  gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  m_done = false;
}

void MediaPlayer::SetVolume(short volume) {
  // GetVolume gives the clamped value: 300 is kept as 256 and played at 1.0, 128 at 0.5, and -5
  // becomes 0.
  m_volume = std::clamp<short>(volume, 0, 256);
  g_object_set(m_pipeline, "volume", double(m_volume) / 256.0, nullptr);
}
