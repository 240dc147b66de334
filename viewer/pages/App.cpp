#include "viewer/pages/App.h"

CApp::CApp() = default;
CApp::~CApp() = default;

void CApp::OnIdle() {
  if (m_PreemptCount != 0) return;
  // The idle clients (the load scheduler) are dispatched here.
}

int CApp::Preempt() { return InterlockedIncrement(m_PreemptCount); }
int CApp::UnPreempt() { return InterlockedDecrement(m_PreemptCount); }
