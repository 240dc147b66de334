#include "viewer/markup/AudioPlayer.h"

#include <glib.h>

#include <exception>

#include "platform/media/AudioStream.h"
#include "platform/threads/Thread.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"
#include "viewer/core/SystemUtils.h"

namespace {
// Bounds of a song fetched into the cache: a server that never stops sending
// must not fill the disk while the music plays.
constexpr long kConnectMs = 10 * 1000;
constexpr long kWholeMs = 10 * 60 * 1000;
constexpr long long kMaxSongBytes = 256ll << 20;
}  // namespace

// Fetches one remote song into the cache on a cooperative thread, which
// yields while it waits for the network; the player deletes it to cancel.
class CAudioDownload : public LThread {
 public:
  CAudioDownload(CAudioPlayer* owner, PPx::CFString url, PPx::CFString cachePath)
      : LThread(false),
        m_Owner(owner),
        m_Url(url),
        m_CachePath(cachePath),
        m_MayGo(owner->m_MayGo) {}
  // Deleted by another thread, the fetch is unwound at once (its partial
  // file removed); deleted from its own Run, the thread ends as Run returns.
  ~CAudioDownload() override {
    m_Cancel = true;
    if (LThread::GetCurrentThread() != this) DeleteThread();
  }

 protected:
  void* Run() override {
    bool ok = false;
    try {
      ok = CFlpUtil::DownloadRemoteFileToCache(m_Url, m_CachePath, &m_Cancel, kConnectMs, kWholeMs,
                                               kMaxSongBytes, m_MayGo);
    } catch (const std::exception& e) {
      g_warning("cannot fetch %s: %s", m_Url.GetUtf8().c_str(), e.what());
    }
    // The owner deletes this thread here; nothing of it is used afterwards.
    m_Owner->DownloadEnded(ok, m_CachePath.GetUtf8());
    return nullptr;
  }

 private:
  CAudioPlayer* m_Owner;
  PPx::CFString m_Url, m_CachePath;
  // A copy: the fetch runs on its own thread.
  lt::net::HttpStream::HopCheck m_MayGo;
  bool m_Cancel = false;
};

CAudioPlayer::CAudioPlayer(PPx::CFString path, WindowRef window,
                           lt::net::HttpStream::HopCheck mayGo)
    : m_Path(path), m_Window(window), m_MayGo(std::move(mayGo)) {}

CAudioPlayer::~CAudioPlayer() { delete m_Download; }

void CAudioPlayer::GetMovie() {
  // A Start after a Stop that cancelled the fetch, or after a failure,
  // tries again.
  if (m_Movie || m_Download) return;
  CFileInfo info{CFAString(m_Path)};
  const bool remote = info.IsRemoteFile();
  if (remote && GetCurrentBookProxyProperty(m_Window)) {
    // The server wants a proxy or a login: play a copy in the cache, fetched
    // now unless an earlier player left it there.
    PPx::CFString cachePath = GetCacheFilename(m_Path, false);
    if (CFileInfo(CFAString(cachePath)).IsFile()) {
      MakeMovieFromFile(cachePath.GetUtf8());
      return;
    }
    m_Download = new CAudioDownload(this, m_Path, cachePath);
    m_Download->Resume();
    return;
  }
  if (remote) {
    m_Streamed = true;
    m_Movie = AudioStream::Create(CFAString(m_Path).ConvertToInternetUrl().GetUtf8());
    if (!m_Movie) g_warning("cannot play %s", m_Path.GetUtf8().c_str());
    return;
  }
  MakeMovieFromFile(m_Path.GetUtf8());
}

void CAudioPlayer::MakeMovieFromFile(const std::string& file) {
  if (!CFileInfo(CFAString(file.c_str())).IsFile()) {
    g_warning("song %s not found", file.c_str());
    return;
  }
  gchar* absolute = g_canonicalize_filename(file.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  if (uri) m_Movie = AudioStream::Create(uri);
  g_free(uri);
}

void CAudioPlayer::DownloadEnded(bool ok, const std::string& file) {
  delete m_Download;  // the running thread: it ends when its Run returns
  m_Download = nullptr;
  if (!ok) {
    g_warning("cannot fetch %s", m_Path.GetUtf8().c_str());
    return;
  }
  MakeMovieFromFile(file);
  if (m_Movie && m_StartWanted && !m_Paused) Start(m_Volume);
}

void CAudioPlayer::Start(short volume) {
  GetMovie();
  m_Volume = volume;
  m_Paused = false;
  if (m_Download) {
    m_StartWanted = true;
    return;
  }
  if (!m_Movie) return;
  m_StartWanted = false;
  SetVolume(volume);
  m_Movie->Start();
}

void CAudioPlayer::Stop() {
  delete m_Download;
  m_Download = nullptr;
  m_StartWanted = false;
  if (m_Movie) m_Movie->Stop();
}

void CAudioPlayer::Pause() {
  m_Paused = true;
  if (m_Movie) m_Movie->Pause();
}

void CAudioPlayer::Resume() {
  m_Paused = false;
  if (m_Movie && m_StartWanted)
    Start(m_Volume);
  else if (m_Movie)
    m_Movie->Resume();
}

void CAudioPlayer::SetVolume(short volume) {
  m_Volume = volume;
  if (m_Movie) m_Movie->SetVolume(double(volume) / 256.0);
}

bool CAudioPlayer::IsFinished() {
  if (m_Download) return false;
  return !m_Movie || m_Movie->IsDone();
}

std::string CAudioPlayer::GetPlayingUri() const { return m_Movie ? m_Movie->Uri() : std::string(); }
