#include "viewer/markup/AudioListPlayer.h"

#include <cstdio>

#include "platform/events/EventQueue.h"
#include "platform/media/AudioStream.h"
#include "platform/ui/Window.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Paths.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/markup/AudioPlayer.h"

namespace {
constexpr double kPollSeconds = 0.5;
constexpr short kFullVolume = 256;
}  // namespace

CAudioListPlayer::CAudioListPlayer(PPx::CFString baseFolder, CStringList* songs, WindowRef window,
                                   bool loop)
    : m_BaseFolder(baseFolder), m_Loop(loop), m_Songs(songs), m_Window(window) {}

CAudioListPlayer::~CAudioListPlayer() {
  if (m_Player) Stop();
}

void CAudioListPlayer::PlaySongAt(POSITION& position) {
  PPx::CFString name = m_Songs->GetNext(position);
  m_PlayerSong = name.GetUtf8();
  m_Player = std::make_unique<CAudioPlayer>(GetFullPath(name), m_Window,
                                            lt::BookScope::OfBase(m_BaseFolder.GetUtf8()).MayGo());
  ++m_SongCount;
  m_Player->Start(kFullVolume);
}

void CAudioListPlayer::SkipUnplayable(POSITION& position) const {
  while (position) {
    POSITION next = position;
    if (!m_Unplayable.contains(m_Songs->GetNext(next).GetUtf8())) return;
    position = next;
  }
}

void CAudioListPlayer::Start() {
  Stop();
  // The songs that could not play stay passed over for as long as this list
  // lives: the facing pages start their lists again at every turn, and a
  // first list starts its second one at every round. A new page, range or
  // book makes a new list. With nothing left to play, the next tick ends it.
  m_PlayedThisRound = false;
  if (m_Songs && m_Songs->GetCount() > 0) {
    POSITION position = m_Songs->GetHeadPosition();
    SkipUnplayable(position);
    if (position) PlaySongAt(position);
    m_NextPosition = position;
  }
  InstallTimer();
}

void CAudioListPlayer::Stop() {
  RemoveTimer();
  m_Paused = false;
  if (m_Player) m_Player->Stop();
  m_Player.reset();
  m_NextPosition = 0;
  if (m_Seconder) m_Seconder->Stop();
}

void CAudioListPlayer::Pause() {
  // Only a list that was playing plays again on Resume: a list that had
  // ended stays stopped, so a page waiting for it still gets its turn.
  m_Paused = m_Paused || IsInstalled();
  RemoveTimer();
  if (m_Player) m_Player->Pause();
}

void CAudioListPlayer::Resume() {
  if (m_Paused) InstallTimer();
  m_Paused = false;
  if (m_Player) m_Player->Resume();
}

bool CAudioListPlayer::IsStopped() const {
  return !IsInstalled() && m_NextPosition == 0 && !m_Player;
}

void CAudioListPlayer::InstallTimer() {
  if (!IsInstalled()) Install(0, kPollSeconds);
}

void CAudioListPlayer::RemoveTimer() {
  if (IsInstalled()) Remove();
}

PPx::CFString CAudioListPlayer::GetFullPath(PPx::CFString name) {
  const PPx::CFString full =
      CFileInfo(CFAString(name)).IsRelative() ? FormFullPath(m_BaseFolder, name) : name;
  // A song the book may not reach is not played: it counts as missing.
  if (!lt::BookScope::OfBase(m_BaseFolder.GetUtf8()).MayName(full.GetUtf8()))
    return PPx::CFString();
  return full;
}

void CAudioListPlayer::DoTimer() {
  if (m_Player) {
    if (!m_Player->IsFinished()) return;
    // A song that could not play (missing, undecodable, not fetched) has
    // said so once; later rounds pass over it.
    const AudioStream* stream = m_Player->GetMovieStream();
    if (stream && !stream->HasFailed())
      m_PlayedThisRound = true;
    else
      m_Unplayable.insert(m_PlayerSong);
    m_Player.reset();
  }
  if (m_Songs) SkipUnplayable(m_NextPosition);
  if (m_NextPosition == 0) {
    if (m_NotifyWhenStop) {
      std::fputs("song list end\n", stdout);
      std::fflush(stdout);
      Stop();
      m_NotifyWhenStop = false;
      PostListEnd();
    } else if (m_SingleRound || !m_Loop || !m_PlayedThisRound) {
      // A round in which nothing played ends a looping list too: it would
      // only fail again.
      Stop();
    } else {
      m_PlayedThisRound = false;
      m_NextPosition = m_Songs ? m_Songs->GetHeadPosition() : 0;
      if (m_Songs) SkipUnplayable(m_NextPosition);
      if (m_Seconder) m_Seconder->Start();
    }
  }
  if (m_NextPosition == 0) return;
  PlaySongAt(m_NextPosition);
}

void CAudioListPlayer::PostListEnd() {
  // The book window turns the page when the page audio has ended.
  PPx::Window* window = PPx::Window::GetWindowObject(m_Window);
  if (!window) return;
  PPx::SysCarbonEvent event(kEventClassMainframe, kMainframeAutoFlipTrigger);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, window->GetRef());
  lt::event::PostEvent(event, kEventPriorityStandard);
}
