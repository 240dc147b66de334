// CAudioListPlayer: plays a list of songs one after the other, watching the
// current one every half second. It can loop, play a single round, restart a
// second list with every round of its own, and tell the book window when the
// list has ended ('QLMF' kind 46). A song that cannot play is passed over
// in later rounds and starts, and a round in which no song played ends the
// list.
#pragma once
#include <memory>
#include <set>
#include <string>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/Timer.h"
#include "viewer/core/ObList.h"

class CAudioPlayer;

class CAudioListPlayer : public PPx::Timer {
 public:
  // songs is not owned and must outlive the player.
  CAudioListPlayer(PPx::CFString baseFolder, CStringList* songs, WindowRef window, bool loop);
  ~CAudioListPlayer() override;

  // Plays the list from its first song.
  void Start();
  // Stops the list and its seconder.
  void Stop();
  void Pause();
  void Resume();
  bool IsStopped() const;

  void InstallTimer();
  void RemoveTimer();

  // name as given when it is absolute or a URL, else joined to the base
  // folder (the book's); "" when the book may not read it.
  PPx::CFString GetFullPath(PPx::CFString name);

  bool GetLoop() const { return m_Loop; }
  void SetSingleRound(bool once) { m_SingleRound = once; }
  bool GetSingleRound() const { return m_SingleRound; }
  void SetSeconder(CAudioListPlayer* seconder) { m_Seconder = seconder; }
  CAudioListPlayer* GetSeconder() const { return m_Seconder; }
  void SetNotifyWhenStopFlag(bool notify) { m_NotifyWhenStop = notify; }
  bool GetNotifyWhenStopFlag() const { return m_NotifyWhenStop; }
  // The song playing now; null between songs and when stopped.
  CAudioPlayer* GetCurrentPlayer() const { return m_Player.get(); }
  // Songs started since the player was made.
  int GetSongCount() const { return m_SongCount; }

  // One poll: moves on to the next song when the current one has ended.
  void DoTimer() override;

 private:
  void PlaySongAt(POSITION& position);
  void PostListEnd();
  // Moves position past the songs that could not play.
  void SkipUnplayable(POSITION& position) const;

  PPx::CFString m_BaseFolder;
  bool m_Loop;
  CStringList* m_Songs;
  WindowRef m_Window;
  std::unique_ptr<CAudioPlayer> m_Player;
  POSITION m_NextPosition = 0;
  CAudioListPlayer* m_Seconder = nullptr;
  bool m_SingleRound = false;
  bool m_NotifyWhenStop = false;
  bool m_Paused = false;  // Pause removed the running timer
  int m_SongCount = 0;
  std::string m_PlayerSong;            // the name in the list of the song playing
  std::set<std::string> m_Unplayable;  // names that failed in this list
  bool m_PlayedThisRound = false;
};
