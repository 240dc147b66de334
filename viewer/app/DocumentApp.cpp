#include "viewer/app/DocumentApp.h"

DocumentApp::DocumentApp() : m_Language(GetCurrentOSLanguage()) {}
DocumentApp::~DocumentApp() = default;

void DocumentApp::OnIdle() {
  if (m_SkipOnIdle || m_InOnIdle) return;
  m_InOnIdle = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{m_InOnIdle};
  DocumentIdle();
  CApp::OnIdle();
}
