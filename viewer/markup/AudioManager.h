// CAudioManager: the audio conductor of one book window. Plays the book
// music (one book-wide list, or one list per page range) and the page audio
// of the two facing pages, which take turns in reading order when both have
// some; the window tells it every change of the facing pages.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/Timer.h"
#include "viewer/core/ObList.h"

class CAudioListPlayer;
class IContent;
class bgaudio;

enum EPageAudioPlayer { ePageAudioLeft = 0, ePageAudioRight = 1, ePageAudioNone = 2 };

class CAudioManager : public PPx::Timer {
 public:
  // Page audio only.
  CAudioManager(PPx::CFString baseFolder, IContent* root, WindowRef window);
  // With one book-wide song list (not owned).
  CAudioManager(PPx::CFString baseFolder, IContent* root, CStringList* bookList, WindowRef window);
  // With book music by page range: a list of bgaudio (not owned).
  CAudioManager(PPx::CFString baseFolder, IContent* root, CObList* ranges, WindowRef window);
  ~CAudioManager() override;

  // The facing pages are now the contents left and right (-1 for none).
  void StartAllAudio(int left, int right);
  void PauseAllAudio();
  void ResumeAllAudio();
  void StopAllAudio();
  void StopPageAudio();
  void StopBookAudio();
  // Asks the page audio that plays last to announce its end; false when
  // there is no page audio.
  bool SetNotifyWhenStopFlag(bool notify);
  void SetFrontPages(int left, int right);

  void SetupPagePlayer(IContent* content, EPageAudioPlayer side);
  void StartPagePlayer(CAudioListPlayer* primary, CAudioListPlayer* secondary);
  void PlayPageAudioOnce(bool once);
  void StopPlayer(CAudioListPlayer*& player);
  void InstallTimer();
  void RemoveTimer();
  // The hand-over between the two facing pages.
  void DoTimer() override;

  // What plays, for the window and for tests.
  CAudioListPlayer* GetBookPlayer() const { return m_BookPlayer; }
  bgaudio* GetCurrentRange() const { return m_CurrentRange; }
  CAudioListPlayer* GetPagePlayer(EPageAudioPlayer side, bool primary) const;
  int GetPlayingSide() const { return m_PlayingSide; }
  int GetLeftIndex() const { return m_LeftIndex; }
  int GetRightIndex() const { return m_RightIndex; }

 private:
  void StartRangeMusic(int left, int right);
  // The side's first player: its primary, else its secondary.
  CAudioListPlayer* FirstPlayer(EPageAudioPlayer side) const;
  bool SideLoops(EPageAudioPlayer side) const;
  bool SideFinished(EPageAudioPlayer side) const;
  void StartSide(EPageAudioPlayer side);
  bool ReadsLeftFirst() const;

  PPx::CFString m_BaseFolder;
  WindowRef m_Window;
  int m_LeftIndex = -1;
  int m_RightIndex = -1;
  CObList* m_Ranges = nullptr;
  CStringList* m_BookList = nullptr;
  IContent* m_Root;
  bgaudio* m_CurrentRange = nullptr;
  CAudioListPlayer* m_BookPlayer = nullptr;
  CAudioListPlayer* m_LeftPrimary = nullptr;
  CAudioListPlayer* m_LeftSecondary = nullptr;
  CAudioListPlayer* m_RightPrimary = nullptr;
  CAudioListPlayer* m_RightSecondary = nullptr;
  int m_PlayingSide = ePageAudioNone;
  CStringList* m_LeftFallback = nullptr;
  CStringList* m_RightFallback = nullptr;
  bool m_LeftFirst = true;
};
