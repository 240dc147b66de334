#include "viewer/pages/App.h"

#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ToolTip.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/ImageListeningMgr.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/LoadThread.h"

CApp::CApp() {
  m_IdlingServer = new CIdlingServer;
  m_LoadScheduler = new CLoadScheduler(m_IdlingServer);
  m_ImageListeningMgr = new CImageListeningMgr;

  PPx::CFString sound = StringFunc::GetDefaultFlipSound(StringFunc::GetCurrentBundleResourcePath());
  m_FlipSoundPath = sound.GetUtf8();
  m_FlipSound = getMovieFromFile(reinterpret_cast<const unsigned char*>(m_FlipSoundPath.c_str()));
  if (m_FlipSound) {
    m_FlipSound->SetVolume(256);
    m_FlipSound->GoToBeginning();
  }
  m_CacheOwners = new CObList(10);
}

CApp::~CApp() {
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
int CApp::UnPreempt() { return m_IdlingServer->UnPreempt(); }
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
  if (!m_FlipSound) return;
  m_FlipSound->Stop();
  m_FlipSound->GoToBeginning();
  m_FlipSound->Start();
}

void CApp::StopLoading() {
  CApplication::RunPendingCalls();
  m_LoadScheduler->getLoadThread()->StopLoading();
}
