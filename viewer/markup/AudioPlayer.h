// CAudioPlayer: plays one song of the book's audio, a local file or a remote
// one. A remote song plays as it streams, unless the book's server needs a
// proxy or a login: then it is first fetched into the cache by a cooperative
// thread, and starts once the file is there.
#pragma once
#include <functional>
#include <memory>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

namespace lt::net {
struct Url;
}

class AudioStream;
class CAudioDownload;

class CAudioPlayer {
 public:
  // mayGo, when given, is asked of every address a fetch into the cache is
  // sent to.
  CAudioPlayer(PPx::CFString path, WindowRef window,
               std::function<bool(const lt::net::Url&)> mayGo = {});
  // Cancels a fetch still running.
  ~CAudioPlayer();
  CAudioPlayer(const CAudioPlayer&) = delete;
  CAudioPlayer& operator=(const CAudioPlayer&) = delete;

  // Makes the movie (or starts its fetch into the cache); on failure there
  // is none and nothing is reported to the user.
  void GetMovie();
  // Plays from the beginning at volume (256 is full volume); a song still
  // being fetched starts when it is there.
  void Start(short volume);
  void Stop();
  void Pause();
  void Resume();
  void SetVolume(short volume);
  // True when there is nothing more to play: no movie, its end reached, an
  // error, or Stop. A fetch still running is not finished.
  bool IsFinished();

  PPx::CFString GetPath() const { return m_Path; }
  // The URI playing now; "" while there is no movie.
  std::string GetPlayingUri() const;
  bool IsStreamed() const { return m_Streamed; }
  bool IsFetching() const { return m_Download != nullptr; }
  AudioStream* GetMovieStream() const { return m_Movie.get(); }

 private:
  friend class CAudioDownload;
  void MakeMovieFromFile(const std::string& file);
  void DownloadEnded(bool ok, const std::string& file);

  PPx::CFString m_Path;
  std::unique_ptr<AudioStream> m_Movie;
  bool m_Streamed = false;
  WindowRef m_Window;
  std::function<bool(const lt::net::Url&)> m_MayGo;
  CAudioDownload* m_Download = nullptr;  // owned; the fetch into the cache
  bool m_StartWanted = false;            // Start came while fetching
  bool m_Paused = false;
  short m_Volume = 256;
};
