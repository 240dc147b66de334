#include "viewer/pages/App.h"

#include "platform/lazy/LazyLibrary.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ToolTip.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"

CApp::CApp() : m_MainThread(g_thread_self()) {
  m_IdlingServer = new CIdlingServer;
  m_LoadScheduler = new CLoadScheduler(m_IdlingServer);
  m_ImageListeningMgr = new CImageListeningMgr;

  PPx::CFString sound = StringFunc::GetDefaultFlipSound(StringFunc::GetCurrentBundleResourcePath());
  m_FlipSoundPath = sound.GetUtf8();
  m_CacheOwners = new CObList(10);
}

void CApp::AfterStartupHold(std::function<void()> task) {
  if (!task) return;
  m_HeldTasks.push_back(std::move(task));
  if (m_HoldOver) {
    EndStartupHold();  // runs it now, or after the tasks running now
    return;
  }
  if (!m_HoldLimit) m_HoldLimit = g_timeout_add(m_HoldLimitMs, &CApp::OnStartupHoldLimit, this);
}

gboolean CApp::OnStartupHoldLimit(gpointer self) {
  auto* me = static_cast<CApp*>(self);
  me->m_HoldLimit = 0;
  me->EndStartupHold();
  return G_SOURCE_REMOVE;
}

void CApp::EndStartupHoldSoon() {
  if (m_HoldOver || m_HoldEnd) return;
  m_HoldEnd = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<CApp*>(self);
        me->m_HoldEnd = 0;
        me->EndStartupHold();
        return G_SOURCE_REMOVE;
      },
      this);
}

void CApp::EndStartupHold() {
  m_HoldOver = true;
  if (m_HoldLimit) g_source_remove(m_HoldLimit);
  m_HoldLimit = 0;
  if (m_HoldEnd) g_source_remove(m_HoldEnd);
  m_HoldEnd = 0;
  if (m_RunningHeldTasks) return;
  m_RunningHeldTasks = true;
  // A task may add tasks: they join the end of the list and run in turn.
  for (std::size_t i = 0; i < m_HeldTasks.size(); ++i) {
    std::function<void()> task = std::move(m_HeldTasks[i]);
    task();
  }
  m_HeldTasks.clear();
  m_RunningHeldTasks = false;
}

void CApp::StartFlipSound() {
  if (m_SoundStarted) return;
  m_SoundStarted = true;
  m_SoundHeld = true;
  AfterStartupHold([this] {
    m_SoundHeld = false;
    // Below redraws and events: what the window has to draw goes first.
    m_SoundStart = g_idle_add_full(G_PRIORITY_LOW, &CApp::StartSoundOpener, this, nullptr);
  });
}

gboolean CApp::StartSoundOpener(gpointer self) {
  auto* me = static_cast<CApp*>(self);
  me->m_SoundStart = 0;
  me->m_SoundOpener = g_thread_try_new("flip sound", &CApp::OpenFlipSound, me, nullptr);
  if (!me->m_SoundOpener) {
    OpenFlipSound(me);
    TakeFlipSound(me);
  }
  return G_SOURCE_REMOVE;
}

gpointer CApp::OpenFlipSound(gpointer self) {
  auto* me = static_cast<CApp*>(self);
  // Only the opening runs here; the main thread takes the sound when its
  // loop next turns (or at once when no worker could be started).
  me->m_OpenedSound =
      getMovieFromFile(reinterpret_cast<const unsigned char*>(me->m_FlipSoundPath.c_str()));
  // The network library loads here too, off the main loop: the first
  // download (run by a cooperative thread on the main loop) would otherwise
  // stall the window while it loads.
  lt::lazy::Open("libcurl.so.4");
  if (g_thread_self() != me->m_MainThread)
    me->m_SoundHandOver = g_idle_add_full(G_PRIORITY_DEFAULT, &CApp::TakeFlipSound, self, nullptr);
  return nullptr;
}

void CApp::JoinSoundOpener() {
  if (!m_SoundOpener) return;
  g_thread_join(m_SoundOpener);
  m_SoundOpener = nullptr;
}

gboolean CApp::TakeFlipSound(gpointer self) {
  auto* me = static_cast<CApp*>(self);
  me->JoinSoundOpener();
  me->m_SoundHandOver = 0;  // this call is the hand-over; it ends with the return
  me->m_FlipSound = me->m_OpenedSound;
  me->m_OpenedSound = nullptr;
  if (me->m_FlipSound) {
    me->m_FlipSound->SetVolume(256);
    me->m_FlipSound->GoToBeginning();
  }
  return G_SOURCE_REMOVE;
}

CApp::~CApp() {
  if (m_HoldLimit) g_source_remove(m_HoldLimit);
  m_HoldLimit = 0;
  if (m_HoldEnd) g_source_remove(m_HoldEnd);
  m_HoldEnd = 0;
  if (m_SoundStart) g_source_remove(m_SoundStart);
  m_SoundStart = 0;
  JoinSoundOpener();
  if (m_SoundHandOver) g_source_remove(m_SoundHandOver);
  m_SoundHandOver = 0;
  delete m_OpenedSound;
  m_OpenedSound = nullptr;
  delete m_FlipSound;
  m_FlipSound = nullptr;
  while (!m_CacheOwners->IsEmpty()) delete static_cast<CObList*>(m_CacheOwners->RemoveTail());
  delete m_CacheOwners;
  delete m_ImageListeningMgr;
  delete m_LoadScheduler;
  delete m_IdlingServer;
  CToolTip::ResetToolTip();
}

void CApp::OnIdle() { m_IdlingServer->Dispatcher(nullptr, true); }
int CApp::Preempt() { return m_IdlingServer->Preempt(); }
bool CApp::HasIdleWork() const { return m_LoadScheduler->HasWork(); }
int CApp::UnPreempt() {
  const int count = m_IdlingServer->UnPreempt();
  if (count == 0) WakeIdle();
  return count;
}
int CApp::GetPreemptCount() const { return m_IdlingServer->GetPreemptCount(); }

CObList* CApp::RegisterCacheOwner() {
  auto* owner = new CObList(10);
  m_CacheOwners->AddTail(static_cast<CObject*>(owner));  // the list itself, not its elements
  return owner;
}

void CApp::UnregisterCacheOwner(CObList* owner) {
  if (!owner) return;
  if (POSITION pos = m_CacheOwners->Find(owner)) {
    m_CacheOwners->RemoveAt(pos);
    delete owner;
  }
}

void CApp::PlayFlipSound() {
  if (!m_FlipSound) {
    StartFlipSound();
    return;
  }
  m_FlipSound->Stop();
  m_FlipSound->GoToBeginning();
  m_FlipSound->Start();
}

void CApp::StopLoading() {
  CApplication::RunPendingCalls();
  m_LoadScheduler->getLoadThread()->StopLoading();
}
