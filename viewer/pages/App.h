// CApp: the application object as the loading, view and page parts see it
// (reached through CApp::getApp). So far it keeps the idle work's preemption
// count: idle clients run only while no worker has preempted them.
#pragma once
#include "viewer/core/Application.h"

class CApp : public CApplication {
 public:
  CApp();
  ~CApp() override;

  static CApp* getApp() { return static_cast<CApp*>(CApplication::getApp()); }

  // The idle work: nothing while a worker has preempted it.
  void OnIdle() override;
  // Add or subtract 1 from the preemption count; return the new count.
  int Preempt() override;
  int UnPreempt() override;
  int GetPreemptCount() const { return m_PreemptCount; }

 private:
  int m_PreemptCount = 0;
};
