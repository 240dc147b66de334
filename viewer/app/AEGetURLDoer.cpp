/*
 * Ties one application-wide handler, which captures a bare this, to the object's lifetime:
 * installed on construction, removed by id on destruction.
 */
#include "viewer/app/AEGetURLDoer.h"

CAEGetURLDoer::CAEGetURLDoer() {
  m_Handler = PPx::GetApplicationEventTarget().InstallHandler(
      {{kInternetEventClass, kAEGetURL}, {kInternetEventClass, kAEFetchURL}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) { return DoAppleEvent(event); });
}

CAEGetURLDoer::~CAEGetURLDoer() { PPx::GetApplicationEventTarget().RemoveHandler(m_Handler); }
