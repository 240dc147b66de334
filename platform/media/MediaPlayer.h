// A media file played through a GStreamer playbin: the stand-in for a movie
// of the old platform (the flip sound, page sounds). Video frames are not
// shown here; audio goes to the default sink, or to none where the machine
// has no sound device.
#pragma once
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GtkWindow GtkWindow;

class MediaPlayer {
 public:
  // Opens and prerolls the file; null when it cannot be played.
  static MediaPlayer* Open(const std::string& path);
  // A media file held in memory: its bytes go to a private temporary file
  // (named with the extension, without its dot, as a hint) that is removed
  // with the player. Null when they cannot be played.
  static MediaPlayer* OpenBytes(const void* data, long size, const std::string& extension);
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  void Start();
  void Stop();
  // Back to the start, keeping the playing or stopped state.
  void GoToBeginning();
  // 0 to 256 (full volume).
  void SetVolume(short volume);
  short GetVolume() const { return m_volume; }
  // True once the end was reached (or an error stopped playing).
  bool IsDone() const { return m_done; }
  bool IsPlaying() const { return m_playing; }
  // When set, the player deletes itself at its end (a sound played once).
  void DeleteWhenDone() { m_deleteWhenDone = true; }
  // Players alive now (for tests).
  static int LiveCount();

 private:
  explicit MediaPlayer(GstElement* pipeline);
  static int OnBusMessage(void* bus, void* message, void* self);
  GstElement* m_pipeline;
  unsigned m_watch = 0;
  std::string m_ownedFile;  // removed with the player
  short m_volume = 256;
  bool m_done = false;
  bool m_playing = false;
  bool m_deleteWhenDone = false;
};

typedef MediaPlayer* Movie;
