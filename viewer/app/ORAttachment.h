// CORAttachment: the Open Recent command attachment. It takes the 'OpRe'
// commands of the Open Recent submenu on the application's event target and
// opens the chosen entry; status requests for 'OpRe' enable the item.
#pragma once
#include "platform/events/Commands.h"
#include "platform/ui/Attachment.h"

class CORAttachment : public PPx::TargetAttachment {
 public:
  static constexpr OSType kCommand = FourCC("OpRe");

  // Hangs the attachment's handler on target (the application's).
  explicit CORAttachment(PPx::EventTarget& target);
  const char* ClassName() const override { return "CORAttachment"; }

  // Opens entry i - 1, with i the chosen item's position in its menu (from
  // 1); handled in every case.
  OSStatus DoCommandProcess(PPx::SysCarbonEvent& event);
  OSStatus DoCommandUpdateStatus(PPx::SysCarbonEvent& event);
};
