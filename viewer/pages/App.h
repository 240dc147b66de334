// CApp: the application object as the loading, view and page parts see it
// (CApp::getApp). Owns the idling server, the load scheduler with its loading
// thread, the image-listening manager, the cache-owner lists and the flip sound.
#pragma once
#include <glib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/media/MediaPlayer.h"
#include "viewer/core/Application.h"

class CCustomFlipview;
class CIdlingServer;
class CLoadScheduler;
class CImageListeningMgr;
class IContent;

class CApp : public CApplication {
 public:
  CApp();
  ~CApp() override;

  static CApp* getApp() { return static_cast<CApp*>(CApplication::getApp()); }

  // The idling server's dispatch: nothing while a worker has preempted it.
  void OnIdle() override;
  bool HasIdleWork() const override;
  // Add or subtract 1 from the idling server's preempt count; return it.
  int Preempt() override;
  int UnPreempt() override;
  int GetPreemptCount() const;
  // ---- the start-up hold ----
  // Work that would compete with the first picture for the processor (the
  // media library behind the flip sound, the library manager's start) waits
  // until a book spread with its pictures has reached the screen. The task
  // runs then, after the tasks given before it; at once when the hold is
  // over. A hold nothing ends is over kStartupHoldLimitMs after its first
  // task.
  static constexpr unsigned kStartupHoldLimitMs = 3000;
  void AfterStartupHold(std::function<void()> task);
  // Sets that limit for holds whose first task comes later (tests that watch
  // the hold on a slow machine lengthen it).
  void SetStartupHoldLimit(unsigned ms) { m_HoldLimitMs = ms; }
  // Ends the hold: the waiting tasks run now, in order. Once over, the hold
  // stays over.
  void EndStartupHold();
  // Ends the hold from the main loop's next idle turn.
  void EndStartupHoldSoon();
  bool InStartupHold() const { return !m_HoldOver; }

  // The flip sound; null when it could not be opened, and until it is open.
  virtual Movie getMovie() { return m_FlipSound; }
  // Opens the flip sound, once, after the start-up hold: on a worker started
  // when the main loop has nothing more urgent to do. The book view asks for
  // it once it has drawn a spread.
  void StartFlipSound();
  // True from StartFlipSound until the flip sound is opened (or failed),
  // the wait for the start-up hold included.
  bool FlipSoundPending() const {
    return m_SoundHeld || m_SoundStart != 0 || m_SoundOpener != nullptr;
  }
  // True while the asked-for flip sound waits for the start-up hold to end.
  bool FlipSoundHeld() const { return m_SoundHeld; }

  CIdlingServer* getIdlingServer() const { return m_IdlingServer; }
  CLoadScheduler* getLoadScheduler() const { return m_LoadScheduler; }
  CImageListeningMgr* getImageListeningMgr() const { return m_ImageListeningMgr; }

  // A new, empty owner list for a book view's caches.
  CObList* RegisterCacheOwner();
  // Deletes the owner list when it is registered; nothing otherwise.
  void UnregisterCacheOwner(CObList* owner);
  int GetCacheOwnerCount() const { return m_CacheOwners->GetCount(); }

  // Plays the flip sound from its start, when there is one (a turn before it
  // is open plays none, and asks for it to be opened).
  void PlayFlipSound();
  // Runs the pending main-thread calls, then stops the loading thread's item
  // and waits until that thread is suspended.
  void StopLoading();

  // Shows the page information dialog, filled for content when it is not
  // null (the viewer's application object; nothing by default).
  virtual void ShowPageInformation(IContent* /*content*/) {}

  // The book view of the front-most book window; null when there is none
  // (the viewer's application object knows its windows).
  virtual CCustomFlipview* GetFrontBookView() { return nullptr; }

  // The flip sound's path, in the system encoding.
  const std::string& getFlipSoundPath() const { return m_FlipSoundPath; }

 private:
  // The flip sound is opened on a worker thread: starting the media library
  // can take from a tenth of a second to seconds (a first start scans its
  // plug-ins), which the first window must not wait for. The worker hands
  // the opened sound to the main thread through an idle source.
  static gpointer OpenFlipSound(gpointer self);
  static gboolean TakeFlipSound(gpointer self);
  static gboolean StartSoundOpener(gpointer self);
  void JoinSoundOpener();
  static gboolean OnStartupHoldLimit(gpointer self);

  std::vector<std::function<void()>> m_HeldTasks;
  bool m_HoldOver = false;
  bool m_RunningHeldTasks = false;
  guint m_HoldLimit = 0;
  unsigned m_HoldLimitMs = kStartupHoldLimitMs;
  guint m_HoldEnd = 0;

  std::string m_FlipSoundPath;
  GThread* m_MainThread;
  bool m_SoundStarted = false;
  bool m_SoundHeld = false;
  guint m_SoundStart = 0;
  GThread* m_SoundOpener = nullptr;
  // Written by the worker, read by the main thread after the join.
  Movie m_OpenedSound = nullptr;
  guint m_SoundHandOver = 0;
  CObList* m_CacheOwners = nullptr;
  CIdlingServer* m_IdlingServer = nullptr;
  CLoadScheduler* m_LoadScheduler = nullptr;
  CImageListeningMgr* m_ImageListeningMgr = nullptr;
  Movie m_FlipSound = nullptr;
};
