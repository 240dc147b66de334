// CAEGetURLDoer: lets an application receive the GetURL requests ('GURL'
// with kind 'GURL' or 'FURL') from the moment it is made until it goes; both
// reach DoAEGetURL, which the application supplies.
#pragma once
#include "platform/events/AppleEvents.h"
#include "platform/events/EventTarget.h"

class CAEGetURLDoer {
 public:
  CAEGetURLDoer();
  virtual ~CAEGetURLDoer();
  CAEGetURLDoer(const CAEGetURLDoer&) = delete;
  CAEGetURLDoer& operator=(const CAEGetURLDoer&) = delete;

  // Both requests take this path.
  virtual OSStatus DoAppleEvent(PPx::SysCarbonEvent& event) { return DoAEGetURL(event); }
  virtual OSStatus DoAEGetURL(PPx::SysCarbonEvent& event) = 0;

 private:
  PPx::EventTarget::HandlerId m_Handler = 0;
};
